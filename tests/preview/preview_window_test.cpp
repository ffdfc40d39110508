// The preview window on real libmpv with generated media; needs a display (Xvfb).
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
#include <optional>

#include "preview/preview_placement.h"
#include "preview/preview_window.h"
#include "preview/video_widget.h"
#include "preview_test_support.h"

namespace tarvex {
namespace {

using PlayState = PreviewPlayer::PlayState;
using test::Media;
using test::OpenAndWait;
using test::TestHostWindow;
using test::WaitFor;

constexpr MediaTime kSecond = kUnitsPerSecond;
// The test clip: 3 s, 320x240.
constexpr MediaTime kClipLength = 3 * kSecond;
const QSize kClipSize(320, 240);
// Exact seeks land on the frame at or before the target: within a frame of 40 ms, with room.
constexpr MediaTime kSeekTolerance = kSecond / 10;
constexpr std::chrono::milliseconds kTestPollInterval{100};

const char kCannotPlay[] =
    "Cannot play the file.  The file is either corrupt or\nthe player does not support the format "
    "you are trying to play.\nIf you want more decoders, please visit our website.";

// A timer of `owner`'s by its object name; the test fails at once without it.
const QTimer& Timer(const QObject& owner, const char* name) {
    const auto* timer = owner.findChild<QTimer*>(name);
    if (timer == nullptr)
        throw std::runtime_error(std::string("no timer named ") + name);
    return *timer;
}

class PreviewWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(Media().ok) << "the ffmpeg command could not make the test media";
        host_.setGeometry(200, 600, 400, 150);
        host_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host_));
        timings_.clock = [this] { return now_; };
    }

    void TearDown() override { preview_.reset(); }

    // A preview of `path`, opened as the main window opens it.
    bool Open(const QString& path, int audioStreamIndex = -1) {
        preview_.reset();
        player_ = MakePlayer();
        preview_ = std::make_unique<PreviewWindow>(&host_, *player_, timings_);
        shows_ = 0;
        preview_->installEventFilter(&showCounter_);
        host_.Attach(*preview_);
        messages_.Attach(*preview_);
        return OpenAndWait(*preview_, path, audioStreamIndex);
    }

    PreviewWindow& Preview() { return *preview_; }
    PreviewPlayer& Player() { return preview_->Player(); }
    QWidget& Window() { return *preview_; }
    VideoWidget& Video() { return *preview_->Video(); }

    // Waits for `count` more position reports to reach the host.
    bool WaitForReports(int count) {
        const int target = host_.positionReports + count;
        return WaitFor([&] { return host_.positionReports >= target; });
    }

    // A closed preview: hidden, without its video, its player or its file, and polling nothing.
    void ExpectClosed() {
        EXPECT_EQ(Player().State(), PlayState::Closed);
        EXPECT_FALSE(Window().isVisible());
        EXPECT_EQ(Preview().Video(), nullptr);
        EXPECT_FALSE(Player().HasPlayer());
        EXPECT_TRUE(Player().MediaPath().isEmpty());
        EXPECT_FALSE(Timer(Player(), "positionPoll").isActive());
    }

    bool PollsAt(MediaTime position) {
        return WaitFor(
            [&] { return std::abs(Player().PolledPosition() - position) <= kSeekTolerance; });
    }

    // Counts the times the preview window shows.
    class ShowCounter : public QObject {
      public:
        explicit ShowCounter(int& shows) : shows_(shows) {}
        bool eventFilter(QObject* /*watched*/, QEvent* event) override {
            shows_ += event->type() == QEvent::Show ? 1 : 0;
            return false;
        }

      private:
        int& shows_;
    };

    int shows_ = 0;
    ShowCounter showCounter_{shows_};
    test::MessageCapture messages_;
    TestHostWindow host_;
    PreviewTimings timings_;
    // The player's report ten times a second, so that tests need not wait for it; none: the
    // player's own period.
    std::optional<std::chrono::milliseconds> pollInterval_ = kTestPollInterval;
    std::unique_ptr<PreviewPlayer> MakePlayer() const {
        return pollInterval_ ? std::make_unique<PreviewPlayer>(*pollInterval_)
                             : std::make_unique<PreviewPlayer>();
    }
    std::uint32_t now_ = 1000;
    // The player, as the open file's model holds it, and the window that hosts it; the window
    // goes first.
    std::unique_ptr<PreviewPlayer> player_;
    std::unique_ptr<PreviewWindow> preview_;
};

// ---- Opening ----

TEST_F(PreviewWindowTest, OpenShowsTheFirstFrameAtTheVideoSizeBesideTheMainWindow) {
    ASSERT_TRUE(Open(Media().video));
    EXPECT_EQ(Player().State(), PlayState::Stopped);
    EXPECT_FALSE(Player().IsAudioOnly());
    EXPECT_TRUE(Preview().IsVideoShown());
    // Nothing is polled before the first tick of the poll.
    EXPECT_EQ(Player().PolledPosition(), 0);
    EXPECT_EQ(Player().PolledLength(), 0);

    EXPECT_TRUE(Window().isVisible());
    EXPECT_TRUE(Window().isWindow());
    EXPECT_EQ(Window().windowTitle(), "clip.mkv  ");
    const QRect work = host_.screen()->availableGeometry();
    EXPECT_TRUE(work.contains(Window().frameGeometry()));
    EXPECT_FALSE(Window().frameGeometry().intersects(host_.frameGeometry()));
    EXPECT_FALSE(Preview().IsMainWindowKeptAbove());
    EXPECT_EQ(Window().size(), kClipSize);
    EXPECT_EQ(Video().geometry(), Window().rect());
    EXPECT_TRUE(messages_.messages.empty());

    const QImage firstFrame(Media().firstFrame);
    ASSERT_FALSE(firstFrame.isNull());
    EXPECT_TRUE(WaitFor([&] {
        return test::MeanDifference(test::ShownPicture(Video()), firstFrame) < 6;
    })) << "difference "
        << test::MeanDifference(test::ShownPicture(Video()), firstFrame);
    // Still paused at the start.
    EXPECT_TRUE(WaitForReports(2));
    EXPECT_EQ(Player().PolledPosition(), 0);
    EXPECT_NEAR(static_cast<double>(Player().PolledLength()), kClipLength, kSeekTolerance);
}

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
    EXPECT_TRUE(WaitFor([&] { return Player().PolledPosition() > kSecond / 2; }));
    EXPECT_NEAR(static_cast<double>(Player().PolledLength()), kClipLength, kSeekTolerance);
}

TEST_F(PreviewWindowTest, MainWindowAtTheTopOfTheWorkAreaStillGetsAVideoSizedPreview) {
    host_.move(host_.screen()->availableGeometry().topLeft());
    ASSERT_TRUE(WaitFor([&] { return host_.frameGeometry().top() <= 0; }));
    ASSERT_TRUE(Open(Media().video));
    EXPECT_TRUE(Window().isVisible());
    EXPECT_EQ(Window().size(), kClipSize);
}

TEST_F(PreviewWindowTest, ARememberedPlaceOnTheScreenIsTakenWithTheVideosAspect) {
    // A 16:9 box at (50, 60): the 4:3 clip fills its height.
    preview_.reset();
        player_ = MakePlayer();
        preview_ = std::make_unique<PreviewWindow>(&host_, *player_, timings_);
    preview_->SetRememberedPlace({50, 60, 640, 360});
    ASSERT_TRUE(OpenAndWait(*preview_, Media().video));
    EXPECT_EQ(Window().frameGeometry().topLeft(), QPoint(50, 60));
    EXPECT_EQ(Window().size(), QSize(480, 360));
    EXPECT_EQ(Preview().PlaceToRemember(), QRect(50, 60, 480, 360));
}

TEST_F(PreviewWindowTest, ARememberedPlaceOffEveryScreenIsIgnored) {
    preview_.reset();
        player_ = MakePlayer();
        preview_ = std::make_unique<PreviewWindow>(&host_, *player_, timings_);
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
    ASSERT_TRUE(WaitForReports(2));
    const MediaTime pausedAt = Player().PolledPosition();
    ASSERT_TRUE(WaitForReports(3));
    EXPECT_EQ(Player().PolledPosition(), pausedAt);
}

TEST_F(PreviewWindowTest, EndOfFileStopsAtTheStart) {
    ASSERT_TRUE(Open(Media().video));
    Player().Play();
    ASSERT_TRUE(WaitFor([&] { return Player().State() == PlayState::Stopped; }));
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
    EXPECT_TRUE(WaitFor(
        [&] { return Player().State() == PlayState::Stopped && Player().PolledPosition() == 0; }));
}

// ---- Transport and the context menu by state ----

enum class Action { Play, Pause, Stop };

struct MenuState {
    bool play;
    bool pause;
    bool stop;
};

struct TransportCase {
    const char* name;
    std::vector<Action> actions;
    PlayState state;
    MenuState menu;
};

class TransportTest : public PreviewWindowTest,
                      public ::testing::WithParamInterface<TransportCase> {};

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
    EXPECT_EQ(Player().State(), c.state);
    EXPECT_EQ(Window().windowTitle(),
              c.state == PlayState::Paused ? "clip.mkv  (Paused)" : "clip.mkv  ");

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
    if (c.state == PlayState::Running) {
        EXPECT_TRUE(WaitFor([&] { return Player().PolledPosition() > 0; }));
    } else if (c.state == PlayState::Stopped) {
        EXPECT_EQ(Player().PolledPosition(), 0);
    }
}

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
    PreviewPlayer closedPlayer;
    PreviewWindow closed(nullptr, closedPlayer);
    QMenu* menu = closed.ContextMenu();
    QStringList texts;
    QList<int> commands;
    for (QAction* action : menu->actions()) {
        texts << (action->isSeparator() ? QString("-") : action->text());
        commands << (action->isSeparator() ? 0 : action->data().toInt());
    }
    EXPECT_EQ(texts, QStringList({"Full screen", "Normal size", "-", "Play", "pause", "Stop", "-",
                                  "Audio track", "-", "Close"}));
    EXPECT_EQ(commands,
              QList<int>({IDM_PREVIEW_FULL_SCREEN, IDM_PREVIEW_NORMAL_SIZE, 0, IDM_PREVIEW_PLAY,
                          IDM_PREVIEW_PAUSE, IDM_PREVIEW_STOP, 0, 0, 0, IDM_PREVIEW_CLOSE}));

    ASSERT_EQ(closed.Player().State(), PlayState::Closed);
    closed.PrepareContextMenu();
    for (QAction* action : menu->actions()) {
        // Without a file there is no audio track to choose.
        EXPECT_EQ(action->isEnabled(), action->menu() == nullptr) << action->text().toStdString();
        EXPECT_FALSE(action->isChecked()) << action->text().toStdString();
    }
}

TEST_F(PreviewWindowTest, RightClickOpensTheMenuAndItsCommandRuns) {
    ASSERT_TRUE(Open(Media().video));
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
    EXPECT_TRUE(Preview().IsMainWindowShown());
}

// ---- Seeking and the polled positions ----

TEST_F(PreviewWindowTest, SeekKeepsTheStateAndShowsOnlyAtTheNextPoll) {
    ASSERT_TRUE(Open(Media().video));
    ASSERT_TRUE(WaitForReports(1));

    // Stopped: the position moves, playback does not start, and the polled value changes only
    // with a poll (a mark taken now would still read the old position).
    EXPECT_EQ(Player().SeekTo(2 * kSecond), 0);
    EXPECT_EQ(Player().PolledPosition(), 0);
    EXPECT_EQ(Player().State(), PlayState::Stopped);
    EXPECT_TRUE(PollsAt(2 * kSecond));
    ASSERT_TRUE(WaitForReports(3));
    EXPECT_TRUE(PollsAt(2 * kSecond));

    // A negative time seeks to the start.
    EXPECT_EQ(Player().SeekTo(-5 * kSecond), 0);
    EXPECT_TRUE(PollsAt(0));

    // Paused stays paused where the seek put it.
    Player().Play();
    Player().Pause();
    EXPECT_EQ(Player().SeekTo(kSecond + kSecond / 2), 0);
    EXPECT_TRUE(PollsAt(kSecond + kSecond / 2));
    ASSERT_TRUE(WaitForReports(3));
    EXPECT_EQ(Player().State(), PlayState::Paused);
    EXPECT_TRUE(PollsAt(kSecond + kSecond / 2));

    // Running goes on from the new position.
    Player().Play();
    EXPECT_EQ(Player().SeekTo(kSecond / 2), 0);
    EXPECT_TRUE(WaitFor([&] {
        return Player().PolledPosition() > kSecond / 2 &&
               Player().PolledPosition() < kSecond + kSecond / 2;
    }));
    EXPECT_EQ(Player().State(), PlayState::Running);
}

// The keys reach the player as a user's do: through the preview's own window.
TEST_F(PreviewWindowTest, KeysOfThePreviewWindowWorkThePlayer) {
    ASSERT_TRUE(Open(Media().video));
    QWindow* window = Window().windowHandle();
    const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(window, key, modifiers);
    };
    press(Qt::Key_Space);
    EXPECT_EQ(Player().State(), PlayState::Running);
    press(Qt::Key_Space);
    EXPECT_EQ(Player().State(), PlayState::Paused);

    press(Qt::Key_Home);
    EXPECT_TRUE(PollsAt(0));
    press(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_TRUE(PollsAt(kSecond));
    press(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_TRUE(PollsAt(2 * kSecond));
    press(Qt::Key_Left);  // five seconds back: the start
    EXPECT_TRUE(PollsAt(0));
    press(Qt::Key_Right, Qt::ShiftModifier);
    ASSERT_TRUE(PollsAt(kSecond));

    // One frame of the 25 frames a second clip, forward and back again; paused throughout.
    const auto near = [&](MediaTime at) {
        return WaitFor([&] { return std::abs(Player().PolledPosition() - at) < kSecond / 100; });
    };
    ASSERT_TRUE(near(kSecond));
    press(Qt::Key_Period);
    EXPECT_TRUE(near(kSecond + kSecond / 25));
    press(Qt::Key_Comma);
    EXPECT_TRUE(near(kSecond));
    EXPECT_EQ(Player().State(), PlayState::Paused);
    // Stepping while playing pauses first.
    press(Qt::Key_Space);
    press(Qt::Key_Period);
    EXPECT_EQ(Player().State(), PlayState::Paused);

    QSignalSpy starts(&Preview(), &PreviewWindow::startMarkRequested);
    QSignalSpy ends(&Preview(), &PreviewWindow::endMarkRequested);
    press(Qt::Key_I);
    press(Qt::Key_O);
    press(Qt::Key_O);
    EXPECT_EQ(starts.count(), 1);
    EXPECT_EQ(ends.count(), 2);

    press(Qt::Key_F);
    EXPECT_TRUE(Preview().IsFullScreenShown());
    press(Qt::Key_F);
    EXPECT_FALSE(Preview().IsFullScreenShown());
}

TEST_F(PreviewWindowTest, AudioTrackMenuListsTheTracksAndPlaysTheChosenOne) {
    // Starts on the track the conversion would take.
    ASSERT_TRUE(Open(Media().twoTracks, 2));
    // The player takes the track without the program waiting for it.
    EXPECT_TRUE(WaitFor([&] { return Player().PlayingAudioStream() == 2; }))
        << Player().PlayingAudioStream();

    // The menu lists the tracks it is given, as the open file's model lists them.
    AudioTrackInfo english{1, "eng", "", "flac", 1, 44100};
    AudioTrackInfo german{2, "ger", "Commentary", "flac", 2, 48000};
    Preview().SetAudioTracks({english, german}, 2);
    Preview().PrepareContextMenu();
    QMenu* tracks = Preview().ContextMenu()->actions()[7]->menu();
    ASSERT_NE(tracks, nullptr);
    ASSERT_EQ(tracks->actions().size(), 2);
    EXPECT_EQ(tracks->actions()[0]->text(), "1: eng, flac, 1 ch, 44100 Hz");
    EXPECT_EQ(tracks->actions()[1]->text(), "2: ger, Commentary, flac, 2 ch, 48000 Hz");
    EXPECT_FALSE(tracks->actions()[0]->isChecked());
    EXPECT_TRUE(tracks->actions()[1]->isChecked());

    QSignalSpy chosen(&Preview(), &PreviewWindow::audioTrackChosen);
    tracks->actions()[0]->trigger();
    EXPECT_TRUE(WaitFor([&] { return Player().PlayingAudioStream() == 1; }))
        << Player().PlayingAudioStream();
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen[0][0].toInt(), 1);
    Preview().PrepareContextMenu();
    EXPECT_TRUE(tracks->actions()[0]->isChecked());
    EXPECT_FALSE(tracks->actions()[1]->isChecked());

    // A listed stream the player has no audio track for is not taken.
    Preview().SetAudioTracks({english, german, AudioTrackInfo{0, "", "", "h264", 0, 0}}, 1);
    Preview().PrepareContextMenu();
    ASSERT_EQ(tracks->actions().size(), 3);
    tracks->actions()[2]->trigger();
    EXPECT_EQ(chosen.count(), 1);
    Preview().PrepareContextMenu();
    EXPECT_TRUE(tracks->actions()[0]->isChecked());
    EXPECT_FALSE(Player().SelectAudioTrack(0));
}

TEST(PreviewMenuTest, ShowsTheKeysBesideTheItemsThatHaveThem) {
    PreviewPlayer player;
    PreviewWindow preview(nullptr, player);
    std::map<int, QAction*> items = MenuActions(*preview.ContextMenu());
    EXPECT_EQ(items[IDM_PREVIEW_FULL_SCREEN]->shortcut(), QKeySequence(Qt::Key_F));
    EXPECT_EQ(items[IDM_PREVIEW_PLAY]->shortcut(), QKeySequence(Qt::Key_Space));
    EXPECT_EQ(items[IDM_PREVIEW_PAUSE]->shortcut(), QKeySequence(Qt::Key_Space));
    EXPECT_TRUE(items[IDM_PREVIEW_STOP]->shortcut().isEmpty());
}

TEST_F(PreviewWindowTest, DefaultPollReportsOnceASecondFromZero) {
    timings_ = PreviewTimings{};
    pollInterval_.reset();
    ASSERT_TRUE(Open(Media().video));
    EXPECT_EQ(Timer(Player(), "positionPoll").interval(), 1000);
    ASSERT_TRUE(WaitForReports(1));
    EXPECT_NEAR(static_cast<double>(Player().PolledLength()), kClipLength, kSeekTolerance);
}

// ---- Sound without video ----

class AudioOnlyTest : public PreviewWindowTest,
                      public ::testing::WithParamInterface<QString (*)()> {};

TEST_P(AudioOnlyTest, StaysHiddenRefusesFullScreenAndPlays) {
    const QString path = GetParam()();
    ASSERT_TRUE(Open(path));
    EXPECT_TRUE(Player().IsAudioOnly());
    EXPECT_FALSE(Preview().IsVideoShown());
    EXPECT_FALSE(Window().isVisible());
    EXPECT_EQ(Window().windowTitle(), QFileInfo(path).fileName() + "  ");

    EXPECT_FALSE(Preview().SwitchFullScreen());
    EXPECT_FALSE(Preview().EnterFullScreen());
    EXPECT_FALSE(Preview().IsFullScreenShown());
    EXPECT_FALSE(Window().isVisible());
    EXPECT_FALSE(Window().isFullScreen());

    Player().Play();
    EXPECT_EQ(Player().State(), PlayState::Running);
    EXPECT_TRUE(WaitFor([&] { return Player().PolledPosition() > kSecond / 2; }));
    EXPECT_NEAR(static_cast<double>(Player().PolledLength()), kClipLength, kSeekTolerance);
    EXPECT_TRUE(WaitFor([&] { return Player().State() == PlayState::Stopped; }));
    EXPECT_TRUE(PollsAt(0));
    EXPECT_FALSE(Window().isVisible());
    EXPECT_TRUE(messages_.messages.empty());
}

// A cover picture is no video.
INSTANTIATE_TEST_SUITE_P(Files, AudioOnlyTest,
                         ::testing::Values(
                             +[] { return Media().audio; },
                             +[] { return Media().audioWithCover; }));

// ---- Failures and closing ----

class UnplayableTest : public PreviewWindowTest,
                       public ::testing::WithParamInterface<QString (*)()> {};

TEST_P(UnplayableTest, ReportsClosesAndFails) {
    EXPECT_FALSE(Open(GetParam()()));
    ASSERT_EQ(messages_.messages.size(), 1u);
    EXPECT_EQ(messages_.messages[0].text, kCannotPlay);
    EXPECT_EQ(messages_.messages[0].caption, "Error");
    ExpectClosed();
    EXPECT_EQ(host_.positionReports, 0);
    // No empty window flashes behind the message.
    EXPECT_EQ(shows_, 0);
}

INSTANTIATE_TEST_SUITE_P(Files, UnplayableTest,
                         ::testing::Values(
                             +[] { return Media().unknownFormatTag; },
                             +[] { return Media().notMedia; },
                             +[] { return Media().notMedia + ".missing"; },
                             +[] { return QString(); },
                             // A folder of media is no file: mpv would play it as a play list.
                             +[] { return QFileInfo(Media().video).absolutePath(); }));

// A sound file the player opens whose audio output cannot start: said when it is found, and again
// on Play, which plays nothing; no window shows.
struct SoundWithoutOutputCase {
    QString (*file)();
    const char* reason;
};

class SoundWithoutOutputTest : public PreviewWindowTest,
                               public ::testing::WithParamInterface<SoundWithoutOutputCase> {};

TEST_P(SoundWithoutOutputTest, IsToldOnOpeningAndAgainOnPlay) {
    const QString said =
        QStringLiteral("The player cannot play the sound of this file: %1.").arg(GetParam().reason);
    ASSERT_TRUE(Open(GetParam().file()));
    ASSERT_TRUE(WaitFor([&] { return !messages_.messages.empty(); }));
    EXPECT_EQ(messages_.messages[0].text, said);
    EXPECT_EQ(messages_.messages[0].caption, "Error");
    Player().Play();
    ASSERT_EQ(messages_.messages.size(), 2u);
    EXPECT_EQ(messages_.messages[1].text, said);
    EXPECT_NE(Player().State(), PlayState::Running);
    EXPECT_EQ(shows_, 0);
}

INSTANTIATE_TEST_SUITE_P(Files, SoundWithoutOutputTest,
                         ::testing::Values(SoundWithoutOutputCase{+[] { return Media().oneHertz; },
                                                                  "the audio output did not start"},
                                           SoundWithoutOutputCase{
                                               +[] { return Media().tooManyChannels; },
                                               "the audio output did not start"}));

// A file whose sound plays says nothing of the kind.
TEST_F(PreviewWindowTest, PlayableSoundSaysNothing) {
    ASSERT_TRUE(Open(Media().audio));
    Player().Play();
    EXPECT_TRUE(WaitForReports(2));
    EXPECT_TRUE(messages_.messages.empty());
}

TEST_F(PreviewWindowTest, ClosePreviewReleasesEverything) {
    ASSERT_TRUE(Open(Media().video));
    Player().Play();
    ASSERT_TRUE(WaitForReports(1));
    const QPointer<VideoWidget> video = Preview().Video();
    Preview().Close();
    ExpectClosed();
    EXPECT_TRUE(WaitFor([&] { return video.isNull(); }));
    // Transport on a closed player does nothing.
    Player().Play();
    EXPECT_EQ(Player().State(), PlayState::Closed);
}

TEST_F(PreviewWindowTest, CloseWhileTheFileLoadsEndsTheOpeningWithoutAnOutcome) {
    preview_.reset();
        player_ = MakePlayer();
        preview_ = std::make_unique<PreviewWindow>(&host_, *player_, timings_);
    messages_.Attach(*preview_);
    QSignalSpy opened(&Player(), &PreviewPlayer::opened);
    QSignalSpy failed(&Player(), &PreviewPlayer::openFailed);
    Player().Open(Media().video, Preview().VideoSurface());
    // The player loads on its own thread: Open has returned before the file is loaded.
    EXPECT_TRUE(Player().IsOpening());
    EXPECT_TRUE(Player().IsLoading());
    Preview().Close();
    EXPECT_FALSE(Player().IsOpening());
    ExpectClosed();
    QTest::qWait(300);
    EXPECT_EQ(opened.count() + failed.count(), 0);
    EXPECT_TRUE(messages_.messages.empty());
}

class CloseRequestTest : public PreviewWindowTest,
                         public ::testing::WithParamInterface<bool /* from the menu */> {};

TEST_P(CloseRequestTest, AsksTheMainWindowAndKeepsTheWindow) {
    ASSERT_TRUE(Open(Media().video));
    if (GetParam()) {
        MenuActions(*Preview().ContextMenu())[IDM_PREVIEW_CLOSE]->trigger();
    } else {
        EXPECT_FALSE(Window().close());
    }
    EXPECT_TRUE(WaitFor([&] { return host_.closeRequests == 1; }));
    EXPECT_TRUE(Window().isVisible());
    EXPECT_EQ(Player().State(), PlayState::Stopped);
}

INSTANTIATE_TEST_SUITE_P(Roads, CloseRequestTest, ::testing::Bool());

// ---- Full screen ----

TEST_F(PreviewWindowTest, FullScreenPlacesTheVideoAndEscapeRestores) {
    ASSERT_TRUE(Open(Media().video));
    const QRect windowed = Window().geometry();
    const QRect screen = Window().screen()->geometry();

    // Escape in a window does nothing.
    QTest::keyClick(&Video(), Qt::Key_Escape);
    EXPECT_FALSE(Preview().IsFullScreenShown());
    EXPECT_EQ(Window().geometry(), windowed);

    ASSERT_TRUE(Preview().SwitchFullScreen());
    EXPECT_TRUE(Preview().IsFullScreenShown());
    EXPECT_TRUE(Preview().IsMainWindowShown());
    EXPECT_TRUE(Timer(Preview(), "cursorCheck").isActive());
    EXPECT_TRUE(WaitFor([&] { return Window().geometry() == screen; }));
    EXPECT_EQ(Video().geometry(), FullScreenVideoRect(kClipSize, screen.size()));

    Preview().PrepareContextMenu();
    EXPECT_TRUE(MenuActions(*Preview().ContextMenu())[IDM_PREVIEW_FULL_SCREEN]->isChecked());

    // The release of an Escape that closed the context menu: the menu's, full screen stays.
    QTest::keyRelease(&Video(), Qt::Key_Escape);
    EXPECT_TRUE(Preview().IsFullScreenShown());

    QTest::keyClick(&Video(), Qt::Key_Escape);
    EXPECT_FALSE(Preview().IsFullScreenShown());
    EXPECT_FALSE(Timer(Preview(), "cursorCheck").isActive());
    EXPECT_TRUE(WaitFor([&] { return Window().geometry() == windowed; }));
    EXPECT_EQ(Video().geometry(), Window().rect());
    EXPECT_TRUE(Window().isVisible());
    EXPECT_TRUE(host_.isVisible());

    // "Normal size" leaves full screen too.
    ASSERT_TRUE(Preview().SwitchFullScreen());
    MenuActions(*Preview().ContextMenu())[IDM_PREVIEW_NORMAL_SIZE]->trigger();
    EXPECT_FALSE(Preview().IsFullScreenShown());
    EXPECT_TRUE(WaitFor([&] { return Window().geometry() == windowed; }));
}

// A mouse move delivered to the widget itself: QTest moves the display's real pointer, whose
// events go to whatever window lies on top, perhaps another test's.
void MoveMouse(QWidget& widget, QPoint pos) {
    QMouseEvent move(QEvent::MouseMove, pos, widget.mapToGlobal(pos), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&widget, &move);
}

bool StaysOnTop(QWidget& widget) {
    return widget.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint);
}

// Out of sight: minimized, never hidden, so that its native window and its place live on.
bool InSight(const QWidget& widget) {
    return widget.isVisible() && !widget.isMinimized();
}

TEST_F(PreviewWindowTest, FullScreenClicksHideAndShowTheMainWindow) {
    ASSERT_TRUE(Open(Media().video));
    ASSERT_TRUE(Preview().SwitchFullScreen());
    const WId nativeWindow = host_.windowHandle()->winId();
    const QPoint place = host_.pos();

    QTest::mouseClick(&Video(), Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_FALSE(InSight(host_));
    EXPECT_FALSE(Preview().IsMainWindowShown());
    QTest::mouseClick(&Video(), Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_TRUE(InSight(host_));
    EXPECT_TRUE(StaysOnTop(host_));
    EXPECT_TRUE(Preview().IsMainWindowShown());

    // A right click's menu puts the toggle back to "hide next".
    QTest::mouseClick(&Video(), Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_FALSE(InSight(host_));
    QTest::mouseClick(&Video(), Qt::RightButton, {}, QPoint(100, 100));
    QMenu* menu = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return menu != nullptr;
    }));
    menu->close();
    EXPECT_TRUE(Preview().IsMainWindowShown());
    QTest::mouseClick(&Video(), Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_FALSE(InSight(host_));

    // Closing from full screen brings the main window back, the same window at the same place.
    Preview().Close();
    EXPECT_TRUE(InSight(host_));
    EXPECT_EQ(host_.windowHandle()->winId(), nativeWindow);
    EXPECT_EQ(host_.pos(), place);
}

TEST_F(PreviewWindowTest, FullScreenClickHidesAModalMainWindowWithoutEndingItsRun) {
    QDialog dialog;
    dialog.setGeometry(200, 600, 400, 150);
    PreviewPlayer itsPlayer(kTestPollInterval);
    std::unique_ptr<PreviewWindow> player;
    bool hidden = false;
    bool shownAgain = false;
    // Each step runs inside the dialog's modal run; a run ended by the hide would never get to
    // the second step and would return 0.
    QTimer::singleShot(0, &dialog, [&] {
        player = std::make_unique<PreviewWindow>(&dialog, itsPlayer, timings_);
        if (OpenAndWait(*player, Media().video) && player->SwitchFullScreen()) {
            QTest::mouseClick(player->Video(), Qt::LeftButton, {}, QPoint(100, 100));
            hidden = !InSight(dialog);
        }
        QTimer::singleShot(0, &dialog, [&] {
            QTest::mouseClick(player->Video(), Qt::LeftButton, {}, QPoint(100, 100));
            shownAgain = InSight(dialog);
            dialog.done(7);
        });
    });
    EXPECT_EQ(dialog.exec(), 7);
    EXPECT_TRUE(hidden);
    EXPECT_TRUE(shownAgain);
}

TEST_F(PreviewWindowTest, CursorHidesOnlyInFullScreenAfterTheIdleLimit) {
    ASSERT_TRUE(Open(Media().video));
    // In a window the idle time does not matter.
    now_ += 10 * kCursorIdleLimitMs;
    Preview().CheckCursorIdle();
    EXPECT_FALSE(Preview().IsCursorHidden());

    // Entering full screen counts as activity: the limit runs from now.
    ASSERT_TRUE(Preview().SwitchFullScreen());
    now_ += kCursorIdleLimitMs;
    Preview().CheckCursorIdle();
    EXPECT_FALSE(Preview().IsCursorHidden());
    now_ += 1;
    Preview().CheckCursorIdle();
    EXPECT_TRUE(Preview().IsCursorHidden());
    EXPECT_EQ(Window().cursor().shape(), Qt::BlankCursor);

    // Mouse activity shows it again; keys are no activity.
    MoveMouse(Video(), QPoint(30, 30));
    EXPECT_FALSE(Preview().IsCursorHidden());
    EXPECT_NE(Window().cursor().shape(), Qt::BlankCursor);
    now_ += kCursorIdleLimitMs;
    Preview().CheckCursorIdle();
    EXPECT_FALSE(Preview().IsCursorHidden());
    now_ += 1;
    QTest::keyClick(&Video(), Qt::Key_A);
    Preview().CheckCursorIdle();
    EXPECT_TRUE(Preview().IsCursorHidden());

    // The clock wraps around like a 32-bit tick count.
    now_ = 0xFFFFFFF0u;
    MoveMouse(Video(), QPoint(40, 40));
    now_ += kCursorIdleLimitMs;
    Preview().CheckCursorIdle();
    EXPECT_FALSE(Preview().IsCursorHidden());
    now_ += 1;
    Preview().CheckCursorIdle();
    EXPECT_TRUE(Preview().IsCursorHidden());

    // Leaving full screen shows the cursor.
    QTest::keyClick(&Video(), Qt::Key_Escape);
    EXPECT_FALSE(Preview().IsCursorHidden());
}

TEST_F(PreviewWindowTest, CursorCheckRunsOnItsTimerUntilStop) {
    timings_.cursorCheckInterval = std::chrono::milliseconds(20);
    ASSERT_TRUE(Open(Media().video));
    ASSERT_TRUE(Preview().SwitchFullScreen());
    now_ += kCursorIdleLimitMs + 1;
    EXPECT_TRUE(WaitFor([&] { return Preview().IsCursorHidden(); }));

    MoveMouse(Video(), QPoint(30, 30));
    Player().Play();
    Player().Stop();
    EXPECT_FALSE(Timer(Preview(), "cursorCheck").isActive());
    EXPECT_TRUE(Preview().IsFullScreenShown());
}

TEST_F(PreviewWindowTest, WindowedClicksAlternateAndCarryOverToTheNextPlayer) {
    PreviewWindow::SetRaisePreviewNext(true);
    ASSERT_TRUE(Open(Media().video));
    QTest::mouseClick(&Video(), Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_FALSE(PreviewWindow::RaisePreviewNext());
    EXPECT_FALSE(StaysOnTop(host_));
    QTest::mouseClick(&Video(), Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_TRUE(PreviewWindow::RaisePreviewNext());
    EXPECT_TRUE(StaysOnTop(host_));
    QTest::mouseClick(&Video(), Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_FALSE(PreviewWindow::RaisePreviewNext());
    EXPECT_FALSE(StaysOnTop(host_));
    EXPECT_TRUE(host_.isVisible());

    // The next player's first click keeps the main window on top.
    ASSERT_TRUE(Open(Media().video));
    QTest::mouseClick(&Video(), Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_TRUE(StaysOnTop(host_));
    EXPECT_TRUE(PreviewWindow::RaisePreviewNext());
}

}  // namespace
}  // namespace tarvex
