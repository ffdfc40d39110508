#include "app/converter_app.h"

#include "app/converter_dlg.h"
#include "app/user_prompts.h"
#include "language_manager.h"

namespace tarvex {

// Built right after the language object (priority 1000) and destroyed before it.
CConverterApp theApp __attribute__((init_priority(1001)));

bool CConverterApp::InitInstance() {
    // The language object's messages go through the same seam as the windows' own.
    g_languageManager.SetMessageHandler([](const QString& text, const QString& caption) {
        Prompts().ShowMessage(nullptr, text, caption, UserPrompts::Icon::None);
    });
    QString language =
        m_settings.GetProfileString(kOptionSection, kCurrentLanguageKey, kDefaultLanguage);
    // Without any language file the windows keep their built-in English texts.
    g_languageManager.Initialize(g_languageManager.GetProgramFolder(), language);

    CConverterDlg dlg;
    dlg.exec();
    return false;
}

}  // namespace tarvex
