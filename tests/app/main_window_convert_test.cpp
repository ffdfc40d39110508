// Convert in the main window: the refusals and questions before a run, the run, Stop, the old
// output and the trash, and Browse.
#include "main_window_fixture.h"

namespace tarvex::window_test {
namespace {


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

}  // namespace
}  // namespace tarvex::window_test
