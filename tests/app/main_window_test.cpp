// The main window driven as a user drives it: open, convert, stop, refusals, the output name,
// the language menu, the font, closing, help and About. Prompts are answered by a script.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/build_settings.h"
#include "app/main_window.h"
#include "app/output_format_menu.h"
#include "app/output_path.h"
#include "app/window_program.h"
#include "convert/clock_text.h"
#include "convert/media_probe.h"
#include "i18n/builtin_tables.h"
#include "i18n/language_manager.h"
#include "main_window_test_access.h"
#include "preview/preview_window.h"
#include "support/media_fixture.h"
#include "support/scripted_prompts.h"
#include "support/signal_wait.h"
#include "dialogs/dialog_builder.h"
#include "dialogs/dialog_templates.h"
#include "widgets/seek_slider.h"
#include "widgets/segment_list_panel.h"
#include "widgets/timeline_panel.h"

namespace tarvex {
namespace {

constexpr MediaTime kSecond = kUnitsPerSecond;
constexpr int kMediaControls[] = {
    IDC_BUTTON_CONVERT, IDC_SLIDER_POSITION,   IDC_BUTTON_PLAY,     IDC_BUTTON_PAUSE,
    IDC_BUTTON_STOP,    IDC_BUTTON_START_TIME, IDC_BUTTON_END_TIME, IDC_EDIT_OUTPUT_FILE,
    IDC_BUTTON_BROWSE,  IDC_STATIC_START_TIME, IDC_STATIC_END_TIME};

class MainWindowTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        media_ = new test::TempDir;
        test::Ffmpeg({"-f", "lavfi", "-i", "anoisesrc=d=6:r=44100:a=0.3", "-ac", "2", "-c:a",
                      "flac", *media_ / "short.flac"});
        // Long enough to be still converting whatever the test does meanwhile.
        test::Ffmpeg({"-f", "lavfi", "-i", "anullsrc=r=8000:cl=mono", "-t", "10800", "-c:a", "flac",
                      *media_ / "long.flac"});
        std::ofstream(*media_ / "notes.txt") << "not media\n";
        test::Ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x240:r=25:d=6", "-f", "lavfi", "-i",
                      "sine=f=440:d=6", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac",
                      "-shortest", *media_ / "clip.mp4"});
        test::Ffmpeg({"-i", *media_ / "clip.mp4", "-an", "-c:v", "copy", *media_ / "silent.mp4"});
    }
    static void TearDownTestSuite() { delete media_; }

    void SetUp() override {
        program_ = std::make_unique<WindowProgram>();
        HearLanguageMessages();
        QString language = "english";
        program_->Language().Initialize(program_->Language().GetProgramFolder(), language);
        // Every test starts from the source's format, whatever a test before it chose.
        for (const char* key : {"output_bits", "output_rate", "output_channels"})
            program_->Settings().WriteString("Option", key, "source");
        program_->Settings().WriteString("Option", "recent_files", QString());
        window_ = &program_->MakeWindow();
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
    }

    void TearDown() override {
        if (window_ && window_->IsConverting()) {
            window_->Conversion().RequestStop();
            WaitForConversion();
        }
        EndProgram();
    }

    static std::string Media(const char* name) { return *media_ / name; }
    QPushButton* Button(int id) { return static_cast<QPushButton*>(FindControl(window_, id)); }
    SeekSlider* Slider() {
        return static_cast<SeekSlider*>(FindControl(window_, IDC_SLIDER_POSITION));
    }
    QProgressBar* Progress() {
        return static_cast<QProgressBar*>(FindControl(window_, IDC_PROGRESS_CONVERT));
    }
    QString Text(int id) {
        QWidget* control = FindControl(window_, id);
        if (auto* label = qobject_cast<QLabel*>(control))
            return label->text();
        if (auto* edit = qobject_cast<QLineEdit*>(control))
            return edit->text();
        return static_cast<QPushButton*>(control)->text();
    }
    // Opens through the Open command and waits until the file has opened or failed to.
    void Open(const std::string& path) {
        prompts_.openAnswers.push_back(QString::fromStdString(path));
        Button(IDC_STATIC_INPUT_FILE)->click();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return window_->Session().CurrentState() != MediaSession::State::Opening; },
            20000));
    }
    void TypeOutput(const std::string& path) {
        static_cast<QLineEdit*>(FindControl(window_, IDC_EDIT_OUTPUT_FILE))
            ->setText(QString::fromStdString(path));
    }
    // The line below the Convert button: the only label with a link.
    QString StatusLine() const {
        QString shown;
        for (const QLabel* label : window_->findChildren<QLabel*>()) {
            if (label->text().contains("<a href"))
                shown += label->text();
        }
        return shown;
    }
    // Converts `media` over the existing `output`, answering Yes to the question, and waits for
    // the finished file.
    void ConvertOverExisting(const std::string& media, const std::string& output) {
        Open(media);
        TypeOutput(output);
        prompts_.yesNoAnswers = {true};
        Button(IDC_BUTTON_CONVERT)->click();
        ASSERT_TRUE(WaitForConversion());
        test::ExpectConsistentHeader(test::ReadWav(output));
    }
    // Until the conversion has ended and the window has shown its end. Not by waiting for the
    // next conversionFinished: a short one may have ended already, in events run by the press
    // that started it.
    bool WaitForConversion() {
        return QTest::qWaitFor([&] { return !window_->IsConverting(); }, 120000);
    }
    std::vector<QString> MessageTexts() const {
        std::vector<QString> texts;
        for (const auto& m : prompts_.messages)
            texts.push_back(m.text);
        return texts;
    }
    QString Stored(const char* section, const char* key) {
        return program_->Settings().ReadString(section, key, "<none>");
    }

    static test::TempDir* media_;
    test::TempDir dir_;
    test::ScriptedPrompts prompts_;
    // The program as main() builds it, and its main window.
    std::unique_ptr<WindowProgram> program_;
    MainWindow* window_ = nullptr;
    void EndProgram() {
        window_ = nullptr;
        program_.reset();
    }
    // The program started again, as by the user: what it stored is what the next one reads, the
    // language included; or the language `language` of the language files in `folder`.
    void StartAgain(const QString& folder = {}, QString language = {}) {
        EndProgram();
        program_ = std::make_unique<WindowProgram>();
        HearLanguageMessages();
        if (folder.isEmpty())
            program_->RestoreLanguage();
        else
            program_->Language().Initialize(folder, language);
        window_ = &program_->MakeWindow();
    }
    void HearLanguageMessages() {
        program_->Language().SetMessageHandler([this](const QString& text, const QString& caption) {
            prompts_.messages.push_back({text, caption, false});
        });
    }
    LanguageManager& Language() { return program_->Language(); }
};
test::TempDir* MainWindowTest::media_ = nullptr;

// Waits until the conversion has reported at least `permille`. The steps are taken from the
// signal as they come: where the GUI thread is slower than the worker (under a sanitizer), one
// pass of its event loop can handle a whole run's steps and its end, and a test that polls the
// bar finds it back at 0.
bool WaitForProgress(QSignalSpy& progress, int permille) {
    const auto reached = [&] {
        return std::any_of(progress.begin(), progress.end(), [&](const QList<QVariant>& step) {
            return step.at(0).toInt() >= permille;
        });
    };
    while (!reached()) {
        if (!progress.wait(60000))
            return false;
    }
    return true;
}

TEST_F(MainWindowTest, StartsIdleWithItsTemplateAndDefaults) {
    for (int id : kMediaControls)
        EXPECT_FALSE(FindControl(window_, id)->isEnabled()) << id;
    for (int id : {IDC_STATIC_INPUT_FILE, IDC_BUTTON_HELP, IDC_BUTTON_HOMEPAGE, IDC_BUTTON_ABOUT,
                   IDC_PROGRESS_CONVERT, IDC_STATIC_OUTPUT_FILE}) {
        EXPECT_TRUE(FindControl(window_, id)->isEnabled()) << id;
    }
    EXPECT_TRUE(FindControl(window_, IDC_BUTTON_CLOSE)->isHidden());
    EXPECT_TRUE(FindControl(window_, IDCANCEL)->isHidden());
    EXPECT_EQ(Text(IDC_STATIC_START_TIME), "00:00:00");
    EXPECT_EQ(Text(IDC_STATIC_END_TIME), "00:00:00");
    EXPECT_EQ(Slider()->minimum(), 0);
    EXPECT_EQ(Slider()->maximum(), 600);
    EXPECT_EQ(Progress()->maximum(), 1000);
    EXPECT_EQ(window_->windowTitle(), "Tarvex");
    EXPECT_EQ(Text(IDC_BUTTON_CONVERT), "Convert");
    EXPECT_EQ(window_->Conversion().CurrentState(), ConversionController::State::Idle);

    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    EXPECT_EQ(Text(IDC_EDIT_OUTPUT_FILE), music + "/output.wav");
    EXPECT_FALSE(QFileInfo(music).exists()) << "made only when a conversion writes there";

    // Positions come from dialog units through the template font; the timeline under the slider
    // moves the controls below it down by its height in dialog units and the window grows by as
    // much, so that a layout for another font keeps it.
    const DialogBaseUnits units = BaseUnitsOf(TemplateFont(ConverterDialogTemplate()));
    const QWidget* timeline = window_->findChild<TimelinePanel*>();
    ASSERT_NE(timeline, nullptr);
    EXPECT_GT(timeline->geometry().top(), Slider()->geometry().bottom());
    EXPECT_EQ(timeline->width(), Slider()->width());
    // The segment list under the timeline moves them down by its own height too.
    const QWidget* segments = window_->findChild<SegmentListPanel*>();
    ASSERT_NE(segments, nullptr);
    EXPECT_GT(segments->geometry().top(), timeline->geometry().bottom());
    EXPECT_EQ(segments->width(), Slider()->width());
    constexpr int kGrow = TimelinePanel::kHeightUnits + SegmentListPanel::kHeightUnits;
    EXPECT_EQ(window_->height(), DialogUnitsToPixels(units, 0, 0, 299, 194 + kGrow).height());
    EXPECT_GT(DialogUnitsToPixels(units, 0, 0, 0, TimelinePanel::kHeightUnits).height(),
              timeline->height());
    EXPECT_LT(segments->geometry().bottom(), Button(IDC_BUTTON_CONVERT)->geometry().top());
    EXPECT_EQ(Button(IDC_BUTTON_CONVERT)->geometry(),
              DialogUnitsToPixels(units, 7, 129 + kGrow, 100, 14));
    EXPECT_EQ(Slider()->geometry(), DialogUnitsToPixels(units, 7, 28, 285, 15));
    EXPECT_EQ(window_->width(), DialogUnitsToPixels(units, 0, 0, 299, 194).width());
}

TEST_F(MainWindowTest, OpenProbesTheFileAndCloseForgetsIt) {
    Open(Media("short.flac"));
    ASSERT_TRUE(prompts_.messages.empty()) << prompts_.messages[0].text.toStdString();
    EXPECT_EQ(prompts_.openTitles, std::vector<QString>{"Open a media file"});
    ASSERT_EQ(prompts_.openFilters.size(), 5);
    EXPECT_EQ(prompts_.openFilters[0], "Any Files (*.*) (*)");
    EXPECT_EQ(Text(IDC_STATIC_MEDIA_INFO), "short.flac   00:00:00 / 00:00:06");
    EXPECT_EQ(Text(IDC_STATIC_END_TIME), "00:00:06");
    EXPECT_NEAR(window_->EndMark() / 1e7, 6.0, 0.05);
    EXPECT_EQ(window_->StartMark(), 0);
    for (int id : kMediaControls)
        EXPECT_TRUE(FindControl(window_, id)->isEnabled()) << id;

    // A file that is not media: reported; the earlier file stays open exactly as it was.
    const MediaTime end = window_->EndMark();
    Open(Media("notes.txt"));
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_EQ(prompts_.messages[0].text,
              "Cannot open the file. You need to install appropriate decoders. Or the file is "
              "corrupt.");
    EXPECT_EQ(prompts_.messages[0].caption, "Error");
    EXPECT_EQ(Text(IDC_STATIC_MEDIA_INFO), "short.flac   00:00:00 / 00:00:06");
    EXPECT_EQ(window_->EndMark(), end);
    EXPECT_EQ(window_->MediaFile().toStdString(), Media("short.flac"));
    EXPECT_EQ(Text(IDC_STATIC_END_TIME), "00:00:06");
    ASSERT_NE(window_->Preview(), nullptr);
    EXPECT_EQ(window_->Preview()->Player().MediaPath().toStdString(), Media("short.flac"));

    // Cancelling the dialog changes nothing.
    Button(IDC_STATIC_INPUT_FILE)->click();
    EXPECT_EQ(window_->MediaFile().toStdString(), Media("short.flac"));

    Button(IDC_BUTTON_CLOSE)->click();
    EXPECT_EQ(Text(IDC_STATIC_MEDIA_INFO), "");
    EXPECT_EQ(Text(IDC_STATIC_START_TIME), "00:00:00");
    EXPECT_EQ(Text(IDC_STATIC_END_TIME), "00:00:00");
    EXPECT_EQ(window_->EndMark(), 0);
    for (int id : kMediaControls)
        EXPECT_FALSE(FindControl(window_, id)->isEnabled()) << id;
    MainWindowTestAccess::Convert(*window_);
    EXPECT_EQ(prompts_.messages.back().text, "Please open a Media file first!");
}

// A FIFO without a writer never answers its open: the window keeps turning, shows that it is
// opening, and another Open or Close drops it.
TEST_F(MainWindowTest, AFileThatNeverAnswersLeavesTheWindowResponsive) {
    Open(Media("short.flac"));
    const std::string fifo = dir_ / "never.flac";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const auto startOpening = [&] {
        prompts_.openAnswers.push_back(QString::fromStdString(fifo));
        Button(IDC_STATIC_INPUT_FILE)->click();
    };
    startOpening();
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    QTest::qWait(500);
    EXPECT_GT(ticks, 5) << "the event loop stood still";
    EXPECT_EQ(window_->Session().CurrentState(), MediaSession::State::Opening);
    EXPECT_EQ(Text(IDC_STATIC_MEDIA_INFO), "Opening never.flac ...");
    EXPECT_EQ(window_->cursor().shape(), Qt::BusyCursor);
    EXPECT_EQ(window_->windowTitle(), "Tarvex (opening)");
    for (int id : kMediaControls)
        EXPECT_FALSE(FindControl(window_, id)->isEnabled()) << id;
    EXPECT_TRUE(Button(IDC_STATIC_INPUT_FILE)->isEnabled());

    // Another Open drops it and opens as ever.
    Open(Media("short.flac"));
    EXPECT_EQ(window_->Session().CurrentState(), MediaSession::State::Open);
    EXPECT_EQ(Text(IDC_STATIC_MEDIA_INFO), "short.flac   00:00:00 / 00:00:06");
    EXPECT_EQ(window_->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(window_->windowTitle(), "Tarvex");
    for (int id : kMediaControls)
        EXPECT_TRUE(FindControl(window_, id)->isEnabled()) << id;

    // Close drops it too, and the file open meanwhile with it.
    startOpening();
    QTest::qWait(100);
    ASSERT_EQ(window_->Session().CurrentState(), MediaSession::State::Opening);
    Button(IDC_BUTTON_CLOSE)->click();
    EXPECT_EQ(window_->Session().CurrentState(), MediaSession::State::Closed);
    EXPECT_EQ(Text(IDC_STATIC_MEDIA_INFO), "");
    EXPECT_EQ(window_->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(window_->Preview(), nullptr);

    // A writer that comes at last finds probes nobody waits for: they end and change nothing.
    const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(writer, 0) << "the dropped probes no longer wait on the FIFO";
    close(writer);
    QTest::qWait(500);
    EXPECT_EQ(window_->Session().CurrentState(), MediaSession::State::Closed);
    EXPECT_TRUE(prompts_.messages.empty()) << prompts_.messages[0].text.toStdString();
}

TEST_F(MainWindowTest, TheDefaultOutputFolderIsMadeByTheFirstConversion) {
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    ASSERT_FALSE(QFileInfo(music).exists());
    Open(Media("short.flac"));
    window_->SetMarks(0, kSecond);
    Button(IDC_BUTTON_CONVERT)->click();
    ASSERT_TRUE(WaitForConversion());
    EXPECT_TRUE(prompts_.messages.empty()) << prompts_.messages[0].text.toStdString();
    const auto wav = test::ReadWav((music + "/output.wav").toStdString());
    test::ExpectConsistentHeader(wav);
    EXPECT_GE(wav.dataSize, 44100u * 4);
    QDir(music).removeRecursively();
}

TEST_F(MainWindowTest, ConvertingOntoTheOpenFileIsRefusedBeforeAnyQuestion) {
    const std::string source = dir_ / "a.flac";
    std::filesystem::copy_file(Media("short.flac"), source);
    std::filesystem::create_symlink(source, dir_ / "link.wav");
    const auto original = test::ReadFileBytes(source);
    Open(source);
    for (const std::string& output : {source, dir_ / "link.wav"}) {
        prompts_.messages.clear();
        TypeOutput(output);
        prompts_.yesNoAnswers.push_back(true);
        Button(IDC_BUTTON_CONVERT)->click();
        ASSERT_EQ(prompts_.messages.size(), 1u);
        EXPECT_EQ(prompts_.messages[0].text,
                  QString::fromStdString(output) +
                      " is the open media file itself. Choose another output file.");
        EXPECT_EQ(prompts_.messages[0].icon, UserPrompts::Icon::Error);
        EXPECT_TRUE(prompts_.questions.empty()) << "not asked whether to replace the source";
        EXPECT_FALSE(window_->IsConverting());
    }
    EXPECT_EQ(test::ReadFileBytes(source), original);
}

TEST_F(MainWindowTest, OpenDialogStartsInTheFolderOfTheLastMediaFileOpened) {
    const std::string other = dir_ / "elsewhere";
    std::filesystem::create_directories(other);
    std::filesystem::copy_file(Media("short.flac"), other + "/copy.flac");
    program_->Settings().WriteString("Option", "last_media_folder", "");

    Open(Media("short.flac"));
    Open(other + "/copy.flac");
    Open(Media("notes.txt"));                // cannot be opened: the folder stays
    Button(IDC_STATIC_INPUT_FILE)->click();  // cancelled
    EXPECT_EQ(prompts_.openFolders,
              (std::vector<QString>{"", QString::fromStdString(media_->path().string()),
                                    QString::fromStdString(other), QString::fromStdString(other)}));
    EXPECT_EQ(Stored("Option", "last_media_folder").toStdString(), other);

    // Kept in the settings for the next start.
    StartAgain();
    Button(IDC_STATIC_INPUT_FILE)->click();
    EXPECT_EQ(prompts_.openFolders.back().toStdString(), other);
}

TEST_F(MainWindowTest, ConvertRefusesWithoutFileOrValidRange) {
    MainWindowTestAccess::Convert(*window_);
    Open(Media("short.flac"));
    window_->SetMarks(2 * kSecond, 2 * kSecond);
    Button(IDC_BUTTON_CONVERT)->click();
    EXPECT_EQ(MessageTexts(),
              (std::vector<QString>{"Please open a Media file first!",
                                    "The Start Time is bigger than the End Time!"}));
    EXPECT_EQ(prompts_.messages[1].caption, "Error");
    EXPECT_FALSE(window_->IsConverting());
}

TEST_F(MainWindowTest, ConvertWritesTheRangeAndReturnsToIdle) {
    Open(Media("short.flac"));
    window_->SetMarks(kSecond, 3 * kSecond);
    const std::string output = dir_ / "typed name.wav";
    TypeOutput(output);  // taken by Convert
    Button(IDC_BUTTON_CONVERT)->click();
    EXPECT_EQ(window_->OutputFile().toStdString(), output);
    ASSERT_TRUE(WaitForConversion());

    EXPECT_TRUE(prompts_.messages.empty());
    EXPECT_EQ(Text(IDC_BUTTON_CONVERT), "Convert");
    EXPECT_EQ(Progress()->value(), 0);
    EXPECT_EQ(window_->Conversion().CurrentState(), ConversionController::State::Idle);
    const auto wav = test::ReadWav(output);
    test::ExpectConsistentHeader(wav);
    EXPECT_EQ(wav.bitsPerSample, 24) << "the FLAC's own depth, the default choice";
    EXPECT_EQ(wav.dataSize, 2u * 44100 * 6);
}

TEST_F(MainWindowTest, OverwriteQuestionBothWaysAndAnUnreadableSourceKeepsTheOldFile) {
    Open(Media("short.flac"));
    const std::string output = dir_ / "existing.wav";
    std::ofstream(output) << "precious";
    const auto precious = test::ReadFileBytes(output);
    TypeOutput(output);

    prompts_.yesNoAnswers = {false};
    Button(IDC_BUTTON_CONVERT)->click();
    ASSERT_EQ(prompts_.questions.size(), 1u);
    // Not a WAV file by its header: said so, and Enter answers No.
    EXPECT_EQ(prompts_.questions[0].text.toStdString(),
              output + " is not a WAV file. Do you want to replace it?");
    EXPECT_EQ(prompts_.questions[0].caption, "Warning");
    EXPECT_TRUE(prompts_.questions[0].noIsDefault);
    EXPECT_FALSE(window_->IsConverting());
    EXPECT_EQ(test::ReadFileBytes(output).size(), 8u);
    // A WAV file: the question as ever, Enter answers Yes.
    const std::string wav = dir_ / "old.wav";
    test::WriteSilentWav(wav, 1, 8000, 800);
    TypeOutput(wav);
    prompts_.yesNoAnswers = {false};
    Button(IDC_BUTTON_CONVERT)->click();
    ASSERT_EQ(prompts_.questions.size(), 2u);
    EXPECT_EQ(prompts_.questions[1].text.toStdString(),
              wav + " exists. Do you want to replace it?");
    EXPECT_FALSE(prompts_.questions[1].noIsDefault);
    std::filesystem::remove(wav);

    // The source vanished: the old file survives and the failure is told.
    const std::string copy = dir_ / "gone.flac";
    std::filesystem::copy_file(Media("short.flac"), copy);
    Open(copy);
    std::filesystem::remove(copy);
    TypeOutput(output);
    prompts_.yesNoAnswers = {true};
    Button(IDC_BUTTON_CONVERT)->click();
    ASSERT_TRUE(WaitForConversion());
    EXPECT_EQ(test::ReadFileBytes(output).size(), 8u);
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_TRUE(prompts_.messages[0].text.contains("gone.flac"))
        << prompts_.messages[0].text.toStdString();
    EXPECT_EQ(prompts_.messages[0].icon, UserPrompts::Icon::Error);

    // The source became one that opens but cannot be decoded: the old file survives again, and
    // the one message says why.
    const std::string changed = dir_ / "changed.wav";
    std::filesystem::copy_file(Media("short.flac"), changed);
    Open(changed);
    test::WriteSilentWav(changed, 65, 8000, 8000);
    TypeOutput(output);
    prompts_.yesNoAnswers = {true};
    Button(IDC_BUTTON_CONVERT)->click();
    ASSERT_TRUE(WaitForConversion());
    EXPECT_EQ(test::ReadFileBytes(output).size(), 8u);
    ASSERT_EQ(prompts_.messages.size(), 2u);
    EXPECT_EQ(prompts_.messages[1].text.toStdString(),
              "Can not decode the audio of " + changed +
                  ": 65 channels at 8000 Hz cannot be converted to 16-bit PCM (SWR: Failed to set "
                  "option)");
    EXPECT_EQ(test::FolderEntries(dir_.path()),
              (std::vector<std::string>{"changed.wav", "existing.wav"}));

    ConvertOverExisting(Media("short.flac"), output);
    // The replaced file went to the trash, where a wrong Yes can be undone.
    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                          "/Trash/files/existing.wav";
    EXPECT_EQ(test::ReadFileBytes(trash.toStdString()), precious);
}

TEST_F(MainWindowTest, StopLeavesValidFileAndClosingIsRefusedMeanwhile) {
    Open(Media("long.flac"));
    const std::string output = dir_ / "stopped.wav";
    TypeOutput(output);
    QSignalSpy progress(&window_->Conversion(), &ConversionController::progressChanged);
    Button(IDC_BUTTON_CONVERT)->click();
    EXPECT_EQ(Text(IDC_BUTTON_CONVERT), "Stop");
    EXPECT_TRUE(window_->IsConverting());

    window_->close();
    EXPECT_TRUE(window_->isVisible());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(window_, &escape);
    EXPECT_TRUE(window_->isVisible());
    ASSERT_EQ(prompts_.messages.size(), 2u);
    EXPECT_EQ(prompts_.messages[0].text, "Please first stop converting");
    EXPECT_EQ(prompts_.messages[1].text, "Please first stop converting");

    // Stopped once audio is being written (a stop while the source opens makes no file).
    ASSERT_TRUE(WaitForProgress(progress, 1));
    Button(IDC_BUTTON_CONVERT)->click();
    EXPECT_EQ(Text(IDC_BUTTON_CONVERT), "Convert");  // at once
    EXPECT_EQ(window_->Conversion().CurrentState(), ConversionController::State::Stopping);
    ASSERT_TRUE(WaitForConversion());
    const auto wav = test::ReadWav(output);
    test::ExpectConsistentHeader(wav);
    EXPECT_LT(wav.dataSize, 10800u * 16000);
}

// Closing the file, or opening one that takes long to answer, while a conversion runs leaves
// its Stop button at hand; once the conversion has ended, the button goes grey with the rest.
TEST_F(MainWindowTest, StopStaysAtHandWhenTheFileClosesOrAnotherOpensMeanwhile) {
    const std::string fifo = dir_ / "never.flac";  // opened, it never answers
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const bool close : {true, false}) {
        SCOPED_TRACE(close ? "Close" : "Open of a file that does not answer");
        Open(Media("long.flac"));
        const std::string output = dir_ / (close ? "closed.wav" : "reopened.wav");
        TypeOutput(output);
        QSignalSpy progress(&window_->Conversion(), &ConversionController::progressChanged);
        Button(IDC_BUTTON_CONVERT)->click();
        ASSERT_TRUE(WaitForProgress(progress, 1));
        if (close) {
            Button(IDC_BUTTON_CLOSE)->click();
        } else {
            prompts_.openAnswers.push_back(QString::fromStdString(fifo));
            Button(IDC_STATIC_INPUT_FILE)->click();
            ASSERT_EQ(window_->Session().CurrentState(), MediaSession::State::Opening);
        }
        EXPECT_FALSE(Button(IDC_BUTTON_PLAY)->isEnabled());
        ASSERT_TRUE(Button(IDC_BUTTON_CONVERT)->isEnabled());
        EXPECT_EQ(Text(IDC_BUTTON_CONVERT), "Stop");
        Button(IDC_BUTTON_CONVERT)->click();
        EXPECT_FALSE(Button(IDC_BUTTON_CONVERT)->isEnabled())
            << "no file to convert after the stop";
        ASSERT_TRUE(WaitForConversion());
        EXPECT_FALSE(Button(IDC_BUTTON_CONVERT)->isEnabled());
        EXPECT_FALSE(window_->IsConverting());
        test::ExpectConsistentHeader(test::ReadWav(output));
        Button(IDC_BUTTON_CLOSE)->click();  // drops the opening that never answers
    }
}

TEST_F(MainWindowTest, PressesWhileStartingOrStoppingNeverRunTwoJobsOnOneFile) {
    Open(Media("long.flac"));
    TypeOutput(dir_ / "twice.wav");
    QSignalSpy finished(window_, &MainWindow::conversionFinished);
    QSignalSpy progress(&window_->Conversion(), &ConversionController::progressChanged);

    MainWindowTestAccess::Convert(*window_);  // starts
    MainWindowTestAccess::Convert(*window_);  // before the worker runs: a Stop, not a second job
    EXPECT_EQ(window_->Conversion().CurrentState(), ConversionController::State::Stopping);
    EXPECT_EQ(Text(IDC_BUTTON_CONVERT), "Convert");
    prompts_.yesNoAnswers = {true};
    MainWindowTestAccess::Convert(*window_);  // while the stopped job finishes: waits for it
    EXPECT_TRUE(prompts_.questions.empty());

    ASSERT_TRUE(finished.wait(120000));
    // The steps of the deferred job come after its start, which came with the first job's end.
    progress.clear();
    // The deferred press went on once the file was finished: now it runs, asking first when the
    // stopped job got as far as making its file (a stop while the source opens makes none).
    // That file keeps its name while the new job runs; it is the program's own, so the new one
    // takes its place without a copy in the trash.
    const bool firstMade = std::filesystem::exists(dir_ / "twice.wav");
    const std::string trashed =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString() +
        "/Trash/files/twice.wav";
    EXPECT_EQ(prompts_.questions.size(), firstMade ? 1u : 0u);
    EXPECT_FALSE(std::filesystem::exists(trashed));
    EXPECT_TRUE(window_->IsConverting());
    EXPECT_EQ(Text(IDC_BUTTON_CONVERT), "Stop");
    ASSERT_TRUE(WaitForProgress(progress, 1));
    MainWindowTestAccess::Convert(*window_);
    ASSERT_TRUE(finished.count() == 2 || finished.wait(120000));
    EXPECT_EQ(finished.count(), 2);
    test::ExpectConsistentHeader(test::ReadWav(dir_ / "twice.wav"));
    EXPECT_FALSE(std::filesystem::exists(trashed));
}

// The trash is for what the program did not make: its own earlier output, unchanged, is replaced
// without a copy; the same file changed since (another program wrote it) goes to the trash.
TEST_F(MainWindowTest, OnlyFilesTheProgramDidNotWriteGoToTheTrash) {
    const std::string output = dir_ / "take.wav";
    const std::string trashed =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString() +
        "/Trash/files/take.wav";
    std::filesystem::remove(trashed);
    Open(Media("short.flac"));
    TypeOutput(output);
    Button(IDC_BUTTON_CONVERT)->click();
    ASSERT_TRUE(WaitForConversion());
    ConvertOverExisting(Media("short.flac"), output);
    EXPECT_FALSE(std::filesystem::exists(trashed)) << "the program's own take";

    // Edited elsewhere since: no longer the program's to throw away.
    std::ofstream(output, std::ios::app) << "edited";
    const auto edited = test::ReadFileBytes(output);
    ConvertOverExisting(Media("short.flac"), output);
    EXPECT_EQ(test::ReadFileBytes(trashed), edited);
}

// The line after a conversion gives the length written to the nearest second: a range a few
// microseconds short of six seconds is six seconds.
TEST_F(MainWindowTest, TheLengthWrittenIsSaidToTheNearestSecond) {
    Open(Media("short.flac"));
    window_->SetMarks(0, 6 * kUnitsPerSecond - 600);
    const std::string output = dir_ / "almost-six.wav";
    TypeOutput(output);
    Button(IDC_BUTTON_CONVERT)->click();
    ASSERT_TRUE(WaitForConversion());
    const QString shown = StatusLine();
    EXPECT_TRUE(shown.startsWith("Finished: 00:00:06 written to ")) << shown.toStdString();
}

// The checks before a conversion come in the window's order: the marks before the output's
// name, so that equal marks and an empty box say what is wrong with the marks first.
TEST_F(MainWindowTest, EqualMarksAreToldBeforeAnEmptyOutputName) {
    Open(Media("short.flac"));
    window_->SetMarks(kUnitsPerSecond, kUnitsPerSecond);
    TypeOutput("");
    Button(IDC_BUTTON_CONVERT)->click();
    ASSERT_FALSE(prompts_.messages.empty());
    EXPECT_EQ(prompts_.messages[0].text, "The Start Time is bigger than the End Time!");
    EXPECT_FALSE(window_->IsConverting());
}

// A file that may be written but not read is there all the same: the question comes, with No as
// its default (what it holds cannot be judged), and No leaves it as it was.
// (Root reads any file; run as another user, the test shows the fault of a check that opened
// the file for reading.)
TEST_F(MainWindowTest, AnOutputThatCannotBeReadIsAskedAboutFirst) {
    const std::string output = dir_ / "unreadable.wav";
    std::ofstream(output) << "secret";
    ASSERT_EQ(chmod(output.c_str(), 0200), 0);
    Open(Media("short.flac"));
    TypeOutput(output);
    prompts_.yesNoAnswers = {false};
    Button(IDC_BUTTON_CONVERT)->click();
    ASSERT_EQ(prompts_.questions.size(), 1u);
    EXPECT_TRUE(prompts_.questions[0].noIsDefault);
    EXPECT_FALSE(window_->IsConverting());
    chmod(output.c_str(), 0600);
    EXPECT_EQ(test::ReadFileBytes(output),
              (std::vector<std::uint8_t>{'s', 'e', 'c', 'r', 'e', 't'}));
}

// Where the home trash cannot be made (a file in its place), the replaced file is not trashed, and
// no trash is made in the folder the program was started from (Qt's last resort).
TEST_F(MainWindowTest, NoTrashIsMadeInTheCurrentFolderWhereTheHomeTrashCannotBe) {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    QDir().mkpath(data);
    std::filesystem::remove_all((data + "/Trash").toStdString());
    std::ofstream((data + "/Trash").toStdString()) << "not a folder";
    const std::filesystem::path here = std::filesystem::current_path();
    ASSERT_FALSE(std::filesystem::exists(here / "files"));
    const std::string output = dir_ / "old.wav";
    test::Ffmpeg({"-f", "lavfi", "-i", "sine=d=1", output});
    ConvertOverExisting(Media("short.flac"), output);
    EXPECT_FALSE(std::filesystem::exists(here / "files"));
    EXPECT_FALSE(std::filesystem::exists(here / "info"));
    // The question said that there is no way back, and Enter would have answered No.
    ASSERT_EQ(prompts_.questions.size(), 1u);
    EXPECT_TRUE(prompts_.questions[0].text.endsWith(
        "\nNo trash can take the old file on this disk: replacing it cannot be undone."))
        << prompts_.questions[0].text.toStdString();
    EXPECT_TRUE(prompts_.questions[0].noIsDefault);
    std::filesystem::remove((data + "/Trash").toStdString());

    // With a trash again, another program's file is asked about as before.
    test::Ffmpeg({"-f", "lavfi", "-i", "sine=d=1", output});
    ConvertOverExisting(Media("short.flac"), output);
    ASSERT_EQ(prompts_.questions.size(), 2u);
    EXPECT_EQ(prompts_.questions[1].text.toStdString(),
              output + " exists. Do you want to replace it?");
    EXPECT_FALSE(prompts_.questions[1].noIsDefault);
}

// An old output keeps its name, its bytes and its mode until the finished file takes its place;
// then it goes to the trash and the new file has the old one's mode (a private file stays
// private). A signal that ends the program at any moment before leaves the old file where it was.
TEST_F(MainWindowTest, TheOldOutputKeepsItsNameUntilTheFinishedFileTakesItsPlace) {
    const std::string output = dir_ / "private.wav";
    test::Ffmpeg({"-f", "lavfi", "-i", "sine=d=1", output});
    ASSERT_EQ(chmod(output.c_str(), 0600), 0);
    const auto old = test::ReadFileBytes(output);
    Open(Media("long.flac"));
    TypeOutput(output);
    prompts_.yesNoAnswers = {true};
    QSignalSpy progress(&window_->Conversion(), &ConversionController::progressChanged);
    Button(IDC_BUTTON_CONVERT)->click();
    ASSERT_EQ(prompts_.questions.size(), 1u);
    ASSERT_TRUE(WaitForProgress(progress, 1));
    EXPECT_TRUE(test::ReadFileBytes(output) == old) << "the name holds the old file meanwhile";
    const std::string trashed =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString() +
        "/Trash/files/private.wav";
    EXPECT_FALSE(std::filesystem::exists(trashed));
    Button(IDC_BUTTON_CONVERT)->click();  // Stop: the file is finished with what was converted
    ASSERT_TRUE(WaitForConversion());
    const auto wav = test::ReadWav(output);
    test::ExpectConsistentHeader(wav);
    EXPECT_GT(wav.data.size(), 0u);
    struct stat status {};
    ASSERT_EQ(stat(output.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_TRUE(test::ReadFileBytes(trashed) == old) << "the old file is in the trash";
}

TEST_F(MainWindowTest, BrowseNamesAWavAndStoresItAtOnce) {
    struct Case {
        QString current;
        QString chosen;
        QString folderOffered;
        QString result;
    };
    const Case cases[] = {
        {"/music/set/out.wav", "/tmp/a.b/Song.mp3", "/music/set", "/tmp/a.b/Song.wav"},
        {"/tmp/a.b/Song.wav", "/tmp/a.b/noext", "/tmp/a.b", "/tmp/a.b/noext.wav"},
        {"plain.wav", "/x/take.two.flac", ".", "/x/take.two.wav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen.toStdString());
        window_->SetOutputFile(c.current);
        prompts_.saveAnswers = {c.chosen};
        MainWindowTestAccess::Browse(*window_);
        ASSERT_FALSE(prompts_.saveRequests.empty());
        EXPECT_EQ(prompts_.saveRequests.back(),
                  (QStringList{"Select Output File Name", c.folderOffered, "Wav file (*.wav)"}));
        EXPECT_EQ(window_->OutputFile(), c.result);
        EXPECT_EQ(Text(IDC_EDIT_OUTPUT_FILE), c.result);
        EXPECT_EQ(Stored("Option", "output_cut_file"), c.result);
    }
    MainWindowTestAccess::Browse(*window_);  // cancelled
    EXPECT_EQ(window_->OutputFile(), "/x/take.two.wav");
}

// The items of the shown popup: texts with a "*" for a check mark, submenus in brackets.
QStringList Describe(QMenu* menu) {
    QStringList items;
    for (QAction* action : menu->actions()) {
        if (action->menu() != nullptr) {
            items << action->text() + " [" + Describe(action->menu()).join(", ") + "]";
        } else {
            items << action->text() + (action->isChecked() ? "*" : "");
        }
    }
    return items;
}

QAction* FindItem(QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions()) {
        if (action->text() == text)
            return action;
        if (action->menu() != nullptr) {
            if (QAction* found = FindItem(action->menu(), text))
                return found;
        }
    }
    return nullptr;
}

TEST_F(MainWindowTest, LanguageMenuOpensOnFreeAreaAndSwitchesTheWindow) {
    QStringList shown;
    QString pick;
    prompts_.onMenu = [&](QMenu* popup) {
        shown = Describe(popup);
        return pick.isEmpty() ? nullptr : FindItem(popup, pick);
    };
    // Clicks come through the window system as a user's do. Enabled controls keep their right
    // clicks; a disabled one takes no input, so its click reaches the window.
    const auto rightClick = [this](int id) {
        QWidget* control = FindControl(window_, id);
        QTest::mouseClick(window_->windowHandle(), Qt::RightButton, {},
                          control->geometry().center());
    };
    window_->EnableMediaControls();
    for (int id : {IDC_BUTTON_HELP, IDC_EDIT_OUTPUT_FILE, IDC_SLIDER_POSITION})
        rightClick(id);
    EXPECT_EQ(prompts_.menusShown, 0);
    window_->DisableMediaControls();
    rightClick(IDC_BUTTON_START_TIME);
    EXPECT_EQ(prompts_.menusShown, 1);

    const QPoint freeArea(2, window_->height() - 2);
    ASSERT_EQ(window_->childAt(freeArea), nullptr);
    QTest::mouseClick(window_->windowHandle(), Qt::RightButton, {}, freeArea);
    ASSERT_EQ(prompts_.menusShown, 2);
    EXPECT_EQ(shown,
              (QStringList{"Language [Chinese_Simplified_unicode, English*, French_utf-8, German, "
                           "Japanese_utf-8, Russian_utf-8]",
                           "Output format [Depth as the source*, 16-bit, 24-bit, 32-bit float, , "
                           "Sample rate as the source*, 44100 Hz, 48000 Hz, , Channels as the "
                           "source*, Stereo, Mono, , Marks in the file (cue points, bext)]",
                           "Recent files [No file opened yet]", "Convert each chapter...", "Chapters as segments", "Convert each segment...",
                           "Convert segments joined", "Import segments from a label file...",
                           "Export segments to a label file...", "Font", "Keys", "About"}));

    // What a screen reader hears follows the language too.
    const auto heard = [this] {
        const TimelineStrip* strip = window_->findChild<TimelinePanel*>()->Strip();
        return QStringList{FindControl(window_, IDC_SLIDER_POSITION)->accessibleName(),
                           FindControl(window_, IDC_EDIT_OUTPUT_FILE)->accessibleName(),
                           FindControl(window_, IDC_BUTTON_START_TIME)->toolTip(),
                           strip->accessibleName(), strip->parentWidget()->accessibleName()};
    };
    EXPECT_EQ(heard(),
              (QStringList{"Position in the file", "Output File", "Key in the preview window: I",
                           "Waveform and marks", "Timeline"}));

    pick = "German";
    QTest::mouseClick(window_->windowHandle(), Qt::RightButton, {}, freeArea);
    EXPECT_EQ(heard(),
              (QStringList{"Position in der Datei", "Ausgabedatei", "Taste im Vorschaufenster: I",
                           "Wellenform und Marken", "Zeitleiste"}));
    ASSERT_FALSE(prompts_.messages.empty());
    EXPECT_EQ(prompts_.messages.back().text, "Bitte starten Sie das Programm neu.");
    EXPECT_EQ(prompts_.messages.back().caption, "Warnung");
    EXPECT_EQ(Text(IDC_STATIC_INPUT_FILE), "Mediendatei öffnen");
    EXPECT_EQ(Text(IDC_BUTTON_CONVERT), "Konvertieren");
    EXPECT_EQ(Text(IDC_STATIC_OUTPUT_FILE), "Ausgabedatei:");
    EXPECT_EQ(Text(IDC_STATIC_MEDIA_INFO), "") << "labels without a language text keep theirs";

    pick.clear();
    QTest::mouseClick(window_->windowHandle(), Qt::RightButton, {}, freeArea);
    EXPECT_EQ(shown,
              (QStringList{"Sprache [Chinese_Simplified_unicode, English, French_utf-8, German*, "
                           "Japanese_utf-8, Russian_utf-8]",
                           "Ausgabeformat [Bittiefe wie die Quelle*, 16 Bit, 24 Bit, 32 Bit "
                           "Gleitkomma, , Abtastrate wie die Quelle*, 44100 Hz, 48000 Hz, , Kanäle "
                           "wie die Quelle*, Stereo, Mono, , Marken in der Datei (Cue-Punkte, "
                           "bext)]",
                           "Zuletzt geöffnet [Noch keine Datei geöffnet]",
                           "Jedes Kapitel umwandeln...", "Kapitel als Abschnitte",
                           "Jeden Abschnitt umwandeln...", "Abschnitte verbunden umwandeln",
                           "Abschnitte aus einer Textmarken-Datei laden...",
                           "Abschnitte als Textmarken-Datei speichern...", "Schriftart", "Tasten",
                           "Über Tarvex"}));
}

// The output format chosen is in sight: the Convert button's tooltip names it, and the line after
// a conversion says it; a language switch tells that line again in the new language.
TEST_F(MainWindowTest, TheChosenFormatIsSaidAndTheLineFollowsTheLanguage) {
    for (const char* item : {"24-bit", "Mono"}) {
        prompts_.onMenu = [item](QMenu* popup) { return FindItem(popup, item); };
        QTest::mouseClick(window_->windowHandle(), Qt::RightButton, {},
                          QPoint(2, window_->height() - 2));
    }
    EXPECT_EQ(Button(IDC_BUTTON_CONVERT)->toolTip(), "24-bit, Mono");
    Open(Media("short.flac"));
    TypeOutput(dir_ / "formatted.wav");
    Button(IDC_BUTTON_CONVERT)->click();
    ASSERT_TRUE(WaitForConversion());
    EXPECT_TRUE(StatusLine().startsWith("Finished: 00:00:06 written to "))
        << StatusLine().toStdString();
    EXPECT_TRUE(StatusLine().contains("(24-bit, Mono)")) << StatusLine().toStdString();
    int german = -1;
    for (int i = 0; i < Language().GetLanguageCount(); ++i) {
        if (Language().GetLanguageName(i) == "German")
            german = i;
    }
    ASSERT_GE(german, 0);
    window_->SwitchLanguage(IDM_LANGUAGE_FIRST + german);
    EXPECT_TRUE(StatusLine().startsWith("Fertig: 00:00:06 in ")) << StatusLine().toStdString();
    EXPECT_TRUE(StatusLine().contains("(24 Bit, Mono)")) << StatusLine().toStdString();
    EXPECT_EQ(Button(IDC_BUTTON_CONVERT)->toolTip(), "24 Bit, Mono");
}

// The Output format items are checked as chosen and kept per user; Convert each chapter, enabled
// once a file with chapters is open, writes one file per chapter in that format into the folder
// the user picks, with one progress and one Stop, and the files join to the whole.
TEST_F(MainWindowTest, OutputFormatMenuAndEachChapterConvertedInARow) {
    const std::string book = dir_ / "book.mka";
    test::MakeChapteredAudio(book, {{0, 1234, "One"}, {1234, 2871, "Two"}, {2871, 4000, "Three"}},
                             {"-f", "lavfi", "-i", "anoisesrc=d=4:r=44100:a=0.5:s=3"},
                             {"-ac", "2", "-c:a", "pcm_s16le"});
    QString pick;
    QStringList shown;
    bool chaptersEnabled = true;
    prompts_.onMenu = [&](QMenu* popup) {
        shown = Describe(popup);
        chaptersEnabled = FindItem(popup, "Convert each chapter...")->isEnabled();
        return pick.isEmpty() ? nullptr : FindItem(popup, pick);
    };
    const QPoint freeArea(2, window_->height() - 2);
    const auto choose = [&](const QString& item) {
        pick = item;
        QTest::mouseClick(window_->windowHandle(), Qt::RightButton, {}, freeArea);
    };
    choose("24-bit");
    choose("Mono");
    EXPECT_FALSE(chaptersEnabled) << "no file is open";
    choose("");
    EXPECT_EQ(shown.value(1).toStdString(),
              "Output format [Depth as the source, 16-bit, 24-bit*, 32-bit float, , Sample rate as "
              "the source*, 44100 Hz, 48000 Hz, , Channels as the source, Stereo, Mono*, , Marks "
              "in the file (cue points, bext)]");
    EXPECT_EQ(Stored("Option", "output_bits"), "24");
    EXPECT_EQ(Stored("Option", "output_rate"), "source");
    EXPECT_EQ(Stored("Option", "output_channels"), "1");

    Open(book);
    ASSERT_EQ(window_->Chapters().size(), 3u);
    const std::string folder = dir_ / "chapters";
    std::filesystem::create_directory(folder);
    prompts_.folderAnswers.push_back(QString::fromStdString(folder));
    QSignalSpy progress(&window_->Conversion(), &ConversionController::progressChanged);
    QSignalSpy states(&window_->Conversion(), &ConversionController::stateChanged);
    choose("Convert each chapter...");
    EXPECT_TRUE(chaptersEnabled);
    // The row is short: it may have ended already in the events the press ran.
    ASSERT_FALSE(states.isEmpty()) << "the row started";
    if (window_->IsConverting()) {
        EXPECT_EQ(Button(IDC_BUTTON_CONVERT)->text(), "Stop");
    }
    ASSERT_TRUE(WaitForConversion());
    EXPECT_TRUE(prompts_.messages.empty()) << MessageTexts().front().toStdString();
    ASSERT_EQ(prompts_.folderRequests.size(), 1u);
    EXPECT_EQ(prompts_.folderRequests[0].value(0), "Convert each chapter");
    EXPECT_EQ(test::FolderEntries(folder),
              (std::vector<std::string>{"01 - One.wav", "02 - Two.wav", "03 - Three.wav"}));
    std::vector<std::uint8_t> joined;
    for (const char* name : {"01 - One.wav", "02 - Two.wav", "03 - Three.wav"}) {
        const auto part = test::ReadWav(folder + "/" + name);
        test::ExpectConsistentHeader(part);
        EXPECT_EQ(part.bitsPerSample, 24);
        EXPECT_EQ(part.channels, 1);
        joined.insert(joined.end(), part.data.begin(), part.data.end());
    }
    const std::string whole = dir_ / "whole.raw";
    test::Ffmpeg({"-i", book, "-ac", "1", "-f", "s24le", whole});
    EXPECT_TRUE(joined == test::ReadFileBytes(whole)) << "the chapters do not join to the whole";
    ASSERT_FALSE(progress.empty());
    int last = 0;
    for (const auto& step : progress) {
        EXPECT_GE(step.at(0).toInt(), last) << "one progress over the whole row";
        last = step.at(0).toInt();
    }

    // The marks: off at first, switched on and kept; each chapter's file then names itself.
    EXPECT_EQ(Stored("Option", "output_markers"), "off");
    choose("Marks in the file (cue points, bext)");
    EXPECT_EQ(Stored("Option", "output_markers"), "on");
    choose("");
    EXPECT_TRUE(shown.value(1).endsWith("Marks in the file (cue points, bext)*]"))
        << shown.value(1).toStdString();
    const std::string marked = dir_ / "marked";
    std::filesystem::create_directory(marked);
    prompts_.folderAnswers.push_back(QString::fromStdString(marked));
    choose("Convert each chapter...");
    ASSERT_TRUE(WaitForConversion());
    const auto bytes = test::ReadFileBytes(marked + "/02 - Two.wav");
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(text.substr(36, 4), "bext");
    EXPECT_NE(text.find(std::string("labl\x08\0\0\0\x01\0\0\0Two\0", 16)), std::string::npos)
        << "no label with the chapter's title";
    choose("Marks in the file (cue points, bext)");
    EXPECT_EQ(Stored("Option", "output_markers"), "off");
}

// A chapter batch into a folder whose names are taken: the one question names the file that is
// not a WAV file (here a link to a text elsewhere) and its default answer is No; Yes replaces
// the link by the chapter's file and leaves the text alone.
TEST_F(MainWindowTest, EachChapterIntoTakenNamesAsksAboutTheForeignFileAndNeverWritesThroughALink) {
    const std::string book = dir_ / "book.mka";
    test::MakeChapteredAudio(book, {{0, 1234, "One"}, {1234, 2871, "Two"}, {2871, 4000, "Three"}},
                             {"-f", "lavfi", "-i", "anoisesrc=d=4:r=44100:a=0.5:s=3"},
                             {"-ac", "2", "-c:a", "pcm_s16le"});
    Open(book);
    const std::string folder = dir_ / "chapters";
    std::filesystem::create_directory(folder);
    test::Ffmpeg({"-f", "lavfi", "-i", "sine=d=1", folder + "/01 - One.wav"});
    const std::string notes = dir_ / "notes.txt";
    std::ofstream(notes) << "my notes\n";
    const std::string linked = folder + "/02 - Two.wav";
    std::filesystem::create_symlink(notes, linked);
    prompts_.onMenu = [&](QMenu* popup) { return FindItem(popup, "Convert each chapter..."); };
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        prompts_.questions.clear();
        prompts_.folderAnswers.push_back(QString::fromStdString(folder));
        prompts_.yesNoAnswers = {yes};
        QTest::mouseClick(window_->windowHandle(), Qt::RightButton, {},
                          QPoint(2, window_->height() - 2));
        ASSERT_EQ(prompts_.questions.size(), 1u);
        EXPECT_TRUE(prompts_.questions[0].text.startsWith(QString::fromStdString(linked)))
            << prompts_.questions[0].text.toStdString();
        // The one question answers for both files the row would replace.
        EXPECT_TRUE(prompts_.questions[0].text.contains(
            "\nOther files of this row in the folder that would be replaced too: 1"))
            << prompts_.questions[0].text.toStdString();
        EXPECT_TRUE(prompts_.questions[0].noIsDefault);
        if (yes) {
            ASSERT_TRUE(WaitForConversion());
        }
        EXPECT_EQ(std::filesystem::is_symlink(linked), !yes);
        std::ifstream text(notes);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(text), {}), "my notes\n");
    }
    test::ExpectConsistentHeader(test::ReadWav(linked));
}

// Stop in the second file of a chapter batch: the first file stays whole, the second is finished
// with what was converted, the third is never begun, no temporary file is left, the message says
// how many were written, and the window converts again (the status line does not speak of an
// earlier conversion's file).
TEST_F(MainWindowTest, ChapterBatchStoppedHalfWayKeepsFinishedFilesAndTheWindowConvertsAgain) {
    const std::string book = dir_ / "book.mka";
    test::MakeChapteredAudio(
        book, {{0, 60000, "First"}, {60000, 10740000, "Long"}, {10740000, 10800000, "Last"}},
        // A constant, not silence: the first audio in the second file can be seen.
        {"-f", "lavfi", "-i", "aevalsrc=0.25:s=8000"},
        {"-t", "10800", "-c:a", "flac", "-sample_fmt", "s16"});
    // An earlier conversion whose line the batch must not show again.
    Open(Media("short.flac"));
    window_->SetMarks(kSecond, 2 * kSecond);
    TypeOutput(dir_ / "earlier.wav");
    Button(IDC_BUTTON_CONVERT)->click();
    ASSERT_TRUE(WaitForConversion());
    const auto statusLine = [this] { return StatusLine(); };
    ASSERT_TRUE(statusLine().contains("earlier.wav"));

    Open(book);
    ASSERT_EQ(window_->Chapters().size(), 3u);
    const std::string folder = dir_ / "chapters";
    std::filesystem::create_directory(folder);
    bool chaptersEnabled = false;
    bool pickChapters = true;
    prompts_.onMenu = [&](QMenu* popup) {
        QAction* chapters = FindItem(popup, "Convert each chapter...");
        chaptersEnabled = chapters->isEnabled();
        return pickChapters ? chapters : nullptr;
    };
    const auto openMenu = [this] {
        QTest::mouseClick(window_->windowHandle(), Qt::RightButton, {},
                          QPoint(2, window_->height() - 2));
    };
    prompts_.folderAnswers.push_back(QString::fromStdString(folder));
    QSignalSpy progress(&window_->Conversion(), &ConversionController::progressChanged);
    openMenu();
    ASSERT_TRUE(window_->IsConverting());
    // The first chapter is 6 permille of the whole: past 10 the second file is being converted,
    // and once its first audio is in the file a stop leaves some in it.
    ASSERT_TRUE(WaitForProgress(progress, 10));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return test::TemporaryFileHasItsFirstAudio(folder, "02 - Long"); }, 60000));
    Button(IDC_BUTTON_CONVERT)->click();
    EXPECT_EQ(Text(IDC_BUTTON_CONVERT), "Convert");
    ASSERT_TRUE(window_->IsConverting()) << "the second file is still being finished";
    ASSERT_TRUE(WaitForConversion());

    EXPECT_FALSE(window_->IsConverting());
    EXPECT_EQ(Progress()->value(), 0);
    // A stop the user asked for is said in the line below the button, not in a warning box, and
    // names the file that holds only what was converted until then.
    EXPECT_TRUE(prompts_.messages.empty()) << prompts_.messages[0].text.toStdString();
    EXPECT_TRUE(statusLine().startsWith(
        QString::fromStdString("Stopped: 1 of 3 files written to " + folder + ". " + folder +
                               "/02 - Long.wav holds the audio converted until the stop.")))
        << statusLine().toStdString();
    test::ExpectBatchStoppedInSecondChapter(folder, 1);
    EXPECT_FALSE(statusLine().contains("earlier.wav")) << statusLine().toStdString();

    // Usable again: the same batch runs to its end, after one question about the files it
    // replaces.
    prompts_.folderAnswers.push_back(QString::fromStdString(folder));
    prompts_.yesNoAnswers = {true};
    openMenu();
    EXPECT_TRUE(chaptersEnabled);
    ASSERT_TRUE(window_->IsConverting());
    ASSERT_TRUE(WaitForConversion());
    EXPECT_EQ(prompts_.questions.size(), 1u);
    EXPECT_TRUE(prompts_.messages.empty()) << prompts_.messages.back().text.toStdString();
    EXPECT_TRUE(statusLine().startsWith(
        QString::fromStdString("Finished: 3 of 3 files written to " + folder + ".")))
        << statusLine().toStdString();
    EXPECT_EQ(test::FolderEntries(folder),
              (std::vector<std::string>{"01 - First.wav", "02 - Long.wav", "03 - Last.wav"}));
    EXPECT_EQ(test::ReadWav(folder + "/02 - Long.wav").dataSize, 10680u * 8000 * 2);
    pickChapters = false;
    openMenu();
    EXPECT_TRUE(chaptersEnabled);
    // The line follows a change of language.
    for (int i = 0; i < Language().GetLanguageCount(); ++i) {
        if (Language().GetLanguageName(i) == "German")
            window_->SwitchLanguage(IDM_LANGUAGE_FIRST + i);
    }
    EXPECT_TRUE(statusLine().startsWith(
        QString::fromStdString("Fertig: 3 von 3 Dateien nach " + folder + " geschrieben.")))
        << statusLine().toStdString();
}

// A typed path counts once Convert takes it; an Open or a Close shows the path Convert would write
// to again, so that the box never shows one path while another is kept.
TEST_F(MainWindowTest, OpenAndCloseShowTheTakenOutputPathAgain) {
    window_->SetOutputFile("/taken/output.wav");
    TypeOutput("/typed/not/taken.wav");
    Open(Media("short.flac"));
    EXPECT_EQ(Text(IDC_EDIT_OUTPUT_FILE), "/taken/output.wav");
    TypeOutput("/typed/again.wav");
    MainWindowTestAccess::CloseMedia(*window_);
    EXPECT_EQ(Text(IDC_EDIT_OUTPUT_FILE), "/taken/output.wav");
    EXPECT_EQ(window_->OutputFile(), "/taken/output.wav");
}

TEST_F(MainWindowTest, FontChoiceIsStoredUnderTheCurrentLanguageAndApplied) {
    QFont chosen("DejaVu Serif");
    chosen.setPixelSize(15);
    chosen.setBold(true);
    prompts_.fontAnswers = {chosen};
    prompts_.onMenu = [](QMenu* popup) { return FindItem(popup, "Font"); };
    QTest::mouseClick(window_->windowHandle(), Qt::RightButton, {},
                      QPoint(2, window_->height() - 2));

    const QString language = Language().GetCurrentLanguage();
    EXPECT_EQ(program_->Settings().ReadString(language, "lfFaceName", ""), "DejaVu Serif");
    EXPECT_EQ(program_->Settings().ReadInt(language, "lfWeight", 0), 700);
    EXPECT_EQ(Button(IDC_STATIC_INPUT_FILE)->font().family(), "DejaVu Serif");
    EXPECT_EQ(FindControl(window_, IDC_STATIC_MEDIA_INFO)->font().family(),
              TemplateFont(ConverterDialogTemplate()).family())
        << "a control without a language text keeps the template font";

    // Another language has its own font; coming back brings the choice back.
    QString german = "German";
    Language().SelectLanguage(german);
    window_->SwitchLanguage(IDM_LANGUAGE_FIRST + 3);
    EXPECT_NE(Button(IDC_STATIC_INPUT_FILE)->font().family(), "DejaVu Serif");
    window_->SwitchLanguage(IDM_LANGUAGE_FIRST + 1);  // English
    EXPECT_EQ(Button(IDC_STATIC_INPUT_FILE)->font().family(), "DejaVu Serif");
}

TEST_F(MainWindowTest, CloseBoxStoresLanguageAndPathButEscapeAndEnterDoNot) {
    window_->SwitchLanguage(IDM_LANGUAGE_FIRST + 3);  // German
    window_->SetOutputFile("/kept/by/member.wav");
    TypeOutput("/typed/but/not/taken.wav");
    window_->close();
    EXPECT_FALSE(window_->isVisible());
    EXPECT_EQ(Stored("Option", "CurrentLanguage"), "German");
    EXPECT_EQ(Stored("Option", "output_cut_file"), "/kept/by/member.wav");

    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
        StartAgain();
        window_->show();
        window_->SwitchLanguage(IDM_LANGUAGE_FIRST + 2);  // French
        window_->SetOutputFile("/changed.wav");
        FindControl(window_, IDC_EDIT_OUTPUT_FILE)->setFocus();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(window_, &press);
        EXPECT_FALSE(window_->isVisible());
        EXPECT_EQ(Stored("Option", "CurrentLanguage"), "German");
        EXPECT_EQ(Stored("Option", "output_cut_file"), "/kept/by/member.wav");
    }
}

// The help is found by itself, also where no language file is installed.
TEST(HelpPageTest, FoundBesideBinOrBesideTheExecutableWithoutLanguageFiles) {
    test::TempDir root;
    const std::string prefix = root / "prefix", build = root / "build", bare = root / "bare";
    for (const std::string& folder :
         {prefix + "/bin", prefix + "/help", build + "/help", bare + "/bin"}) {
        std::filesystem::create_directories(folder);
    }
    std::ofstream(prefix + "/help/Introduction.htm") << "<html></html>";
    std::ofstream(build + "/help/Introduction.htm") << "<html></html>";
    const struct {
        std::string executableFolder;
        std::string page;
    } cases[] = {
        {prefix + "/bin", prefix + "/help/Introduction.htm"},
        {build, build + "/help/Introduction.htm"},
        {bare + "/bin", bare + "/help/Introduction.htm"},  // missing: named where it belongs
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MainWindow::HelpPageFor(QString::fromStdString(c.executableFolder)).toStdString(),
                  c.page);
    }
}

TEST_F(MainWindowTest, HelpHomepageAndAboutBox) {
    Button(IDC_BUTTON_HELP)->click();
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
    QTest::keyClick(window_, Qt::Key_F1);
    Button(IDC_BUTTON_HOMEPAGE)->click();
    const QUrl help =
        QUrl::fromLocalFile(Language().GetProgramFolder() + "/help/Introduction.htm");
    EXPECT_EQ(prompts_.urls, (std::vector<QUrl>{help, help, QUrl(kHomepageUrl)}));
    EXPECT_TRUE(prompts_.messages.empty());

    // Keys in the right-click menu opens the page of every key, beside the first page; it names
    // each key the windows take.
    prompts_.onMenu = [](QMenu* popup) { return FindItem(popup, "Keys"); };
    QTest::mouseClick(window_->windowHandle(), Qt::RightButton, {},
                      QPoint(2, window_->height() - 2));
    const QString keysPage = Language().GetProgramFolder() + "/help/Keys.htm";
    ASSERT_EQ(prompts_.urls.size(), 4u);
    EXPECT_EQ(prompts_.urls.back(), QUrl::fromLocalFile(keysPage));
    QFile page(keysPage);
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(page.readAll());
    for (const char* key :
         {"F1",   "Tab", "Enter", "Esc", "Space", "Left", "Right", "Shift", "Ctrl", ",", ".",
          "Home", "I",   "O",     "F",   "[",     "]",    "P",     "+",     "-",    "0", "Z",
          "Insert", "Delete", "F2"}) {
        EXPECT_TRUE(html.contains(QString("<kbd>%1</kbd>").arg(key))) << key;
    }
    prompts_.urls.pop_back();

    // Without a browser the user learns where to go by hand.
    prompts_.browserStarts = false;
    Button(IDC_BUTTON_HELP)->click();
    Button(IDC_BUTTON_HOMEPAGE)->click();
    ASSERT_EQ(prompts_.messages.size(), 2u);
    EXPECT_TRUE(prompts_.messages[0].text.endsWith(help.toLocalFile()));
    EXPECT_TRUE(prompts_.messages[1].text.endsWith(kHomepageUrl));

    QStringList about;
    QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (box == nullptr)
            return;
        about << box->windowTitle();
        for (auto* label : box->findChildren<QLabel*>()) {
            if (!label->text().isEmpty())
                about << label->text();
        }
        box->close();
    });
    Button(IDC_BUTTON_ABOUT)->click();
    EXPECT_EQ(about,
              (QStringList{"Tarvex", "Tarvex", kMakerNotice, QString("Website: ") + kHomepageUrl,
                           QString("Support: ") + kSupportUrl, "Version 1.2"}));
}

// The texts a window shows: its title, its buttons and its labels.
// The texts a window shows: its title, its buttons and its labels, and what a screen reader
// gives of each control: its name, description, tooltip and spoken value.
QStringList ShownTexts(const QWidget* window) {
    QStringList texts{window->windowTitle()};
    for (const auto* button : window->findChildren<QAbstractButton*>())
        texts << button->text();
    for (const auto* label : window->findChildren<QLabel*>()) {
        texts << (label->textFormat() == Qt::RichText
                      ? QTextDocumentFragment::fromHtml(label->text()).toPlainText()
                      : label->text());
    }
    // The headings and the cells of the lists.
    for (const auto* view : window->findChildren<QAbstractItemView*>()) {
        const QAbstractItemModel* model = view->model();
        for (int column = 0; column < model->columnCount(); ++column) {
            texts << model->headerData(column, Qt::Horizontal).toString();
            for (int row = 0; row < model->rowCount(); ++row)
                texts << model->index(row, column).data().toString();
        }
    }
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    widgets << const_cast<QWidget*>(window);
    for (QWidget* widget : widgets) {
        texts << widget->accessibleName() << widget->accessibleDescription() << widget->toolTip();
        if (QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
            face != nullptr && face->valueInterface() != nullptr) {
            texts << face->text(QAccessible::Value);
        }
    }
    return texts;
}

// The keys named in the rows of the help's key tables.
std::set<std::string> KeysListedInTheHelp(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const QString html = QString::fromUtf8(file.readAll());
    std::set<std::string> keys;
    static const QRegularExpression kRow(QStringLiteral("<tr><td><code>(ID[A-Z_]+)</code></td>"));
    for (const auto& match : kRow.globalMatch(html))
        keys.insert(match.captured(1).toStdString());
    return keys;
}

// Every key of a language file gets its own name as its text; the windows are then driven
// through everything they can show, and the keys seen must be the keys the help lists.
TEST_F(MainWindowTest, TranslatingHelpListsExactlyTheTextsTheWindowsShow) {
    const QString helpPage = Language().GetProgramFolder() + "/help/Translating.htm";
    QByteArray marked;
    for (const char* section : {"MENU", "DIALOG", "STRING"}) {
        marked += QByteArray("[") + section + "]\n";
        const std::vector<ResourceNameEntry> rows = LanguageFileKeys();
        for (const ResourceNameEntry& row : rows) {
            if (SectionName(SectionOfKey(row.key)) == std::string_view(section))
                marked += QByteArray(row.key) + "=<" + row.key + ">\n";
        }
    }
    const std::string folder = dir_ / "program";
    std::filesystem::create_directories(folder + "/language");
    std::ofstream(folder + "/language/DEU.ini") << marked.toStdString();
    StartAgain(QString::fromStdString(folder), "DEU");
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));

    QStringList shown = ShownTexts(window_);
    // Picks a command of the right-click menu by its identifier.
    const auto pickMenuCommand = [&](int id) {
        const auto previous = prompts_.onMenu;
        prompts_.onMenu = [&](QMenu* popup) {
            shown << Describe(popup);
            return FindMenuItem(popup, id);
        };
        QTest::mouseClick(window_->windowHandle(), Qt::RightButton, {},
                          QPoint(2, window_->height() - 2));
        prompts_.onMenu = previous;
    };
    // The line and the title while a file is opened (the window hears of it first).
    QObject::connect(&window_->Session(), &MediaSession::openingStarted, window_,
                     [&] { shown << ShownTexts(window_); });
    prompts_.onMenu = [&](QMenu* popup) {
        shown << Describe(popup);
        return nullptr;
    };
    QTest::mouseClick(window_->windowHandle(), Qt::RightButton, {},
                      QPoint(2, window_->height() - 2));
    QTimer::singleShot(0, [&] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            shown << ShownTexts(box);
            box->close();
        }
    });
    Button(IDC_BUTTON_ABOUT)->click();
    Open(Media("notes.txt"));
    MainWindowTestAccess::Browse(*window_);
    Open(Media("long.flac"));
    TypeOutput(Media("long.flac"));
    Button(IDC_BUTTON_CONVERT)->click();  // refused: the output is the media file
    Open(Media("short.flac"));
    // A segment in the list, named as a new one is.
    window_->findChild<QPushButton*>("addSegment")->click();
    shown << ShownTexts(window_) << ShownTexts(window_->Preview());  // opened
    // Label files: one that is none, one with a label of no range of the file, and a list
    // that cannot be written.
    const std::string labels = dir_ / "labels.txt";
    for (const char* text : {"no label\n", "0\t0\tpoint\n"}) {
        std::ofstream(labels, std::ios::binary) << text;
        prompts_.openAnswers.push_back(QString::fromStdString(labels));
        pickMenuCommand(IDM_IMPORT_LABELS);
    }
    prompts_.saveAnswers.push_back(QString::fromStdString(dir_ / "missing/labels.txt"));
    pickMenuCommand(IDM_EXPORT_LABELS);
    shown << prompts_.openFilters;
    const std::string done = dir_ / "done.wav";
    TypeOutput(done);
    Button(IDC_BUTTON_CONVERT)->click();
    ASSERT_TRUE(WaitForConversion());
    shown << ShownTexts(window_);  // the line saying what was written
    prompts_.yesNoAnswers = {false};
    Button(IDC_BUTTON_CONVERT)->click();  // asks before replacing a WAV file
    // ... and says so where no trash can keep the old one: a file where the home trash would be.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString trash = data + "/Trash";
    QDir().mkpath(data);
    std::filesystem::remove_all(trash.toStdString());
    std::ofstream(trash.toStdString()) << "not a folder";
    std::ofstream(dir_ / "another.wav") << "RIFF";
    TypeOutput(dir_ / "another.wav");
    prompts_.yesNoAnswers = {false};
    Button(IDC_BUTTON_CONVERT)->click();
    std::filesystem::remove(trash.toStdString());
    Open(Media("long.flac"));
    const std::string output = dir_ / "exists.wav";
    std::ofstream(output) << "old";
    TypeOutput(output);
    prompts_.yesNoAnswers = {true};
    QSignalSpy progress(&window_->Conversion(), &ConversionController::progressChanged);
    Button(IDC_BUTTON_CONVERT)->click();
    shown << ShownTexts(window_);  // the Convert button while it runs
    window_->close();              // refused while converting
    // A stop before the first samples are written leaves nothing to report.
    ASSERT_TRUE(WaitForProgress(progress, 1));
    window_->Conversion().RequestStop();
    ASSERT_TRUE(WaitForConversion());
    shown << ShownTexts(window_);  // the line after a stop
    // A conversion that fails: its source went away after it was opened.
    const std::string gone = dir_ / "gone.flac";
    std::filesystem::copy_file(Media("short.flac"), gone);
    // Its waveform complete first, so that no report of it comes later.
    QSignalSpy goneWaveform(&window_->Session().Waveform(), &WaveformLoader::finished);
    Open(gone);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::any_of(goneWaveform.begin(), goneWaveform.end(),
                               [](const QList<QVariant>& report) { return report.at(0).toBool(); });
        },
        20000));
    std::filesystem::remove(gone);
    TypeOutput(dir_ / "failed.wav");
    Button(IDC_BUTTON_CONVERT)->click();
    ASSERT_TRUE(WaitForConversion());
    shown << ShownTexts(window_);
    // The file is gone: picked from the recent files, it is taken off them with a word.
    pickMenuCommand(IDM_RECENT_FIRST);
    // The timeline: its menu, the refusals of typed times and a film without sound.
    auto* timeline = window_->findChild<TimelinePanel*>();
    TimelineStrip* strip = timeline->Strip();
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, {5, 30},
                                strip->mapToGlobal(QPoint(5, 30)));
    QApplication::sendEvent(strip, &menuEvent);
    const std::pair<TimelineStrip::Mark, const char*> typed[] = {
        {TimelineStrip::Mark::Start, "x"},
        {TimelineStrip::Mark::Start, "99:00:00"},
        {TimelineStrip::Mark::End, "0"}};
    for (const auto& [mark, text] : typed) {
        timeline->MarkField(mark)->setText(text);
        timeline->TakeTypedMark(mark);
        shown << timeline->Refusal();
    }
    // A chapter row that would replace two files in its folder: the question counts them.
    const std::string book = dir_ / "book.mka";
    test::MakeChapteredAudio(book, {{0, 1000, "One"}, {1000, 2000, "Two"}},
                             {"-f", "lavfi", "-i", "anoisesrc=d=2:r=8000:a=0.5"},
                             {"-c:a", "pcm_s16le"});
    Open(book);
    const std::string taken = dir_ / "taken";
    std::filesystem::create_directory(taken);
    for (const char* name : {"/01 - One.wav", "/02 - Two.wav"})
        test::Ffmpeg({"-f", "lavfi", "-i", "sine=d=1", taken + name});
    prompts_.onMenu = [](QMenu* popup) { return FindItem(popup, "<IDM_CONVERT_CHAPTERS>"); };
    const auto convertChapters = [&](const std::string& folder) {
        prompts_.folderAnswers.push_back(QString::fromStdString(folder));
        QTest::mouseClick(window_->windowHandle(), Qt::RightButton, {},
                          QPoint(2, window_->height() - 2));
    };
    prompts_.yesNoAnswers = {false};
    convertChapters(taken);
    // Yes, and the row's line says it finished.
    prompts_.yesNoAnswers = {true};
    convertChapters(taken);
    ASSERT_TRUE(WaitForConversion());
    shown << ShownTexts(window_);
    // A row stopped in its second file: the line says so, and names the file the stop came in.
    const std::string longBook = dir_ / "long-book.mka";
    test::MakeChapteredAudio(
        longBook, {{0, 60000, "First"}, {60000, 10740000, "Long"}, {10740000, 10800000, "Last"}},
        {"-f", "lavfi", "-i", "aevalsrc=0.25:s=8000"},
        {"-t", "10800", "-c:a", "flac", "-sample_fmt", "s16"});
    Open(longBook);
    const std::string stopped = dir_ / "stopped";
    std::filesystem::create_directory(stopped);
    QSignalSpy rowProgress(&window_->Conversion(), &ConversionController::progressChanged);
    convertChapters(stopped);
    ASSERT_TRUE(WaitForProgress(rowProgress, 10));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return test::TemporaryFileHasItsFirstAudio(stopped, "02 - Long"); }, 60000));
    Button(IDC_BUTTON_CONVERT)->click();
    ASSERT_TRUE(WaitForConversion());
    shown << ShownTexts(window_);
    prompts_.onMenu = {};
    Open(Media("silent.mp4"));
    // The earlier file's waveform may end after this one has begun to open: the film's own end
    // is the line it leaves.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !timeline->Refusal().isEmpty(); }, 20000));
    shown << timeline->Refusal();
    window_->SwitchLanguage(IDM_LANGUAGE_FIRST);
    MainWindowTestAccess::LanguageCommand(*window_, IDM_LANGUAGE_FIRST);
    for (const auto& list : {prompts_.messages, prompts_.questions}) {
        for (const auto& message : list)
            shown << message.text << message.caption;
    }
    for (const QString& title : prompts_.openTitles)
        shown << title;
    for (const QStringList& request : prompts_.saveRequests)
        shown << request.value(0) << request.value(2);

    std::set<std::string> seen;
    static const QRegularExpression kMarker(QStringLiteral("<(ID[A-Z_]+)>"));
    for (const QString& text : shown) {
        for (const auto& match : kMarker.globalMatch(text))
            seen.insert(match.captured(1).toStdString());
    }
    const std::set<std::string> listed = KeysListedInTheHelp(helpPage);
    std::vector<std::string> listedOnly;
    std::vector<std::string> seenOnly;
    std::set_difference(listed.begin(), listed.end(), seen.begin(), seen.end(),
                        std::back_inserter(listedOnly));
    std::set_difference(seen.begin(), seen.end(), listed.begin(), listed.end(),
                        std::back_inserter(seenOnly));
    EXPECT_EQ(listedOnly, std::vector<std::string>{}) << "listed in the help, never shown";
    EXPECT_EQ(seenOnly, std::vector<std::string>{}) << "shown, not listed in the help";
}

// Waits until `done` holds, letting the window and the player run meanwhile.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 20000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QTest::qWait(20);
    }
    return true;
}

TEST_F(MainWindowTest, PreviewDrivesInfoLineSliderAndMarks) {
    // Without a player the marks change nothing.
    Button(IDC_BUTTON_START_TIME)->setEnabled(true);
    Button(IDC_BUTTON_START_TIME)->click();
    EXPECT_EQ(window_->StartMark(), 0);
    EXPECT_EQ(Text(IDC_STATIC_START_TIME), "00:00:00");

    Open(Media("clip.mp4"));
    ASSERT_NE(window_->Preview(), nullptr);
    ASSERT_TRUE(prompts_.messages.empty());
    PreviewWindow* preview = window_->Preview();
    PreviewPlayer* player = &preview->Player();
    Button(IDC_BUTTON_PLAY)->click();
    ASSERT_TRUE(WaitUntil([&] { return player->PolledPosition() > 2 * kSecond; }));
    Button(IDC_BUTTON_PAUSE)->click();
    ASSERT_TRUE(WaitUntil([&] { return player->State() == PreviewPlayer::PlayState::Paused; }));

    // The position report rewrites the info line and moves the slider.
    QSignalSpy polled(player, &PreviewPlayer::positionPolled);
    ASSERT_TRUE(polled.wait(5000));
    QCoreApplication::processEvents();
    const MediaTime current = player->PolledPosition();
    EXPECT_EQ(
        Text(IDC_STATIC_MEDIA_INFO),
        "clip.mp4   " + QString::fromStdString(FormatClockText(current / kSecond)) + " / 00:00:06");
    EXPECT_EQ(Slider()->value(),
              static_cast<int>(double(current) / double(player->PolledLength()) * 600.0));
    Button(IDC_BUTTON_START_TIME)->click();
    EXPECT_EQ(window_->StartMark(), current);
    EXPECT_EQ(Text(IDC_STATIC_START_TIME),
              QString::fromStdString(FormatClockText(current / kSecond)));

    // Only the end of a mouse interaction seeks. Moving the thumb otherwise does not (the next
    // report puts it back); a click on the track then steps it on and seeks there.
    Slider()->setValue(550);
    ASSERT_TRUE(polled.wait(5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(player->PolledPosition(), current);
    Slider()->setValue(550);
    QTest::mouseClick(Slider(), Qt::LeftButton, {},
                      QPoint(Slider()->width() - 4, Slider()->height() / 2));
    const MediaTime target = player->PolledLength() * Slider()->value() / 600;
    EXPECT_GT(Slider()->value(), 550);
    ASSERT_TRUE(WaitUntil([&] { return player->PolledPosition() > 5 * kSecond; }));
    EXPECT_NEAR(double(player->PolledPosition()), double(target), 0.05 * kSecond);
    Button(IDC_BUTTON_END_TIME)->click();
    EXPECT_EQ(window_->EndMark(), player->PolledPosition());

    // While the slider is held the reports leave the window alone.
    Slider()->setSliderDown(true);
    static_cast<QLabel*>(FindControl(window_, IDC_STATIC_MEDIA_INFO))->setText("held");
    ASSERT_TRUE(polled.wait(5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(Text(IDC_STATIC_MEDIA_INFO), "held");
    Slider()->setSliderDown(false);

    // The marked range converts.
    const std::string output = dir_ / "marked.wav";
    TypeOutput(output);
    Button(IDC_BUTTON_CONVERT)->click();
    ASSERT_TRUE(WaitForConversion());
    const auto wav = test::ReadWav(output);
    test::ExpectConsistentHeader(wav);
    const double seconds = double(window_->EndMark() - window_->StartMark()) / kSecond;
    EXPECT_NEAR(wav.dataSize / double(wav.avgBytesPerSec), seconds, 0.06);

    // Closing the preview window closes the media file.
    preview->close();
    ASSERT_TRUE(WaitUntil([&] { return window_->Preview() == nullptr; }));
    EXPECT_EQ(Text(IDC_STATIC_MEDIA_INFO), "");
    EXPECT_TRUE(window_->MediaFile().isEmpty());
    EXPECT_EQ(Slider()->value(), 0);
}

TEST_F(MainWindowTest, TheTrackHeardInThePreviewIsTheTrackConverted) {
    // A 440 Hz track marked for the hearing impaired, which FFmpeg passes over and the player
    // does not, and a 1000 Hz one; neither is marked default.
    const std::string file = dir_ / "two tracks.mkv";
    test::TwoTrackFilm film;
    film.firstCodec = "aac";
    film.firstDisposition = "hearing_impaired";
    film.secondDisposition = "0";
    test::MakeTwoTrackFilm(file, film);
    std::vector<AudioTrackInfo> tracks;
    int defaultIndex = -1;
    ASSERT_EQ(ListAudioTracks(file, tracks, defaultIndex).result, ConversionResult::Done);
    ASSERT_EQ(tracks.size(), 2u);

    const auto convert = [&](const char* name) {
        TypeOutput(dir_ / name);
        Button(IDC_BUTTON_CONVERT)->click();
        EXPECT_TRUE(WaitForConversion());
        return test::ReadWav(dir_ / name);
    };
    Open(file);
    ASSERT_NE(window_->Preview(), nullptr);
    // The preview starts on the track a conversion takes by default.
    EXPECT_EQ(window_->AudioStream(), defaultIndex);
    const auto playing = [&] { return window_->Preview()->Player().PlayingAudioStream(); };
    EXPECT_TRUE(WaitUntil([&] { return playing() == defaultIndex; })) << playing();
    const int other = defaultIndex == 1 ? 2 : 1;
    EXPECT_NEAR(test::ToneOf(convert("default.wav")), defaultIndex == 1 ? 440 : 1000, 20);

    // The menu lists the tracks as the probe does, and the track chosen there plays and is the
    // one converted.
    window_->Preview()->PrepareContextMenu();
    QAction* otherItem = nullptr;
    const QList<QAction*> items = window_->Preview()->AudioTrackMenu()->actions();
    ASSERT_EQ(items.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(items[i]->text().toStdString(), DescribeAudioTrack(tracks[i], i + 1));
        EXPECT_EQ(items[i]->isChecked(), tracks[i].streamIndex == defaultIndex);
        if (items[i]->data().toInt() == IDM_PREVIEW_AUDIO_TRACK_FIRST + other)
            otherItem = items[i];
    }
    ASSERT_NE(otherItem, nullptr);
    otherItem->trigger();
    EXPECT_TRUE(WaitUntil([&] { return playing() == other; })) << playing();
    EXPECT_EQ(window_->AudioStream(), other);
    const test::WavFile chosen = convert("chosen.wav");
    EXPECT_NEAR(test::ToneOf(chosen), other == 1 ? 440 : 1000, 20);
    EXPECT_EQ(chosen.sampleRate, other == 1 ? 44100u : 48000u);

    // Opening a file again starts over on its default track.
    Open(file);
    EXPECT_EQ(window_->AudioStream(), defaultIndex);
    EXPECT_TRUE(WaitUntil([&] { return playing() == defaultIndex; })) << playing();
}

// The marks take the player's position at the press: right after a seek, and while playing,
// not the position of the last once-a-second report, which they leave alone.
TEST_F(MainWindowTest, MarksTakeThePositionAtThePress) {
    Open(Media("clip.mp4"));
    ASSERT_NE(window_->Preview(), nullptr);
    PreviewPlayer* player = &window_->Preview()->Player();
    QSignalSpy polled(player, &PreviewPlayer::positionPolled);
    ASSERT_TRUE(polled.wait(5000));

    // A click on the slider's track seeks; End Time pressed at once takes the new place.
    Slider()->setValue(300);
    QTest::mouseClick(Slider(), Qt::LeftButton, {},
                      QPoint(Slider()->width() - 4, Slider()->height() / 2));
    const MediaTime target = player->PolledLength() * Slider()->value() / 600;
    const MediaTime reported = player->PolledPosition();
    ASSERT_GT(target - reported, kSecond);
    Button(IDC_BUTTON_END_TIME)->click();
    EXPECT_NEAR(double(window_->EndMark()), double(target), 0.05 * kSecond);
    EXPECT_EQ(player->PolledPosition(), reported);
    EXPECT_EQ(Text(IDC_STATIC_END_TIME),
              QString::fromStdString(FormatClockText(window_->EndMark() / kSecond)));

    // While playing, Start Time pressed well after a report is that much past it. The press
    // waits until the playback is past the last report by more than a frame: a sanitizer build
    // plays far slower than real time.
    player->SeekTo(0);
    Button(IDC_BUTTON_PLAY)->click();
    polled.clear();
    ASSERT_TRUE(polled.wait(5000));
    const QDeadlineTimer deadline(20000);
    while (player->LivePosition() - player->PolledPosition() < kSecond / 20 &&
           !deadline.hasExpired()) {
        QTest::qWait(20);
    }
    const MediaTime before = player->PolledPosition();
    const MediaTime seen = player->LivePosition();
    ASSERT_GE(seen - before, kSecond / 20);
    Button(IDC_BUTTON_START_TIME)->click();
    const MediaTime after = player->LivePosition();
    EXPECT_GE(window_->StartMark(), seen);
    EXPECT_LE(window_->StartMark(), after);
    EXPECT_EQ(player->PolledPosition(), before);
    EXPECT_EQ(Text(IDC_STATIC_START_TIME),
              QString::fromStdString(FormatClockText(window_->StartMark() / kSecond)));
}

TEST_F(MainWindowTest, AFileWithoutSoundPreviewsAndConvertSaysItHasNoAudio) {
    Open(Media("silent.mp4"));
    EXPECT_TRUE(prompts_.messages.empty());
    ASSERT_NE(window_->Preview(), nullptr);
    EXPECT_TRUE(window_->Preview()->isVisible());
    EXPECT_EQ(Text(IDC_STATIC_MEDIA_INFO), "silent.mp4   00:00:00 / 00:00:06");
    EXPECT_EQ(Text(IDC_STATIC_END_TIME), "00:00:06");

    TypeOutput(dir_ / "silent.wav");
    Button(IDC_BUTTON_CONVERT)->click();
    ASSERT_TRUE(WaitForConversion());
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_EQ(prompts_.messages[0].text.toStdString(),
              Media("silent.mp4") + " has no audio stream");
}

TEST(DisplayName, ShortFormsOfPaths) {
    struct Case {
        QString path, name;
    };
    const Case cases[] = {
        {"", ""},
        {"/home/ana/Clips/Talk.MP4", "Talk.MP4"},
        {"/media/MYDVD/VIDEO_TS/VIDEO_TS.IFO", "MYDVD/"},
        {"/media/mydvd/video_ts/video_ts.ifo", "mydvd/"},
        {"http://example.org/stream.mp3", "http://example.org/stream.mp3"},
        {"mms://example.org/live", "mms://example.org/live"},
        {"/a.b/c", "c"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MakeDisplayName(c.path), c.name) << c.path.toStdString();
}

}  // namespace
}  // namespace tarvex
