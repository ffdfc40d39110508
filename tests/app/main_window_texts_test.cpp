// Every text the windows show is one the help for translators lists, and the other way round.
#include "main_window_fixture.h"

namespace tarvex::window_test {
namespace {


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

}  // namespace
}  // namespace tarvex::window_test
