// What the preview window tests share: the generated media, a main window to place it beside,
// and a fixture that opens a file as the main window does; needs a display (Xvfb).
#pragma once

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

namespace tarvex::preview_test {

using PlayState = PreviewPlayer::PlayState;
using test::Media;
using test::OpenAndWait;
using test::TestHostWindow;
using test::WaitFor;

inline constexpr MediaTime kSecond = kUnitsPerSecond;
// The test clip: 3 s, 320x240.
inline constexpr MediaTime kClipLength = 3 * kSecond;
inline const QSize kClipSize(320, 240);
// Exact seeks land on the frame at or before the target: within a frame of 40 ms, with room.
inline constexpr MediaTime kSeekTolerance = kSecond / 10;
inline constexpr std::chrono::milliseconds kTestPollInterval{100};

inline const char kCannotPlay[] =
    "Cannot play the file.  The file is either corrupt or\nthe player does not support the format "
    "you are trying to play.\nIf you want more decoders, please visit our website.";

// A timer of `owner`'s by its object name; the test fails at once without it.
inline const QTimer& Timer(const QObject& owner, const char* name) {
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

inline std::map<int, QAction*> MenuActions(QMenu& menu) {
    std::map<int, QAction*> actions;
    for (QAction* action : menu.actions()) {
        actions[action->data().toInt()] = action;
    }
    return actions;
}

}  // namespace tarvex::preview_test
