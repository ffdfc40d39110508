// The preview player on real libmpv with generated media; needs a display (Xvfb).
#include <gtest/gtest.h>
#include <mpv/client.h>

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>
#include <map>
#include <memory>

#include "preview/preview_placement.h"
#include "preview/preview_player.h"
#include "preview/video_widget.h"
#include "preview_test_support.h"

namespace tarvex {
namespace {

using test::CTestHostWindow;
using test::Media;
using test::WaitFor;

constexpr REFERENCE_TIME kSecond = kUnitsPerSecond;
// The test clip: 3 s, 320x240.
constexpr REFERENCE_TIME kClipLength = 3 * kSecond;
const QSize kClipSize(320, 240);
// Exact seeks land on the frame at or before the target: within a frame of 40 ms, with room.
constexpr REFERENCE_TIME kSeekTolerance = kSecond / 10;

// Compared as a whole with the message shown, so the double space and the line breaks count too.
const char kCannotPlay[] =
    "Cannot play the file.  The file is either corrupt or\nthe player does not support the format "
    "you are trying to play.\nIf you want more decoders, please visit our website.";

// Gives each test a shown host window in the place of the main window, a list of the messages
// shown and a clock that moves only when the test changes m_now. The player is made by Open and
// not by SetUp, so a test can still change the timings or place the host before it. The host
// counts position reports and close requests, and the tests wait on those counts instead of
// sleeping.
class PreviewPlayerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(Media().ok) << "the ffmpeg command could not make the test media";
        // The preview opens near the top of the work area, so the host stands well below it.
        m_host.setGeometry(200, 600, 400, 150);
        m_host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_host));
        // Shorter than the default of one second, because many tests wait for several polls in a
        // row.
        m_timings.pollInterval = std::chrono::milliseconds(100);
        // Reads m_now at each call, so a test moves the time of a player that is already open by
        // changing the member.
        m_timings.clock = [this] { return m_now; };
    }

    // The player holds a pointer to m_host and a clock that reads this fixture, so it is destroyed
    // while both still exist.
    void TearDown() override { m_player.reset(); }

    // A player for `path`, opened as the main window opens it.
    bool Open(const QString& path) {
        // When a test opens a second time, the new player is constructed before the assignment
        // destroys the old one, so for a moment there are two.
        m_player = std::make_unique<CPreviewPlayer>(&m_host, m_timings);
        // Attached before the file opens, so that the host sees the player's signals from the
        // first poll on.
        m_host.Attach(*m_player);
        m_player->m_szMediaPath = path;
        return m_player->OpenPreview();
    }

    // This and the two accessors below need an Open that succeeded. After a failed open or
    // ClosePreview the window and video pointers are null.
    CPreviewPlayer& Player() { return *m_player; }
    QWidget& PreviewWindow() { return *m_player->m_hwndPreview; }
    CVideoWidget& Video() { return *m_player->m_pVideo; }

    // Waits for `count` more position reports to reach the host.
    bool WaitForReports(int count) {
        // The target counts from the reports already there, so earlier ones cannot satisfy the
        // wait.
        const int target = m_host.m_nPositionReports + count;
        return WaitFor([&] { return m_host.m_nPositionReports >= target; });
    }

    bool PollsAt(REFERENCE_TIME position) {
        // m_rtCurrent changes only with a poll, so a seek shows here after the next tick. One
        // value in range is enough to pass.
        return WaitFor([&] { return std::abs(Player().m_rtCurrent - position) <= kSeekTolerance; });
    }

    // Lives as long as the test, so messages shown while opening are caught as well.
    test::MessageCapture m_messages;
    CTestHostWindow m_host;
    PreviewTimings m_timings;
    std::uint32_t m_now = 1000;
    std::unique_ptr<CPreviewPlayer> m_player;
};

// ---- Opening ----

TEST_F(PreviewPlayerTest, OpenShowsTheFirstFrameAtTheVideoSizeAboveTheMainWindow) {
    ASSERT_TRUE(Open(Media().video));
    EXPECT_EQ(Player().m_state, CPreviewPlayer::Stopped);
    EXPECT_EQ(Player().m_bAudioOnly, 0);
    EXPECT_EQ(Player().m_bWindowShown, 1);
    // Nothing is polled before the first tick of the poll.
    EXPECT_EQ(Player().m_rtCurrent, 0);
    EXPECT_EQ(Player().m_rtStop, 0);

    EXPECT_TRUE(PreviewWindow().isVisible());
    EXPECT_TRUE(PreviewWindow().isWindow());
    // The title is the file name, two spaces and then a state text, which is empty unless the
    // player is paused. That is why the spaces stay at the end.
    EXPECT_EQ(PreviewWindow().windowTitle(), "clip.mkv  ");
    const QRect work = m_host.screen()->availableGeometry();
    // The frame with its title bar is placed 100 pixels right of and 5 below the corner of the
    // work area. The client area inside it has exactly the size of the video.
    EXPECT_EQ(PreviewWindow().frameGeometry().topLeft(), work.topLeft() + QPoint(100, 5));
    EXPECT_EQ(PreviewWindow().size(), kClipSize);
    EXPECT_EQ(Video().geometry(), PreviewWindow().rect());
    EXPECT_TRUE(m_messages.messages.empty());

    const QImage firstFrame(Media().firstFrame);
    ASSERT_FALSE(firstFrame.isNull());
    // The picture is drawn some time after the window shows, so it is grabbed again until it
    // matches. The limit is above zero because decoding and colour conversion may shift the pixels
    // a little.
    EXPECT_TRUE(WaitFor([&] {
        return test::MeanDifference(Video().grabFramebuffer(), firstFrame) < 6;
    })) << "difference "
        << test::MeanDifference(Video().grabFramebuffer(), firstFrame);
    // Still paused at the start.
    EXPECT_TRUE(WaitForReports(2));
    // Exactly 0 after two polls, without a tolerance, since a file that plays would have moved on.
    EXPECT_EQ(Player().m_rtCurrent, 0);
    EXPECT_NEAR(static_cast<double>(Player().m_rtStop), kClipLength, kSeekTolerance);
}

TEST_F(PreviewPlayerTest, AFileWithoutSoundOpensShowsItsPicturesAndPlays) {
    // With the video off, mpv refuses this file as having nothing to play, as the engine's tests
    // show. The player has to get past that without a message.
    ASSERT_TRUE(Open(Media().videoOnly));
    EXPECT_TRUE(m_messages.messages.empty());
    EXPECT_EQ(Player().m_bAudioOnly, 0);
    EXPECT_TRUE(PreviewWindow().isVisible());
    EXPECT_EQ(PreviewWindow().size(), kClipSize);
    const QImage firstFrame(Media().firstFrame);
    EXPECT_TRUE(WaitFor([&] {
        return test::MeanDifference(Video().grabFramebuffer(), firstFrame) < 6;
    })) << "difference "
        << test::MeanDifference(Video().grabFramebuffer(), firstFrame);

    Player().Play();
    EXPECT_TRUE(WaitFor([&] { return Player().m_rtCurrent > kSecond / 2; }));
    EXPECT_NEAR(static_cast<double>(Player().m_rtStop), kClipLength, kSeekTolerance);
}

TEST_F(PreviewPlayerTest, MainWindowAtTheTopOfTheWorkAreaStillGetsAVideoSizedPreview) {
    m_host.move(m_host.screen()->availableGeometry().topLeft());
    // The window system carries out a move later, so the new place must be reached before the
    // player opens and looks at it.
    ASSERT_TRUE(WaitFor([&] { return m_host.frameGeometry().top() <= 0; }));
    ASSERT_TRUE(Open(Media().video));
    EXPECT_TRUE(PreviewWindow().isVisible());
    // No room is left above the main window here, so the size must come from the video and not
    // from that room.
    EXPECT_EQ(PreviewWindow().size(), kClipSize);
}

TEST_F(PreviewPlayerTest, PlayAdvancesThePollAndPauseHoldsIt) {
    ASSERT_TRUE(Open(Media().video));
    Player().Play();
    EXPECT_EQ(Player().m_state, CPreviewPlayer::Running);
    EXPECT_EQ(PreviewWindow().windowTitle(), "clip.mkv  ");
    ASSERT_TRUE(WaitFor([&] { return Player().m_rtCurrent > kSecond / 2; }));
    EXPECT_GT(m_host.m_nPositionReports, 0);
    EXPECT_NEAR(static_cast<double>(Player().m_rtStop), kClipLength, kSeekTolerance);
    // The picture moves.
    EXPECT_GT(test::MeanDifference(Video().grabFramebuffer(), QImage(Media().firstFrame)), 1.0);

    Player().Pause();
    EXPECT_EQ(Player().m_state, CPreviewPlayer::Paused);
    EXPECT_EQ(PreviewWindow().windowTitle(), "clip.mkv  (Paused)");
    // The last polled value may be older than the pause. Two more reports bring it up to the place
    // where playing stopped, and from then on it must not change at all.
    ASSERT_TRUE(WaitForReports(2));
    const REFERENCE_TIME pausedAt = Player().m_rtCurrent;
    ASSERT_TRUE(WaitForReports(3));
    EXPECT_EQ(Player().m_rtCurrent, pausedAt);
}

TEST_F(PreviewPlayerTest, EndOfFileStopsAtTheStart) {
    ASSERT_TRUE(Open(Media().video));
    Player().Play();
    // Play has already set Running when it returns, so Stopped can only come from the end of the
    // file.
    ASSERT_TRUE(WaitFor([&] { return Player().m_state == CPreviewPlayer::Stopped; }));
    EXPECT_TRUE(PollsAt(0));
    EXPECT_EQ(PreviewWindow().windowTitle(), "clip.mkv  ");
    // It waits there: neither loops nor closes.
    ASSERT_TRUE(WaitForReports(3));
    EXPECT_EQ(Player().m_rtCurrent, 0);
    EXPECT_TRUE(PreviewWindow().isVisible());
    // And plays again from the start.
    Player().Play();
    EXPECT_EQ(Player().m_state, CPreviewPlayer::Running);
    EXPECT_TRUE(WaitFor([&] { return Player().m_rtCurrent > kSecond / 2; }));
}

TEST_F(PreviewPlayerTest, PlayAtTheEndAfterASeekThereStopsAgain) {
    ASSERT_TRUE(Open(Media().video));
    Player().SeekTo(kClipLength);
    // Lets the seek take effect first, so that Play really starts at the end.
    ASSERT_TRUE(WaitForReports(2));
    Player().Play();
    // Both are checked together because the state changes at the end of the file, while the
    // position reads 0 only after a later poll.
    EXPECT_TRUE(WaitFor(
        [&] { return Player().m_state == CPreviewPlayer::Stopped && Player().m_rtCurrent == 0; }));
}

// ---- Transport and the context menu by state ----

enum class Action { Play, Pause, Stop };

// Whether each transport item is enabled. The other commands do not depend on the state and are
// checked separately.
struct MenuState {
    bool play;
    bool pause;
    bool stop;
};

// The actions run in order on a file just opened, and state and menu describe the result. The name
// becomes part of the test's name, so it must be unique and hold only letters, digits or
// underscores.
struct TransportCase {
    const char* name;
    std::vector<Action> actions;
    CPreviewPlayer::PlayState state;
    MenuState menu;
};

// The base already derives from ::testing::Test, so only the parameter interface is added.
// TestWithParam would bring in Test a second time.
class TransportTest : public PreviewPlayerTest,
                      public ::testing::WithParamInterface<TransportCase> {};

// Finds the actions by the command number in their data. Separators and the audio track item have
// none, so they share key 0 and the last one wins. The menu owns the actions and must outlive the
// map, and looking up a number that is not there gives a null pointer.
std::map<int, QAction*> MenuActions(QMenu& menu) {
    std::map<int, QAction*> actions;
    for (QAction* action : menu.actions()) {
        actions[action->data().toInt()] = action;
    }
    return actions;
}

TEST_P(TransportTest, FollowsTheStateTable) {
    const TransportCase& c = GetParam();
    ASSERT_TRUE(Open(Media().video));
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
    EXPECT_EQ(Player().m_state, c.state);
    EXPECT_EQ(PreviewWindow().windowTitle(),
              c.state == CPreviewPlayer::Paused ? "clip.mkv  (Paused)" : "clip.mkv  ");

    // Without a parent the menu belongs to the test, which has to delete it.
    std::unique_ptr<QMenu> menu(CPreviewPlayer::CreateContextMenu(nullptr));
    // The menu is created without knowing any player. This call brings the items into line with
    // the current state.
    Player().PrepareContextMenu(menu.get());
    auto actions = MenuActions(*menu);
    EXPECT_EQ(actions[IDM_PREVIEW_PLAY]->isEnabled(), c.menu.play);
    EXPECT_EQ(actions[IDM_PREVIEW_PAUSE]->isEnabled(), c.menu.pause);
    EXPECT_EQ(actions[IDM_PREVIEW_STOP]->isEnabled(), c.menu.stop);
    for (int always : {IDM_PREVIEW_FULL_SCREEN, IDM_PREVIEW_NORMAL_SIZE, IDM_PREVIEW_CLOSE}) {
        EXPECT_TRUE(actions[always]->isEnabled());
    }
    EXPECT_FALSE(actions[IDM_PREVIEW_FULL_SCREEN]->isChecked());

    // Only playing moves the position.
    ASSERT_TRUE(WaitForReports(3));
    // Paused has no check, because how far the file got between Play and Pause depends on timing
    // and may be nothing at all.
    if (c.state == CPreviewPlayer::Running) {
        EXPECT_GT(Player().m_rtCurrent, 0);
    } else if (c.state == CPreviewPlayer::Stopped) {
        EXPECT_EQ(Player().m_rtCurrent, 0);
    }
}

// Covers each state and the calls that change nothing in it. PauseTwice, for example, ends in
// Paused, which shows that a second Pause does not resume. Play is enabled wherever it would start
// something, so both when stopped and when paused.
INSTANTIATE_TEST_SUITE_P(
    States, TransportTest,
    ::testing::Values(
        TransportCase{"Opened", {}, CPreviewPlayer::Stopped, {true, false, false}},
        TransportCase{
            "PauseWhileStopped", {Action::Pause}, CPreviewPlayer::Stopped, {true, false, false}},
        TransportCase{
            "StopWhileStopped", {Action::Stop}, CPreviewPlayer::Stopped, {true, false, false}},
        TransportCase{"Play", {Action::Play}, CPreviewPlayer::Running, {false, true, true}},
        TransportCase{"PlayTwice",
                      {Action::Play, Action::Play},
                      CPreviewPlayer::Running,
                      {false, true, true}},
        TransportCase{
            "Pause", {Action::Play, Action::Pause}, CPreviewPlayer::Paused, {true, false, true}},
        TransportCase{"PauseTwice",
                      {Action::Play, Action::Pause, Action::Pause},
                      CPreviewPlayer::Paused,
                      {true, false, true}},
        TransportCase{"Resume",
                      {Action::Play, Action::Pause, Action::Play},
                      CPreviewPlayer::Running,
                      {false, true, true}},
        TransportCase{"StopWhileRunning",
                      {Action::Play, Action::Stop},
                      CPreviewPlayer::Stopped,
                      {true, false, false}},
        TransportCase{"StopWhilePaused",
                      {Action::Play, Action::Pause, Action::Stop},
                      CPreviewPlayer::Stopped,
                      {true, false, false}}),
    [](const ::testing::TestParamInfo<TransportCase>& info) { return info.param.name; });

TEST(PreviewMenuTest, HoldsItsItemsInOrderAndAClosedPlayerGreysNothing) {
    std::unique_ptr<QMenu> menu(CPreviewPlayer::CreateContextMenu(nullptr));
    QStringList texts;
    QList<int> commands;
    for (QAction* action : menu->actions()) {
        // Separators become "-" and 0, so that their places are checked along with the items.
        texts << (action->isSeparator() ? QString("-") : action->text());
        commands << (action->isSeparator() ? 0 : action->data().toInt());
    }
    EXPECT_EQ(texts, QStringList({"Full screen", "Normal size", "-", "Play", "pause", "Stop", "-",
                                  "Audio track", "-", "Close"}));
    // The audio track item opens a submenu and has no command of its own, hence the third 0 in a
    // row before the last command.
    EXPECT_EQ(commands, QList<int>({32775, 32776, 0, 32771, 32772, 32773, 0, 0, 0, 32774}));

    // Never opened and without a host, which is enough for preparing a menu.
    CPreviewPlayer closed(nullptr);
    ASSERT_EQ(closed.m_state, CPreviewPlayer::Closed);
    closed.PrepareContextMenu(menu.get());
    for (QAction* action : menu->actions()) {
        // Without a file there is no audio track to choose.
        EXPECT_EQ(action->isEnabled(), action->menu() == nullptr) << action->text().toStdString();
        EXPECT_FALSE(action->isChecked()) << action->text().toStdString();
    }
}

TEST_F(PreviewPlayerTest, RightClickOpensTheMenuAndItsCommandRuns) {
    ASSERT_TRUE(Open(Media().video));
    // Cleared by hand, so that the last check can show that the right click set it again.
    Player().m_bMainShown = 0;
    QTest::mouseClick(&Video(), Qt::RightButton, {}, QPoint(50, 50));
    QMenu* menu = nullptr;
    // The click has returned although the menu is open, so the popup must be looked up. A menu
    // that ran its own loop would hold the test inside the click.
    ASSERT_TRUE(WaitFor([&] {
        menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return menu != nullptr;
    }));
    QAction* play = MenuActions(*menu)[IDM_PREVIEW_PLAY];
    // Clicks on the middle of the item as a user would, so the way from the menu to the player is
    // tested and not just the command.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(play).center());
    EXPECT_TRUE(WaitFor([&] { return Player().m_state == CPreviewPlayer::Running; }));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(Player().m_bMainShown, 1);
}

// ---- Seeking and the polled positions ----

TEST_F(PreviewPlayerTest, SeekKeepsTheStateAndShowsOnlyAtTheNextPoll) {
    ASSERT_TRUE(Open(Media().video));
    ASSERT_TRUE(WaitForReports(1));

    // Stopped: the position moves, playback does not start, and the polled value changes only
    // with a poll (a mark taken now would still read the old position).
    EXPECT_EQ(Player().SeekTo(2 * kSecond), 0);
    // No poll can run between the seek and this line, so the old value is still there.
    EXPECT_EQ(Player().m_rtCurrent, 0);
    EXPECT_EQ(Player().m_state, CPreviewPlayer::Stopped);
    EXPECT_TRUE(PollsAt(2 * kSecond));
    // Three polls of 100 ms would carry a playing file past the 100 ms tolerance, so still being
    // at 2 s shows that the seek did not start it.
    ASSERT_TRUE(WaitForReports(3));
    EXPECT_TRUE(PollsAt(2 * kSecond));

    // A negative time seeks to the start.
    EXPECT_EQ(Player().SeekTo(-5 * kSecond), 0);
    EXPECT_TRUE(PollsAt(0));

    // Paused stays paused where the seek put it.
    Player().Play();
    Player().Pause();
    // The polled value reaches 1.5 s, and after three more reports it must still be there, since a
    // seek must not end the pause.
    EXPECT_EQ(Player().SeekTo(kSecond + kSecond / 2), 0);
    EXPECT_TRUE(PollsAt(kSecond + kSecond / 2));
    ASSERT_TRUE(WaitForReports(3));
    EXPECT_EQ(Player().m_state, CPreviewPlayer::Paused);
    EXPECT_TRUE(PollsAt(kSecond + kSecond / 2));

    // Running goes on from the new position.
    Player().Play();
    EXPECT_EQ(Player().SeekTo(kSecond / 2), 0);
    EXPECT_TRUE(WaitFor([&] {
        return Player().m_rtCurrent > kSecond / 2 && Player().m_rtCurrent < kSecond + kSecond / 2;
    }));
    EXPECT_EQ(Player().m_state, CPreviewPlayer::Running);
}

// The keys reach the player as a user's do: through the preview's own window.
TEST_F(PreviewPlayerTest, KeysOfThePreviewWindowWorkThePlayer) {
    ASSERT_TRUE(Open(Media().video));
    QWindow* window = PreviewWindow().windowHandle();
    const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(window, key, modifiers);
    };
    // Space starts a stopped or paused file and pauses a running one.
    press(Qt::Key_Space);
    EXPECT_EQ(Player().m_state, CPreviewPlayer::Running);
    press(Qt::Key_Space);
    EXPECT_EQ(Player().m_state, CPreviewPlayer::Paused);

    // The short time spent playing has moved the position by an unknown amount. Going to the start
    // gives the steps below a fixed origin.
    press(Qt::Key_Home);
    EXPECT_TRUE(PollsAt(0));
    // With Shift the arrow moves by one second, so two presses from 0 reach 2 s. Without it the
    // step is five seconds, and from 2 s back that is cut to 0.
    press(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_TRUE(PollsAt(kSecond));
    press(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_TRUE(PollsAt(2 * kSecond));
    press(Qt::Key_Left);  // five seconds back: the start
    EXPECT_TRUE(PollsAt(0));
    press(Qt::Key_Right, Qt::ShiftModifier);
    ASSERT_TRUE(PollsAt(kSecond));

    // One frame of the 25 frames a second clip, forward and back again; paused throughout.
    const auto near = [&](REFERENCE_TIME at) {
        return WaitFor([&] { return std::abs(Player().m_rtCurrent - at) < kSecond / 100; });
    };
    ASSERT_TRUE(near(kSecond));
    press(Qt::Key_Period);
    // One frame lasts 40 ms, so the step goes from 1 s to 1.04 s.
    EXPECT_TRUE(near(kSecond + kSecond / 25));
    press(Qt::Key_Comma);
    EXPECT_TRUE(near(kSecond));
    EXPECT_EQ(Player().m_state, CPreviewPlayer::Paused);
    // Stepping while playing pauses first.
    press(Qt::Key_Space);
    // Space has just started the file again, so this step comes while it is running.
    press(Qt::Key_Period);
    EXPECT_EQ(Player().m_state, CPreviewPlayer::Paused);

    QSignalSpy starts(&Player(), &CPreviewPlayer::startMarkRequested);
    QSignalSpy ends(&Player(), &CPreviewPlayer::endMarkRequested);
    // The player only asks for the marks through signals. Each press sends one, so two presses of
    // O are two requests, even at the same position.
    press(Qt::Key_I);
    press(Qt::Key_O);
    press(Qt::Key_O);
    EXPECT_EQ(starts.count(), 1);
    EXPECT_EQ(ends.count(), 2);

    press(Qt::Key_F);
    EXPECT_EQ(Player().m_bFullScreen, 1);
    press(Qt::Key_F);
    EXPECT_EQ(Player().m_bFullScreen, 0);
}

TEST_F(PreviewPlayerTest, AudioTrackMenuListsTheTracksAndPlaysTheChosenOne) {
    // Open is not used here, because the initial stream has to be set between constructing the
    // player and opening the file.
    m_player = std::make_unique<CPreviewPlayer>(&m_host, m_timings);
    m_host.Attach(*m_player);
    m_player->m_szMediaPath = Media().twoTracks;
    m_player->m_nInitialAudioStream = 2;  // starts on the track the conversion would take
    ASSERT_TRUE(m_player->OpenPreview());
    EXPECT_EQ(Player().m_audioStreamIndex, 2);
    const auto playingId = [&] {
        std::int64_t id = -1;
        mpv_get_property(Player().m_mpv, "aid", MPV_FORMAT_INT64, &id);
        return id;
    };
    EXPECT_EQ(playingId(), 2);

    std::unique_ptr<QMenu> menu(CPreviewPlayer::CreateContextMenu(nullptr));
    Player().PrepareContextMenu(menu.get());
    // Places count the separators too: full screen 0, normal size 1, separator 2, play, pause and
    // stop 3 to 5, separator 6, audio track 7.
    QMenu* tracks = menu->actions()[7]->menu();
    ASSERT_NE(tracks, nullptr);
    // The menu was created without a player, so these entries come from PrepareContextMenu.
    ASSERT_EQ(tracks->actions().size(), 2);
    EXPECT_EQ(tracks->actions()[0]->text(), "1: eng, flac, 1 ch, 44100 Hz");
    EXPECT_EQ(tracks->actions()[1]->text(), "2: ger, Commentary, flac, 2 ch, 48000 Hz");
    EXPECT_FALSE(tracks->actions()[0]->isChecked());
    EXPECT_TRUE(tracks->actions()[1]->isChecked());

    // Connected after opening, so only the choice made from the menu is counted.
    QSignalSpy chosen(&Player(), &CPreviewPlayer::audioTrackChosen);
    // Each track entry carries a command number of its own in its data, and OnPreviewCommand turns
    // it back into the track.
    Player().OnPreviewCommand(tracks->actions()[0]->data().toInt());
    EXPECT_EQ(Player().m_audioStreamIndex, 1);
    EXPECT_EQ(playingId(), 1);
    ASSERT_EQ(chosen.count(), 1);
    // The signal carries the stream index of the file and not the place in the menu.
    EXPECT_EQ(chosen[0][0].toInt(), 1);
    // A stream that is no audio track of the file changes nothing.
    EXPECT_FALSE(Player().SelectAudioTrack(0));
    EXPECT_EQ(Player().m_audioStreamIndex, 1);
}

TEST(PreviewMenuTest, ShowsTheKeysBesideTheItemsThatHaveThem) {
    std::unique_ptr<QMenu> menu(CPreviewPlayer::CreateContextMenu(nullptr));
    std::map<int, QAction*> items = MenuActions(*menu);
    EXPECT_EQ(items[IDM_PREVIEW_FULL_SCREEN]->shortcut(), QKeySequence(Qt::Key_F));
    EXPECT_EQ(items[IDM_PREVIEW_PLAY]->shortcut(), QKeySequence(Qt::Key_Space));
    // Play and pause can share a key because with a file open only one of the two is enabled.
    EXPECT_EQ(items[IDM_PREVIEW_PAUSE]->shortcut(), QKeySequence(Qt::Key_Space));
    EXPECT_TRUE(items[IDM_PREVIEW_STOP]->shortcut().isEmpty());
}

TEST_F(PreviewPlayerTest, DefaultPollReportsOnceASecondFromZero) {
    // Replaces the short interval and the test clock by the defaults. It has to happen before
    // Open, which hands the timings to the player's constructor.
    m_timings = PreviewTimings{};
    ASSERT_TRUE(Open(Media().video));
    EXPECT_EQ(Player().m_pollTimer.interval(), 1000);
    ASSERT_TRUE(WaitForReports(1));
    EXPECT_NEAR(static_cast<double>(Player().m_rtStop), kClipLength, kSeekTolerance);
}

// ---- Sound without video ----

class AudioOnlyTest : public PreviewPlayerTest,
                      public ::testing::WithParamInterface<QString (*)()> {};

TEST_P(AudioOnlyTest, StaysHiddenRefusesFullScreenAndPlays) {
    // The parameter is a function and not a path, because gtest builds the list of parameters
    // before any test runs. Calling it here leaves the making of the media to the test itself.
    const QString path = GetParam()();
    ASSERT_TRUE(Open(path));
    EXPECT_EQ(Player().m_bAudioOnly, 1);
    EXPECT_EQ(Player().m_bWindowShown, 0);
    // The window exists and has its title even without a picture. It is only kept hidden.
    ASSERT_NE(Player().m_hwndPreview, nullptr);
    EXPECT_FALSE(PreviewWindow().isVisible());
    EXPECT_EQ(PreviewWindow().windowTitle(), QFileInfo(path).fileName() + "  ");

    // Both ways into full screen must refuse, since either would bring up an empty window.
    EXPECT_FALSE(Player().SwitchFullScreen());
    EXPECT_FALSE(Player().EnterFullScreen());
    EXPECT_EQ(Player().m_bFullScreen, 0);
    EXPECT_FALSE(PreviewWindow().isVisible());
    EXPECT_FALSE(PreviewWindow().isFullScreen());

    Player().Play();
    EXPECT_EQ(Player().m_state, CPreviewPlayer::Running);
    EXPECT_TRUE(WaitFor([&] { return Player().m_rtCurrent > kSecond / 2; }));
    EXPECT_NEAR(static_cast<double>(Player().m_rtStop), kClipLength, kSeekTolerance);
    EXPECT_TRUE(WaitFor([&] { return Player().m_state == CPreviewPlayer::Stopped; }));
    EXPECT_TRUE(PollsAt(0));
    EXPECT_FALSE(PreviewWindow().isVisible());
    EXPECT_TRUE(m_messages.messages.empty());
}

// A cover picture is no video.
INSTANTIATE_TEST_SUITE_P(Files, AudioOnlyTest,
                         ::testing::Values(
                             +[] { return Media().audio; },
                             +[] { return Media().audioWithCover; }));

// ---- Failures and closing ----

class UnplayableTest : public PreviewPlayerTest,
                       public ::testing::WithParamInterface<QString (*)()> {};

TEST_P(UnplayableTest, ReportsClosesAndFails) {
    EXPECT_FALSE(Open(GetParam()()));
    // Exactly one message, however many steps of the opening the failure passes through.
    ASSERT_EQ(m_messages.messages.size(), 1u);
    EXPECT_EQ(m_messages.messages[0].text, kCannotPlay);
    EXPECT_EQ(m_messages.messages[0].caption, "Error");
    // A failed open leaves the player as ClosePreview does: closed, without window, video widget,
    // mpv handle or path.
    EXPECT_EQ(Player().m_state, CPreviewPlayer::Closed);
    EXPECT_EQ(Player().m_hwndPreview, nullptr);
    EXPECT_EQ(Player().m_pVideo, nullptr);
    EXPECT_EQ(Player().m_mpv, nullptr);
    EXPECT_TRUE(Player().m_szMediaPath.isEmpty());
    // No poll may have reached the host for a file that never opened.
    EXPECT_EQ(m_host.m_nPositionReports, 0);
}

// A missing file, an empty path and a folder must end like content that is no media, so the caller
// has a single kind of failure to handle.
INSTANTIATE_TEST_SUITE_P(Files, UnplayableTest,
                         ::testing::Values(
                             +[] { return Media().notMedia; },
                             +[] { return Media().notMedia + ".missing"; },
                             +[] { return QString(); },
                             // A folder of media is no file: mpv would play it as a play list.
                             +[] { return QFileInfo(Media().video).absolutePath(); }));

TEST_F(PreviewPlayerTest, ClosePreviewReleasesEverything) {
    ASSERT_TRUE(Open(Media().video));
    Player().Play();
    ASSERT_TRUE(WaitForReports(1));
    // A QPointer turns null when its widget is destroyed. The player's own pointer is cleared at
    // once, but the widget may be deleted later from the event loop, so the test waits for this
    // one.
    const QPointer<QWidget> window = Player().m_hwndPreview;
    Player().ClosePreview();
    EXPECT_EQ(Player().m_state, CPreviewPlayer::Closed);
    EXPECT_EQ(Player().m_hwndPreview, nullptr);
    EXPECT_EQ(Player().m_pVideo, nullptr);
    EXPECT_EQ(Player().m_mpv, nullptr);
    EXPECT_TRUE(Player().m_szMediaPath.isEmpty());
    EXPECT_FALSE(Player().m_pollTimer.isActive());
    EXPECT_TRUE(WaitFor([&] { return window.isNull(); }));
    // Transport on a closed player does nothing.
    Player().Play();
    EXPECT_EQ(Player().m_state, CPreviewPlayer::Closed);
}

// The parameter chooses the way the request comes: true for the menu command, false for closing
// the window itself.
class CloseRequestTest : public PreviewPlayerTest,
                         public ::testing::WithParamInterface<bool /* from the menu */> {};

TEST_P(CloseRequestTest, AsksTheMainWindowAndKeepsTheWindow) {
    ASSERT_TRUE(Open(Media().video));
    if (GetParam()) {
        Player().OnPreviewCommand(IDM_PREVIEW_CLOSE);
    } else {
        // close() returns false when the window refuses the close event, which is what keeps it
        // open here.
        EXPECT_FALSE(PreviewWindow().close());
    }
    // The request may reach the host after the call has returned, so it is waited for.
    EXPECT_TRUE(WaitFor([&] { return m_host.m_nCloseRequests == 1; }));
    EXPECT_TRUE(PreviewWindow().isVisible());
    // The player only passes the request on. Until the host acts on it, the file stays open in its
    // old state.
    EXPECT_EQ(Player().m_state, CPreviewPlayer::Stopped);
}

INSTANTIATE_TEST_SUITE_P(Roads, CloseRequestTest, ::testing::Bool());

// ---- Full screen ----

TEST_F(PreviewPlayerTest, FullScreenPlacesTheVideoAndEscapeRestores) {
    ASSERT_TRUE(Open(Media().video));
    // Taken before full screen, to be compared with the window after each way back.
    const QRect windowed = PreviewWindow().geometry();
    const QRect screen = PreviewWindow().screen()->geometry();

    // Escape in a window does nothing.
    QTest::keyClick(&Video(), Qt::Key_Escape);
    EXPECT_EQ(Player().m_bFullScreen, 0);
    EXPECT_EQ(PreviewWindow().geometry(), windowed);

    ASSERT_TRUE(Player().SwitchFullScreen());
    EXPECT_EQ(Player().m_bFullScreen, 1);
    EXPECT_EQ(Player().m_bMainShown, 1);
    EXPECT_TRUE(Player().m_cursorTimer.isActive());
    // The window system resizes the window some time after the call, so the geometry is waited
    // for.
    EXPECT_TRUE(WaitFor([&] { return PreviewWindow().geometry() == screen; }));
    // Uses the same function as the player, whose own results are tested apart. On a screen of
    // 1920 x 1080, for example, the clip fills the height as 1440 x 1080 and starts 240 pixels
    // from the left.
    EXPECT_EQ(Video().geometry(), FullScreenVideoRect(kClipSize, screen.size()));

    std::unique_ptr<QMenu> menu(CPreviewPlayer::CreateContextMenu(nullptr));
    Player().PrepareContextMenu(menu.get());
    EXPECT_TRUE(MenuActions(*menu)[IDM_PREVIEW_FULL_SCREEN]->isChecked());

    QTest::keyClick(&Video(), Qt::Key_Escape);
    EXPECT_EQ(Player().m_bFullScreen, 0);
    // The timer for hiding the cursor belongs to full screen and ends with it.
    EXPECT_FALSE(Player().m_cursorTimer.isActive());
    EXPECT_TRUE(WaitFor([&] { return PreviewWindow().geometry() == windowed; }));
    EXPECT_EQ(Video().geometry(), PreviewWindow().rect());
    EXPECT_TRUE(PreviewWindow().isVisible());
    EXPECT_TRUE(m_host.isVisible());

    // "Normal size" leaves full screen too.
    ASSERT_TRUE(Player().SwitchFullScreen());
    Player().OnPreviewCommand(IDM_PREVIEW_NORMAL_SIZE);
    EXPECT_EQ(Player().m_bFullScreen, 0);
    EXPECT_TRUE(WaitFor([&] { return PreviewWindow().geometry() == windowed; }));
}

// A mouse move delivered to the widget itself: QTest moves the display's real pointer, whose
// events go to whatever window lies on top, perhaps another test's.
void MoveMouse(QWidget& widget, QPoint pos) {
    QMouseEvent move(QEvent::MouseMove, pos, widget.mapToGlobal(pos), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    // sendEvent returns only after the widget has handled the event, so a test can check the
    // effect on its next line.
    QApplication::sendEvent(&widget, &move);
}

// Reads the flags of the native window, which may differ from those of the widget. The widget must
// have been shown before, as windowHandle() is null without a native window.
bool StaysOnTop(QWidget& widget) {
    return widget.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint);
}

TEST_F(PreviewPlayerTest, FullScreenClicksHideAndShowTheMainWindow) {
    ASSERT_TRUE(Open(Media().video));
    ASSERT_TRUE(Player().SwitchFullScreen());

    // In full screen a left click hides the main window when m_bMainShown is 1 and shows it when
    // it is 0.
    QTest::mouseClick(&Video(), Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_FALSE(m_host.isVisible());
    EXPECT_EQ(Player().m_bMainShown, 0);
    QTest::mouseClick(&Video(), Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_TRUE(m_host.isVisible());
    // The preview covers the whole screen, so the main window has to stay on top to be seen.
    EXPECT_TRUE(StaysOnTop(m_host));
    EXPECT_EQ(Player().m_bMainShown, 1);

    // A right click's menu puts the toggle back to "hide next".
    QTest::mouseClick(&Video(), Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_FALSE(m_host.isVisible());
    QTest::mouseClick(&Video(), Qt::RightButton, {}, QPoint(100, 100));
    QMenu* menu = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return menu != nullptr;
    }));
    menu->close();
    EXPECT_EQ(Player().m_bMainShown, 1);
    // The last left click hid the main window, so without the reset by the right click this one
    // would show it.
    QTest::mouseClick(&Video(), Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_FALSE(m_host.isVisible());

    // Closing from full screen brings the main window back.
    Player().ClosePreview();
    EXPECT_TRUE(m_host.isVisible());
}

TEST_F(PreviewPlayerTest, FullScreenClickHidesAModalMainWindowWithoutEndingItsRun) {
    // exec() of a QDialog normally ends when the dialog is hidden, so the player has to hide a
    // modal main window in a way that keeps its event loop going.
    QDialog dialog;
    dialog.setGeometry(200, 600, 400, 150);
    // Declared after the dialog it points to, and so destroyed before it.
    std::unique_ptr<CPreviewPlayer> player;
    bool hidden = false;
    bool shownAgain = false;
    // Each step runs inside the dialog's modal run; a run ended by the hide would never get to
    // the second step and would return 0.
    QTimer::singleShot(0, &dialog, [&] {
        player = std::make_unique<CPreviewPlayer>(&dialog, m_timings);
        player->m_szMediaPath = Media().video;
        if (player->OpenPreview() && player->SwitchFullScreen()) {
            QTest::mouseClick(player->m_pVideo, Qt::LeftButton, {}, QPoint(100, 100));
            hidden = !dialog.isVisible();
        }
        // Queued from inside the first step, so it runs only if the dialog's loop goes on after
        // the hide.
        QTimer::singleShot(0, &dialog, [&] {
            QTest::mouseClick(player->m_pVideo, Qt::LeftButton, {}, QPoint(100, 100));
            shownAgain = dialog.isVisible();
            // 7 is neither Accepted nor Rejected, so exec() can return it only if this line ended
            // the run.
            dialog.done(7);
        });
    });
    EXPECT_EQ(dialog.exec(), 7);
    EXPECT_TRUE(hidden);
    EXPECT_TRUE(shownAgain);
}

TEST_F(PreviewPlayerTest, CursorHidesOnlyInFullScreenAfterTheIdleLimit) {
    ASSERT_TRUE(Open(Media().video));
    // In a window the idle time does not matter.
    m_now += 10 * kCursorIdleLimitMs;
    // Called directly, so the test does not depend on when the cursor timer ticks.
    Player().CheckCursorIdle();
    EXPECT_EQ(Player().m_nCursorCount, 0);

    ASSERT_TRUE(Player().SwitchFullScreen());
    // Entering full screen counts as activity. Otherwise the ten limits that have just passed
    // would hide the cursor at the first check.
    EXPECT_EQ(Player().m_dwLastActivity, m_now);
    m_now += kCursorIdleLimitMs;
    Player().CheckCursorIdle();
    // Exactly at the limit the cursor still shows. One millisecond more hides it, and the count
    // goes from 0 to -1.
    EXPECT_EQ(Player().m_nCursorCount, 0);
    m_now += 1;
    Player().CheckCursorIdle();
    EXPECT_EQ(Player().m_nCursorCount, -1);
    EXPECT_EQ(PreviewWindow().cursor().shape(), Qt::BlankCursor);

    // Mouse activity shows it again; keys are no activity.
    MoveMouse(Video(), QPoint(30, 30));
    EXPECT_EQ(Player().m_nCursorCount, 0);
    EXPECT_EQ(Player().m_dwLastActivity, m_now);
    EXPECT_NE(PreviewWindow().cursor().shape(), Qt::BlankCursor);
    m_now += kCursorIdleLimitMs + 1;
    // The key comes after the limit has passed and before the check. If keys counted as activity,
    // the cursor would stay.
    QTest::keyClick(&Video(), Qt::Key_A);
    Player().CheckCursorIdle();
    EXPECT_EQ(Player().m_nCursorCount, -1);

    // The clock wraps around like a 32-bit tick count.
    MoveMouse(Video(), QPoint(40, 40));
    m_now = 0xFFFFFFF0u;
    Player().m_dwLastActivity = m_now;
    // The start lies 16 below the wrap, so with a limit of L the clock now reads L - 15. Unsigned
    // subtraction still gives L + 1 as the idle time, while comparing the two times directly would
    // take the clock as having gone back.
    m_now += kCursorIdleLimitMs + 1;
    Player().CheckCursorIdle();
    EXPECT_EQ(Player().m_nCursorCount, -1);

    // Leaving full screen shows the cursor.
    QTest::keyClick(&Video(), Qt::Key_Escape);
    EXPECT_EQ(Player().m_nCursorCount, 0);
}

TEST_F(PreviewPlayerTest, CursorCheckRunsOnItsTimerUntilStop) {
    // Set before Open, as the player gets its timings when it is constructed. The timer ticks in
    // real time, but the idle time is still measured on m_now.
    m_timings.cursorCheckInterval = std::chrono::milliseconds(20);
    ASSERT_TRUE(Open(Media().video));
    ASSERT_TRUE(Player().SwitchFullScreen());
    m_now += kCursorIdleLimitMs + 1;
    EXPECT_TRUE(WaitFor([&] { return Player().m_nCursorCount == -1; }));

    MoveMouse(Video(), QPoint(30, 30));
    Player().Play();
    Player().Stop();
    // Stop ends the cursor check without leaving full screen, so the timer and m_bFullScreen do
    // not always go together.
    EXPECT_FALSE(Player().m_cursorTimer.isActive());
    EXPECT_EQ(Player().m_bFullScreen, 1);
}

TEST_F(PreviewPlayerTest, WindowedClicksAlternateAndCarryOverToTheNextPlayer) {
    // A global that outlives each player and each test, so it is set here to make the first click
    // independent of the tests that ran before.
    g_bRaisePreviewNext = 1;
    ASSERT_TRUE(Open(Media().video));
    QTest::mouseClick(&Video(), Qt::LeftButton, {}, QPoint(50, 50));
    // With the flag at 1 a click brings the preview forward, takes the main window off the top and
    // sets the flag to 0. The next click does the reverse, so the flag tells what the coming click
    // will do.
    EXPECT_EQ(g_bRaisePreviewNext, 0);
    EXPECT_FALSE(StaysOnTop(m_host));
    QTest::mouseClick(&Video(), Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_EQ(g_bRaisePreviewNext, 1);
    EXPECT_TRUE(StaysOnTop(m_host));
    QTest::mouseClick(&Video(), Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_EQ(g_bRaisePreviewNext, 0);
    EXPECT_FALSE(StaysOnTop(m_host));
    // Clicks on a preview in a window change only which window is on top. Hiding the main window
    // is left to full screen.
    EXPECT_TRUE(m_host.isVisible());

    // The next player's first click keeps the main window on top.
    ASSERT_TRUE(Open(Media().video));
    QTest::mouseClick(&Video(), Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_TRUE(StaysOnTop(m_host));
    EXPECT_EQ(g_bRaisePreviewNext, 1);
}

}  // namespace
}  // namespace tarvex
