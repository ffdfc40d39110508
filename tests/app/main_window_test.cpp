// The main window driven as a user drives it: starting, opening and closing files, the stored
// output path and language, help and About. Prompts are answered by a script.
#include "main_window_fixture.h"

namespace tarvex::window_test {
namespace {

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
}  // namespace tarvex::window_test
