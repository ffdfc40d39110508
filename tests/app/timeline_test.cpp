// The timeline under the slider, driven through the window's QWindow as the X server delivers
// input: dragged and typed marks convert to exactly the expected samples, a bad time is refused
// in place, the selection plays to its end mark, and closing stops the waveform's worker.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <cmath>

#include "app/converter_app.h"
#include "app/main_window.h"
#include "main_window_test_access.h"
#include "app/timeline_panel.h"
#include "convert/clock_text.h"
#include "i18n/language_manager.h"
#include "preview/preview_window.h"
#include "support/media_fixture.h"
#include "support/scripted_prompts.h"

namespace tarvex {
namespace {

constexpr std::uint32_t kRate = 44100;
constexpr std::size_t kFrameBytes = 4;  // 16-bit stereo
constexpr MediaTime kMillisecond = kUnitsPerSecond / 1000;

class TimelineTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        media_ = new test::TempDir;
        // Loud in odd seconds, silent in even ones, and a waveform that differs from sample to
        // sample so that an offset by one shows; 16-bit, which a conversion keeps.
        test::Ffmpeg({"-f", "lavfi", "-i",
                      "aevalsrc='if(mod(floor(t),2),0.8*sin(2*PI*441*t),0.01*sin(2*PI*97*t))'"
                      ":s=44100:d=4",
                      "-ac", "2", "-sample_fmt", "s16", "-c:a", "flac",
                      *media_ / "alternating.flac"});
        test::Ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=160x120:r=25:d=6", "-f", "lavfi", "-i",
                      "sine=f=440:d=6", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac",
                      "-shortest", *media_ / "clip.mp4"});
        // Three hours: its waveform is still computing whatever the test does meanwhile.
        test::Ffmpeg({"-f", "lavfi", "-i", "anullsrc=r=8000:cl=mono", "-t", "10800", "-c:a", "flac",
                      *media_ / "long.flac"});
    }
    static void TearDownTestSuite() { delete media_; }

    void SetUp() override {
        QString language = "english";
        g_languageManager.Initialize(g_languageManager.GetProgramFolder(), language);
        window_ = std::make_unique<MainWindow>();
        window_->show();
        window_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        timeline_ = window_->findChild<TimelinePanel*>();
        ASSERT_NE(timeline_, nullptr);
    }
    void TearDown() override { window_.reset(); }

    static std::string Media(const char* name) { return *media_ / name; }

    // The Open command with the answer queued, until the file has opened or failed to.
    void OpenThroughCommand() {
        MainWindowTestAccess::OpenMediaFile(*window_);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return window_->Session().CurrentState() != MediaSession::State::Opening; },
            20000));
    }

    // Opens through the Open command and waits for the whole waveform.
    void OpenAndWaitForWaveform(const std::string& path) {
        prompts_.openAnswers.push_back(QString::fromStdString(path));
        QSignalSpy finished(&timeline_->Loader(), &WaveformLoader::finished);
        OpenThroughCommand();
        ASSERT_TRUE(finished.wait(60000));
        ASSERT_TRUE(finished.at(0).at(0).toBool());
    }

    QPoint InWindow(QWidget* widget, QPoint point) const {
        return widget->mapTo(window_.get(), point);
    }

    void Drag(QPoint from, QPoint to) {
        QWindow* window = window_->windowHandle();
        QTest::mouseMove(window, from);
        QTest::mousePress(window, Qt::LeftButton, {}, from);
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(window, from + (to - from) * step / 4);
        QTest::mouseRelease(window, Qt::LeftButton, {}, to);
    }

    void TypeInto(QLineEdit* field, const QString& text) {
        QWindow* window = window_->windowHandle();
        QTest::mouseClick(window, Qt::LeftButton, {}, InWindow(field, field->rect().center()));
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        for (const QChar c : text)
            QTest::keyClick(window, c.toLatin1());
        QTest::keyClick(window, Qt::Key_Return);
    }

    // Converts the marked range and returns its samples.
    std::vector<std::uint8_t> ConvertRange() {
        const std::string output = dir_ / "range.wav";
        window_->SetOutputFile(QString::fromStdString(output));
        QSignalSpy finished(window_.get(), &MainWindow::conversionFinished);
        MainWindowTestAccess::Convert(*window_);
        EXPECT_TRUE(finished.wait(60000));
        return test::ReadWav(output).data;
    }

    static std::vector<std::uint8_t> SourceFrames(const std::vector<std::uint8_t>& all,
                                                  std::int64_t first, std::int64_t end) {
        return {all.begin() + first * kFrameBytes, all.begin() + end * kFrameBytes};
    }

    static test::TempDir* media_;
    test::TempDir dir_;
    test::ScriptedPrompts prompts_;
    std::unique_ptr<MainWindow> window_;
    TimelinePanel* timeline_ = nullptr;
};
test::TempDir* TimelineTest::media_ = nullptr;

TEST_F(TimelineTest, DraggedHandlesGiveMarksThatConvertToTheSamplesUnderThePointer) {
    OpenAndWaitForWaveform(Media("alternating.flac"));
    TimelineStrip* strip = timeline_->Strip();
    const int width = strip->width();
    // Pixel x of the strip stands for viewStart + x / width * viewLength; a dropped handle takes
    // the nearest sample.
    const auto sampleAtPixel = [&](int x) {
        const double time =
            static_cast<double>(strip->ViewStart()) +
            std::round(static_cast<double>(x) / width * static_cast<double>(strip->ViewLength()));
        return static_cast<std::int64_t>(std::llround(time / kUnitsPerSecond * kRate));
    };
    const int middle = strip->height() / 2;
    Drag(InWindow(strip, {1, middle}), InWindow(strip, {width * 3 / 10, middle}));
    Drag(InWindow(strip, {width - 1, middle}), InWindow(strip, {width * 7 / 10, middle}));
    const std::int64_t first = sampleAtPixel(width * 3 / 10);
    const std::int64_t end = sampleAtPixel(width * 7 / 10);
    ASSERT_GT(first, 0);
    ASSERT_LT(end, 4 * kRate);
    EXPECT_EQ(timeline_->MarkField(TimelineStrip::Mark::Start)->text().toStdString(),
              FormatPreciseClockText(window_->StartMark()));

    // Zoomed in on the start mark, a drag by a few pixels moves it by whole samples.
    strip->ZoomToMark(TimelineStrip::Mark::Start);
    const int startX = static_cast<int>(std::lround(strip->XAtTime(window_->StartMark())));
    Drag(InWindow(strip, {startX, middle}), InWindow(strip, {startX + 37, middle}));
    const std::int64_t zoomedFirst = sampleAtPixel(startX + 37);
    EXPECT_NE(zoomedFirst, first);

    const std::vector<std::uint8_t> source = test::DecodeWithFfmpeg(Media("alternating.flac"));
    const std::vector<std::uint8_t> converted = ConvertRange();
    EXPECT_EQ(converted.size(), static_cast<std::size_t>(end - zoomedFirst) * kFrameBytes);
    EXPECT_TRUE(converted == SourceFrames(source, zoomedFirst, end))
        << "the range must hold exactly samples " << zoomedFirst << " to " << end;
}

TEST_F(TimelineTest, TypedTimesConvertExactlyAndBadOnesAreRefusedInPlace) {
    OpenAndWaitForWaveform(Media("alternating.flac"));
    QLineEdit* start = timeline_->MarkField(TimelineStrip::Mark::Start);
    QLineEdit* end = timeline_->MarkField(TimelineStrip::Mark::End);
    TypeInto(start, "00:00:01.250");
    TypeInto(end, "2.5");
    EXPECT_EQ(timeline_->Refusal(), "");
    EXPECT_EQ(window_->StartMark(), 1250 * kMillisecond);
    EXPECT_EQ(start->text(), "00:00:01.250");
    EXPECT_EQ(end->text(), "00:00:02.500");

    struct Refused {
        TimelineStrip::Mark mark;
        const char* typed;
        const char* reason;
    };
    const Refused cases[] = {
        {TimelineStrip::Mark::Start, "1:2:3:4", "Not a time"},
        {TimelineStrip::Mark::End, "00:00:04.5", "past the end of the file: 00:00:04.000"},
        {TimelineStrip::Mark::Start, "2.5", "The start must lie before the end"},
        {TimelineStrip::Mark::End, "1.1", "The start must lie before the end"},
    };
    for (const Refused& c : cases) {
        QLineEdit* field = timeline_->MarkField(c.mark);
        TypeInto(field, c.typed);
        EXPECT_TRUE(timeline_->Refusal().contains(c.reason)) << timeline_->Refusal().toStdString();
        EXPECT_EQ(field->text(), c.typed) << "the typed text stays to be corrected";
        EXPECT_EQ(window_->StartMark(), 1250 * kMillisecond) << c.typed;
    }
    TypeInto(end, "2.5");
    EXPECT_EQ(timeline_->Refusal(), "");

    const std::vector<std::uint8_t> source = test::DecodeWithFfmpeg(Media("alternating.flac"));
    EXPECT_TRUE(ConvertRange() == SourceFrames(source, 55125, 110250));
}

TEST_F(TimelineTest, PlaySelectionPausesAtTheEndMark) {
    OpenAndWaitForWaveform(Media("clip.mp4"));
    ASSERT_NE(window_->Preview(), nullptr);
    PreviewEngine& engine = window_->Preview()->Engine();
    const MediaTime endMark = 1600 * kMillisecond;
    window_->SetMarks(1000 * kMillisecond, endMark);
    auto* play = timeline_->findChild<QPushButton*>("playSelection");
    ASSERT_NE(play, nullptr);
    QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, {},
                      InWindow(play, play->rect().center()));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return engine.State() == PreviewEngine::PlayState::Running; }, 5000));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return engine.State() == PreviewEngine::PlayState::Paused; }, 10000));
    const MediaTime stoppedAt = engine.LivePosition();
    EXPECT_GE(stoppedAt, endMark);
    EXPECT_LE(stoppedAt, endMark + 40 * kMillisecond) << "within one frame at 25 fps";
}

TEST_F(TimelineTest, CloseAndAnotherOpenStopTheWaveformsWorker) {
    prompts_.openAnswers.push_back(QString::fromStdString(Media("long.flac")));
    OpenThroughCommand();
    WaveformLoader& loader = timeline_->Loader();
    ASSERT_TRUE(loader.IsRunning());
    MainWindowTestAccess::CloseMedia(*window_);
    EXPECT_FALSE(loader.HasWorker());
    EXPECT_EQ(loader.Peaks().FramesCovered(), 0);

    // Another open replaces the running computation; the window going away ends the last one.
    prompts_.openAnswers.push_back(QString::fromStdString(Media("long.flac")));
    OpenThroughCommand();
    QTest::qWait(300);
    prompts_.openAnswers.push_back(QString::fromStdString(Media("alternating.flac")));
    QSignalSpy finished(&loader, &WaveformLoader::finished);
    OpenThroughCommand();
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_EQ(loader.Peaks().FramesCovered(), 4 * kRate) << "only the last file's peaks";
    EXPECT_FALSE(loader.HasWorker());

    prompts_.openAnswers.push_back(QString::fromStdString(Media("long.flac")));
    OpenThroughCommand();
    ASSERT_TRUE(loader.IsRunning());
    window_.reset();  // joins the worker: a worker left running would outlive its loader
}

}  // namespace
}  // namespace tarvex
