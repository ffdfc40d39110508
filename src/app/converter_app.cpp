#include "app/converter_app.h"

#include "app/converter_dlg.h"
#include "language_manager.h"

namespace tarvex {

// Built right after the language object (priority 1000) and destroyed before it.
CConverterApp theApp __attribute__((init_priority(1001)));

bool CConverterApp::InitInstance() {
    QString language =
        m_settings.GetProfileString(kOptionSection, kCurrentLanguageKey, kDefaultLanguage);
    // Without any language file the windows keep their built-in English texts.
    g_languageManager.Initialize(g_languageManager.GetProgramFolder(), language);

    CConverterDlg dlg;
    dlg.exec();
    return false;
}

}  // namespace tarvex
