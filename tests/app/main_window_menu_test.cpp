// The main window's right-click menu: the languages, the font, the output format and the rows of
// chapter files.
#include "main_window_fixture.h"

namespace tarvex::window_test {
namespace {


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

}  // namespace
}  // namespace tarvex::window_test
