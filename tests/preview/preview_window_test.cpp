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

#include "preview/preview_placement.h"
#include "preview/preview_window.h"
#include "preview/video_widget.h"
#include "preview_test_support.h"

namespace tarvex {
namespace {

using PlayState = PreviewEngine::PlayState;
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

const char kCannotPlay[] =
    "Cannot play the file.  The file is either corrupt or\nthe player does not support the format "
    "you are trying to play.\nIf you want more decoders, please visit our website.";

class PreviewWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(Media().ok) << "the ffmpeg command could not make the test media";
        host_.setGeometry(200, 600, 400, 150);
        host_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host_));
        timings_.pollInterval = std::chrono::milliseconds(100);
        timings_.clock = [this] { return now_; };
    }

    void TearDown() override { player_.reset(); }

    // A preview of `path`, opened as the main window opens it.
    bool Open(const QString& path, int audioStreamIndex = -1) {
        player_ = std::make_unique<PreviewWindow>(&host_, timings_);
        shows_ = 0;
        player_->installEventFilter(&showCounter_);
        host_.Attach(*player_);
        messages_.Attach(*player_);
        return OpenAndWait(*player_, path, audioStreamIndex);
    }

    PreviewWindow& Player() { return *player_; }
    PreviewEngine& Engine() { return player_->Engine(); }
    QWidget& Window() { return *player_; }
    VideoWidget& Video() { return *player_->Video(); }

    // Waits for `count` more position reports to reach the host.
    bool WaitForReports(int count) {
        const int target = host_.positionReports + count;
        return WaitFor([&] { return host_.positionReports >= target; });
    }

    // A closed preview: hidden, without its video, its player or its file, and polling nothing.
    void ExpectClosed() {
        EXPECT_EQ(Engine().State(), PlayState::Closed);
        EXPECT_FALSE(Window().isVisible());
        EXPECT_EQ(Player().Video(), nullptr);
        EXPECT_EQ(Engine().Handle(), nullptr);
        EXPECT_TRUE(Player().MediaPath().isEmpty());
        EXPECT_FALSE(Engine().PollTimer().isActive());
    }

    bool PollsAt(MediaTime position) {
        return WaitFor(
            [&] { return std::abs(Engine().PolledPosition() - position) <= kSeekTolerance; });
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
    std::uint32_t now_ = 1000;
    std::unique_ptr<PreviewWindow> player_;
};

// ---- Opening ----

TEST_F(PreviewWindowTest, OpenShowsTheFirstFrameAtTheVideoSizeBesideTheMainWindow) {
    ASSERT_TRUE(Open(Media().video));
    EXPECT_EQ(Engine().State(), PlayState::Stopped);
    EXPECT_FALSE(Engine().IsAudioOnly());
    EXPECT_TRUE(Player().IsVideoShown());
    // Nothing is polled before the first tick of the poll.
    EXPECT_EQ(Engine().PolledPosition(), 0);
    EXPECT_EQ(Engine().PolledLength(), 0);

    EXPECT_TRUE(Window().isVisible());
    EXPECT_TRUE(Window().isWindow());
    EXPECT_EQ(Window().windowTitle(), "clip.mkv  ");
    const QRect work = host_.screen()->availableGeometry();
    EXPECT_TRUE(work.contains(Window().frameGeometry()));
    EXPECT_FALSE(Window().frameGeometry().intersects(host_.frameGeometry()));
    EXPECT_FALSE(Player().IsMainWindowKeptAbove());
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
    EXPECT_EQ(Engine().PolledPosition(), 0);
    EXPECT_NEAR(static_cast<double>(Engine().PolledLength()), kClipLength, kSeekTolerance);
}

TEST_F(PreviewWindowTest, AFileWithoutSoundOpensShowsItsPicturesAndPlays) {
    ASSERT_TRUE(Open(Media().videoOnly));
    EXPECT_TRUE(messages_.messages.empty());
    EXPECT_FALSE(Engine().IsAudioOnly());
    EXPECT_TRUE(Window().isVisible());
    EXPECT_EQ(Window().size(), kClipSize);
    const QImage firstFrame(Media().firstFrame);
    EXPECT_TRUE(WaitFor([&] {
        return test::MeanDifference(test::ShownPicture(Video()), firstFrame) < 6;
    })) << "difference "
        << test::MeanDifference(test::ShownPicture(Video()), firstFrame);

    Engine().Play();
    EXPECT_TRUE(WaitFor([&] { return Engine().PolledPosition() > kSecond / 2; }));
    EXPECT_NEAR(static_cast<double>(Engine().PolledLength()), kClipLength, kSeekTolerance);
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
    player_ = std::make_unique<PreviewWindow>(&host_, timings_);
    player_->SetRememberedPlace({50, 60, 640, 360});
    ASSERT_TRUE(OpenAndWait(*player_, Media().video));
    EXPECT_EQ(Window().frameGeometry().topLeft(), QPoint(50, 60));
    EXPECT_EQ(Window().size(), QSize(480, 360));
    EXPECT_EQ(Player().PlaceToRemember(), QRect(50, 60, 480, 360));
}

TEST_F(PreviewWindowTest, ARememberedPlaceOffEveryScreenIsIgnored) {
    player_ = std::make_unique<PreviewWindow>(&host_, timings_);
    player_->SetRememberedPlace({-5000, 60, 640, 360});
    ASSERT_TRUE(OpenAndWait(*player_, Media().video));
    EXPECT_TRUE(host_.screen()->availableGeometry().contains(Window().frameGeometry()));
    EXPECT_FALSE(Window().frameGeometry().intersects(host_.frameGeometry()));
    EXPECT_EQ(Window().size(), kClipSize);
}

TEST_F(PreviewWindowTest, PlayAdvancesThePollAndPauseHoldsIt) {
    ASSERT_TRUE(Open(Media().video));
    Engine().Play();
    EXPECT_EQ(Engine().State(), PlayState::Running);
    EXPECT_EQ(Window().windowTitle(), "clip.mkv  ");
    ASSERT_TRUE(WaitFor([&] { return Engine().PolledPosition() > kSecond / 2; }));
    EXPECT_GT(host_.positionReports, 0);
    EXPECT_NEAR(static_cast<double>(Engine().PolledLength()), kClipLength, kSeekTolerance);
    // The picture moves.
    EXPECT_GT(test::MeanDifference(test::ShownPicture(Video()), QImage(Media().firstFrame)), 1.0);

    Engine().Pause();
    EXPECT_EQ(Engine().State(), PlayState::Paused);
    EXPECT_EQ(Window().windowTitle(), "clip.mkv  (Paused)");
    ASSERT_TRUE(WaitForReports(2));
    const MediaTime pausedAt = Engine().PolledPosition();
    ASSERT_TRUE(WaitForReports(3));
    EXPECT_EQ(Engine().PolledPosition(), pausedAt);
}

TEST_F(PreviewWindowTest, EndOfFileStopsAtTheStart) {
    ASSERT_TRUE(Open(Media().video));
    Engine().Play();
    ASSERT_TRUE(WaitFor([&] { return Engine().State() == PlayState::Stopped; }));
    EXPECT_TRUE(PollsAt(0));
    EXPECT_EQ(Window().windowTitle(), "clip.mkv  ");
    // It waits there: neither loops nor closes.
    ASSERT_TRUE(WaitForReports(3));
    EXPECT_EQ(Engine().PolledPosition(), 0);
    EXPECT_TRUE(Window().isVisible());
    // And plays again from the start.
    Engine().Play();
    EXPECT_EQ(Engine().State(), PlayState::Running);
    EXPECT_TRUE(WaitFor([&] { return Engine().PolledPosition() > kSecond / 2; }));
}

TEST_F(PreviewWindowTest, PlayAtTheEndAfterASeekThereStopsAgain) {
    ASSERT_TRUE(Open(Media().video));
    Engine().SeekTo(kClipLength);
    ASSERT_TRUE(WaitForReports(2));
    Engine().Play();
    EXPECT_TRUE(WaitFor(
        [&] { return Engine().State() == PlayState::Stopped && Engine().PolledPosition() == 0; }));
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
                Engine().Play();
                break;
            case Action::Pause:
                Engine().Pause();
                break;
            case Action::Stop:
                Engine().Stop();
                break;
        }
    }
    EXPECT_EQ(Engine().State(), c.state);
    EXPECT_EQ(Window().windowTitle(),
              c.state == PlayState::Paused ? "clip.mkv  (Paused)" : "clip.mkv  ");

    Player().PrepareContextMenu();
    auto actions = MenuActions(*Player().ContextMenu());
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
        EXPECT_TRUE(WaitFor([&] { return Engine().PolledPosition() > 0; }));
    } else if (c.state == PlayState::Stopped) {
        EXPECT_EQ(Engine().PolledPosition(), 0);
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
    PreviewWindow closed(nullptr);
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

    ASSERT_EQ(closed.Engine().State(), PlayState::Closed);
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
    EXPECT_TRUE(WaitFor([&] { return Engine().State() == PlayState::Running; }));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    // In full screen with the main window hidden by a click, the menu's command runs and the
    // next click hides the main window again.
    ASSERT_TRUE(Player().SwitchFullScreen());
    QTest::mouseClick(&Video(), Qt::LeftButton, {}, QPoint(50, 50));
    ASSERT_FALSE(Player().IsMainWindowShown());
    ASSERT_TRUE(pick(IDM_PREVIEW_PAUSE));
    EXPECT_TRUE(WaitFor([&] { return Engine().State() == PlayState::Paused; }));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_TRUE(Player().IsMainWindowShown());
}

// ---- Seeking and the polled positions ----

TEST_F(PreviewWindowTest, SeekKeepsTheStateAndShowsOnlyAtTheNextPoll) {
    ASSERT_TRUE(Open(Media().video));
    ASSERT_TRUE(WaitForReports(1));

    // Stopped: the position moves, playback does not start, and the polled value changes only
    // with a poll (a mark taken now would still read the old position).
    EXPECT_EQ(Engine().SeekTo(2 * kSecond), 0);
    EXPECT_EQ(Engine().PolledPosition(), 0);
    EXPECT_EQ(Engine().State(), PlayState::Stopped);
    EXPECT_TRUE(PollsAt(2 * kSecond));
    ASSERT_TRUE(WaitForReports(3));
    EXPECT_TRUE(PollsAt(2 * kSecond));

    // A negative time seeks to the start.
    EXPECT_EQ(Engine().SeekTo(-5 * kSecond), 0);
    EXPECT_TRUE(PollsAt(0));

    // Paused stays paused where the seek put it.
    Engine().Play();
    Engine().Pause();
    EXPECT_EQ(Engine().SeekTo(kSecond + kSecond / 2), 0);
    EXPECT_TRUE(PollsAt(kSecond + kSecond / 2));
    ASSERT_TRUE(WaitForReports(3));
    EXPECT_EQ(Engine().State(), PlayState::Paused);
    EXPECT_TRUE(PollsAt(kSecond + kSecond / 2));

    // Running goes on from the new position.
    Engine().Play();
    EXPECT_EQ(Engine().SeekTo(kSecond / 2), 0);
    EXPECT_TRUE(WaitFor([&] {
        return Engine().PolledPosition() > kSecond / 2 &&
               Engine().PolledPosition() < kSecond + kSecond / 2;
    }));
    EXPECT_EQ(Engine().State(), PlayState::Running);
}

// The keys reach the player as a user's do: through the preview's own window.
TEST_F(PreviewWindowTest, KeysOfThePreviewWindowWorkThePlayer) {
    ASSERT_TRUE(Open(Media().video));
    QWindow* window = Window().windowHandle();
    const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(window, key, modifiers);
    };
    press(Qt::Key_Space);
    EXPECT_EQ(Engine().State(), PlayState::Running);
    press(Qt::Key_Space);
    EXPECT_EQ(Engine().State(), PlayState::Paused);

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
        return WaitFor([&] { return std::abs(Engine().PolledPosition() - at) < kSecond / 100; });
    };
    ASSERT_TRUE(near(kSecond));
    press(Qt::Key_Period);
    EXPECT_TRUE(near(kSecond + kSecond / 25));
    press(Qt::Key_Comma);
    EXPECT_TRUE(near(kSecond));
    EXPECT_EQ(Engine().State(), PlayState::Paused);
    // Stepping while playing pauses first.
    press(Qt::Key_Space);
    press(Qt::Key_Period);
    EXPECT_EQ(Engine().State(), PlayState::Paused);

    QSignalSpy starts(&Player(), &PreviewWindow::startMarkRequested);
    QSignalSpy ends(&Player(), &PreviewWindow::endMarkRequested);
    press(Qt::Key_I);
    press(Qt::Key_O);
    press(Qt::Key_O);
    EXPECT_EQ(starts.count(), 1);
    EXPECT_EQ(ends.count(), 2);

    press(Qt::Key_F);
    EXPECT_TRUE(Player().IsFullScreenShown());
    press(Qt::Key_F);
    EXPECT_FALSE(Player().IsFullScreenShown());
}

TEST_F(PreviewWindowTest, AudioTrackMenuListsTheTracksAndPlaysTheChosenOne) {
    // Starts on the track the conversion would take.
    ASSERT_TRUE(Open(Media().twoTracks, 2));
    EXPECT_EQ(Engine().AudioStreamIndex(), 2);
    const auto playingId = [&] {
        std::int64_t id = -1;
        mpv_get_property(Engine().Handle(), "aid", MPV_FORMAT_INT64, &id);
        return id;
    };
    // The player takes the track without the program waiting for it.
    EXPECT_TRUE(WaitFor([&] { return playingId() == 2; })) << playingId();

    Player().PrepareContextMenu();
    QMenu* tracks = Player().ContextMenu()->actions()[7]->menu();
    ASSERT_NE(tracks, nullptr);
    ASSERT_EQ(tracks->actions().size(), 2);
    EXPECT_EQ(tracks->actions()[0]->text(), "1: eng, flac, 1 ch, 44100 Hz");
    EXPECT_EQ(tracks->actions()[1]->text(), "2: ger, Commentary, flac, 2 ch, 48000 Hz");
    EXPECT_FALSE(tracks->actions()[0]->isChecked());
    EXPECT_TRUE(tracks->actions()[1]->isChecked());

    QSignalSpy chosen(&Player(), &PreviewWindow::audioTrackChosen);
    tracks->actions()[0]->trigger();
    EXPECT_EQ(Engine().AudioStreamIndex(), 1);
    EXPECT_TRUE(WaitFor([&] { return playingId() == 1; })) << playingId();
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen[0][0].toInt(), 1);
    // A stream that is no audio track of the file changes nothing.
    EXPECT_FALSE(Engine().SelectAudioTrack(0));
    EXPECT_EQ(Engine().AudioStreamIndex(), 1);
}

TEST(PreviewMenuTest, ShowsTheKeysBesideTheItemsThatHaveThem) {
    PreviewWindow preview(nullptr);
    std::map<int, QAction*> items = MenuActions(*preview.ContextMenu());
    EXPECT_EQ(items[IDM_PREVIEW_FULL_SCREEN]->shortcut(), QKeySequence(Qt::Key_F));
    EXPECT_EQ(items[IDM_PREVIEW_PLAY]->shortcut(), QKeySequence(Qt::Key_Space));
    EXPECT_EQ(items[IDM_PREVIEW_PAUSE]->shortcut(), QKeySequence(Qt::Key_Space));
    EXPECT_TRUE(items[IDM_PREVIEW_STOP]->shortcut().isEmpty());
}

TEST_F(PreviewWindowTest, DefaultPollReportsOnceASecondFromZero) {
    timings_ = PreviewTimings{};
    ASSERT_TRUE(Open(Media().video));
    EXPECT_EQ(Engine().PollTimer().interval(), 1000);
    ASSERT_TRUE(WaitForReports(1));
    EXPECT_NEAR(static_cast<double>(Engine().PolledLength()), kClipLength, kSeekTolerance);
}

// ---- Sound without video ----

class AudioOnlyTest : public PreviewWindowTest,
                      public ::testing::WithParamInterface<QString (*)()> {};

TEST_P(AudioOnlyTest, StaysHiddenRefusesFullScreenAndPlays) {
    const QString path = GetParam()();
    ASSERT_TRUE(Open(path));
    EXPECT_TRUE(Engine().IsAudioOnly());
    EXPECT_FALSE(Player().IsVideoShown());
    EXPECT_FALSE(Window().isVisible());
    EXPECT_EQ(Window().windowTitle(), QFileInfo(path).fileName() + "  ");

    EXPECT_FALSE(Player().SwitchFullScreen());
    EXPECT_FALSE(Player().EnterFullScreen());
    EXPECT_FALSE(Player().IsFullScreenShown());
    EXPECT_FALSE(Window().isVisible());
    EXPECT_FALSE(Window().isFullScreen());

    Engine().Play();
    EXPECT_EQ(Engine().State(), PlayState::Running);
    EXPECT_TRUE(WaitFor([&] { return Engine().PolledPosition() > kSecond / 2; }));
    EXPECT_NEAR(static_cast<double>(Engine().PolledLength()), kClipLength, kSeekTolerance);
    EXPECT_TRUE(WaitFor([&] { return Engine().State() == PlayState::Stopped; }));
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
    Engine().Play();
    ASSERT_EQ(messages_.messages.size(), 2u);
    EXPECT_EQ(messages_.messages[1].text, said);
    EXPECT_NE(Engine().State(), PlayState::Running);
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
    Engine().Play();
    EXPECT_TRUE(WaitForReports(2));
    EXPECT_TRUE(messages_.messages.empty());
}

TEST_F(PreviewWindowTest, ClosePreviewReleasesEverything) {
    ASSERT_TRUE(Open(Media().video));
    Engine().Play();
    ASSERT_TRUE(WaitForReports(1));
    const QPointer<VideoWidget> video = Player().Video();
    Player().Close();
    ExpectClosed();
    EXPECT_TRUE(WaitFor([&] { return video.isNull(); }));
    // Transport on a closed player does nothing.
    Engine().Play();
    EXPECT_EQ(Engine().State(), PlayState::Closed);
}

TEST_F(PreviewWindowTest, CloseWhileTheFileLoadsEndsTheOpeningWithoutAnOutcome) {
    player_ = std::make_unique<PreviewWindow>(&host_, timings_);
    messages_.Attach(*player_);
    QSignalSpy opened(player_.get(), &PreviewWindow::opened);
    QSignalSpy failed(player_.get(), &PreviewWindow::openFailed);
    player_->Open(Media().video);
    // The player loads on its own thread: Open has returned before the file is loaded.
    EXPECT_TRUE(Player().IsOpening());
    EXPECT_TRUE(Engine().IsLoading());
    Player().Close();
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
        MenuActions(*Player().ContextMenu())[IDM_PREVIEW_CLOSE]->trigger();
    } else {
        EXPECT_FALSE(Window().close());
    }
    EXPECT_TRUE(WaitFor([&] { return host_.closeRequests == 1; }));
    EXPECT_TRUE(Window().isVisible());
    EXPECT_EQ(Engine().State(), PlayState::Stopped);
}

INSTANTIATE_TEST_SUITE_P(Roads, CloseRequestTest, ::testing::Bool());

// ---- Full screen ----

TEST_F(PreviewWindowTest, FullScreenPlacesTheVideoAndEscapeRestores) {
    ASSERT_TRUE(Open(Media().video));
    const QRect windowed = Window().geometry();
    const QRect screen = Window().screen()->geometry();

    // Escape in a window does nothing.
    QTest::keyClick(&Video(), Qt::Key_Escape);
    EXPECT_FALSE(Player().IsFullScreenShown());
    EXPECT_EQ(Window().geometry(), windowed);

    ASSERT_TRUE(Player().SwitchFullScreen());
    EXPECT_TRUE(Player().IsFullScreenShown());
    EXPECT_TRUE(Player().IsMainWindowShown());
    EXPECT_TRUE(Player().CursorTimer().isActive());
    EXPECT_TRUE(WaitFor([&] { return Window().geometry() == screen; }));
    EXPECT_EQ(Video().geometry(), FullScreenVideoRect(kClipSize, screen.size()));

    Player().PrepareContextMenu();
    EXPECT_TRUE(MenuActions(*Player().ContextMenu())[IDM_PREVIEW_FULL_SCREEN]->isChecked());

    // The release of an Escape that closed the context menu: the menu's, full screen stays.
    QTest::keyRelease(&Video(), Qt::Key_Escape);
    EXPECT_TRUE(Player().IsFullScreenShown());

    QTest::keyClick(&Video(), Qt::Key_Escape);
    EXPECT_FALSE(Player().IsFullScreenShown());
    EXPECT_FALSE(Player().CursorTimer().isActive());
    EXPECT_TRUE(WaitFor([&] { return Window().geometry() == windowed; }));
    EXPECT_EQ(Video().geometry(), Window().rect());
    EXPECT_TRUE(Window().isVisible());
    EXPECT_TRUE(host_.isVisible());

    // "Normal size" leaves full screen too.
    ASSERT_TRUE(Player().SwitchFullScreen());
    MenuActions(*Player().ContextMenu())[IDM_PREVIEW_NORMAL_SIZE]->trigger();
    EXPECT_FALSE(Player().IsFullScreenShown());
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
    ASSERT_TRUE(Player().SwitchFullScreen());
    const WId nativeWindow = host_.windowHandle()->winId();
    const QPoint place = host_.pos();

    QTest::mouseClick(&Video(), Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_FALSE(InSight(host_));
    EXPECT_FALSE(Player().IsMainWindowShown());
    QTest::mouseClick(&Video(), Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_TRUE(InSight(host_));
    EXPECT_TRUE(StaysOnTop(host_));
    EXPECT_TRUE(Player().IsMainWindowShown());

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
    EXPECT_TRUE(Player().IsMainWindowShown());
    QTest::mouseClick(&Video(), Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_FALSE(InSight(host_));

    // Closing from full screen brings the main window back, the same window at the same place.
    Player().Close();
    EXPECT_TRUE(InSight(host_));
    EXPECT_EQ(host_.windowHandle()->winId(), nativeWindow);
    EXPECT_EQ(host_.pos(), place);
}

TEST_F(PreviewWindowTest, FullScreenClickHidesAModalMainWindowWithoutEndingItsRun) {
    QDialog dialog;
    dialog.setGeometry(200, 600, 400, 150);
    std::unique_ptr<PreviewWindow> player;
    bool hidden = false;
    bool shownAgain = false;
    // Each step runs inside the dialog's modal run; a run ended by the hide would never get to
    // the second step and would return 0.
    QTimer::singleShot(0, &dialog, [&] {
        player = std::make_unique<PreviewWindow>(&dialog, timings_);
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
    Player().CheckCursorIdle();
    EXPECT_FALSE(Player().IsCursorHidden());

    ASSERT_TRUE(Player().SwitchFullScreen());
    EXPECT_EQ(Player().LastActivity(), now_);
    now_ += kCursorIdleLimitMs;
    Player().CheckCursorIdle();
    EXPECT_FALSE(Player().IsCursorHidden());
    now_ += 1;
    Player().CheckCursorIdle();
    EXPECT_TRUE(Player().IsCursorHidden());
    EXPECT_EQ(Window().cursor().shape(), Qt::BlankCursor);

    // Mouse activity shows it again; keys are no activity.
    MoveMouse(Video(), QPoint(30, 30));
    EXPECT_FALSE(Player().IsCursorHidden());
    EXPECT_EQ(Player().LastActivity(), now_);
    EXPECT_NE(Window().cursor().shape(), Qt::BlankCursor);
    now_ += kCursorIdleLimitMs + 1;
    QTest::keyClick(&Video(), Qt::Key_A);
    Player().CheckCursorIdle();
    EXPECT_TRUE(Player().IsCursorHidden());

    // The clock wraps around like a 32-bit tick count.
    now_ = 0xFFFFFFF0u;
    MoveMouse(Video(), QPoint(40, 40));
    EXPECT_EQ(Player().LastActivity(), now_);
    now_ += kCursorIdleLimitMs + 1;
    Player().CheckCursorIdle();
    EXPECT_TRUE(Player().IsCursorHidden());

    // Leaving full screen shows the cursor.
    QTest::keyClick(&Video(), Qt::Key_Escape);
    EXPECT_FALSE(Player().IsCursorHidden());
}

TEST_F(PreviewWindowTest, CursorCheckRunsOnItsTimerUntilStop) {
    timings_.cursorCheckInterval = std::chrono::milliseconds(20);
    ASSERT_TRUE(Open(Media().video));
    ASSERT_TRUE(Player().SwitchFullScreen());
    now_ += kCursorIdleLimitMs + 1;
    EXPECT_TRUE(WaitFor([&] { return Player().IsCursorHidden(); }));

    MoveMouse(Video(), QPoint(30, 30));
    Engine().Play();
    Engine().Stop();
    EXPECT_FALSE(Player().CursorTimer().isActive());
    EXPECT_TRUE(Player().IsFullScreenShown());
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
