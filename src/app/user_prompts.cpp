/*
 * Shows the message boxes, file and font dialogs, popup menus and links that the windows ask for,
 * through one replaceable object. Callers reach it with Prompts(), which gives the built-in object
 * until SetPrompts installs another. The modal calls build their dialog on the stack, run it with
 * exec() and return the answer once it closes; a cancelled dialog comes back as an empty string or
 * false. Only the modeless message returns at once.
 */
#include "app/user_prompts.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFontDialog>
#include <QMenu>
#include <QMessageBox>

namespace tarvex {
namespace {

QMessageBox::Icon ToQt(UserPrompts::Icon icon) {
    switch (icon) {
        case UserPrompts::Icon::Warning:
            return QMessageBox::Warning;
        case UserPrompts::Icon::Error:
            return QMessageBox::Critical;
        case UserPrompts::Icon::None:
            break;
    }
    // None ends up here, as would a value outside the enumeration.
    return QMessageBox::NoIcon;
}

// A dialog run with exec() blocks every window of the program unless told otherwise; with an
// owner it blocks that window only, so the preview keeps playing and taking input meanwhile.
void BlockOnlyOwner(QDialog& dialog, QWidget* owner) {
    if (owner != nullptr)
        dialog.setWindowModality(Qt::WindowModal);
}

UserPrompts g_builtInPrompts;
// Not owned, and never null: SetPrompts falls back to the built-in object, so Prompts() can
// dereference it unchecked.
UserPrompts* g_prompts = &g_builtInPrompts;

}  // namespace

void UserPrompts::ShowMessage(QWidget* owner, const QString& text, const QString& caption,
                              Icon icon) {
    QMessageBox box(ToQt(icon), caption, text, QMessageBox::Ok, owner);
    BlockOnlyOwner(box, owner);
    box.exec();
}

void UserPrompts::ShowMessageModeless(const QString& text, const QString& caption, Icon icon) {
    // On the heap, since show() returns at once and the box must outlive this call;
    // WA_DeleteOnClose frees it when the user closes it.
    auto* box = new QMessageBox(ToQt(icon), caption, text, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
    // A report of the conversion comes to the front with the keyboard, so Enter dismisses it.
    box->raise();
    box->activateWindow();
}

bool UserPrompts::AskYesNo(QWidget* owner, const QString& text, const QString& caption) {
    QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Yes | QMessageBox::No, owner);
    BlockOnlyOwner(box, owner);
    // Escape or the close box counts as No, so only a click on Yes, or its key, gives true.
    return box.exec() == QMessageBox::Yes;
}

QString UserPrompts::GetOpenFileName(QWidget* owner, const QString& title,
                                     const QStringList& filters, const QString& folder) {
    QFileDialog dialog(owner, title, folder);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters(filters);
    BlockOnlyOwner(dialog, owner);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

QString UserPrompts::GetSaveFileName(QWidget* owner, const QString& title, const QString& folder,
                                     const QString& filter) {
    QFileDialog dialog(owner, title, folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The window asks before replacing a file when the conversion starts.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    BlockOnlyOwner(dialog, owner);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

QString UserPrompts::GetExistingDirectory(QWidget* owner, const QString& title,
                                          const QString& folder) {
    QFileDialog dialog(owner, title, folder);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    BlockOnlyOwner(dialog, owner);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

// `font` is both the dialog's first choice and the result; on cancel it keeps its value.
bool UserPrompts::ChooseFont(QWidget* owner, QFont& font) {
    QFontDialog dialog(font, owner);
    BlockOnlyOwner(dialog, owner);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    font = dialog.selectedFont();
    return true;
}

QAction* UserPrompts::TrackPopupMenu(QMenu* popup, const QPoint& globalPos) {
    // Blocks until the menu closes; null when it was dismissed without a choice.
    return popup->exec(globalPos);
}

bool UserPrompts::OpenUrl(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

UserPrompts& Prompts() {
    return *g_prompts;
}

// Null brings the built-in object back. The caller keeps ownership of `prompts` and must leave it
// alive until another is set, as Prompts() hands out a reference to it.
void SetPrompts(UserPrompts* prompts) {
    g_prompts = prompts ? prompts : &g_builtInPrompts;
}

}  // namespace tarvex
