#include "dialogs/user_prompts.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFontDialog>
#include <QMenu>
#include <QMessageBox>
#include <QWindow>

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
    return QMessageBox::NoIcon;
}

// A window manager keeps a window that stays on top above every other one, a dialog of its
// own included, unless the dialog stays on top too.
bool AnyWindowStaysOnTop() {
    for (const QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->windowHandle() != nullptr &&
            window->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint)) {
            return true;
        }
    }
    return false;
}

void ComeAboveEveryWindow(QDialog& dialog) {
    if (AnyWindowStaysOnTop())
        dialog.setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

// A dialog run with exec() blocks every window of the program unless told otherwise; with an
// owner it blocks that window only, so the preview keeps playing and taking input meanwhile.
void BlockOnlyOwner(QDialog& dialog, QWidget* owner) {
    if (owner != nullptr)
        dialog.setWindowModality(Qt::WindowModal);
    ComeAboveEveryWindow(dialog);
}

UserPrompts g_builtInPrompts;
UserPrompts* g_prompts = &g_builtInPrompts;

}  // namespace

void UserPrompts::ShowMessage(QWidget* owner, const QString& text, const QString& caption,
                              Icon icon) {
    QMessageBox box(ToQt(icon), caption, text, QMessageBox::Ok, owner);
    BlockOnlyOwner(box, owner);
    box.exec();
}

void UserPrompts::ShowMessageModeless(QWidget* owner, const QString& text, const QString& caption,
                                      Icon icon) {
    // Owned, so that the window manager keeps it above its owner.
    auto* box = new QMessageBox(ToQt(icon), caption, text, QMessageBox::Ok, owner);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    ComeAboveEveryWindow(*box);
    box->show();
    // A report of the conversion comes to the front with the keyboard, so Enter dismisses it.
    box->raise();
    box->activateWindow();
}

bool UserPrompts::AskYesNo(QWidget* owner, const QString& text, const QString& caption,
                           bool noIsDefault) {
    QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Yes | QMessageBox::No, owner);
    box.setDefaultButton(noIsDefault ? QMessageBox::No : QMessageBox::Yes);
    BlockOnlyOwner(box, owner);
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

bool UserPrompts::ChooseFont(QWidget* owner, QFont& font) {
    QFontDialog dialog(font, owner);
    BlockOnlyOwner(dialog, owner);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    font = dialog.selectedFont();
    return true;
}

QAction* UserPrompts::TrackPopupMenu(QMenu* popup, const QPoint& globalPos) {
    return popup->exec(globalPos);
}

bool UserPrompts::OpenUrl(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

UserPrompts& Prompts() {
    return *g_prompts;
}

void SetPrompts(UserPrompts* prompts) {
    g_prompts = prompts ? prompts : &g_builtInPrompts;
}

}  // namespace tarvex
