// The main window with the preview: the info line, the slider and the marks follow the player,
// and the track heard is the track converted.
#include "main_window_fixture.h"

namespace tarvex::window_test {
namespace {


TEST_F(MainWindowTest, PreviewDrivesInfoLineSliderAndMarks) {
    // Without a player the marks change nothing.
    Button(IDC_BUTTON_START_TIME)->setEnabled(true);
    Button(IDC_BUTTON_START_TIME)->click();
    EXPECT_EQ(window_->StartMark(), 0);
    EXPECT_EQ(Text(IDC_STATIC_START_TIME), "00:00:00");

    Open(Media("clip.mp4"));
    ASSERT_NE(window_->Preview(), nullptr);
    ASSERT_TRUE(prompts_.messages.empty());
    PreviewWindow* preview = window_->Preview();
    PreviewPlayer* player = &preview->Player();
    Button(IDC_BUTTON_PLAY)->click();
    ASSERT_TRUE(WaitUntil([&] { return player->PolledPosition() > 2 * kSecond; }));
    Button(IDC_BUTTON_PAUSE)->click();
    ASSERT_TRUE(WaitUntil([&] { return player->State() == PreviewPlayer::PlayState::Paused; }));

    // The position report rewrites the info line and moves the slider.
    QSignalSpy polled(player, &PreviewPlayer::positionPolled);
    ASSERT_TRUE(polled.wait(5000));
    QCoreApplication::processEvents();
    const MediaTime current = player->PolledPosition();
    EXPECT_EQ(
        Text(IDC_STATIC_MEDIA_INFO),
        "clip.mp4   " + QString::fromStdString(FormatClockText(current / kSecond)) + " / 00:00:06");
    EXPECT_EQ(Slider()->value(),
              static_cast<int>(double(current) / double(player->PolledLength()) * 600.0));
    Button(IDC_BUTTON_START_TIME)->click();
    EXPECT_EQ(window_->StartMark(), current);
    EXPECT_EQ(Text(IDC_STATIC_START_TIME),
              QString::fromStdString(FormatClockText(current / kSecond)));

    // Only the end of a mouse interaction seeks. Moving the thumb otherwise does not (the next
    // report puts it back); a click on the track then steps it on and seeks there.
    Slider()->setValue(550);
    ASSERT_TRUE(polled.wait(5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(player->PolledPosition(), current);
    Slider()->setValue(550);
    QTest::mouseClick(Slider(), Qt::LeftButton, {},
                      QPoint(Slider()->width() - 4, Slider()->height() / 2));
    const MediaTime target = player->PolledLength() * Slider()->value() / 600;
    EXPECT_GT(Slider()->value(), 550);
    ASSERT_TRUE(WaitUntil([&] { return player->PolledPosition() > 5 * kSecond; }));
    EXPECT_NEAR(double(player->PolledPosition()), double(target), 0.05 * kSecond);
    Button(IDC_BUTTON_END_TIME)->click();
    EXPECT_EQ(window_->EndMark(), player->PolledPosition());

    // While the slider is held the reports leave the window alone.
    Slider()->setSliderDown(true);
    static_cast<QLabel*>(FindControl(window_, IDC_STATIC_MEDIA_INFO))->setText("held");
    ASSERT_TRUE(polled.wait(5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(Text(IDC_STATIC_MEDIA_INFO), "held");
    Slider()->setSliderDown(false);

    // The marked range converts.
    const std::string output = dir_ / "marked.wav";
    TypeOutput(output);
    Button(IDC_BUTTON_CONVERT)->click();
    ASSERT_TRUE(WaitForConversion());
    const auto wav = test::ReadWav(output);
    test::ExpectConsistentHeader(wav);
    const double seconds = double(window_->EndMark() - window_->StartMark()) / kSecond;
    EXPECT_NEAR(wav.dataSize / double(wav.avgBytesPerSec), seconds, 0.06);

    // Closing the preview window closes the media file.
    preview->close();
    ASSERT_TRUE(WaitUntil([&] { return window_->Preview() == nullptr; }));
    EXPECT_EQ(Text(IDC_STATIC_MEDIA_INFO), "");
    EXPECT_TRUE(window_->MediaFile().isEmpty());
    EXPECT_EQ(Slider()->value(), 0);
}


TEST_F(MainWindowTest, TheTrackHeardInThePreviewIsTheTrackConverted) {
    // A 440 Hz track marked for the hearing impaired, which FFmpeg passes over and the player
    // does not, and a 1000 Hz one; neither is marked default.
    const std::string file = dir_ / "two tracks.mkv";
    test::TwoTrackFilm film;
    film.firstCodec = "aac";
    film.firstDisposition = "hearing_impaired";
    film.secondDisposition = "0";
    test::MakeTwoTrackFilm(file, film);
    std::vector<AudioTrackInfo> tracks;
    int defaultIndex = -1;
    ASSERT_EQ(ListAudioTracks(file, tracks, defaultIndex).result, ConversionResult::Done);
    ASSERT_EQ(tracks.size(), 2u);

    const auto convert = [&](const char* name) {
        TypeOutput(dir_ / name);
        Button(IDC_BUTTON_CONVERT)->click();
        EXPECT_TRUE(WaitForConversion());
        return test::ReadWav(dir_ / name);
    };
    Open(file);
    ASSERT_NE(window_->Preview(), nullptr);
    // The preview starts on the track a conversion takes by default.
    EXPECT_EQ(window_->AudioStream(), defaultIndex);
    const auto playing = [&] { return window_->Preview()->Player().PlayingAudioStream(); };
    EXPECT_TRUE(WaitUntil([&] { return playing() == defaultIndex; })) << playing();
    const int other = defaultIndex == 1 ? 2 : 1;
    EXPECT_NEAR(test::ToneOf(convert("default.wav")), defaultIndex == 1 ? 440 : 1000, 20);

    // The menu lists the tracks as the probe does, and the track chosen there plays and is the
    // one converted.
    window_->Preview()->PrepareContextMenu();
    QAction* otherItem = nullptr;
    const QList<QAction*> items = window_->Preview()->AudioTrackMenu()->actions();
    ASSERT_EQ(items.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(items[i]->text().toStdString(), DescribeAudioTrack(tracks[i], i + 1));
        EXPECT_EQ(items[i]->isChecked(), tracks[i].streamIndex == defaultIndex);
        if (items[i]->data().toInt() == IDM_PREVIEW_AUDIO_TRACK_FIRST + other)
            otherItem = items[i];
    }
    ASSERT_NE(otherItem, nullptr);
    otherItem->trigger();
    EXPECT_TRUE(WaitUntil([&] { return playing() == other; })) << playing();
    EXPECT_EQ(window_->AudioStream(), other);
    const test::WavFile chosen = convert("chosen.wav");
    EXPECT_NEAR(test::ToneOf(chosen), other == 1 ? 440 : 1000, 20);
    EXPECT_EQ(chosen.sampleRate, other == 1 ? 44100u : 48000u);

    // Opening a file again starts over on its default track.
    Open(file);
    EXPECT_EQ(window_->AudioStream(), defaultIndex);
    EXPECT_TRUE(WaitUntil([&] { return playing() == defaultIndex; })) << playing();
}


// The marks take the player's position at the press: right after a seek, and while playing,
// not the position of the last once-a-second report, which they leave alone.
TEST_F(MainWindowTest, MarksTakeThePositionAtThePress) {
    Open(Media("clip.mp4"));
    ASSERT_NE(window_->Preview(), nullptr);
    PreviewPlayer* player = &window_->Preview()->Player();
    QSignalSpy polled(player, &PreviewPlayer::positionPolled);
    ASSERT_TRUE(polled.wait(5000));

    // A click on the slider's track seeks; End Time pressed at once takes the new place.
    Slider()->setValue(300);
    QTest::mouseClick(Slider(), Qt::LeftButton, {},
                      QPoint(Slider()->width() - 4, Slider()->height() / 2));
    const MediaTime target = player->PolledLength() * Slider()->value() / 600;
    const MediaTime reported = player->PolledPosition();
    ASSERT_GT(target - reported, kSecond);
    Button(IDC_BUTTON_END_TIME)->click();
    EXPECT_NEAR(double(window_->EndMark()), double(target), 0.05 * kSecond);
    EXPECT_EQ(player->PolledPosition(), reported);
    EXPECT_EQ(Text(IDC_STATIC_END_TIME),
              QString::fromStdString(FormatClockText(window_->EndMark() / kSecond)));

    // While playing, Start Time pressed well after a report is that much past it. The press
    // waits until the playback is past the last report by more than a frame: a sanitizer build
    // plays far slower than real time.
    player->SeekTo(0);
    Button(IDC_BUTTON_PLAY)->click();
    polled.clear();
    ASSERT_TRUE(polled.wait(5000));
    const QDeadlineTimer deadline(20000);
    while (player->LivePosition() - player->PolledPosition() < kSecond / 20 &&
           !deadline.hasExpired()) {
        QTest::qWait(20);
    }
    const MediaTime before = player->PolledPosition();
    const MediaTime seen = player->LivePosition();
    ASSERT_GE(seen - before, kSecond / 20);
    Button(IDC_BUTTON_START_TIME)->click();
    const MediaTime after = player->LivePosition();
    EXPECT_GE(window_->StartMark(), seen);
    EXPECT_LE(window_->StartMark(), after);
    EXPECT_EQ(player->PolledPosition(), before);
    EXPECT_EQ(Text(IDC_STATIC_START_TIME),
              QString::fromStdString(FormatClockText(window_->StartMark() / kSecond)));
}


TEST_F(MainWindowTest, AFileWithoutSoundPreviewsAndConvertSaysItHasNoAudio) {
    Open(Media("silent.mp4"));
    EXPECT_TRUE(prompts_.messages.empty());
    ASSERT_NE(window_->Preview(), nullptr);
    EXPECT_TRUE(window_->Preview()->isVisible());
    EXPECT_EQ(Text(IDC_STATIC_MEDIA_INFO), "silent.mp4   00:00:00 / 00:00:06");
    EXPECT_EQ(Text(IDC_STATIC_END_TIME), "00:00:06");

    TypeOutput(dir_ / "silent.wav");
    Button(IDC_BUTTON_CONVERT)->click();
    ASSERT_TRUE(WaitForConversion());
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_EQ(prompts_.messages[0].text.toStdString(),
              Media("silent.mp4") + " has no audio stream");
}

}  // namespace
}  // namespace tarvex::window_test
