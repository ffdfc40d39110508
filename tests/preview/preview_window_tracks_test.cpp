// The preview window on real libmpv: seeks and polls, keys, audio tracks, sound without video,
// what cannot be played, and closing.
#include "preview_window_fixture.h"

namespace tarvex::preview_test {
namespace {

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

}  // namespace
}  // namespace tarvex::preview_test
