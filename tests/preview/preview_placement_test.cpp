#include <gtest/gtest.h>

#include "preview/preview_placement.h"
#include "preview/preview_window.h"

namespace tarvex {
namespace {

struct FullScreenCase {
    QSize video;
    QSize screen;
    QRect expected;
};

class FullScreenPlacementTest : public ::testing::TestWithParam<FullScreenCase> {};

TEST_P(FullScreenPlacementTest, PlacesTheVideo) {
    const FullScreenCase& c = GetParam();
    EXPECT_EQ(FullScreenVideoRect(c.video, c.screen), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FullScreenPlacementTest,
    ::testing::Values(
        // Wider than the screen at ten times: fitted to the width, the odd pixel to the video.
        FullScreenCase{{640, 480}, {1280, 1024}, {0, 32, 1280, 960}},
        // Equal scales: fitted to the height.
        FullScreenCase{{320, 240}, {1024, 768}, {0, 0, 1024, 768}},
        // Ten times still fits: centred at that size.
        FullScreenCase{{100, 50}, {1920, 1080}, {460, 290, 1000, 500}},
        FullScreenCase{{720, 576}, {1920, 1080}, {285, 0, 1350, 1080}},
        // Only the height is too large.
        FullScreenCase{{20, 100}, {800, 600}, {340, 0, 120, 600}},
        // No size: the whole screen rather than a division by zero.
        FullScreenCase{{0, 0}, {800, 600}, {0, 0, 800, 600}}));

TEST(InitialPreviewRectTest, FillsTheBandAboveTheMainWindow) {
    // Work area 0,0-1280x1024, main window top at 600: 4 * 595 / 3 = 793.
    EXPECT_EQ(InitialPreviewRect({0, 0, 1280, 1024}, {200, 600, 400, 300}),
              QRect(100, 5, 693, 595));
    // An offset work area moves every edge with it.
    EXPECT_EQ(InitialPreviewRect({50, 30, 1000, 800}, {200, 530, 400, 300}),
              QRect(150, 35, 560, 495));
}

TEST(InitialPreviewRectTest, MainWindowAtTheTopLeavesNoHeight) {
    // main.top - work.top - 5 = -5: 4 * -5 / 3 truncates to -6.
    const QRect rect = InitialPreviewRect({0, 0, 1280, 1024}, {0, 0, 400, 300});
    EXPECT_EQ(rect.topLeft(), QPoint(100, 5));
    EXPECT_EQ(rect.width(), -106);
    EXPECT_EQ(rect.height(), -5);
}

TEST(FirstPreviewSizeTest, AVideoLargerThanTheWorkAreaShrinksWithItsAspect) {
    const QSize work(1280, 994);
    EXPECT_EQ(FitIntoArea({1920, 1080}, work), QSize(1280, 720));
    EXPECT_EQ(FitIntoArea({1080, 1920}, work), QSize(559, 994));
    // Fits already: kept, never enlarged.
    EXPECT_EQ(FitIntoArea({640, 480}, work), QSize(640, 480));
    EXPECT_EQ(FitIntoArea({1280, 994}, work), QSize(1280, 994));
    // A sliver never collapses to nothing.
    EXPECT_EQ(FitIntoArea({100000, 2}, work), QSize(1280, 1));
}

TEST(FirstPreviewSizeTest, AWindowReachingPastTheWorkAreaIsMovedIn) {
    const QRect work(0, 30, 1280, 994);
    // Inside: stays where it was put.
    EXPECT_EQ(MoveIntoArea({100, 35, 640, 480}, work), QRect(100, 35, 640, 480));
    // Past the right and bottom edges: moved up and left just enough.
    EXPECT_EQ(MoveIntoArea({100, 35, 1280, 720}, work), QRect(0, 35, 1280, 720));
    EXPECT_EQ(MoveIntoArea({700, 600, 640, 480}, work), QRect(640, 544, 640, 480));
    // Larger than the area: its top-left corner stays on screen.
    EXPECT_EQ(MoveIntoArea({100, 35, 1400, 1100}, work).topLeft(), QPoint(0, 30));
}

TEST(FileNameFromPathTest, TakesThePartAfterTheLastSeparator) {
    EXPECT_EQ(PreviewWindow::FileNameFromPath("/home/user/clip.mp4"), "clip.mp4");
    EXPECT_EQ(PreviewWindow::FileNameFromPath("C:\\media\\clip.avi"), "clip.avi");
    EXPECT_EQ(PreviewWindow::FileNameFromPath("/a\\b/c\\d.wav"), "d.wav");
    EXPECT_EQ(PreviewWindow::FileNameFromPath("clip.mkv"), "clip.mkv");
    EXPECT_EQ(PreviewWindow::FileNameFromPath("/home/user/"), "");
    EXPECT_EQ(PreviewWindow::FileNameFromPath(""), "");
}

}  // namespace
}  // namespace tarvex
