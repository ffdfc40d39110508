// The preview window on real libmpv: opening, placing, playing, and the transport and its
// menu in every state.
#include "preview_window_fixture.h"

namespace tarvex::preview_test {
namespace {

// ---- Opening ----

TEST_F(PreviewWindowTest, OpenShowsTheFirstFrameAtTheVideoSizeBesideTheMainWindow) {
    // The audio stream index stays at its default of -1, so no particular track is asked for. A
    // successful open leaves the player Stopped, with the picture up and nothing playing.
    ASSERT_TRUE(Open(Media().video));
    EXPECT_EQ(Player().State(), PlayState::Stopped);
    EXPECT_FALSE(Player().IsAudioOnly());
    EXPECT_TRUE(Preview().IsVideoShown());
    // Nothing is polled before the first tick of the poll.
    EXPECT_EQ(Player().PolledPosition(), 0);
    // These two checks have to stay ahead of any wait. The poll is a timer of the player's, so its
    // first tick needs the event loop, and that tick would put the clip's 3 s here.
    EXPECT_EQ(Player().PolledLength(), 0);

    EXPECT_TRUE(Window().isVisible());
    EXPECT_TRUE(Window().isWindow());
    EXPECT_EQ(Window().windowTitle(), "clip.mkv  ");
    // No place was remembered, so the preview has to find one by itself around the host. Whole
    // frames are compared, not client areas, so that an overlapping title bar or border would
    // count too.
    const QRect work = host_.screen()->availableGeometry();
    EXPECT_TRUE(work.contains(Window().frameGeometry()));
    EXPECT_FALSE(Window().frameGeometry().intersects(host_.frameGeometry()));
    EXPECT_FALSE(Preview().IsMainWindowKeptAbove());
    EXPECT_EQ(Window().size(), kClipSize);
    EXPECT_EQ(Video().geometry(), Window().rect());
    EXPECT_TRUE(messages_.messages.empty());

    const QImage firstFrame(Media().firstFrame);
    ASSERT_FALSE(firstFrame.isNull());
    // The frame can reach the widget after the open has succeeded, so the picture is grabbed anew
    // on each try. The failure text grabs once more, so the number it prints can differ from the
    // last one compared.
    EXPECT_TRUE(WaitFor([&] {
        return test::MeanDifference(test::ShownPicture(Video()), firstFrame) < 6;
    })) << "difference "
        << test::MeanDifference(test::ShownPicture(Video()), firstFrame);
    // Still paused at the start.
    EXPECT_TRUE(WaitForReports(2));
    // Exactly 0, without the tolerance: the same two reports that bring in the length must not
    // have moved the position.
    EXPECT_EQ(Player().PolledPosition(), 0);
    EXPECT_NEAR(static_cast<double>(Player().PolledLength()), kClipLength, kSeekTolerance);
}

// A missing audio track must count neither as a failure to play nor as an audio-only file, which
// would keep the window hidden.
TEST_F(PreviewWindowTest, AFileWithoutSoundOpensShowsItsPicturesAndPlays) {
    ASSERT_TRUE(Open(Media().videoOnly));
    EXPECT_TRUE(messages_.messages.empty());
    EXPECT_FALSE(Player().IsAudioOnly());
    EXPECT_TRUE(Window().isVisible());
    EXPECT_EQ(Window().size(), kClipSize);
    const QImage firstFrame(Media().firstFrame);
    EXPECT_TRUE(WaitFor([&] {
        return test::MeanDifference(test::ShownPicture(Video()), firstFrame) < 6;
    })) << "difference "
        << test::MeanDifference(test::ShownPicture(Video()), firstFrame);

    Player().Play();
    // With no sound to pace it, the position still has to pass half a second, so the playback
    // clock cannot depend on an audio track.
    EXPECT_TRUE(WaitFor([&] { return Player().PolledPosition() > kSecond / 2; }));
    EXPECT_NEAR(static_cast<double>(Player().PolledLength()), kClipLength, kSeekTolerance);
}

TEST_F(PreviewWindowTest, MainWindowAtTheTopOfTheWorkAreaStillGetsAVideoSizedPreview) {
    host_.move(host_.screen()->availableGeometry().topLeft());
    // The window system moves the host in its own time, and the preview is placed from where the
    // host is when the file opens. The wait can end only if the work area begins at y = 0, so the
    // display must have no panel along its top.
    ASSERT_TRUE(WaitFor([&] { return host_.frameGeometry().top() <= 0; }));
    ASSERT_TRUE(Open(Media().video));
    EXPECT_TRUE(Window().isVisible());
    // With no room above the host, the preview must go elsewhere at its full 320x240 and not
    // shrink to fit.
    EXPECT_EQ(Window().size(), kClipSize);
}

TEST_F(PreviewWindowTest, ARememberedPlaceOnTheScreenIsTakenWithTheVideosAspect) {
    // A 16:9 box at (50, 60): the 4:3 clip fills its height.
    preview_.reset();
        // Built by hand because Open() would make a fresh window and lose the place set below. The
        // old window is reset first, as it refers to the player that this assignment destroys.
        player_ = MakePlayer();
        preview_ = std::make_unique<PreviewWindow>(&host_, *player_, timings_);
    preview_->SetRememberedPlace({50, 60, 640, 360});
    ASSERT_TRUE(OpenAndWait(*preview_, Media().video));
    EXPECT_EQ(Window().frameGeometry().topLeft(), QPoint(50, 60));
    // The height of 360 times 4/3 gives a width of 480. The 160 columns left over are given up on
    // the right, since the corner stays at (50, 60).
    EXPECT_EQ(Window().size(), QSize(480, 360));
    // What is to be remembered is the size taken, not the box offered. It already has the clip's
    // aspect, so giving it back for the same clip changes nothing.
    EXPECT_EQ(Preview().PlaceToRemember(), QRect(50, 60, 480, 360));
}

TEST_F(PreviewWindowTest, ARememberedPlaceOffEveryScreenIsIgnored) {
    preview_.reset();
        player_ = MakePlayer();
        preview_ = std::make_unique<PreviewWindow>(&host_, *player_, timings_);
    // This box covers x from -5000 to -4361. Its size has to be dropped along with its position:
    // the window ends at the clip's own 320x240, not at the 480x360 that would fit the box.
    preview_->SetRememberedPlace({-5000, 60, 640, 360});
    ASSERT_TRUE(OpenAndWait(*preview_, Media().video));
    EXPECT_TRUE(host_.screen()->availableGeometry().contains(Window().frameGeometry()));
    EXPECT_FALSE(Window().frameGeometry().intersects(host_.frameGeometry()));
    EXPECT_EQ(Window().size(), kClipSize);
}

TEST_F(PreviewWindowTest, PlayAdvancesThePollAndPauseHoldsIt) {
    ASSERT_TRUE(Open(Media().video));
    Player().Play();
    EXPECT_EQ(Player().State(), PlayState::Running);
    EXPECT_EQ(Window().windowTitle(), "clip.mkv  ");
    ASSERT_TRUE(WaitFor([&] { return Player().PolledPosition() > kSecond / 2; }));
    EXPECT_GT(host_.positionReports, 0);
    EXPECT_NEAR(static_cast<double>(Player().PolledLength()), kClipLength, kSeekTolerance);
    // The picture moves.
    EXPECT_GT(test::MeanDifference(test::ShownPicture(Video()), QImage(Media().firstFrame)), 1.0);

    Player().Pause();
    EXPECT_EQ(Player().State(), PlayState::Paused);
    EXPECT_EQ(Window().windowTitle(), "clip.mkv  (Paused)");
    // Two reports go by before the position is noted, so that a value polled before the pause took
    // hold is not used. The three after it must then repeat it exactly.
    ASSERT_TRUE(WaitForReports(2));
    const MediaTime pausedAt = Player().PolledPosition();
    ASSERT_TRUE(WaitForReports(3));
    EXPECT_EQ(Player().PolledPosition(), pausedAt);
}

TEST_F(PreviewWindowTest, EndOfFileStopsAtTheStart) {
    ASSERT_TRUE(Open(Media().video));
    Player().Play();
    // Play() sets Running before it returns, so the Stopped seen here is the end of the file and
    // not the state from before playing. The wait has to allow for more than the clip's 3 s.
    ASSERT_TRUE(WaitFor([&] { return Player().State() == PlayState::Stopped; }));
    // The state changes without waiting for the poll, so the return to the start shows only at a
    // later tick.
    EXPECT_TRUE(PollsAt(0));
    EXPECT_EQ(Window().windowTitle(), "clip.mkv  ");
    // It waits there: neither loops nor closes.
    ASSERT_TRUE(WaitForReports(3));
    EXPECT_EQ(Player().PolledPosition(), 0);
    EXPECT_TRUE(Window().isVisible());
    // And plays again from the start.
    Player().Play();
    EXPECT_EQ(Player().State(), PlayState::Running);
    EXPECT_TRUE(WaitFor([&] { return Player().PolledPosition() > kSecond / 2; }));
}

TEST_F(PreviewWindowTest, PlayAtTheEndAfterASeekThereStopsAgain) {
    ASSERT_TRUE(Open(Media().video));
    Player().SeekTo(kClipLength);
    ASSERT_TRUE(WaitForReports(2));
    Player().Play();
    // State and position are awaited together: the state can already be Stopped while the last
    // polled position is still the one at the end.
    EXPECT_TRUE(WaitFor(
        [&] { return Player().State() == PlayState::Stopped && Player().PolledPosition() == 0; }));
}

// ---- Transport and the context menu by state ----

enum class Action { Play, Pause, Stop };

// Whether each transport item of the context menu is enabled.
struct MenuState {
    bool play;
    bool pause;
    bool stop;
};

// One row of the state table: the actions run on a freshly opened file, then the state and menu
// they must lead to. GoogleTest uses the name as the suffix of the test's name, so it must be
// unique and without spaces.
struct TransportCase {
    const char* name;
    std::vector<Action> actions;
    PlayState state;
    MenuState menu;
};

class TransportTest : public PreviewWindowTest,
                      public ::testing::WithParamInterface<TransportCase> {};

TEST_P(TransportTest, FollowsTheStateTable) {
    const TransportCase& c = GetParam();
    ASSERT_TRUE(Open(Media().video));
    // Nothing waits between the actions, so each one has to change the state before it returns.
    for (Action action : c.actions) {
        switch (action) {
            case Action::Play:
                Player().Play();
                break;
            case Action::Pause:
                Player().Pause();
                break;
            case Action::Stop:
                Player().Stop();
                break;
        }
    }
    EXPECT_EQ(Player().State(), c.state);
    EXPECT_EQ(Window().windowTitle(),
              c.state == PlayState::Paused ? "clip.mkv  (Paused)" : "clip.mkv  ");

    // This brings the items in line with the player's state, so it has to come before they are
    // read.
    Preview().PrepareContextMenu();
    auto actions = MenuActions(*Preview().ContextMenu());
    EXPECT_EQ(actions[IDM_PREVIEW_PLAY]->isEnabled(), c.menu.play);
    EXPECT_EQ(actions[IDM_PREVIEW_PAUSE]->isEnabled(), c.menu.pause);
    EXPECT_EQ(actions[IDM_PREVIEW_STOP]->isEnabled(), c.menu.stop);
    for (int always : {IDM_PREVIEW_FULL_SCREEN, IDM_PREVIEW_NORMAL_SIZE, IDM_PREVIEW_CLOSE}) {
        EXPECT_TRUE(actions[always]->isEnabled());
    }
    EXPECT_FALSE(actions[IDM_PREVIEW_FULL_SCREEN]->isChecked());

    // Only playing moves the position (the player may take a moment to start on a busy machine).
    ASSERT_TRUE(WaitForReports(3));
    // Paused has no check here: the clip may have moved on a little between Play and Pause, so its
    // position is not fixed.
    if (c.state == PlayState::Running) {
        EXPECT_TRUE(WaitFor([&] { return Player().PolledPosition() > 0; }));
    } else if (c.state == PlayState::Stopped) {
        EXPECT_EQ(Player().PolledPosition(), 0);
    }
}

// Play is enabled unless running, Pause only while running, and Stop unless stopped. Repeating an
// action changes nothing: a second Pause stays Paused and does not resume, and Pause on a stopped
// file leaves it Stopped.
INSTANTIATE_TEST_SUITE_P(
    States, TransportTest,
    ::testing::Values(
        TransportCase{"Opened", {}, PlayState::Stopped, {true, false, false}},
        TransportCase{
            "PauseWhileStopped", {Action::Pause}, PlayState::Stopped, {true, false, false}},
        TransportCase{"StopWhileStopped", {Action::Stop}, PlayState::Stopped, {true, false, false}},
        TransportCase{"Play", {Action::Play}, PlayState::Running, {false, true, true}},
        TransportCase{
            "PlayTwice", {Action::Play, Action::Play}, PlayState::Running, {false, true, true}},
        TransportCase{
            "Pause", {Action::Play, Action::Pause}, PlayState::Paused, {true, false, true}},
        TransportCase{"PauseTwice",
                      {Action::Play, Action::Pause, Action::Pause},
                      PlayState::Paused,
                      {true, false, true}},
        TransportCase{"Resume",
                      {Action::Play, Action::Pause, Action::Play},
                      PlayState::Running,
                      {false, true, true}},
        TransportCase{"StopWhileRunning",
                      {Action::Play, Action::Stop},
                      PlayState::Stopped,
                      {true, false, false}},
        TransportCase{"StopWhilePaused",
                      {Action::Play, Action::Pause, Action::Stop},
                      PlayState::Stopped,
                      {true, false, false}}),
    [](const ::testing::TestParamInfo<TransportCase>& info) { return info.param.name; });

TEST(PreviewMenuTest, HoldsItsItemsInOrderAndAClosedPlayerGreysNothing) {
    // Declared before the window that refers to it, so that it is destroyed after it.
    PreviewPlayer closedPlayer;
    PreviewWindow closed(nullptr, closedPlayer);
    QMenu* menu = closed.ContextMenu();
    QStringList texts;
    QList<int> commands;
    for (QAction* action : menu->actions()) {
        texts << (action->isSeparator() ? QString("-") : action->text());
        commands << (action->isSeparator() ? 0 : action->data().toInt());
    }
    // The track menu's test finds the "Audio track" item by its index in this list, 7, so an item
    // added above it shifts that index as well.
    EXPECT_EQ(texts, QStringList({"Full screen", "Normal size", "-", "Play", "pause", "Stop", "-",
                                  "Audio track", "-", "Close"}));
    EXPECT_EQ(commands,
              QList<int>({IDM_PREVIEW_FULL_SCREEN, IDM_PREVIEW_NORMAL_SIZE, 0, IDM_PREVIEW_PLAY,
                          IDM_PREVIEW_PAUSE, IDM_PREVIEW_STOP, 0, 0, 0, IDM_PREVIEW_CLOSE}));

    ASSERT_EQ(closed.Player().State(), PlayState::Closed);
    closed.PrepareContextMenu();
    // Separators go through this loop too and must read as enabled. A closed player differs here
    // from a stopped one, for which Pause and Stop are grey.
    for (QAction* action : menu->actions()) {
        // Without a file there is no audio track to choose.
        EXPECT_EQ(action->isEnabled(), action->menu() == nullptr) << action->text().toStdString();
        EXPECT_FALSE(action->isChecked()) << action->text().toStdString();
    }
}

TEST_F(PreviewWindowTest, RightClickOpensTheMenuAndItsCommandRuns) {
    ASSERT_TRUE(Open(Media().video));
    // Picks a command as a user would, with a right click on the video and a left click on the
    // item. It returns a bool because ASSERT macros cannot be used in a function that returns a
    // value.
    const auto pick = [&](int command) {
        QTest::mouseClick(&Video(), Qt::RightButton, {}, QPoint(50, 50));
        QMenu* menu = nullptr;
        if (!WaitFor([&] {
                menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                return menu != nullptr;
            })) {
            return false;
        }
        QAction* item = MenuActions(*menu)[command];
        // actionGeometry() is in the menu's own coordinates, which is what a click sent to the
        // menu needs.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
        return true;
    };
    ASSERT_TRUE(pick(IDM_PREVIEW_PLAY));
    EXPECT_TRUE(WaitFor([&] { return Player().State() == PlayState::Running; }));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    // In full screen with the main window hidden by a click, the menu's command runs and the
    // next click hides the main window again.
    ASSERT_TRUE(Preview().SwitchFullScreen());
    QTest::mouseClick(&Video(), Qt::LeftButton, {}, QPoint(50, 50));
    ASSERT_FALSE(Preview().IsMainWindowShown());
    ASSERT_TRUE(pick(IDM_PREVIEW_PAUSE));
    EXPECT_TRUE(WaitFor([&] { return Player().State() == PlayState::Paused; }));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    // The main window was hidden before this pick, so opening the menu and clicking its item must
    // have brought it back.
    EXPECT_TRUE(Preview().IsMainWindowShown());
}

}  // namespace
}  // namespace tarvex::preview_test
