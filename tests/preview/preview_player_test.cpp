// The preview's player alone, without any window, on real libmpv with generated media.
#include <gtest/gtest.h>
#include <mpv/client.h>

#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "preview/preview_player.h"
#include "preview_test_support.h"
#include "support/media_fixture.h"

namespace tarvex {
namespace {

using PlayState = PreviewPlayer::PlayState;
using test::LoadAndWait;
using test::Media;
using test::WaitFor;

constexpr MediaTime kSecond = kUnitsPerSecond;
constexpr MediaTime kClipLength = 3 * kSecond;
// Exact seeks land on the frame at or before the target: within a frame of 40 ms, with room.
constexpr MediaTime kSeekTolerance = kSecond / 10;

class PreviewPlayerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(Media().ok) << "the ffmpeg command could not make the test media";
        player_ = std::make_unique<PreviewPlayer>(std::chrono::milliseconds(50));
        QObject::connect(player_.get(), &PreviewPlayer::callFailed,
                         [this](int code, const QString& call) {
                             failures_.push_back(call + " " + QString::number(code));
                         });
    }

    // Loads `path` as the preview does for a file with sound: 0 or the first failure.
    int Load(const QString& path) {
        if (int result = player_->Create(); result < 0)
            return result;
        if (int result = LoadAndWait(*player_, path); result < 0)
            return result;
        if (!player_->ReadTracks())
            return MPV_ERROR_NOTHING_TO_PLAY;
        return player_->Start();
    }

    bool PolledNear(MediaTime position) {
        return WaitFor(
            [&] { return std::abs(player_->PolledPosition() - position) <= kSeekTolerance; });
    }

    std::unique_ptr<PreviewPlayer> player_;
    QStringList failures_;
};

TEST_F(PreviewPlayerTest, LoadsAFileWithVideoAndSoundPausedAtItsStartWithoutAWindow) {
    QSignalSpy polls(player_.get(), &PreviewPlayer::positionPolled);
    ASSERT_EQ(Load(Media().video), 0);
    EXPECT_TRUE(failures_.isEmpty()) << failures_.join("; ").toStdString();
    EXPECT_EQ(player_->State(), PlayState::Stopped);
    EXPECT_FALSE(player_->IsAudioOnly());
    EXPECT_EQ(player_->VideoSize(), QSize(320, 240));
    // The clip's sound is its second stream, and the player starts on it.
    EXPECT_TRUE(WaitFor([&] { return player_->PlayingAudioStream() == 1; }))
        << player_->PlayingAudioStream();
    ASSERT_NE(player_->findChild<QTimer*>("positionPoll"), nullptr);
    EXPECT_TRUE(player_->findChild<QTimer*>("positionPoll")->isActive());

    ASSERT_TRUE(WaitFor([&] { return polls.count() >= 3; }));
    EXPECT_EQ(player_->PolledPosition(), 0);
    EXPECT_NEAR(static_cast<double>(player_->PolledLength()), kClipLength, kSeekTolerance);
}

TEST_F(PreviewPlayerTest, PlaysToTheEndThenStopsAtTheStartOnce) {
    ASSERT_EQ(Load(Media().audio), 0);
    EXPECT_TRUE(player_->IsAudioOnly());
    EXPECT_FALSE(player_->VideoSize().isValid());
    QSignalSpy states(player_.get(), &PreviewPlayer::stateChanged);
    QSignalSpy ends(player_.get(), &PreviewPlayer::endOfFile);

    player_->Play();
    EXPECT_EQ(player_->State(), PlayState::Running);
    EXPECT_EQ(states.count(), 1);
    ASSERT_TRUE(WaitFor([&] { return player_->PolledPosition() > kSecond / 2; }));
    ASSERT_TRUE(WaitFor([&] { return ends.count() == 1; }));
    EXPECT_EQ(player_->State(), PlayState::Stopped);
    EXPECT_EQ(states.count(), 2);
    EXPECT_TRUE(PolledNear(0));
    // It waits at the start: no second end, no playing.
    QTest::qWait(500);
    EXPECT_EQ(ends.count(), 1);
    EXPECT_EQ(player_->PolledPosition(), 0);
}

TEST_F(PreviewPlayerTest, AFileWithoutAStatedDurationTakesTheProbedOneForTheSliderAndSeeks) {
    // Matroska written to a pipe, as recorders and browsers write WebM: no duration in it.
    test::TempDir dir;
    const QString path = QString::fromStdString(dir / "recorded.mkv");
    test::FfmpegToPipe({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=20", "-f",
                        "lavfi", "-i", "sine=duration=20", "-c:v", "mpeg4", "-g", "25", "-c:a",
                        "pcm_s16le", "-shortest", "-f", "matroska"},
                       path.toStdString());
    constexpr MediaTime kProbed = 20 * kSecond;

    ASSERT_EQ(Load(path), 0);
    QSignalSpy polls(player_.get(), &PreviewPlayer::positionPolled);
    ASSERT_TRUE(WaitFor([&] { return polls.count() >= 2; }));
    // The player alone knows only the end of what it has read so far.
    EXPECT_LT(player_->PolledLength(), kProbed - kSecond);

    player_->SetProbedLength(kProbed);
    ASSERT_TRUE(WaitFor([&] { return polls.count() >= 4; }));
    EXPECT_EQ(player_->PolledLength(), kProbed);
    // A seek far ahead ends at the probed end, not at the end of the read-ahead.
    player_->SeekBy(60);
    EXPECT_NEAR(static_cast<double>(player_->LivePosition()), kProbed, kSeekTolerance);
    // And a seek into the middle lands there.
    player_->SeekTo(kProbed / 2);
    EXPECT_TRUE(PolledNear(kProbed / 2));
    EXPECT_EQ(player_->PolledLength(), kProbed);
}

TEST_F(PreviewPlayerTest, TransportOnlyChangesTheStateWhereItMeansSomething) {
    ASSERT_EQ(Load(Media().video), 0);
    QSignalSpy states(player_.get(), &PreviewPlayer::stateChanged);
    player_->Pause();  // stopped: nothing to pause
    player_->Stop();   // stopped already
    EXPECT_EQ(states.count(), 0);
    EXPECT_EQ(player_->State(), PlayState::Stopped);
    player_->Play();
    player_->Play();
    EXPECT_EQ(states.count(), 1);
    player_->StepFrame(true);  // pauses first
    EXPECT_EQ(player_->State(), PlayState::Paused);
    // The player runs for the one frame it steps, then pauses itself: it ends paused, so the
    // position stays within a frame over the polls after it (a playing clip would be a third
    // of a second on by the sixth).
    QSignalSpy polls(player_.get(), &PreviewPlayer::positionPolled);
    ASSERT_TRUE(WaitFor([&] { return polls.count() >= 2; }));
    const MediaTime stepped = player_->PolledPosition();
    ASSERT_TRUE(WaitFor([&] { return polls.count() >= 8; }));
    EXPECT_LT(std::abs(player_->PolledPosition() - stepped), kSeekTolerance);
    player_->Stop();
    EXPECT_EQ(player_->State(), PlayState::Stopped);
    EXPECT_EQ(states.count(), 3);
}

TEST_F(PreviewPlayerTest, ASeekShowsInTheLivePositionAtOnceAndInThePollLater) {
    QSignalSpy polls(player_.get(), &PreviewPlayer::positionPolled);
    ASSERT_EQ(Load(Media().video), 0);
    ASSERT_TRUE(WaitFor([&] { return polls.count() >= 1; }));

    ASSERT_EQ(player_->SeekTo(2 * kSecond), 0);
    EXPECT_EQ(player_->LivePosition(), 2 * kSecond);
    EXPECT_EQ(player_->PolledPosition(), 0);
    EXPECT_TRUE(PolledNear(2 * kSecond));
    EXPECT_NEAR(static_cast<double>(player_->LivePosition()), 2 * kSecond, kSeekTolerance);

    // Relative seeks stay within the file: past the end lands on its end, before the start on 0.
    ASSERT_EQ(player_->SeekBy(10), 0);
    EXPECT_EQ(player_->LivePosition(), player_->PolledLength());
    ASSERT_EQ(player_->SeekBy(-20), 0);
    EXPECT_EQ(player_->LivePosition(), 0);
    EXPECT_TRUE(PolledNear(0));
    EXPECT_EQ(player_->SeekTo(-kSecond), 0);
    EXPECT_EQ(player_->LivePosition(), 0);
}

TEST_F(PreviewPlayerTest, SwitchesTheAudioTracksByStreamIndex) {
    ASSERT_EQ(Load(Media().twoTracks), 0);
    // The player takes the choice without the program waiting for it; what it plays is what it
    // reports.
    ASSERT_TRUE(player_->SelectAudioTrack(2));
    EXPECT_TRUE(WaitFor([&] { return player_->PlayingAudioStream() == 2; }))
        << player_->PlayingAudioStream();
    ASSERT_TRUE(player_->SelectAudioTrack(1));
    EXPECT_TRUE(WaitFor([&] { return player_->PlayingAudioStream() == 1; }))
        << player_->PlayingAudioStream();
    // The video stream and a stream the file does not have are no audio tracks.
    EXPECT_FALSE(player_->SelectAudioTrack(0));
    EXPECT_FALSE(player_->SelectAudioTrack(7));
}

TEST_F(PreviewPlayerTest, AFileWithOnlyVideoNeedsTheVideoOn) {
    ASSERT_EQ(player_->Create(), 0);
    EXPECT_EQ(LoadAndWait(*player_, Media().videoOnly), MPV_ERROR_NOTHING_TO_PLAY);
    EXPECT_TRUE(failures_.isEmpty());
}

TEST_F(PreviewPlayerTest, WhatIsNoMediaFailsToLoadWithoutASetupFailure) {
    for (const QString& path : {Media().notMedia, Media().notMedia + ".missing"}) {
        player_ = std::make_unique<PreviewPlayer>();
        ASSERT_EQ(player_->Create(), 0);
        EXPECT_LT(LoadAndWait(*player_, path), 0) << path.toStdString();
        player_->Close();
    }
    EXPECT_TRUE(failures_.isEmpty());
}

TEST_F(PreviewPlayerTest, CloseReleasesThePlayerAndLeavesTransportInert) {
    QSignalSpy polls(player_.get(), &PreviewPlayer::positionPolled);
    ASSERT_EQ(Load(Media().video), 0);
    player_->Play();
    ASSERT_TRUE(WaitFor([&] { return polls.count() >= 1; }));
    player_->Close();
    EXPECT_FALSE(player_->HasPlayer());
    EXPECT_EQ(player_->State(), PlayState::Closed);
    EXPECT_TRUE(player_->IsAudioOnly());
    EXPECT_FALSE(player_->SelectAudioTrack(1));
    EXPECT_EQ(player_->PlayingAudioStream(), -1);
    EXPECT_FALSE(player_->findChild<QTimer*>("positionPoll")->isActive());

    QSignalSpy states(player_.get(), &PreviewPlayer::stateChanged);
    polls.clear();
    player_->Play();
    EXPECT_EQ(player_->SeekTo(kSecond), 0);
    EXPECT_FALSE(player_->SelectAudioTrack(1));
    QTest::qWait(300);
    EXPECT_EQ(player_->State(), PlayState::Closed);
    EXPECT_EQ(states.count(), 0);
    EXPECT_EQ(polls.count(), 0);
}

}  // namespace
}  // namespace tarvex
