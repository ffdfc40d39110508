/*
 * Runs the converter's main window: it opens a media file, previews it, takes a start and an end
 * mark, and extracts the audio between them on a worker thread. OpenMediaPath fills the fields
 * that describe the open file and starts the preview; OnConvert copies those fields into a job,
 * StartConversion hands the job to the worker, and OnConversionFinished returns the window to
 * idle. The threads share the atomic m_bStopConvert: 0 lets a job run, 1 means stopped or idle.
 * m_bJobActive belongs to the GUI thread and stays true until the worker has been joined, so
 * between a stop and the end of its job both values are set. Results from the worker arrive as
 * queued calls, so RunConversion itself changes no widget.
 */
#include "app/converter_dlg.h"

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
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStandardPaths>
#include <QUrl>
#include <QWindow>
#include <system_error>

#include "app/about_dlg.h"
#include "app/build_settings.h"
#include "app/converter_app.h"
#include "app/dialog_builder.h"
#include "app/user_prompts.h"
#include "convert/clock_text.h"
#include "convert/ffmpeg_log.h"
#include "convert/media_framework.h"
#include "convert/same_file.h"
#include "language_manager.h"
#include "preview/dropped_file.h"
#include "preview/preview_window.h"
#include "preview/seek_slider.h"
#include "resources/dialog_templates.h"

namespace tarvex {

namespace {

// Usable only while a file is open, so these are switched together by EnableMediaControls and
// DisableMediaControls. Open, Help, home page and About are left out because they need no file.
constexpr int kMediaControls[] = {
    IDC_BUTTON_CONVERT, IDC_SLIDER_POSITION,   IDC_BUTTON_PLAY,     IDC_BUTTON_PAUSE,
    IDC_BUTTON_STOP,    IDC_BUTTON_START_TIME, IDC_BUTTON_END_TIME, IDC_EDIT_OUTPUT_FILE,
    IDC_BUTTON_BROWSE,  IDC_STATIC_START_TIME, IDC_STATIC_END_TIME,
};

constexpr char kZeroClock[] = "00:00:00";

// The conversion functions take std::string paths; encodeName gives the bytes the local file
// system expects, which plain UTF-8 text need not be.
std::string LocalPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// Takes whole seconds; a REFERENCE_TIME or MediaTime must go through WholeSeconds first.
QString ClockText(std::int64_t seconds) {
    return QString::fromStdString(FormatClockText(seconds));
}

// Buttons, the slider and the edit box keep their right clicks: without this Qt hands the clicks
// they ignore to the window, which would open the language menu over them.
class RightClickKeeper final : public QObject {
  public:
    using QObject::QObject;
    // Looks at presses, releases and double clicks alike: one kind let through would reach the
    // window, and the release is what opens the language menu.
    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
            type != QEvent::MouseButtonDblClick) {
            return false;
        }
        // The three types let through above are all delivered as QMouseEvent, which is what the
        // cast relies on.
        auto* mouse = static_cast<QMouseEvent*>(event);
        auto* widget = qobject_cast<QWidget*>(watched);
        // A disabled control is left alone on purpose: a right click there belongs to the window,
        // whose own eventFilter opens the menu.
        if (mouse->button() != Qt::RightButton || widget == nullptr || !widget->isEnabled()) {
            return false;
        }
        // Both steps are needed. Qt offers a mouse event to the parent widget unless it was
        // handled, which the true return says, and is also accepted.
        mouse->accept();
        return true;
    }
};

// The worker's road to the window: progress and messages become queued calls into the GUI
// thread, so the worker never waits for the window.
class WindowObserver final : public ConversionObserver {
  public:
    // The window is borrowed, not owned, and must outlive this object. That holds because the
    // observer lives inside RunConversion and the window's destructor joins the worker.
    explicit WindowObserver(CConverterDlg* window) : window_(window) {}

    // Called on the worker thread. The texts are converted and captured by value, since the
    // caller's strings may be gone when the GUI thread gets to the call; with the window as
    // context, Qt drops the call if the window goes first.
    void ShowMessage(const std::string& text, const std::string& caption) override {
        QMetaObject::invokeMethod(
            window_,
            [text = QString::fromStdString(text), caption = QString::fromStdString(caption)] {
                // The core captions its reports "Error" or "Warning" (the 4 GB limit).
                Prompts().ShowMessageModeless(text, caption,
                                              caption == QLatin1String("Warning")
                                                  ? UserPrompts::Icon::Warning
                                                  : UserPrompts::Icon::Error);
            },
            Qt::QueuedConnection);
    }

    // Called on the worker thread with 0 to 1000, the range OnInitDialog gives the bar. Reports of
    // 412, 412, 412, 413 post two calls.
    void SetProgress(int permille) override {
        if (permille == shown_)
            return;  // one queued call per visible step, not per buffer
        shown_ = permille;
        QMetaObject::invokeMethod(
            window_->m_progress, [bar = window_->m_progress, permille] { bar->setValue(permille); },
            Qt::QueuedConnection);
    }

  private:
    CConverterDlg* window_;
    // Last value posted, used by the worker alone. It starts at 0 because the bar stands at 0 when
    // a job begins, and each job gets a fresh observer.
    int shown_ = 0;
};

}  // namespace

// The order matters: BuildDialog creates the controls, the pointers are looked up next, and
// ConnectCommands and OnInitDialog use both. The icon consists of pixmaps, so the application
// object must exist already.
CConverterDlg::CConverterDlg(QWidget* parent) : QDialog(parent), m_hIcon(MakeApplicationIcon()) {
    // The callback supplies the window's own slider class. The slider receives the address of the
    // application's held flag, which OnPreviewPosition reads to leave a held slider alone.
    BuildDialog(this, ConverterDialogTemplate(), [](QWidget* parent) {
        auto* slider = new CSeekSlider(parent);
        slider->SetHeldFlag(&theApp.m_bSliderHeld);
        return slider;
    });
    m_progress = static_cast<QProgressBar*>(FindControl(this, IDC_PROGRESS_CONVERT));
    m_endTimeLabel = static_cast<QLabel*>(FindControl(this, IDC_STATIC_END_TIME));
    m_startTimeLabel = static_cast<QLabel*>(FindControl(this, IDC_STATIC_START_TIME));
    m_slider = static_cast<CSeekSlider*>(FindControl(this, IDC_SLIDER_POSITION));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // A file dropped anywhere on the window opens, the output box included, which would
    // otherwise take the file's name as text.
    setAcceptDrops(true);
    FindControl(this, IDC_EDIT_OUTPUT_FILE)->setAcceptDrops(false);
    ConnectCommands();
    OnInitDialog();
}

// The preview goes first, while the controls it is reported in still exist. The worker is joined
// before any field is destroyed, because RunConversion uses this window up to its last line.
CConverterDlg::~CConverterDlg() {
    DestroyPreviewPlayer();
    // Closing is refused while a conversion runs; should the window still go (the application
    // quits), the worker is told to stop and finishes its file first.
    m_bStopConvert.store(1);
    // Destroying a std::thread that is still joinable ends the program. Calls the worker posted in
    // the meantime are dropped with the window.
    if (m_worker.joinable())
        m_worker.join();
}

void CConverterDlg::ConnectCommands() {
    // The cast is unchecked, so each id passed here must be a push button in the dialog template,
    // IDC_STATIC_INPUT_FILE included in spite of its name.
    const auto onClick = [this](int id, void (CConverterDlg::*handler)()) {
        connect(static_cast<QPushButton*>(FindControl(this, id)), &QPushButton::clicked, this,
                handler);
    };
    onClick(IDC_BUTTON_CONVERT, &CConverterDlg::OnConvert);
    onClick(IDC_STATIC_INPUT_FILE, &CConverterDlg::OnOpenMediaFile);
    onClick(IDC_BUTTON_PLAY, &CConverterDlg::OnPlay);
    onClick(IDC_BUTTON_PAUSE, &CConverterDlg::OnPause);
    onClick(IDC_BUTTON_STOP, &CConverterDlg::OnStop);
    onClick(IDC_BUTTON_START_TIME, &CConverterDlg::OnStartTime);
    onClick(IDC_BUTTON_END_TIME, &CConverterDlg::OnEndTime);
    onClick(IDC_BUTTON_CLOSE, &CConverterDlg::OnCloseMedia);
    onClick(IDC_BUTTON_BROWSE, &CConverterDlg::OnBrowse);
    onClick(IDC_BUTTON_HELP, &CConverterDlg::OnOpenHelp);
    onClick(IDC_BUTTON_HOMEPAGE, &CConverterDlg::OnHomepage);
    onClick(IDC_BUTTON_ABOUT, &CConverterDlg::OnAbout);
    // The preview is moved once, when the slider is let go, not at each step of a drag.
    connect(m_slider, &CSeekSlider::released, this, &CConverterDlg::OnSliderReleased);
    // F1 opens the same HTML help as the Help button.
    connect(new QShortcut(QKeySequence::HelpContents, this), &QShortcut::activated, this,
            &CConverterDlg::OnOpenHelp);

    auto* keeper = new RightClickKeeper(this);
    // children() lists direct children only; a control placed inside another widget would not get
    // the filter.
    for (QObject* child : children()) {
        if (qobject_cast<QPushButton*>(child) || qobject_cast<QLineEdit*>(child) ||
            child == m_slider) {
            child->installEventFilter(keeper);
        }
    }
}

// Puts the window in its state without a file. The language is applied last, when the controls
// hold their first texts.
void CConverterDlg::OnInitDialog() {
    setWindowIcon(m_hIcon);
    m_startTimeLabel->setText(kZeroClock);
    m_endTimeLabel->setText(kZeroClock);
    // SeekFromSlider and OnPreviewPosition both calculate with 600 steps; the three places have to
    // change together.
    m_slider->setRange(0, 600);
    m_slider->setValue(0);
    FindControl(this, IDC_BUTTON_CLOSE)->hide();
    FindControl(this, IDCANCEL)->hide();
    DisableMediaControls();
    // The field is loaded first and UpdateData(false) then copies it into the edit box; the other
    // way round the box would show the old value.
    m_strOutputFile = GetProfilePathInFolder(kOptionSection, kOutputFileKey);
    UpdateData(false);
    // The scale is thousandths, matching what WindowObserver::SetProgress receives.
    m_progress->setRange(0, 1000);
    m_progress->setValue(0);
    g_languageManager.ApplyToDialog(this, IDD_CONVERTER_DIALOG);
}

bool CConverterDlg::DisableMediaControls() {
    for (int id : kMediaControls)
        FindControl(this, id)->setEnabled(false);
    return true;
}

bool CConverterDlg::EnableMediaControls() {
    for (int id : kMediaControls)
        FindControl(this, id)->setEnabled(true);
    return true;
}

// True copies the controls into m_strInfo and m_strOutputFile, false copies the fields into the
// controls. Both texts move in the same call, so the fields must be up to date before a call with
// false.
void CConverterDlg::UpdateData(bool bSaveAndValidate) {
    auto* info = static_cast<QLabel*>(FindControl(this, IDC_STATIC_MEDIA_INFO));
    auto* output = static_cast<QLineEdit*>(FindControl(this, IDC_EDIT_OUTPUT_FILE));
    if (bSaveAndValidate) {
        m_strInfo = info->text();
        m_strOutputFile = output->text();
    } else {
        info->setText(m_strInfo);
        output->setText(m_strOutputFile);
    }
}

// ---- Closing -----------------------------------------------------------------------------------

bool CConverterDlg::RefuseWhileConverting() {
    // Tests m_bJobActive and not the stop flag, because a stopped job is still finishing its file.
    // A true result means the user has been told and the caller must give up its action.
    if (!m_bJobActive)
        return false;
    Prompts().ShowMessage(this, g_languageManager.GetString(121), g_languageManager.GetString(108),
                          UserPrompts::Icon::Warning);
    return true;
}

// Nothing is torn down or stored until the refusal has been ruled out. The output name stored is
// the field's, as OnBrowse or the last UpdateData(true) left it.
void CConverterDlg::closeEvent(QCloseEvent* event) {
    if (RefuseWhileConverting()) {
        event->ignore();
        return;
    }
    DestroyPreviewPlayer();
    CSettingsStore& settings = theApp.Settings();
    settings.WriteProfileString(kOptionSection, kCurrentLanguageKey,
                                g_languageManager.GetCurrentLanguage());
    settings.WriteProfileString(kOptionSection, kOutputFileKey, m_strOutputFile);
    QDialog::closeEvent(event);
}

// Handles Escape and Enter itself instead of leaving them to QDialog, so that neither key can end
// the window during a conversion.
void CConverterDlg::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
            // The Cancel action ends the window without storing anything.
            if (!RefuseWhileConverting())
                reject();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // With the focus on a button, Enter presses that button and the window stays; only
            // elsewhere, such as in the output box, does it count as OK.
            if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
                button->click();
                return;
            }
            // The OK action takes the controls' texts and ends the window, storing nothing.
            if (!RefuseWhileConverting()) {
                UpdateData(true);
                accept();
            }
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}

// ---- Dropped files -----------------------------------------------------------------------------

void CConverterDlg::dragEnterEvent(QDragEnterEvent* event) {
    // Qt delivers a drop only after the drag was accepted here, so a drag without a local file is
    // turned away at the window's edge.
    if (!DroppedLocalFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void CConverterDlg::dropEvent(QDropEvent* event) {
    const QString path = DroppedLocalFile(event->mimeData());
    if (path.isEmpty())
        return;
    event->acceptProposedAction();
    // After the drop has ended, so that the source is not kept waiting by a message box.
    QMetaObject::invokeMethod(
        this, [this, path] { OpenMediaPath(path); }, Qt::QueuedConnection);
}

// ---- Open and Close ----------------------------------------------------------------------------

QString CConverterDlg::MakeDisplayName(const QString& path) {
    // Gives the short name shown in the information line; an empty path gives an empty name.
    if (path.isEmpty())
        return {};
    if ((path.size() > 3 && path[3] == ':') || (path.size() > 4 && path[4] == ':'))
        return path;
    const QFileInfo file(path);
    // The text is looked for anywhere in the path and in either case, not just at its end.
    if (path.contains(QLatin1String(".ifo"), Qt::CaseInsensitive)) {
        // A DVD's information file stands for the whole disc: show the disc's folder, the one
        // above VIDEO_TS.
        const QString disc = QFileInfo(file.path()).path();
        // Example: "/media/FILM/VIDEO_TS/VIDEO_TS.IFO" has the path "/media/FILM/VIDEO_TS", whose
        // own path is "/media/FILM", so the name shown is "FILM/".
        return QFileInfo(disc).fileName() + '/';
    }
    return file.fileName();
}

// Any result other than 1 counts as unreadable. A length of 0 with result 1 is still a value,
// which is why the caller tests for nullopt and not for zero.
std::optional<REFERENCE_TIME> CConverterDlg::ProbeDuration(const QString& path) {
    REFERENCE_TIME duration = 0;
    if (QueryMediaDuration(LocalPath(path), duration) != 1)
        return std::nullopt;
    return duration;
}

void CConverterDlg::OnOpenMediaFile() {
    // Qt takes the patterns from the last pair of parentheses; an earlier pair is just part of the
    // name the user sees. A new file type therefore has to be added to the last pair.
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
    const QString folder =
        theApp.Settings().GetProfileString(kOptionSection, kMediaFolderKey, QString());
    const QString path =
        Prompts().GetOpenFileName(this, g_languageManager.GetString(112), kFilters, folder);
    // An empty path means the dialog was cancelled, and the open file stays as it is.
    if (!path.isEmpty())
        OpenMediaPath(path);
}

// The common way in for the Open dialog, files dropped on this window and files dropped on the
// preview. A false return leaves the fields, marks and preview of the earlier file untouched.
bool CConverterDlg::OpenMediaPath(const QString& path) {
    // Nothing of the open file changes until the new one has proved readable: after a failure
    // the earlier file stays open as it was, and Convert still converts it.
    const std::optional<REFERENCE_TIME> duration = ProbeDuration(path);
    if (!duration) {
        Prompts().ShowMessage(this, g_languageManager.GetString(114),
                              g_languageManager.GetString(105) + " IDS_MESSAGE_NOT_OPEN_FILE",
                              UserPrompts::Icon::Error);
        return false;
    }
    // A second test, with a plain open for reading. The QFile belongs to the if statement, so it
    // is closed again before the player opens the same path.
    if (QFile file(path); !file.open(QIODevice::ReadOnly)) {
        Prompts().ShowMessage(this, "Can not open the media file!",
                              QCoreApplication::applicationName(), UserPrompts::Icon::None);
        return false;
    }
    // The next Open dialog starts where this file lies.
    theApp.Settings().WriteProfileString(kOptionSection, kMediaFolderKey,
                                         QFileInfo(path).absolutePath());
    // From here on the earlier file's state is overwritten; a new check that can fail belongs
    // above this line.
    m_szMediaFile = path;
    // Today's choice of FFmpeg; the preview starts on the same track, so what is heard is what
    // is converted.
    std::vector<AudioTrackInfo> tracks;
    // On failure the stream number goes back to -1, the value OnCloseMedia also sets, so a number
    // from the earlier file is not carried over.
    if (ListAudioTracks(LocalPath(path), tracks, m_nAudioStream) < 0)
        m_nAudioStream = -1;
    m_rtDuration = *duration;
    // The marks start at 0 and at the full length, so Convert without any mark set takes the whole
    // file.
    m_rtEnd = m_rtDuration;
    m_nDurationSec = static_cast<int>(WholeSeconds(m_rtDuration));
    m_rtStart = 0;
    // The three-argument arg() fills all places in one pass. Chained calls would take a "%2"
    // inside a file name for a place to fill.
    m_strInfo = QString("%1   %2 / %3")
                    .arg(MakeDisplayName(m_szMediaFile), ClockText(0), ClockText(m_nDurationSec));
    UpdateData(false);
    m_startTimeLabel->setText(kZeroClock);
    m_endTimeLabel->setText(ClockText(m_nDurationSec));
    // Closed explicitly first: assigning a new preview alone would destroy the old one without its
    // Close() and leave the slider where it stood.
    DestroyPreviewPlayer();
    CreatePreviewPlayer(m_szMediaFile);
    EnableMediaControls();
    return true;
}

// Returns to the state without a file but keeps the output name. A conversion under way is not
// affected in what it reads or writes, since its job holds copies of the paths and marks.
void CConverterDlg::OnCloseMedia() {
    DestroyPreviewPlayer();
    m_strInfo.clear();
    m_rtStart = m_rtEnd = 0;
    m_szMediaFile.clear();
    m_nAudioStream = -1;
    m_startTimeLabel->setText(kZeroClock);
    m_endTimeLabel->setText(kZeroClock);
    DisableMediaControls();
    UpdateData(false);
}

// ---- Marks -------------------------------------------------------------------------------------

void CConverterDlg::ShowMarkLabel(QLabel* label, REFERENCE_TIME time) {
    // The label shows whole seconds while the mark keeps its full value, so two marks can look
    // equal and still enclose a valid range.
    label->setText(ClockText(WholeSeconds(time)));
}

// ---- Convert -----------------------------------------------------------------------------------

QString CConverterDlg::ConvertCaption(bool running) {
    // One button serves both purposes, so `running` chooses between the Stop and the Convert
    // caption.
    const QString text =
        g_languageManager.GetDialogString(running ? IDC_BUTTON_STOP_CAPTION : IDC_BUTTON_CONVERT);
    // A language may leave the caption empty; a button without a caption cannot be found.
    if (!text.isEmpty())
        return text;
    return running ? QStringLiteral("Stop") : QStringLiteral("Convert");
}

void CConverterDlg::SetConvertCaption(bool running) {
    static_cast<QPushButton*>(FindControl(this, IDC_BUTTON_CONVERT))
        ->setText(ConvertCaption(running));
}

bool CConverterDlg::FileExists(const QString& path) {
    QFile file(path);
    // A folder, or a file that cannot be opened for reading, counts as not existing. The file
    // closes again on return.
    return QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly);
}

// One press has three meanings. With m_bStopConvert at 0 a job is running and the press stops it;
// at 1 with m_bJobActive set, the stopped job is still finishing and the press is remembered; at 1
// with no job, a new one starts. The flag must therefore be 1 whenever the window is idle.
void CConverterDlg::OnConvert() {
    if (m_bStopConvert.load() == 0) {
        // The caption changes at once, but m_bJobActive stays true until the worker has reported
        // its end.
        m_bStopConvert.store(1);
        SetConvertCaption(false);
        return;
    }
    // A flag and not a counter: pressing several times during the wait still starts one
    // conversion.
    if (m_bJobActive) {
        // The stopped job is still finishing its file; start once it has.
        m_bConvertPending = true;
        return;
    }
    // Picks up an output name typed into the box; without it the job would use the name stored
    // before.
    UpdateData(true);
    if (m_szMediaFile.isEmpty()) {
        Prompts().ShowMessage(this, "Please open a Media file first!", "Error",
                              UserPrompts::Icon::None);
        return;
    }
    // Equal marks are refused too, since they enclose nothing.
    if (m_rtStart >= m_rtEnd) {
        Prompts().ShowMessage(this, "The Start Time is bigger than the End Time!", "Error",
                              UserPrompts::Icon::None);
        return;
    }
    // The worker gets its own copy, so moving a mark, changing the track or closing the file later
    // does not reach a running job.
    ExtractionJob job;
    job.m_szMediaFile = LocalPath(m_szMediaFile);
    job.m_rtStart = m_rtStart;
    job.m_rtEnd = m_rtEnd;
    job.m_strOutputFile = LocalPath(m_strOutputFile);
    job.m_nAudioStream = m_nAudioStream;
    // Asked before the question about replacing it: the answer Yes would destroy the source.
    if (IsSameFile(job.m_szMediaFile, job.m_strOutputFile)) {
        Prompts().ShowMessage(this, m_strOutputFile + " " + g_languageManager.GetString(123),
                              g_languageManager.GetString(105), UserPrompts::Icon::Error);
        return;
    }
    // The old file is replaced only by a finished new one: a source that cannot be read must not
    // cost the user the file.
    if (FileExists(m_strOutputFile)) {
        if (!Prompts().AskYesNo(this, m_strOutputFile + " " + g_languageManager.GetString(118),
                                g_languageManager.GetString(108))) {
            return;
        }
        // The preview stays usable while the question is up: the media may have been closed or
        // another conversion started meanwhile.
        if (m_bJobActive || LocalPath(m_szMediaFile) != job.m_szMediaFile)
            return;
    }
    CreateMusicFolderFor(m_strOutputFile);
    StartConversion(job);
}

// The stop flag must be 0 before the thread exists: the worker reads it and would take a 1 left
// from the idle state as a stop.
void CConverterDlg::StartConversion(const ExtractionJob& job) {
    // Running from this moment: a second press is a Stop, never a second job.
    m_bStopConvert.store(0);
    m_bJobActive = true;
    SetConvertCaption(true);
    // Assigning to a std::thread that is still joinable would end the program.
    if (m_worker.joinable())
        m_worker.join();  // the previous worker has already finished
    // The std::thread constructor throws system_error when no thread can be started. The three
    // settings made above are then undone, or the window would refuse to close for a job that does
    // not exist.
    try {
        // The lambda holds its own copy of the job, so the reference given to RunConversion stays
        // valid for the life of the thread.
        m_worker = std::thread([this, job] { RunConversion(job); });
    } catch (const std::system_error&) {
        m_bStopConvert.store(1);
        m_bJobActive = false;
        SetConvertCaption(false);
        Prompts().ShowMessage(this, "can not begin thread!", QCoreApplication::applicationName(),
                              UserPrompts::Icon::None);
    }
}

// Runs on the worker thread. Whatever has to appear in the window goes through the observer or the
// queued call at the end.
void CConverterDlg::RunConversion(const ExtractionJob& job) {
    WindowObserver observer(this);
    {
        // Declared in an inner block so that the source is released before the end is posted; a
        // waiting conversion may open the same file right after that.
        std::unique_ptr<AudioSource> stream;
        std::string cause;
        // The stop flag is passed along so that a slow opening can be stopped as well. A negative
        // result is a failure, with `cause` giving details for the message.
        const int opened = OpenAudioStream(job.m_szMediaFile, stream, job.m_nAudioStream,
                                           &m_bStopConvert, &cause);
        if (opened < 0) {
            // Stopped while opening: nothing to tell, the old output is untouched.
            if (m_bStopConvert.load() == 0)
                observer.ShowMessage(DescribeOpenFailure(opened, job.m_szMediaFile, cause),
                                     "Error");
        } else {
            ExtractAudio(*stream, job, m_bStopConvert, observer);
        }
    }
    // Reached after success, failure and stop alike; without it m_bJobActive would stay true.
    // Being posted last, it runs after the progress calls, so none of them moves the bar once it
    // is back at 0.
    QMetaObject::invokeMethod(this, &CConverterDlg::OnConversionFinished, Qt::QueuedConnection);
}

// Runs on the GUI thread. The join is short, because posting this call was the last thing the
// worker did.
void CConverterDlg::OnConversionFinished() {
    if (m_worker.joinable())
        m_worker.join();
    m_progress->setValue(0);
    // After a job that ended by itself the flag is still 0; left so, the next press of Convert
    // would be taken for a stop.
    m_bStopConvert.store(1);
    m_bJobActive = false;
    SetConvertCaption(false);
    // Sent when the window is idle again but before a waiting conversion starts, so receivers see
    // the finished state.
    emit conversionFinished();
    if (m_bConvertPending) {
        // Cleared before the call, so one remembered press gives one start. OnConvert repeats its
        // checks and uses the file, marks and output name of this moment, not those of the press.
        m_bConvertPending = false;
        OnConvert();
    }
}

// ---- Output file -------------------------------------------------------------------------------

QString CConverterDlg::PathTail(const QString& path) {
    // The slash is part of the result: "/music/a.wav" gives "/a.wav". A path without a slash gives
    // an empty string.
    const int slash = path.lastIndexOf('/');
    return slash < 0 ? QString() : path.mid(slash);
}

QString CConverterDlg::GetProfilePathInFolder(const QString& section, const QString& key) {
    // The folder is asked for just to warn when there is none; the result is the stored path or,
    // failing that, DefaultOutputFile().
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (music.isEmpty()) {
        Prompts().ShowMessage(this, "Can not get My Music directory!", "Error",
                              UserPrompts::Icon::None);
    }
    return theApp.Settings().GetProfileString(section, key, DefaultOutputFile());
}

void CConverterDlg::CreateMusicFolderFor(const QString& output) {
    // The default output lies in the music folder, which a new account may not have yet; it is
    // made only when a conversion is about to write there.
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    // Both sides are made absolute, so different spellings of the same folder compare equal. An
    // output in a subfolder of the music folder does not match, and nothing is made for it.
    if (!music.isEmpty() && QFileInfo(output).absolutePath() == QDir(music).absolutePath())
        QDir().mkpath(music);
}

void CConverterDlg::OnBrowse() {
    // The dialog starts in the folder of the present output file, or in the current folder when
    // the name has no slash.
    const int slash = m_strOutputFile.lastIndexOf('/');
    const QString folder = slash < 0 ? QStringLiteral(".") : m_strOutputFile.left(slash);
    QString chosen = Prompts().GetSaveFileName(this, g_languageManager.GetString(110), folder,
                                               "Wav file (*.wav)");
    if (chosen.isEmpty())
        return;
    // A dot counts as the start of an extension only within the file name. For "/a.b/song" the
    // name starts at 5 and the dot is at 2, so the result is "/a.b/song.wav"; "/a.b/song.mp3" is
    // cut at its last dot and gives the same. With no dot at all the index is -1 and nothing is
    // cut.
    const int nameStart = chosen.lastIndexOf('/') + 1;
    const int dot = chosen.lastIndexOf('.');
    if (dot >= nameStart)
        chosen.truncate(dot);
    m_strOutputFile = chosen + ".wav";
    // Stored at once, so the choice survives leaving with Escape, which stores nothing.
    theApp.Settings().WriteProfileString(kOptionSection, kOutputFileKey, m_strOutputFile);
    static_cast<QLineEdit*>(FindControl(this, IDC_EDIT_OUTPUT_FILE))->setText(m_strOutputFile);
}

// ---- Help, home page, About, font --------------------------------------------------------------

void CConverterDlg::OnOpenHelp() {
    const QString page = g_languageManager.GetProgramFolder() + "/help/Introduction.htm";
    // Checked beforehand so that a missing page and a browser that does not start get different
    // messages.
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

void CConverterDlg::OnHomepage() {
    const QString address = QString::fromUtf8(kHomepageUrl);
    if (!Prompts().OpenUrl(QUrl(address))) {
        Prompts().ShowMessage(this,
                              "No browser could be started for the home page. Open this address "
                              "by hand:\n" +
                                  address,
                              "Error", UserPrompts::Icon::Error);
    }
}

void CConverterDlg::OnAbout() {
    CAboutDlg about(this);
    // Blocks the main window only; the preview goes on taking input.
    about.setWindowModality(Qt::WindowModal);
    about.exec();
}

void CConverterDlg::OnInterfaceFont() {
    // The chooser starts from the font set for the interface or, if there is none, from the
    // window's own, and hands the choice back in the same variable. Cancelling returns before
    // anything is set or saved.
    QFont font = g_languageManager.GetFont().value_or(this->font());
    if (!Prompts().ChooseFont(this, font))
        return;
    g_languageManager.SetFont(font);
    g_languageManager.SaveFont(font);
    g_languageManager.ApplyToDialog(this, IDD_CONVERTER_DIALOG);
}

// ---- Language menu -----------------------------------------------------------------------------

void CConverterDlg::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();  // the language menu opens on the button's release instead
}

void CConverterDlg::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        ShowLanguageMenu(event->position().toPoint());
        event->accept();
        return;
    }
    QDialog::mouseReleaseEvent(event);
}

void CConverterDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The native window exists only once the dialog is being shown, so this cannot be done in the
    // constructor. Showing again is harmless: installing the same filter twice does not make it
    // run twice.
    if (windowHandle() != nullptr)
        windowHandle()->installEventFilter(this);
}

// A disabled control takes no mouse input, so its right click belongs to the window; Qt would
// drop it instead.
bool CConverterDlg::eventFilter(QObject* watched, QEvent* event) {
    // Filters the native window, which receives the mouse before Qt picks a widget, so clicks on
    // disabled controls can still be seen here.
    if (watched == windowHandle() && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint point = mouse->position().toPoint();
        const QWidget* control = childAt(point);
        // Enabled controls and bare window area are passed on; mouseReleaseEvent opens the menu
        // for the latter, and handling it here too would open it twice.
        if (mouse->button() == Qt::RightButton && control != nullptr && !control->isEnabled()) {
            ShowLanguageMenu(point);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CConverterDlg::ShowLanguageMenu(const QPoint& clientPoint) {
    // Owns the menu until the end of the function. `chosen` points to an action inside it, so its
    // id has to be read before then.
    const std::unique_ptr<QMenu> menu = BuildMenu(LanguagePopupMenuTemplate());
    // value(0) gives a null pointer for an empty list, so a template without entries ends in the
    // message below.
    QMenu* popup = menu->actions().value(0) ? menu->actions().value(0)->menu() : nullptr;
    if (popup == nullptr) {
        Prompts().ShowMessage(nullptr, "Can not find Language Menu!", "error",
                              UserPrompts::Icon::None);
        return;
    }
    FillLanguageMenu(menu.get());
    const QAction* chosen = Prompts().TrackPopupMenu(popup, mapToGlobal(clientPoint));
    if (chosen != nullptr)
        OnCommand(chosen->data().toInt());
}

// Expects the first entry to have a popup, which ShowLanguageMenu has checked. Within that popup
// the first item must hold the language submenu; otherwise nothing is filled in and false is
// returned.
bool CConverterDlg::FillLanguageMenu(QMenu* menu) {
    QMenu* popup = menu->actions().value(0)->menu();
    QAction* languageItem = popup->actions().value(0);
    QMenu* languages = languageItem ? languageItem->menu() : nullptr;
    if (languages == nullptr)
        return false;
    // The template's own first entry makes room for the list of installed languages.
    languages->removeAction(languages->actions().value(0));
    const QString current = g_languageManager.GetCurrentLanguage();
    for (int i = 0; i < g_languageManager.GetLanguageCount(); ++i) {
        const QString name = g_languageManager.GetLanguageName(i);
        QAction* item = languages->addAction(name);
        // The id carries the index: the third language, i = 2, gets IDM_LANGUAGE_FIRST + 2, and
        // SwitchLanguage subtracts the base again. Ids above IDM_LANGUAGE_LAST are ignored by
        // OnLanguageCommand, which limits the number of languages that can be chosen.
        item->setData(IDM_LANGUAGE_FIRST + i);
        // Only the current language carries a mark; the others show none, checked or not.
        const bool isCurrent = name.compare(current, Qt::CaseInsensitive) == 0;
        item->setCheckable(isCurrent);
        item->setChecked(isCurrent);
    }
    g_languageManager.ApplyToMenu(menu, IDR_MENU_LANGUAGE_POPUP, true);
    return true;
}

void CConverterDlg::OnCommand(int id) {
    OnLanguageCommand(id);
    if (id == IDM_ABOUT)
        OnAbout();
    if (id == IDM_POPUPMENU_FONT)
        OnInterfaceFont();
}

// OnCommand passes every id through here; those outside the language range are ignored. The result
// is 0 in both cases and tells the caller nothing.
int CConverterDlg::OnLanguageCommand(int id) {
    if (id < IDM_LANGUAGE_FIRST || id > IDM_LANGUAGE_LAST)
        return 0;
    SwitchLanguage(id);
    // The texts are fetched after the switch, so the message appears in the newly chosen language.
    Prompts().ShowMessage(this, g_languageManager.GetString(122), g_languageManager.GetString(108),
                          UserPrompts::Icon::None);
    return 0;
}

void CConverterDlg::SwitchLanguage(int id) {
    QString name = g_languageManager.GetLanguageName(id - IDM_LANGUAGE_FIRST);
    g_languageManager.SelectLanguage(name);
    g_languageManager.ApplyToDialog(this, IDD_CONVERTER_DIALOG);
    // The Convert button carries the caption of the conversion's state, not the template's.
    SetConvertCaption(m_bStopConvert.load() == 0);
}

// ---- Preview -----------------------------------------------------------------------------------

bool CConverterDlg::CreatePreviewPlayer(const QString& path) {
    // libmpv takes FFmpeg's log for itself when a player starts and hands it to FFmpeg's own
    // printer when it ends; the log goes back to the program either way.
    const struct LogRouteKeeper {
        // As a destructor this covers both ways out of the function, and it runs after Open has
        // started the player.
        ~LogRouteKeeper() { RouteFfmpegLog(false); }
    } keepLogRoute;
    preview_ = std::make_unique<PreviewWindow>(this);
    PreviewWindow* preview = preview_.get();
    // The preview's reports are posted; with the preview as their context, a report still on its
    // way when the preview goes is dropped with it.
    connect(
        preview, &PreviewWindow::positionPolled, preview, [this] { OnPreviewPosition(); },
        Qt::QueuedConnection);
    // Queued because OnCloseMedia destroys the preview; called directly, it would delete the
    // object that is still sending the signal. The same reason holds for mediaDropped below, where
    // OpenMediaPath replaces the preview.
    connect(
        preview, &PreviewWindow::closeMediaRequested, preview, [this] { OnCloseMedia(); },
        Qt::QueuedConnection);
    // The two mark signals are not queued, so the live position is read while the request is being
    // handled and not some time later.
    connect(preview, &PreviewWindow::startMarkRequested, this, &CConverterDlg::OnStartTime);
    connect(preview, &PreviewWindow::endMarkRequested, this, &CConverterDlg::OnEndTime);
    connect(preview, &PreviewWindow::mediaDropped, this, &CConverterDlg::OpenMediaPath,
            Qt::QueuedConnection);
    // A track chosen in the preview is also the one the next conversion takes; a running job keeps
    // its own number.
    connect(preview, &PreviewWindow::audioTrackChosen, this,
            [this](int streamIndex) { m_nAudioStream = streamIndex; });
    // Connected before Open is called, so a message raised while the file is being opened is shown
    // too.
    connect(preview, &PreviewWindow::messageRaised, this,
            [](const QString& text, const QString& caption) {
                Prompts().ShowMessage(nullptr, text, caption, UserPrompts::Icon::None);
            });
    if (preview->Open(path, m_nAudioStream))
        return true;
    // With the name cleared, OnConvert finds no open file and says so.
    m_szMediaFile.clear();
    DestroyPreviewPlayer();
    return false;
}

// Works without a preview as well, so it may be called repeatedly, as closeEvent followed by the
// destructor does. The slider goes back to the start in either case.
bool CConverterDlg::DestroyPreviewPlayer() {
    if (preview_ != nullptr) {
        preview_->Close();
        preview_.reset();
        RouteFfmpegLog(false);  // see CreatePreviewPlayer
    }
    m_nSliderPos = 0;
    if (m_slider != nullptr)
        m_slider->setValue(0);
    update();
    return true;
}

// The three transport buttons pass straight to the engine and do nothing while there is no
// preview.
void CConverterDlg::OnPlay() {
    if (preview_ != nullptr)
        preview_->Engine().Play();
}

void CConverterDlg::OnPause() {
    if (preview_ != nullptr)
        preview_->Engine().Pause();
}

void CConverterDlg::OnStop() {
    if (preview_ != nullptr)
        preview_->Engine().Stop();
}

void CConverterDlg::OnSliderReleased() {
    m_nSliderPos = m_slider->value();
    SeekFromSlider(m_nSliderPos);
}

// `p` is a slider step from 0 to 600. Returns false when there is no preview or its length is
// still 0, as no target can be worked out then.
bool CConverterDlg::SeekFromSlider(int p) {
    if (preview_ == nullptr || preview_->Engine().PolledLength() == 0)
        return false;
    // Calculated in double so that the product cannot overflow an integer: step 150 gives 150 /
    // 600, a quarter of the length.
    const double target = static_cast<double>(preview_->Engine().PolledLength()) * p * (1.0 / 600);
    preview_->Engine().SeekTo(static_cast<MediaTime>(target));
    return true;
}

void CConverterDlg::OnPreviewPosition() {
    // While the user holds the slider, reports are skipped, or they would pull it away from under
    // the mouse.
    if (theApp.m_bSliderHeld == 1)
        return;
    auto* info = static_cast<QLabel*>(FindControl(this, IDC_STATIC_MEDIA_INFO));
    if (preview_ == nullptr) {
        m_strInfo.clear();
        info->setText(m_strInfo);
        return;
    }
    const MediaTime current = preview_->Engine().PolledPosition();
    const MediaTime stop = preview_->Engine().PolledLength();
    // The total shown is the length found on opening, while the slider below uses the length the
    // player reports.
    m_strInfo = QString("%1   %2 / %3")
                    .arg(MakeDisplayName(m_szMediaFile), ClockText(WholeSeconds(current)),
                         ClockText(m_nDurationSec));
    info->setText(m_strInfo);
    // Double division is needed, since whole numbers would give 0 until the very end. A position
    // of 50 in a length of 200 gives 0.25 * 600 = step 150; a length of 0 gives step 0 instead of
    // a division by zero.
    m_nSliderPos =
        stop != 0
            ? static_cast<int>(static_cast<double>(current) / static_cast<double>(stop) * 600.0)
            : 0;
    m_slider->setValue(m_nSliderPos);
}

void CConverterDlg::OnStartTime() {
    if (preview_ == nullptr)
        return;
    // The player's position at the press, not as of its last once-a-second report.
    m_rtStart = preview_->Engine().LivePosition();
    ShowMarkLabel(m_startTimeLabel, m_rtStart);
}

// The marks are not compared here, so they can be set in either order; OnConvert refuses a start
// that is not before the end.
void CConverterDlg::OnEndTime() {
    if (preview_ == nullptr)
        return;
    m_rtEnd = preview_->Engine().LivePosition();
    ShowMarkLabel(m_endTimeLabel, m_rtEnd);
}

// ---- Icon --------------------------------------------------------------------------------------

void PaintApplicationIcon(QPainter& painter, int size) {
    // Every measure below is a fraction of `size`, so one drawing serves all icon sizes.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x1f, 0x5f, 0x8f));
    painter.drawRoundedRect(QRectF(0, 0, size, size), size / 5.0, size / 5.0);
    // A sound wave between two marks.
    QPainterPath wave;
    wave.moveTo(size * 0.12, size * 0.5);
    // Four arcs, each 0.19 wide, run from 0.12 to 0.12 + 4 * 0.19 = 0.88, exactly between the two
    // marks. The control point lies half a step back, at 0.095; y grows downwards, so odd arcs
    // (0.15) rise and even ones (0.85) dip.
    for (int i = 1; i <= 4; ++i) {
        const double x = size * (0.12 + 0.19 * i);
        wave.quadTo(x - size * 0.095, size * (i % 2 ? 0.15 : 0.85), x, size * 0.5);
    }
    // The lower limit of 1 keeps the line from fading at sizes under 14.
    painter.setPen(QPen(Qt::white, std::max(1.0, size / 14.0)));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(wave);
    // The marks are drawn last, so they cover the ends of the wave.
    painter.setPen(QPen(QColor(0xff, 0xc8, 0x3c), std::max(1.0, size / 16.0)));
    painter.drawLine(QPointF(size * 0.12, size * 0.1), QPointF(size * 0.12, size * 0.9));
    painter.drawLine(QPointF(size * 0.88, size * 0.1), QPointF(size * 0.88, size * 0.9));
}

QIcon MakeApplicationIcon() {
    QIcon icon;
    for (int size : {16, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        // A new QPixmap has undefined contents; filling it keeps the corners outside the rounded
        // square transparent.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        PaintApplicationIcon(painter, size);
        // Painting has to be finished before the pixmap is handed to the icon, as it must not be
        // copied while a painter is active on it.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace tarvex
