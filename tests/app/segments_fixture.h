// What the window tests of the segment list share: the program and its main window as main()
// makes them, a six-second tone file, the scripted answers, and the ways a user reaches the list
// (drags, keys, typing in cells, the right-click menu).
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "app/main_window.h"
#include "app/output_format_menu.h"
#include "app/window_program.h"
#include "convert/clock_text.h"
#include "convert/label_file.h"
#include "convert/sample_time.h"
#include "i18n/language_manager.h"
#include "main_window_test_access.h"
#include "shown_program_fixture.h"
#include "support/media_fixture.h"
#include "support/scripted_prompts.h"
#include "support/signal_wait.h"
#include "media/segment_store.h"
#include "dialogs/dialog_templates.h"
#include "widgets/segment_list_panel.h"
#include "widgets/timeline_panel.h"

namespace tarvex::test {


inline constexpr std::uint32_t kRate = 44100;
inline constexpr std::size_t kFrameBytes = 4;  // 16-bit stereo

inline QAction* FindCommand(QMenu* menu, int id) {
    for (QAction* action : menu->actions()) {
        if (action->data().toInt() == id && action->menu() == nullptr)
            return action;
        if (action->menu() != nullptr) {
            if (QAction* found = FindCommand(action->menu(), id))
                return found;
        }
    }
    return nullptr;
}

class SegmentsTest : public ShownProgramTest {
  protected:
    static void SetUpTestSuite() {
        media_ = new test::TempDir;
        // A waveform that differs from sample to sample, so that an offset by one shows.
        test::Ffmpeg({"-f", "lavfi", "-i",
                      "aevalsrc='0.5*sin(2*PI*441*t)*sin(2*PI*3*t)|0.3*sin(2*PI*97*t)'"
                      ":s=44100:d=6",
                      "-sample_fmt", "s16", "-c:a", "flac", *media_ / "tones.flac"});
        test::Ffmpeg({"-f", "lavfi", "-i", "sine=f=220:d=2", "-c:a", "flac",
                      *media_ / "other.flac"});
    }
    static void TearDownTestSuite() { delete media_; }

    void SetUp() override {
        // Each test starts without the lists an earlier one kept.
        QDir(segment_store::Folder()).removeRecursively();
        // ... nor the files an earlier one opened.
        StartProgram([](WindowProgram& program) {
            program.Settings().WriteString("Option", "recent_files", QString());
        });
        segments_ = window_->findChild<SegmentListPanel*>();
        ASSERT_NE(segments_, nullptr);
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

    // The window's own keys, which need it active: a window of another test on the same X
    // server may have taken the focus.
    void Keys(const QKeySequence& keys) {
        window_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
        QTest::keySequence(window_->windowHandle(), keys);
    }

    // The marks dragged to [from, to) of the strip's width, then the Insert key.
    void AddByDragsAndKey(double from, double to) {
        DragMark(TimelineStrip::Mark::End, to);
        DragMark(TimelineStrip::Mark::Start, from);
        Keys(QKeySequence(Qt::Key_Insert));
    }

    QRect CellRect(int row, int column) {
        QTreeView* table = segments_->Table();
        const QRect cell = table->visualRect(table->model()->index(row, column));
        return QRect(table->viewport()->mapTo(window_, cell.topLeft()), cell.size());
    }

    // Double-clicks the cell, types `text` over it and presses Enter.
    void TypeIntoCell(int row, int column, const QString& text) {
        QWindow* window = window_->windowHandle();
        segments_->Table()->scrollTo(segments_->Table()->model()->index(row, column));
        const QPoint at = CellRect(row, column).center();
        QTest::mouseClick(window, Qt::LeftButton, {}, at);
        QTest::mouseDClick(window, Qt::LeftButton, {}, at);
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        for (const QChar c : text)
            QTest::keyClick(window, c.toLatin1());
        QTest::keyClick(window, Qt::Key_Return);
    }

    // Picks the item `id` of the window's right-click menu; false when it is not there or
    // disabled.
    bool RunCommand(int id) {
        bool found = false;
        prompts_.onMenu = [&](QMenu* popup) {
            QAction* item = FindCommand(popup, id);
            found = item != nullptr && item->isEnabled();
            return found ? item : nullptr;
        };
        QTest::mouseClick(window_->windowHandle(), Qt::RightButton, {},
                          QPoint(2, window_->height() - 2));
        prompts_.onMenu = {};
        return found;
    }

    QString Cell(int row, int column) {
        return segments_->Table()->model()->index(row, column).data().toString();
    }

    inline static test::TempDir* media_ = nullptr;
    test::TempDir dir_;
    SegmentListPanel* segments_ = nullptr;
};

}  // namespace tarvex::test
