/*
 * Builds the About box from its template, then fills in the drawn icon, the notice and the two
 * addresses, and puts the box into the current language.
 */
#include "app/about_dialog.h"

#include <QLabel>
#include <QPushButton>

#include "app/app_icon.h"
#include "app/build_settings.h"
#include "i18n/language_manager.h"
#include "dialogs/dialog_builder.h"
#include "dialogs/dialog_templates.h"
#include "dialogs/language_apply.h"

namespace tarvex {

AboutDialog::AboutDialog(const LanguageManager& language, QWidget* owner) : QDialog(owner) {
    BuildDialog(this, AboutDialogTemplate());
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    // The template must keep these object names: each label looked up is used at once.
    auto* icon = findChild<QLabel*>("IDC_STATIC_ICON");
    icon->setPixmap(MakeApplicationIcon().pixmap(icon->size()));
    findChild<QLabel*>("IDC_STATIC_NOTICE")->setText(QString::fromUtf8(kMakerNotice));
    findChild<QLabel*>("IDC_STATIC_WEBSITE")
        ->setText("Website: " + QString::fromUtf8(kHomepageUrl));
    findChild<QLabel*>("IDC_STATIC_SUPPORT")->setText("Support: " + QString::fromUtf8(kSupportUrl));
    auto* ok = static_cast<QPushButton*>(FindControl(this, IDOK));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // Has to come before the icon is named: that name is a copy of the caption's text and would
    // not follow a later change.
    ApplyLanguageToDialog(language, this, IDD_ABOUTBOX);
    // A picture alone says nothing to a screen reader: it is the program's icon.
    icon->setAccessibleName(findChild<QLabel*>("IDD_PROGRAM_CAPTION")->text());
}

}  // namespace tarvex
