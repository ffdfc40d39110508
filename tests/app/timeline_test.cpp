// The timeline under the slider, driven through the window's QWindow as the X server delivers
// input: dragged and typed marks convert to exactly the expected samples, a bad time is refused
// in place, the selection plays to its end mark, and closing stops the waveform's worker.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include <QAccessible>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <functional>

#include "app/main_window.h"
#include "app/window_program.h"
#include "convert/clock_text.h"
#include "convert/sample_time.h"
#include "convert/waveform_overview.h"
#include "convert/waveform_peaks.h"
#include "i18n/language_manager.h"
#include "main_window_test_access.h"
#include "shown_program_fixture.h"
#include "preview/preview_window.h"
#include "support/media_fixture.h"
#include "support/scripted_prompts.h"
#include "support/signal_wait.h"
#include "widgets/timeline_accessible.h"
#include "widgets/timeline_panel.h"
#include "widgets/timeline_ruler.h"

namespace tarvex {
namespace {

constexpr std::uint32_t kRate = 44100;
constexpr std::size_t kFrameBytes = 4;  // 16-bit stereo
constexpr MediaTime kMillisecond = kUnitsPerSecond / 1000;

class TimelineTest : public test::ShownProgramTest {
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
        // Sample n of the left channel is (n * 37 % 201 - 100) * 300, the right one -1/2 of
        // that: exact in 16 bits, and different from each neighbour.
        test::Ffmpeg({"-f", "lavfi", "-i",
                      "aevalsrc='(mod(n*37,201)-100)*300/32768|-(mod(n*37,201)-100)*150/32768'"
                      ":s=8000:d=3",
                      "-sample_fmt", "s16", "-c:a", "flac", *media_ / "pattern.flac"});
        // Three hours: its waveform is still computing whatever the test does meanwhile.
        test::Ffmpeg({"-f", "lavfi", "-i", "anullsrc=r=8000:cl=mono", "-t", "10800", "-c:a", "flac",
                      *media_ / "long.flac"});
    }
    static void TearDownTestSuite() { delete media_; }

    void SetUp() override { StartProgram(); }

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
        QSignalSpy finished(&window_->Session().Waveform(), &WaveformLoader::finished);
        OpenThroughCommand();
        // The open started this file's computation; its report is the last one when it ends (an
        // earlier file's may have come while the open ran).
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !window_->Session().Waveform().IsComputing(); }, 60000));
        ASSERT_TRUE(test::WaitForEmissions(finished));
        ASSERT_TRUE(finished.last().at(0).toBool());
    }

    QPoint InWindow(QWidget* widget, QPoint point) const { return widget->mapTo(window_, point); }

    void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = {}) {
        QWindow* window = window_->windowHandle();
        QTest::mouseEvent(QTest::MouseMove, window, Qt::NoButton, modifiers, from);
        QTest::mousePress(window, Qt::LeftButton, modifiers, from);
        for (int step = 1; step <= 4; ++step) {
            QTest::mouseEvent(QTest::MouseMove, window, Qt::NoButton, modifiers,
                              from + (to - from) * step / 4);
        }
        QTest::mouseRelease(window, Qt::LeftButton, modifiers, to);
    }

    // Types `text` into `field` and presses Enter; `halfway`, when given, runs after the first
    // half of the text.
    void TypeInto(QLineEdit* field, const QString& text,
                  const std::function<void()>& halfway = {}) {
        QWindow* window = window_->windowHandle();
        QTest::mouseClick(window, Qt::LeftButton, {}, InWindow(field, field->rect().center()));
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        for (qsizetype index = 0; index < text.size(); ++index) {
            if (halfway && index == text.size() / 2)
                halfway();
            QTest::keyClick(window, text[index].toLatin1());
        }
        QTest::keyClick(window, Qt::Key_Return);
    }

    // Clicks the strip where no handle is, so that it has the keys.
    void FocusStrip(double atFraction) {
        TimelineStrip* strip = timeline_->Strip();
        const QPoint at(static_cast<int>(strip->width() * atFraction), strip->height() / 2);
        QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, {}, InWindow(strip, at));
        ASSERT_EQ(window_->focusWidget(), strip);
    }

    // Converts the marked range and returns its samples.
    std::vector<std::uint8_t> ConvertRange() {
        const std::string output = dir_ / "range.wav";
        window_->SetOutputFile(QString::fromStdString(output));
        QSignalSpy finished(window_, &MainWindow::conversionFinished);
        MainWindowTestAccess::Convert(*window_);
        EXPECT_TRUE(test::WaitForEmissions(finished));
        return test::ReadWav(output).data;
    }

    static std::vector<std::uint8_t> SourceFrames(const std::vector<std::uint8_t>& all,
                                                  std::int64_t first, std::int64_t end) {
        return {all.begin() + first * kFrameBytes, all.begin() + end * kFrameBytes};
    }

    static test::TempDir* media_;
    test::TempDir dir_;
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
    // The window losing the focus halfway through the typing takes nothing: the user goes on
    // typing into the text as they left it.
    QWidget other;
    other.setGeometry(900, 700, 200, 100);
    TypeInto(end, "2.5", [&] {
        other.show();
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        window_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
    });
    EXPECT_EQ(timeline_->Refusal(), "");
    EXPECT_EQ(end->text(), "00:00:02.500");

    const std::vector<std::uint8_t> source = test::DecodeWithFfmpeg(Media("alternating.flac"));
    EXPECT_TRUE(ConvertRange() == SourceFrames(source, 55125, 110250));
}

TEST_F(TimelineTest, KeysNudgeTheFocusedMarkAndShiftDragSnapsToVideoFrames) {
    // Marks at 2 s and 3 s; a video frame at 25 fps is 40 ms; sound alone steps by 10 ms.
    struct Row {
        const char* file;
        Qt::Key focusKey;  // [ or ]
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::int64_t movedByMs;
    };
    const Row rows[] = {
        {"clip.mp4", Qt::Key_BracketLeft, Qt::Key_Right, {}, 40},
        {"clip.mp4", Qt::Key_BracketRight, Qt::Key_Left, {}, -40},
        {"clip.mp4", Qt::Key_BracketLeft, Qt::Key_Left, Qt::ControlModifier, -10},
        {"clip.mp4", Qt::Key_BracketRight, Qt::Key_Right, Qt::ShiftModifier, 1000},
        {"alternating.flac", Qt::Key_BracketLeft, Qt::Key_Right, {}, 10},
        {"alternating.flac", Qt::Key_BracketLeft, Qt::Key_Left, Qt::ShiftModifier, -1000},
    };
    QWindow* window = window_->windowHandle();
    std::string open;
    for (const Row& row : rows) {
        if (open != row.file) {
            OpenAndWaitForWaveform(Media(row.file));
            open = row.file;
            FocusStrip(0.9);
        }
        window_->SetMarks(2 * kUnitsPerSecond, 3 * kUnitsPerSecond);
        QTest::keyClick(window, row.focusKey);
        QTest::keyClick(window, row.key, row.modifiers);
        const bool start = row.focusKey == Qt::Key_BracketLeft;
        const MediaTime moved = start ? window_->StartMark() : window_->EndMark();
        const std::int64_t expectedSample = ((start ? 2000 : 3000) + row.movedByMs) * kRate / 1000;
        EXPECT_EQ(SampleAtTime(moved, kRate), expectedSample)
            << row.file << " key " << row.key << " modifiers " << row.modifiers.toInt();
        EXPECT_EQ(moved, SampleStartTime(expectedSample, kRate)) << "on the sample exactly";
    }

    // Dragged with Shift, the start handle lands on the video frame nearest the pointer.
    OpenAndWaitForWaveform(Media("clip.mp4"));
    window_->SetMarks(2 * kUnitsPerSecond, 3 * kUnitsPerSecond);
    TimelineStrip* strip = timeline_->Strip();
    const int middle = strip->height() / 2;
    const int startX = static_cast<int>(std::lround(strip->XAtTime(2 * kUnitsPerSecond)));
    const int dropX = startX - 23;
    const double dropSeconds = MediaTimeToSeconds(strip->TimeAtX(dropX));
    Drag(InWindow(strip, {startX, middle}), InWindow(strip, {dropX, middle}), Qt::ShiftModifier);
    const auto frame = static_cast<std::int64_t>(std::llround(dropSeconds * 25));
    EXPECT_EQ(SampleAtTime(window_->StartMark(), kRate), frame * kRate / 25)
        << "the frame nearest " << dropSeconds << " s";
}

// What a screen reader reads of the strip: the focused mark as its value, both marks, the
// selection and the playhead as its text; setting the value moves the focused mark as a key does.
TEST_F(TimelineTest, ScreenReadersReadAndSetTheFocusedMark) {
    OpenAndWaitForWaveform(Media("alternating.flac"));
    TimelineStrip* strip = timeline_->Strip();
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(strip);
    ASSERT_NE(dynamic_cast<TimelineStripAccessible*>(face), nullptr);
    ASSERT_NE(face->valueInterface(), nullptr);
    ASSERT_NE(face->textInterface(), nullptr);
    EXPECT_EQ(face->role(), QAccessible::Slider);
    EXPECT_EQ(face->text(QAccessible::Name), "Waveform and marks");
    EXPECT_EQ(face->valueInterface()->maximumValue().toDouble(), 4.0);
    EXPECT_EQ(face->valueInterface()->minimumStepSize().toDouble(), 0.01) << "sound alone";

    window_->SetMarks(kUnitsPerSecond / 2, 3 * kUnitsPerSecond);
    const QString marked =
        "Start 00:00:00.500, end 00:00:03.000, selection 00:00:02.500, "
        "position 00:00:00.000";
    EXPECT_EQ(face->text(QAccessible::Value), marked);
    QAccessibleTextInterface* text = face->textInterface();
    EXPECT_EQ(text->text(0, -1), marked);
    EXPECT_EQ(text->characterCount(), marked.size());
    EXPECT_EQ(text->text(6, 18), "00:00:00.500");
    EXPECT_EQ(face->valueInterface()->currentValue().toDouble(), 0.5);

    // The end mark focused and set to 2.25 s: the window takes it as a dragged mark.
    FocusStrip(0.9);
    QTest::keyClick(window_->windowHandle(), Qt::Key_BracketRight);
    EXPECT_EQ(face->valueInterface()->currentValue().toDouble(), 3.0);
    face->valueInterface()->setCurrentValue(2.25);
    EXPECT_EQ(window_->EndMark(),
              ExactEndTime(SampleAtTime(MediaTimeFromSeconds(2.25), kRate), kRate));
    EXPECT_EQ(window_->StartMark(), kUnitsPerSecond / 2);
    EXPECT_TRUE(face->text(QAccessible::Value).startsWith("Start 00:00:00.500, end 00:00:02.250"));
    // Past the file and before the start mark it stays inside, as a drag does.
    face->valueInterface()->setCurrentValue(-5.0);
    EXPECT_GT(window_->EndMark(), window_->StartMark());
    face->valueInterface()->setCurrentValue(QStringLiteral("no number"));
    EXPECT_GT(window_->EndMark(), window_->StartMark());
}

TEST_F(TimelineTest, SingleSampleZoomDrawsEachSampleAtItsValue) {
    OpenAndWaitForWaveform(Media("pattern.flac"));
    constexpr std::uint32_t kPatternRate = 8000;
    const auto pattern = [](std::int64_t n) {
        const auto left = static_cast<std::int16_t>((n * 37 % 201 - 100) * 300);
        return std::pair{left, static_cast<std::int16_t>(-left / 2)};
    };
    window_->SetMarks(1500 * kMillisecond, 3 * kUnitsPerSecond);
    TimelineStrip* strip = timeline_->Strip();
    FocusStrip(0.9);
    // A second around the start mark, then in as far as it goes.
    QWindow* window = window_->windowHandle();
    QTest::keyClick(window, Qt::Key_Z);
    for (int press = 0; press < 20; ++press)
        QTest::keyClick(window, Qt::Key_Plus);
    const double perSample =
        strip->width() / (MediaTimeToSeconds(strip->ViewLength()) * kPatternRate);
    ASSERT_GE(perSample, 8) << "pixels per sample at the finest zoom";
    const auto firstInView = SampleAtTime(strip->ViewStart(), kPatternRate);
    const auto endInView = SampleAtTime(strip->ViewStart() + strip->ViewLength(), kPatternRate);
    const FrameStretch& frames = window_->Session().Waveform().Frames();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !frames.frames.empty() && frames.firstFrame <= firstInView &&
                   frames.endFrame >= endInView;
        },
        20000))
        << "the frames in view were decoded";

    const QImage image = strip->grab().toImage();
    const QRgb wave = qRgb(40, 80, 160);
    const double markX = strip->XAtTime(window_->StartMark());
    const double pointerX = strip->width() * 0.9;
    int checked = 0;
    const auto xOf = [&](std::int64_t n) {
        return strip->XAtTime(SampleStartTime(n, kPatternRate));
    };
    const auto yOf = [&](std::int64_t n) {
        const auto [left, right] = pattern(n);
        return std::pair{strip->YAtSample(std::max(left, right)),
                         strip->YAtSample(std::min(left, right))};
    };
    const auto near = [](double y, double from, double to) {
        return y >= std::min(from, to) - 2 && y <= std::max(from, to) + 2;
    };
    for (std::int64_t n = firstInView + 1; n + 2 < endInView; ++n) {
        const int x = static_cast<int>(std::lround(xOf(n)));
        const int between = static_cast<int>(std::lround((xOf(n) + xOf(n + 1)) / 2));
        if (std::abs(x - markX) < 8 || std::abs(x - pointerX) < 8)
            continue;  // the start handle's line and the pointer's line cross there
        const auto [high, low] = yOf(n);
        const auto [nextHigh, nextLow] = yOf(n + 1);
        // The sample's points at its two values (the channels' highest and lowest)...
        bool sawHigh = false;
        bool sawLow = false;
        for (int y = 0; y < image.height(); ++y) {
            if (image.pixel(x, y) == wave) {
                sawHigh |= std::abs(y - high) <= 2;
                sawLow |= std::abs(y - low) <= 2;
            }
            // ... and between it and the next one only the lines that join them.
            if (image.pixel(between, y) == wave) {
                EXPECT_TRUE(near(y, high, nextHigh) || near(y, low, nextLow))
                    << "between samples " << n << " and " << n + 1 << ": y " << y;
            }
        }
        EXPECT_TRUE(sawHigh && sawLow) << "sample " << n << " at " << high << " and " << low;
        ++checked;
    }
    EXPECT_GE(checked, 20);
}

TEST_F(TimelineTest, PlaySelectionPausesAtTheEndMark) {
    OpenAndWaitForWaveform(Media("clip.mp4"));
    ASSERT_NE(window_->Preview(), nullptr);
    PreviewPlayer& engine = window_->Preview()->Player();
    const MediaTime endMark = 1600 * kMillisecond;
    window_->SetMarks(1000 * kMillisecond, endMark);
    auto* play = timeline_->findChild<QPushButton*>("playSelection");
    ASSERT_NE(play, nullptr);
    QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, {},
                      InWindow(play, play->rect().center()));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return engine.State() == PreviewPlayer::PlayState::Running; }, 5000));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return engine.State() == PreviewPlayer::PlayState::Paused; }, 10000));
    const MediaTime stoppedAt = engine.LivePosition();
    EXPECT_GE(stoppedAt, endMark);
    EXPECT_LE(stoppedAt, endMark + 40 * kMillisecond) << "within one frame at 25 fps";
}

// A file opened before shows its whole waveform the moment it opens, the same peaks as computed,
// without a decode; a file changed since is computed again.
TEST_F(TimelineTest, AFileOpenedBeforeShowsItsWaveformAtOnceUnlessItChanged) {
    const std::string copy = *media_ / "again.flac";
    std::filesystem::copy_file(Media("alternating.flac"), copy,
                               std::filesystem::copy_options::overwrite_existing);
    OpenAndWaitForWaveform(copy);
    const WaveformLoader& loader = window_->Session().Waveform();
    const std::vector<PeakPair> computed = loader.Peaks().BlocksFrom(0, loader.Peaks().BlockCount());
    ASSERT_FALSE(computed.empty());
    MainWindowTestAccess::CloseMedia(*window_);

    bool wholeWhenOpened = false;
    bool computingWhenOpened = true;
    const auto watch = QObject::connect(&window_->Session(), &MediaSession::opened, [&] {
        wholeWhenOpened = loader.Peaks().FramesCovered() == 4 * kRate;
        computingWhenOpened = loader.IsComputing();
    });
    prompts_.openAnswers.push_back(QString::fromStdString(copy));
    OpenThroughCommand();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !computingWhenOpened || wholeWhenOpened; }, 20000));
    EXPECT_TRUE(wholeWhenOpened);
    EXPECT_FALSE(computingWhenOpened);
    EXPECT_EQ(loader.Peaks().BlocksFrom(0, loader.Peaks().BlockCount()), computed);

    // Changed since (another time): no peaks of the old file are shown for it.
    MainWindowTestAccess::CloseMedia(*window_);
    std::filesystem::last_write_time(copy, std::filesystem::last_write_time(copy) +
                                               std::chrono::seconds(5));
    computingWhenOpened = false;
    prompts_.openAnswers.push_back(QString::fromStdString(copy));
    OpenThroughCommand();
    ASSERT_TRUE(QTest::qWaitFor([&] { return computingWhenOpened || wholeWhenOpened; }, 20000));
    EXPECT_TRUE(computingWhenOpened);
    QObject::disconnect(watch);
}

// A long file never opened before shows an overview over its whole length before its peaks are
// in; once whole, the peaks are those computed without it, drawn everywhere in its place, and only
// they are kept for the next opening.
TEST_F(TimelineTest, ALongFileShowsAnOverviewFirstAndThenItsExactPeaks) {
    const std::string path = *media_ / "twenty-minutes.flac";
    test::Ffmpeg({"-f", "lavfi", "-i", "sine=f=440:r=8000:d=1200", "-c:a", "flac", path});
    const WaveformLoader& loader = window_->Session().Waveform();
    std::vector<std::string> reports;
    bool spannedAtFirst = false;
    const auto overviewWatch = QObject::connect(&loader, &WaveformLoader::overviewGrew, [&] {
        const WaveformOverview& overview = loader.Overview();
        const MediaTime duration = window_->Session().Duration();
        if (reports.empty()) {
            spannedAtFirst = overview.SpansTheSound() && overview.Duration() == duration &&
                             overview.PeakOver(0, 1) &&
                             overview.PeakOver(duration - 1, duration);
        }
        reports.push_back("overview");
    });
    const auto finishedWatch = QObject::connect(&loader, &WaveformLoader::finished,
                                                [&] { reports.push_back("finished"); });
    OpenAndWaitForWaveform(path);
    QObject::disconnect(overviewWatch);
    QObject::disconnect(finishedWatch);
    ASSERT_GE(reports.size(), 2u);
    EXPECT_EQ(reports.front(), "overview") << "the overview comes before the whole waveform";
    EXPECT_EQ(reports.back(), "finished");
    EXPECT_TRUE(spannedAtFirst) << "the first overview spans the whole file";

    std::atomic<bool> stop = false;
    WaveformPeaks alone;
    ASSERT_EQ(ComputeWaveformInSlices(path, -1, window_->Session().Duration(), 0, stop, alone)
                  .result,
              ConversionResult::Done);
    const WaveformPeaks& peaks = loader.Peaks();
    ASSERT_EQ(peaks.FramesCovered(), alone.FramesCovered());
    EXPECT_EQ(peaks.BlocksFrom(0, peaks.BlockCount()), alone.BlocksFrom(0, alone.BlockCount()));
    const double perColumn = static_cast<double>(peaks.FramesCovered()) / 1000;
    const std::vector<std::optional<ShownPeak>> shown =
        ShownColumns(peaks, loader.Overview(), peaks.SampleRate(), 0, perColumn, 1000);
    EXPECT_TRUE(std::all_of(shown.begin(), shown.end(), [](const std::optional<ShownPeak>& column) {
        return column && column->exact;
    })) << "the exact peaks replace the overview everywhere";

    // Opened again: the kept peaks, exactly, and no overview.
    MainWindowTestAccess::CloseMedia(*window_);
    prompts_.openAnswers.push_back(QString::fromStdString(path));
    OpenThroughCommand();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !loader.IsComputing() && peaks.FramesCovered() == alone.FramesCovered(); },
        60000));
    EXPECT_EQ(loader.Overview().PointsDecoded(), 0) << "read from the cache, not computed";
    EXPECT_EQ(peaks.BlocksFrom(0, peaks.BlockCount()), alone.BlocksFrom(0, alone.BlockCount()));
}

TEST_F(TimelineTest, CloseAndAnotherOpenStopTheWaveformsWorker) {
    prompts_.openAnswers.push_back(QString::fromStdString(Media("long.flac")));
    OpenThroughCommand();
    WaveformLoader& loader = window_->Session().Waveform();
    ASSERT_TRUE(loader.IsComputing());
    MainWindowTestAccess::CloseMedia(*window_);
    EXPECT_FALSE(loader.IsComputing());
    EXPECT_EQ(loader.Peaks().FramesCovered(), 0);

    // Another open replaces the running computation; the window going away ends the last one.
    prompts_.openAnswers.push_back(QString::fromStdString(Media("long.flac")));
    OpenThroughCommand();
    QTest::qWait(300);
    prompts_.openAnswers.push_back(QString::fromStdString(Media("alternating.flac")));
    QSignalSpy finished(&loader, &WaveformLoader::finished);
    OpenThroughCommand();
    // The first file's computation may have ended (and said so) before the second open: what
    // counts is the state the loader ends in, the second file's peaks alone, with no worker.
    const auto secondFileDone = [&] {
        return !loader.IsComputing() && loader.Peaks().FramesCovered() == 4 * kRate;
    };
    ASSERT_TRUE(QTest::qWaitFor(secondFileDone, 60000))
        << loader.Peaks().FramesCovered() << " frames covered";
    EXPECT_TRUE(std::any_of(finished.begin(), finished.end(),
                            [](const QList<QVariant>& report) { return report.at(0).toBool(); }));

    prompts_.openAnswers.push_back(QString::fromStdString(Media("long.flac")));
    OpenThroughCommand();
    ASSERT_TRUE(loader.IsComputing());
    program_.reset();  // joins the worker: a worker left running would outlive its loader
}

// The ruler's ticks leave room for their labels whatever the file's length, the strip's width and
// the font: a 100-hour file's "100:00:00" labels did run into each other.
TEST(TimelineRulerTest, TicksLeaveRoomForTheirLabelsAtAnyLengthWidthAndFont) {
    const struct {
        double hours;
        int width;
    } views[] = {{100, 300}, {100, 520}, {100, 1800}, {1000, 520}, {24, 520}, {0.001, 520}};
    for (const int pixels : {11, 21, 36}) {
        QFont font("DejaVu Sans");
        font.setPixelSize(pixels);
        const QFontMetrics metrics(RulerFont(font));
        for (const auto& view : views) {
            const auto length = static_cast<MediaTime>(view.hours * 3600 * kUnitsPerSecond);
            const int label =
                metrics.horizontalAdvance(QString::fromStdString(FormatPreciseClockText(length)));
            const MediaTime step = RulerTickStep(length, view.width, label);
            const double spacing =
                static_cast<double>(step) / static_cast<double>(length) * view.width;
            EXPECT_GE(spacing, label + 1) << view.hours << " h over " << view.width << " px";
            // Not so sparse that a long view shows a single label where two fit.
            EXPECT_LE(spacing, std::max(4.0 * (label + 12), 90.0 * 4))
                << view.hours << " h over " << view.width << " px";
        }
        EXPECT_GE(RulerHeight(font), QFontMetrics(RulerFont(font)).height());
    }
}

}  // namespace
}  // namespace tarvex
