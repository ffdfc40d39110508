// The main window's help, home page, About box, font and right-click menu; the class is in main_window.h.
#include "app/main_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QStandardPaths>
#include <QUrl>
#include <QWindow>
#include <cmath>

#include "app/about_dialog.h"
#include "app/app_icon.h"
#include "app/build_settings.h"
#include "app/control_names.h"
#include "app/conversion_checks.h"
#include "app/language_menu.h"
#include "app/output_format_menu.h"
#include "app/recent_files.h"
#include "app/output_path.h"
#include "widgets/timeline_panel.h"
#include "dialogs/user_prompts.h"
#include "media/window_places.h"
#include "convert/clock_text.h"
#include "convert/existing_output.h"
#include "convert/media_probe.h"
#include "i18n/builtin_tables.h"
#include "i18n/language_manager.h"
#include "preview/dropped_file.h"
#include "preview/preview_window.h"
#include "settings/settings_store.h"
#include "widgets/seek_slider.h"
#include "dialogs/dialog_builder.h"
#include "dialogs/dialog_templates.h"
#include "dialogs/language_apply.h"

namespace tarvex {

// ---- Help, home page, About, font --------------------------------------------------------------

QString MainWindow::HelpPageFor(const QString& executableFolder) {
    // Beside bin/ when installed, beside the executable in a build. Found by the help itself: the
    // language files, which place the program folder otherwise, may be missing.
    const QString installed = QDir(executableFolder).absoluteFilePath("../help/Introduction.htm");
    // This second place is the layout of a build folder: help/ lies inside the executable's own
    // folder.
    const QString besideExecutable = executableFolder + "/help/Introduction.htm";
    // The installed page wins when both exist. When neither does, the installed path is still
    // returned, so the caller has a path to name in its message. With the executable in /opt/x/bin
    // the result is /opt/x/help/Introduction.htm, cleanPath having taken out the "..".
    if (!QFileInfo(installed).isFile() && QFileInfo(besideExecutable).isFile())
        return besideExecutable;
    return QDir::cleanPath(installed);
}

void MainWindow::OnOpenHelp() {
    OpenHelpPage(QStringLiteral("Introduction.htm"));
}

// Only the folder comes from HelpPageFor, which looks for Introduction.htm; the page asked for is
// then expected beside it. Keys.htm is therefore not searched for in both places by itself.
void MainWindow::OpenHelpPage(const QString& pageName) {
    const QString page =
        QFileInfo(HelpPageFor(QCoreApplication::applicationDirPath())).dir().filePath(pageName);
    // Checked before the browser is asked, so that a missing page and a missing browser get
    // different messages.
    if (!QFileInfo(page).isFile()) {
        Prompts().ShowMessage(this, "The help page is missing:\n" + page, "Error",
                              UserPrompts::Icon::Error);
        return;
    }
    if (!Prompts().OpenUrl(QUrl::fromLocalFile(page))) {
        Prompts().ShowMessage(this,
                              "No browser could be started for the help. Open this page by "
                              "hand:\n" +
                                  page,
                              "Error", UserPrompts::Icon::Error);
    }
}

void MainWindow::OnHomepage() {
    const QString address = QString::fromUtf8(kHomepageUrl);
    if (!Prompts().OpenUrl(QUrl(address))) {
        Prompts().ShowMessage(this,
                              "No browser could be started for the home page. Open this address "
                              "by hand:\n" +
                                  address,
                              "Error", UserPrompts::Icon::Error);
    }
}

void MainWindow::OnAbout() {
    AboutDialog about(language_, this);
    // Blocks the main window only; the preview goes on taking input.
    about.setWindowModality(Qt::WindowModal);
    about.exec();
}

void MainWindow::OnInterfaceFont() {
    // The dialog starts from the language's font, or from the window's own when none is set.
    // ChooseFont hands the choice back through the same variable, and a false return leaves the
    // old font in force.
    QFont font = language_.GetFont().value_or(this->font());
    if (!Prompts().ChooseFont(this, font))
        return;
    // SetFont changes the font in use and SaveFont keeps it; both come before the layout is
    // applied again below.
    language_.SetFont(font);
    language_.SaveFont(font);
    ApplyLanguageAndLayout();
}

// ---- Language menu -----------------------------------------------------------------------------

void MainWindow::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();  // the language menu opens on the button's release instead
}

void MainWindow::mouseReleaseEvent(QMouseEvent* event) {
    // Right clicks on the bare window arrive here, as do those a child control passes on. The
    // point is in the window's own coordinates, which ShowLanguageMenu maps to the screen. The
    // other buttons go to QDialog.
    if (event->button() == Qt::RightButton) {
        ShowLanguageMenu(event->position().toPoint());
        event->accept();
        return;
    }
    QDialog::mouseReleaseEvent(event);
}

void MainWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The native window need not exist before the first show, so the filter cannot be counted on
    // to install earlier. Showing the window again does no harm: Qt does not install the same
    // filter twice on one object.
    if (windowHandle() != nullptr)
        windowHandle()->installEventFilter(this);
}

// A disabled control takes no mouse input, so its right click belongs to the window; Qt would
// drop it instead.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // The native window sees the release before Qt hands it to a widget, which is the only point
    // where a click over a disabled control can still be caught.
    if (watched == windowHandle() && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint point = mouse->position().toPoint();
        const QWidget* control = childAt(point);
        // A null control means the bare window; that click, like one on an enabled control, goes
        // on its usual way and may reach mouseReleaseEvent.
        if (mouse->button() == Qt::RightButton && control != nullptr && !control->isEnabled()) {
            ShowLanguageMenu(point);
            // The event ends here, so the same click cannot open the menu a second time.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void MainWindow::ShowLanguageMenu(const QPoint& clientPoint) {
    // The menu is built anew for each click, so ticks, recent files and enabled items are worked
    // out from the present state and need no updating in between. It owns its actions and has to
    // live until the chosen one has been read.
    const std::unique_ptr<QMenu> menu = BuildLanguageMenu(language_);
    if (menu == nullptr) {
        Prompts().ShowMessage(nullptr, "Can not find Language Menu!", "error",
                              UserPrompts::Icon::None);
        return;
    }
    MarkOutputFormatItems(menu.get(), ReadOutputFormat(settings_));
    FillRecentFiles(menu.get());
    if (QAction* chapters = FindMenuItem(menu.get(), IDM_CONVERT_CHAPTERS))
        chapters->setEnabled(!session_.Chapters().empty() && !IsConverting());
    // These need at least one segment. The two conversions and the export are also held back while
    // a conversion runs.
    for (const int id : {IDM_CONVERT_SEGMENTS, IDM_CONVERT_SEGMENTS_JOINED, IDM_EXPORT_LABELS}) {
        if (QAction* item = FindMenuItem(menu.get(), id))
            item->setEnabled(!session_.Segments().empty() && !IsConverting());
    }
    // This only adds to the segment list and starts no job, so a running conversion does not
    // disable it.
    if (QAction* item = FindMenuItem(menu.get(), IDM_CHAPTERS_AS_SEGMENTS))
        item->setEnabled(!session_.Chapters().empty());
    // Labels are turned into segments against the open file's duration, so there has to be a file.
    if (QAction* item = FindMenuItem(menu.get(), IDM_IMPORT_LABELS))
        item->setEnabled(!session_.Path().isEmpty());
    const QAction* chosen =
        Prompts().TrackPopupMenu(LanguagePopup(menu.get()), mapToGlobal(clientPoint));
    // Null means the menu was closed without a choice.
    if (chosen != nullptr)
        OnCommand(chosen->data().toInt());
}

void MainWindow::FillRecentFiles(QMenu* menu) {
    // The submenu is reached through its placeholder item, whose parent it is. Without that parent
    // or without any paths the placeholder stays, greyed.
    QAction* none = FindMenuItem(menu, IDM_RECENT_NONE);
    auto* recent = none != nullptr ? qobject_cast<QMenu*>(none->parent()) : nullptr;
    const QStringList paths = RecentFiles(settings_);
    if (recent == nullptr || paths.isEmpty()) {
        if (none != nullptr)
            none->setEnabled(false);
        return;
    }
    // removeAction takes the item out of view but does not delete it; the submenu remains its
    // parent and frees it later.
    recent->removeAction(none);
    // The ids reserved for recent files limit how many are shown. Entry i carries IDM_RECENT_FIRST
    // + i, and OnCommand subtracts the first id again: the third entry has first + 2 and opens
    // index 2.
    for (int i = 0; i < paths.size() && IDM_RECENT_FIRST + i <= IDM_RECENT_LAST; ++i) {
        // "&" would take the next letter as the item's key.
        QAction* item = recent->addAction(QString(paths[i]).replace('&', QStringLiteral("&&")));
        item->setData(IDM_RECENT_FIRST + i);
    }
}

void MainWindow::OpenRecentFile(int index) {
    // The list is read again here, and the index counts in it as it did in FillRecentFiles. The
    // bounds check covers a list that is shorter by now.
    const QStringList paths = RecentFiles(settings_);
    if (index < 0 || index >= paths.size())
        return;
    const QString path = paths[index];
    if (!QFileInfo::exists(path)) {
        // Forgotten before the message, so the next menu no longer offers the file.
        ForgetRecentFile(settings_, path);
        Prompts().ShowMessage(this, language_.GetString(IDS_MESSAGE_RECENT_GONE).arg(path),
                              language_.GetString(IDS_MESSAGE_WARNING),
                              UserPrompts::Icon::Warning);
        return;
    }
    OpenMediaPath(path);
}

void MainWindow::OnCommand(int id) {
    // The tests are separate, not one switch, because this call and ApplyOutputFormatCommand
    // decide for themselves whether an id is theirs. An id that nobody claims does nothing.
    OnLanguageCommand(id);
    if (id >= IDM_RECENT_FIRST && id <= IDM_RECENT_LAST)
        OpenRecentFile(id - IDM_RECENT_FIRST);
    if (id == IDM_ABOUT)
        OnAbout();
    if (id == IDM_POPUPMENU_FONT)
        OnInterfaceFont();
    // The stored format goes in and the changed one comes out; an empty result means the id is no
    // format command.
    if (const auto format = ApplyOutputFormatCommand(id, ReadOutputFormat(settings_))) {
        StoreOutputFormat(settings_, *format);
        ShowChosenFormat();
    }
    if (id == IDM_CONVERT_CHAPTERS)
        OnConvertChapters();
    if (id == IDM_CONVERT_SEGMENTS)
        OnConvertSegments();
    if (id == IDM_CONVERT_SEGMENTS_JOINED)
        OnConvertSegmentsJoined();
    if (id == IDM_CHAPTERS_AS_SEGMENTS)
        OnChaptersAsSegments();
    if (id == IDM_IMPORT_LABELS)
        OnImportLabels();
    if (id == IDM_EXPORT_LABELS)
        OnExportLabels();
    if (id == IDM_KEYS)
        OpenHelpPage(QStringLiteral("Keys.htm"));
}

void MainWindow::OnLanguageCommand(int id) {
    if (!LanguageIndexOfCommand(id))
        return;
    // Switched first, so that the message below already appears in the new language.
    SwitchLanguage(id);
    Prompts().ShowMessage(this, language_.GetString(IDS_MESSAGE_RESTART_PROGRAM),
                          language_.GetString(IDS_MESSAGE_WARNING),
                          UserPrompts::Icon::None);
}

void MainWindow::SwitchLanguage(int id) {
    // The id has to be a language command, as OnLanguageCommand has checked: its distance from the
    // first one is the language's index.
    QString name = language_.GetLanguageName(id - IDM_LANGUAGE_FIRST);
    language_.SelectLanguage(name);
    ApplyLanguageAndLayout();
    // The Convert button carries the caption of the conversion's state, not the template's.
    SetConvertCaption(conversion_.CurrentState() == ConversionController::State::Running);
    // The line under it is told again in the new language, and fitted to it.
    if (shownResult_)
        ShowConversionResult(*shownResult_);
    // A batch leaves shownResult_ empty, as ShowConversionResult finds no length for it, so this
    // line does not compete with the one above.
    if (shownBatch_)
        ShowBatchEnded(*shownBatch_);
}

}  // namespace tarvex
