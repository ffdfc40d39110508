// The segment list of the open file in the real window: made from the marks with a key and by
// drags, renamed, selected, undone and redone, exported one file each and joined, and brought
// back when the file is opened again.
#include <gtest/gtest.h>

#include <QKeySequence>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <cmath>

#include "app/main_window.h"
#include "app/window_program.h"
#include "convert/clock_text.h"
#include "convert/sample_time.h"
#include "i18n/language_manager.h"
#include "main_window_test_access.h"
#include "support/media_fixture.h"
#include "support/scripted_prompts.h"
#include "support/signal_wait.h"
#include "widgets/timeline_panel.h"

namespace tarvex {
namespace {

constexpr std::uint32_t kRate = 44100;

class SegmentsTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        media_ = new test::TempDir;
        // A waveform that differs from sample to sample, so that an offset by one shows.
        test::Ffmpeg({"-f", "lavfi", "-i",
                      "aevalsrc='0.5*sin(2*PI*441*t)*sin(2*PI*3*t)|0.3*sin(2*PI*97*t)'"
                      ":s=44100:d=6",
                      "-sample_fmt", "s16", "-c:a", "flac", *media_ / "tones.flac"});
    }
    static void TearDownTestSuite() { delete media_; }

    void SetUp() override {
        QString language = "english";
        g_languageManager.Initialize(g_languageManager.GetProgramFolder(), language);
        program_ = std::make_unique<WindowProgram>();
        window_ = &program_->MakeWindow();
        window_->show();
        window_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
        timeline_ = window_->findChild<TimelinePanel*>();
        ASSERT_NE(timeline_, nullptr);
    }
    void TearDown() override {
        window_ = nullptr;
        program_.reset();
    }

    static std::string Media(const char* name) { return *media_ / name; }

    // Opens through the Open command and waits for the whole waveform, so that the marks go on
    // samples.
    void OpenAndWaitForWaveform(const std::string& path) {
        prompts_.openAnswers.push_back(QString::fromStdString(path));
        QSignalSpy finished(&Session().Waveform(), &WaveformLoader::finished);
        MainWindowTestAccess::OpenMediaFile(*window_);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return Session().CurrentState() != MediaSession::State::Opening; }, 20000));
        ASSERT_EQ(Session().CurrentState(), MediaSession::State::Open);
        ASSERT_TRUE(test::WaitForEmissions(finished));
        ASSERT_TRUE(finished.last().at(0).toBool());
    }

    MediaSession& Session() { return window_->Session(); }

    QPoint InWindow(QWidget* widget, QPoint point) const { return widget->mapTo(window_, point); }

    void Drag(QPoint from, QPoint to) {
        QWindow* window = window_->windowHandle();
        QTest::mouseEvent(QTest::MouseMove, window, Qt::NoButton, {}, from);
        QTest::mousePress(window, Qt::LeftButton, {}, from);
        for (int step = 1; step <= 4; ++step)
            QTest::mouseEvent(QTest::MouseMove, window, Qt::NoButton, {}, from + (to - from) * step / 4);
        QTest::mouseRelease(window, Qt::LeftButton, {}, to);
    }

    // Drags the handle of `mark` on the strip to `fraction` of its width.
    void DragMark(TimelineStrip::Mark mark, double fraction) {
        TimelineStrip* strip = timeline_->Strip();
        const int y = strip->height() / 2;
        const MediaTime at = mark == TimelineStrip::Mark::Start ? Session().StartMark()
                                                                : Session().EndMark();
        const int x = static_cast<int>(std::lround(strip->XAtTime(at)));
        Drag(InWindow(strip, {std::clamp(x, 1, strip->width() - 1), y}),
             InWindow(strip, {static_cast<int>(strip->width() * fraction), y}));
    }

    void Keys(const QKeySequence& keys) {
        QTest::keySequence(window_->windowHandle(), keys);
    }

    static test::TempDir* media_;
    test::TempDir dir_;
    test::ScriptedPrompts prompts_;
    std::unique_ptr<WindowProgram> program_;
    MainWindow* window_ = nullptr;
    TimelinePanel* timeline_ = nullptr;
};
test::TempDir* SegmentsTest::media_ = nullptr;

TEST_F(SegmentsTest, ADragIsUndoneWithOneKeyAndRedoneWithAnother) {
    OpenAndWaitForWaveform(Media("tones.flac"));
    const MediaTime fileEnd = Session().EndMark();
    DragMark(TimelineStrip::Mark::Start, 0.25);
    DragMark(TimelineStrip::Mark::End, 0.5);
    const MediaTime start = Session().StartMark();
    const MediaTime end = Session().EndMark();
    ASSERT_GT(start, 0);
    ASSERT_LT(end, fileEnd);
    // On samples, as every drag puts them.
    EXPECT_EQ(start, SampleStartTime(SampleAtTime(start, kRate), kRate));

    Keys(QKeySequence(Qt::CTRL | Qt::Key_Z));
    EXPECT_EQ(Session().StartMark(), start);
    EXPECT_EQ(Session().EndMark(), fileEnd);
    Keys(QKeySequence(Qt::CTRL | Qt::Key_Z));
    EXPECT_EQ(Session().StartMark(), 0);
    EXPECT_FALSE(Session().CanUndo());
    Keys(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    Keys(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    EXPECT_EQ(Session().StartMark(), start);
    EXPECT_EQ(Session().EndMark(), end);
    EXPECT_FALSE(Session().CanRedo());
    // The fields show the marks the undo gave back.
    Keys(QKeySequence(Qt::CTRL | Qt::Key_Z));
    EXPECT_EQ(timeline_->MarkField(TimelineStrip::Mark::End)->text(),
              QString::fromStdString(FormatPreciseClockText(fileEnd)));
}

}  // namespace
}  // namespace tarvex
