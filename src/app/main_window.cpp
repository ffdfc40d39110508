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
#include "app/output_path.h"
#include "app/preview_host.h"
#include "app/recent_files.h"
#include "convert/clock_text.h"
#include "convert/existing_output.h"
#include "convert/media_probe.h"
#include "i18n/builtin_tables.h"
#include "i18n/language_manager.h"
#include "media/window_places.h"
#include "preview/dropped_file.h"
#include "preview/preview_window.h"
#include "settings/settings_store.h"
#include "dialogs/dialog_builder.h"
#include "dialogs/dialog_templates.h"
#include "dialogs/language_apply.h"
#include "dialogs/user_prompts.h"
#include "widgets/seek_slider.h"
#include "widgets/segment_list_panel.h"
#include "widgets/timeline_panel.h"

namespace tarvex {

namespace {

// The controls that make sense only with a file open, switched as one group. The button that opens
// a file is left out, since it must work when all of these are disabled.
constexpr int kMediaControls[] = {
    IDC_BUTTON_CONVERT, IDC_SLIDER_POSITION,   IDC_BUTTON_PLAY,     IDC_BUTTON_PAUSE,
    IDC_BUTTON_STOP,    IDC_BUTTON_START_TIME, IDC_BUTTON_END_TIME, IDC_EDIT_OUTPUT_FILE,
    IDC_BUTTON_BROWSE,  IDC_STATIC_START_TIME, IDC_STATIC_END_TIME,
};

// Shown by both mark labels while no file is open, and by the start label when a file has just
// opened.
constexpr char kZeroClock[] = "00:00:00";

QString ClockText(std::int64_t seconds) {
    return QString::fromStdString(FormatClockText(seconds));
}

}  // namespace

MainWindow::MainWindow(SettingsStore& settings, LanguageManager& language, MediaSession& media,
                       ConversionController& conversion, PreviewHost& preview, QWidget* parent)
    : QDialog(parent),
      settings_(settings),
      language_(language),
      session_(media),
      previewHost_(preview),
      conversion_(conversion),
      icon_(MakeApplicationIcon()) {
    // The preview is placed beside this window and kept above or below it.
    previewHost_.SetMainWindow(this);
    // Before any control is asked for what a screen reader hears of it.
    InstallAccessibleInterfaces();
    BuildDialog(this, ConverterDialogTemplate(),
                [](QWidget* parent) { return new SeekSlider(parent); });
    progress_ = static_cast<QProgressBar*>(FindControl(this, IDC_PROGRESS_CONVERT));
    endTimeLabel_ = static_cast<QLabel*>(FindControl(this, IDC_STATIC_END_TIME));
    startTimeLabel_ = static_cast<QLabel*>(FindControl(this, IDC_STATIC_START_TIME));
    slider_ = static_cast<SeekSlider*>(FindControl(this, IDC_SLIDER_POSITION));
    timeline_ = new TimelinePanel(this, session_, language_);
    timeline_->PlaceBelow(slider_);
    timeline_->FollowSliderDrag(slider_, 600);
    segments_ = new SegmentListPanel(this, session_, language_);
    segments_->PlaceBelow(timeline_);
    // What the last conversion wrote, with a link to its folder.
    statusLine_ = new QLabel(this);
    statusLine_->setObjectName("statusLine");
    statusLine_->setTextFormat(Qt::RichText);
    statusLine_->setTextInteractionFlags(Qt::LinksAccessibleByMouse |
                                         Qt::LinksAccessibleByKeyboard);
    connect(statusLine_, &QLabel::linkActivated, this,
            [](const QString& link) { Prompts().OpenUrl(QUrl(link)); });
    // In the band between the Convert button's row and the Homepage button's, as wide as the
    // progress bar; in dialog units, so that it follows the layout the texts get.
    const QRect convert = *ControlUnits(FindControl(this, IDC_BUTTON_CONVERT));
    const int below = ControlUnits(FindControl(this, IDC_BUTTON_HOMEPAGE))->top();
    PlaceControl(this, statusLine_,
                 QRect(convert.left(), convert.bottom() + 1, ControlUnits(progress_)->width(),
                       below - convert.bottom() - 1));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // A file dropped anywhere on the window opens, the output box included, which would
    // otherwise take the file's name as text.
    setAcceptDrops(true);
    FindControl(this, IDC_EDIT_OUTPUT_FILE)->setAcceptDrops(false);
    ConnectCommands();
    ConnectSession();
    connect(&conversion, &ConversionController::progressChanged, progress_,
            &QProgressBar::setValue);
    connect(&conversion, &ConversionController::progressChanged, this,
            &MainWindow::ShowProgressInTitle);
    connect(&conversion, &ConversionController::messageRaised, this,
            &MainWindow::ShowConversionMessage);
    connect(&conversion, &ConversionController::finished, this, &MainWindow::OnConversionFinished);
    connect(&conversion, &ConversionController::startAgainRequested, this, &MainWindow::OnConvert);
    connect(&conversion, &ConversionController::batchEnded, this, &MainWindow::ShowBatchEnded);
    // Whichever way the window ends.
    connect(this, &QDialog::finished, this, [this] { RememberMainWindowPlace(settings_, this); });
    InitializeControls();
}

MainWindow::~MainWindow() {
    // The open file outlives the window; its preview is placed beside no window any more.
    previewHost_.SetMainWindow(nullptr);
    disconnect(&previewHost_, nullptr, this, nullptr);
    disconnect(&session_, nullptr, this, nullptr);
    disconnect(&conversion_, nullptr, this, nullptr);
}

PreviewWindow* MainWindow::Preview() const {
    return previewHost_.Window();
}

void MainWindow::ConnectCommands() {
    const auto onClick = [this](int id, void (MainWindow::*handler)()) {
        connect(static_cast<QPushButton*>(FindControl(this, id)), &QPushButton::clicked, this,
                handler);
    };
    onClick(IDC_BUTTON_CONVERT, &MainWindow::OnConvert);
    onClick(IDC_STATIC_INPUT_FILE, &MainWindow::OnOpenMediaFile);
    const auto onClickSession = [this](int id, void (MediaSession::*handler)()) {
        connect(static_cast<QPushButton*>(FindControl(this, id)), &QPushButton::clicked, &session_,
                handler);
    };
    onClickSession(IDC_BUTTON_PLAY, &MediaSession::Play);
    onClickSession(IDC_BUTTON_PAUSE, &MediaSession::Pause);
    onClickSession(IDC_BUTTON_STOP, &MediaSession::Stop);
    onClickSession(IDC_BUTTON_START_TIME, &MediaSession::MarkStartHere);
    onClickSession(IDC_BUTTON_END_TIME, &MediaSession::MarkEndHere);
    onClick(IDC_BUTTON_CLOSE, &MainWindow::OnCloseMedia);
    onClick(IDC_BUTTON_BROWSE, &MainWindow::OnBrowse);
    onClick(IDC_BUTTON_HELP, &MainWindow::OnOpenHelp);
    onClick(IDC_BUTTON_HOMEPAGE, &MainWindow::OnHomepage);
    onClick(IDC_BUTTON_ABOUT, &MainWindow::OnAbout);
    connect(slider_, &SeekSlider::released, this, &MainWindow::OnSliderReleased);
    // F1 opens the same HTML help as the Help button.
    connect(new QShortcut(QKeySequence::HelpContents, this), &QShortcut::activated, this,
            &MainWindow::OnOpenHelp);
    // The marks and the segments; a field being typed into keeps these keys for its own text.
    connect(new QShortcut(QKeySequence::Undo, this), &QShortcut::activated, &session_,
            &MediaSession::Undo);
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), this),
            &QShortcut::activated, &session_, &MediaSession::Redo);

    auto* keeper = new RightClickKeeper(this);
    for (QObject* child : children()) {
        if (qobject_cast<QPushButton*>(child) || qobject_cast<QLineEdit*>(child) ||
            child == slider_) {
            child->installEventFilter(keeper);
        }
    }
}

void MainWindow::ApplyLanguageAndLayout() {
    ApplyLanguageToDialog(language_, this, IDD_CONVERTER_DIALOG);
    timeline_->ApplyTexts();
    segments_->ApplyTexts();
    NameMainWindowControls(language_, this);
    NamePreviewWindow(language_, Preview());
    ShowChosenFormat();
}

void MainWindow::ShowChosenFormat() {
    const QString format = DescribeChosenFormat(ReadOutputFormat(settings_), language_);
    FindControl(this, IDC_BUTTON_CONVERT)->setToolTip(format);
}

void MainWindow::InitializeControls() {
    setWindowIcon(icon_);
    startTimeLabel_->setText(kZeroClock);
    endTimeLabel_->setText(kZeroClock);
    slider_->setRange(0, 600);
    slider_->setValue(0);
    FindControl(this, IDC_BUTTON_CLOSE)->hide();
    FindControl(this, IDCANCEL)->hide();
    DisableMediaControls();
    SetOutputFile(StoredOutputFile());
    progress_->setRange(0, 1000);
    progress_->setValue(0);
    ApplyLanguageAndLayout();
}

// A running conversion keeps its Stop button whatever happens to the open file: closing the
// file or opening another must not leave a conversion that cannot be stopped.
void MainWindow::DisableMediaControls() {
    const bool running = conversion_.CurrentState() == ConversionController::State::Running;
    for (int id : kMediaControls) {
        if (id != IDC_BUTTON_CONVERT || !running)
            FindControl(this, id)->setEnabled(false);
    }
}

bool MainWindow::MediaCommandsAvailable() const {
    return session_.CurrentState() == MediaSession::State::Open;
}

void MainWindow::EnableMediaControls() {
    for (int id : kMediaControls)
        FindControl(this, id)->setEnabled(true);
}

void MainWindow::TakeOutputFromBox() {
    outputFile_ = static_cast<QLineEdit*>(FindControl(this, IDC_EDIT_OUTPUT_FILE))->text();
}

void MainWindow::ShowOutputFile() {
    static_cast<QLineEdit*>(FindControl(this, IDC_EDIT_OUTPUT_FILE))->setText(outputFile_);
}

void MainWindow::SetInfoLine(const QString& text) {
    auto* line = static_cast<QLabel*>(FindControl(this, IDC_STATIC_MEDIA_INFO));
    line->setText(text);
    line->setAccessibleDescription(text);
}

// ---- Closing -----------------------------------------------------------------------------------

bool MainWindow::RefuseWhileConverting() {
    if (!IsConverting())
        return false;
    Prompts().ShowMessage(this, language_.GetString(IDS_MESSAGE_STOP_CONVERT),
                          language_.GetString(IDS_MESSAGE_WARNING),
                          UserPrompts::Icon::Warning);
    return true;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (RefuseWhileConverting()) {
        event->ignore();
        return;
    }
    session_.Close();
    StoreClosingSettings();
    QDialog::closeEvent(event);
}

void MainWindow::StoreClosingSettings() {
    // A language stored earlier stays stored while its file is missing.
    if (!language_.IsFallbackLanguage())
        settings_.SetCurrentLanguage(language_.GetCurrentLanguage());
    settings_.SetOutputFile(outputFile_);
}

void MainWindow::EndForSignal() {
    // Nothing is asked and nothing refused: a logout does not wait for answers. The preview goes
    // with the window later, not here: a dialog of its own may be open.
    conversion_.StopAndWait();
    StoreClosingSettings();
}

// Esc and both Enter keys are handled here and never reach QDialog, which would reject the dialog
// on Esc and click a default button on Enter without asking about a running conversion.
void MainWindow::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
            // The Cancel action ends the window without storing anything.
            if (!RefuseWhileConverting())
                reject();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Tested before anything else, so that Enter on a focused button presses it instead of
            // ending the window.
            if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
                button->click();
                return;
            }
            // Enter after typing a path takes the path; ending the program there would throw
            // away the open file, its marks and the path just typed.
            if (focusWidget() == FindControl(this, IDC_EDIT_OUTPUT_FILE)) {
                TakeOutputFromBox();
                return;
            }
            // The OK action takes the controls' texts and ends the window, storing nothing.
            if (!RefuseWhileConverting()) {
                TakeOutputFromBox();
                accept();
            }
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}

// ---- Dropped files -----------------------------------------------------------------------------

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (!DroppedLocalFile(event->mimeData()).IsEmpty())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    const LocalFileName name = DroppedLocalFile(event->mimeData());
    if (name.IsEmpty())
        return;
    event->acceptProposedAction();
    // After the drop has ended, so that the source is not kept waiting by a message box.
    QMetaObject::invokeMethod(
        this, [this, name] { OpenMediaName(name); }, Qt::QueuedConnection);
}

// ---- Open and Close ----------------------------------------------------------------------------

void MainWindow::OnOpenMediaFile() {
    static const QStringList kFilters = {
        "Any Files (*.*) (*)",
        "Media Files (all types) (*.asf *.wma *.wmv *.avi *.vob *.qt *.mov *.mpg *.mpeg *.dat "
        "*.mp4 *.divx *.div *.ogm *.wav *.mpa *.mp2 *.mp3 *.au *.aif *.aiff *.snd *.ogg *.ac3)",
        "Windows Media Files (*.asf;*.wma;*.wmv) (*.asf *.wma *.wmv)",
        "Video Files (*.avi;*.mpg;*.mpeg;*.vob;*.dat;*.mp4;*.divx;*.div;*.ogm;*.qt;*.mov) (*.avi "
        "*.vob *.qt *.mov *.mpg *.mpeg *.dat *.mp4 *.divx *.div *.ogm)",
        "Audio files (*.mp3;*.wav;*.ac3;*.ogg;*.mpa;*.mp2;*.au;*.aif;*.aiff;*.snd) (*.mp3 *.wav "
        "*.ac3 *.ogg *.mpa *.mp2 *.au *.aif *.aiff *.snd)",
    };
    const QString folder = settings_.MediaFolder();
    const QString path = Prompts().GetOpenFileName(
        this, language_.GetString(IDS_MESSAGE_OPEN_FILE), kFilters, folder);
    if (!path.isEmpty())
        OpenMediaPath(path);
}

void MainWindow::OpenMediaPath(const QString& path) {
    session_.Open(path);
}

void MainWindow::OpenMediaName(const LocalFileName& name) {
    if (name.path.isEmpty())
        Prompts().ShowMessage(this, UnreadableNameMessage(name.unreadableName), "Error",
                              UserPrompts::Icon::Error);
    else
        OpenMediaPath(name.path);
}

void MainWindow::OnCloseMedia() {
    session_.Close();
}

void MainWindow::ConnectSession() {
    MediaSession* session = &session_;
    connect(session, &MediaSession::openingStarted, this, &MainWindow::ShowOpening);
    connect(session, &MediaSession::opened, this, &MainWindow::ShowOpenedFile);
    connect(session, &MediaSession::openFailed, this, &MainWindow::ShowOpenFailure);
    connect(session, &MediaSession::closed, this, &MainWindow::ShowClosed);
    connect(session, &MediaSession::positionPolled, this, &MainWindow::ShowPosition);
    connect(session, &MediaSession::marksChanged, this, &MainWindow::ShowMarks);
    connect(&previewHost_, &PreviewHost::messageRaised, this,
            [](const QString& text, const QString& caption) {
                Prompts().ShowMessage(nullptr, text, caption, UserPrompts::Icon::None);
            });
}

// Until the file has answered, the window says so and takes no command for a file; Open and
// Close still work, and drop the opening.
void MainWindow::ShowOpening(const QString& path) {
    SetInfoLine(language_.GetString(IDS_MESSAGE_OPENING).arg(MakeDisplayName(path)));
    DisableMediaControls();
    setCursor(Qt::BusyCursor);
    ShowOpeningInTitle(true);
}

// The task bar tells of an opening too.
void MainWindow::ShowOpeningInTitle(bool opening) {
    QString title = windowTitle();
    if (!openingMark_.isEmpty() && title.endsWith(openingMark_))
        title.chop(openingMark_.size());
    openingMark_ = opening ? " " + language_.GetString(IDS_MESSAGE_OPENING_TITLE) : "";
    setWindowTitle(title + openingMark_);
}

void MainWindow::ShowOpenedFile() {
    unsetCursor();
    RememberRecentFile(settings_, session_.Path());
    ShowOpeningInTitle(false);
    const QString duration = ClockText(WholeSeconds(session_.Duration()));
    SetInfoLine(
        QString("%1   %2 / %3").arg(MakeDisplayName(session_.Path()), ClockText(0), duration));
    startTimeLabel_->setText(kZeroClock);
    endTimeLabel_->setText(duration);
    slider_->setValue(0);
    // A path typed and not taken gives way to the one Convert would write to.
    ShowOutputFile();
    EnableMediaControls();
    NamePreviewWindow(language_, Preview());
    AnnounceState(
        statusLine_,
        language_.GetString(IDS_MESSAGE_OPENED).arg(MakeDisplayName(session_.Path())));
}

void MainWindow::ShowOpenFailure(const QString& /*path*/, MediaSession::OpenFailure failure) {
    unsetCursor();
    ShowOpeningInTitle(false);
    if (failure == MediaSession::OpenFailure::NotMedia) {
        Prompts().ShowMessage(this, language_.GetString(IDS_MESSAGE_NOT_OPEN_FILE),
                              language_.GetString(IDS_MESSAGE_ERROR),
                              UserPrompts::Icon::Error);
    } else {
        Prompts().ShowMessage(this, "Can not open the media file!",
                              QCoreApplication::applicationName(), UserPrompts::Icon::None);
    }
    // The earlier file, if any, is open as it was.
    if (session_.CurrentState() != MediaSession::State::Open) {
        ShowClosed();
        return;
    }
    EnableMediaControls();
    ShowPosition(session_.Position(), session_.Player() != nullptr
                                          ? session_.Player()->PolledLength()
                                          : session_.Duration());
}

void MainWindow::ShowClosed() {
    unsetCursor();
    ShowOpeningInTitle(false);
    SetInfoLine(QString());
    startTimeLabel_->setText(kZeroClock);
    endTimeLabel_->setText(kZeroClock);
    slider_->setValue(0);
    ShowOutputFile();
    DisableMediaControls();
    update();
}

void MainWindow::ShowPosition(MediaTime position, MediaTime length) {
    // The user's hand on the slider wins; an opening shows itself.
    if (slider_->isSliderDown() || session_.CurrentState() != MediaSession::State::Open)
        return;
    SetInfoLine(QString("%1   %2 / %3")
                    .arg(MakeDisplayName(session_.Path()), ClockText(WholeSeconds(position)),
                         ClockText(WholeSeconds(session_.Duration()))));
    slider_->setValue(length != 0 ? static_cast<int>(static_cast<double>(position) /
                                                     static_cast<double>(length) * 600.0)
                                  : 0);
}

void MainWindow::OnSliderReleased() {
    session_.SeekToFraction(slider_->value() * (1.0 / 600));
}

// ---- Marks -------------------------------------------------------------------------------------

void MainWindow::ShowMarks(MediaTime start, MediaTime end) {
    startTimeLabel_->setText(ClockText(WholeSeconds(start)));
    endTimeLabel_->setText(ClockText(WholeSeconds(end)));
}

void MainWindow::SetMarks(MediaTime start, MediaTime end) {
    session_.SetMarks(start, end);
}

}  // namespace tarvex
