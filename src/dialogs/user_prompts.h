// Every question and message the windows put to the user goes through this one seam: message
// boxes, the file and font dialogs and the browser. Tests install their own answers. Each of
// them comes above every window of the program, also one that stays on top of the desktop.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>
#include <QUrl>

class QAction;
class QMenu;
class QPoint;
class QWidget;

namespace tarvex {

class UserPrompts {
  public:
    enum class Icon { None, Warning, Error };

    virtual ~UserPrompts() = default;

    // A message box with an OK button. With an owner it blocks only that window, as the preview
    // and the other windows keep taking input; without one it blocks the program.
    virtual void ShowMessage(QWidget* owner, const QString& text, const QString& caption,
                             Icon icon);
    // A message box that does not hold up the window underneath: for reports of the conversion.
    // It comes above `owner`, which it does not block.
    virtual void ShowMessageModeless(QWidget* owner, const QString& text, const QString& caption,
                                     Icon icon);
    // Yes and No with a warning icon; true for Yes. Enter answers No when `noIsDefault`.
    virtual bool AskYesNo(QWidget* owner, const QString& text, const QString& caption,
                          bool noIsDefault);
    // The chosen path, or empty when the dialog was cancelled. `filters` in Qt's form.
    // The dialog starts in `folder` (the current folder when it is empty).
    virtual QString GetOpenFileName(QWidget* owner, const QString& title,
                                    const QStringList& filters, const QString& folder);
    virtual QString GetSaveFileName(QWidget* owner, const QString& title, const QString& folder,
                                    const QString& filter);
    // A folder chosen to write files into, or empty when the dialog was cancelled.
    virtual QString GetExistingDirectory(QWidget* owner, const QString& title,
                                         const QString& folder);
    // True with `font` set when the user confirmed a font.
    virtual bool ChooseFont(QWidget* owner, QFont& font);
    // Shows a popup menu at a screen point until the user picks an item or dismisses it; the
    // picked item, or null.
    virtual QAction* TrackPopupMenu(QMenu* popup, const QPoint& globalPos);
    // Opens an address or a local file in the user's browser; false when no browser could be
    // started for it.
    virtual bool OpenUrl(const QUrl& url);
};

// The prompts in use; the built-in dialogs unless replaced.
UserPrompts& Prompts();
// Replaces the prompts (not owned); null brings the built-in dialogs back.
void SetPrompts(UserPrompts* prompts);

}  // namespace tarvex
