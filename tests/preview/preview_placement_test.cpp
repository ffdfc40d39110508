#include <gtest/gtest.h>

#include <string>

#include "preview/dropped_file.h"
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

std::string Text(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) +
           "x" + std::to_string(r.height());
}

// Screens with a 30-pixel task bar at the bottom, window frames as openbox draws them.
constexpr QMargins kFrame(1, 25, 1, 1);
const QRect kSmallWork(0, 0, 1366, 738);
const QRect kLargeWork(0, 0, 1920, 1050);

struct FirstPlaceCase {
    const char* name;
    QRect work;
    QSize video;
    QRect main;
    // The client size the preview gets, and whether it overlaps the main window (kept above).
    QSize client;
    bool mainAbove;
};

class FirstPlaceTest : public ::testing::TestWithParam<FirstPlaceCase> {};

TEST_P(FirstPlaceTest, BothWindowsInsideTheWorkAreaThePreviewBesideTheMainWindow) {
    const FirstPlaceCase& c = GetParam();
    const WindowPlacement placed = PlaceFirstPreview(c.work, c.video, c.main, kFrame);
    // Title bars and every edge inside the work area.
    EXPECT_TRUE(c.work.contains(placed.preview)) << Text(placed.preview);
    EXPECT_TRUE(c.work.contains(placed.mainWindow)) << Text(placed.mainWindow);
    EXPECT_EQ(placed.mainWindow.size(), c.main.size());
    const QRect client = placed.preview.marginsRemoved(kFrame);
    EXPECT_EQ(client.size(), c.client);
    // The video's aspect, to the pixel.
    EXPECT_NEAR(client.width() * c.video.height(), client.height() * c.video.width(),
                c.video.width());
    EXPECT_EQ(placed.mainWindowAbove, c.mainAbove);
    if (!c.mainAbove) {
        EXPECT_FALSE(placed.preview.intersects(placed.mainWindow))
            << Text(placed.preview) << " " << Text(placed.mainWindow);
    }
}

// Main windows of the 8-point layout (478 x 412 with its frame) and of a large font.
INSTANTIATE_TEST_SUITE_P(
    Cases, FirstPlaceTest,
    ::testing::Values(
        // Room for the whole 720p picture once the main window moves to the right edge.
        FirstPlaceCase{
            "Video720On1920", kLargeWork, {1280, 720}, {721, 319, 478, 412}, {1280, 720}, false},
        FirstPlaceCase{
            "Video1080On1920", kLargeWork, {1920, 1080}, {721, 319, 478, 412}, {1440, 810}, false},
        FirstPlaceCase{
            "Video4KOn1920", kLargeWork, {3840, 2160}, {721, 319, 478, 412}, {1440, 810}, false},
        // 1366 x 768: the preview shrinks to the room beside the main window.
        FirstPlaceCase{
            "Video720On1366", kSmallWork, {1280, 720}, {444, 163, 478, 412}, {886, 498}, false},
        FirstPlaceCase{
            "Video1080On1366", kSmallWork, {1920, 1080}, {444, 163, 478, 412}, {886, 498}, false},
        FirstPlaceCase{
            "Video4KOn1366", kSmallWork, {3840, 2160}, {444, 163, 478, 412}, {886, 498}, false},
        // A small video already fits where the main window stands: it does not move.
        FirstPlaceCase{
            "SmallVideoOn1366", kSmallWork, {320, 240}, {444, 163, 478, 412}, {320, 240}, false},
        // A main window of a 16-point German: a smaller picture beside it, still of use.
        FirstPlaceCase{"GermanAt16PointsOn1366",
                       kSmallWork,
                       {1280, 720},
                       {392, 0, 974, 738},
                       {390, 219},
                       false},
        // A main window of a 20-point font leaves too little room: the preview takes the work
        // area and the main window stays above it.
        FirstPlaceCase{"LargeMainWindowOn1366",
                       kSmallWork,
                       {1280, 720},
                       {100, 50, 1200, 680},
                       {1265, 712},
                       true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FirstPlaceTest, ASmallVideoLeavesTheMainWindowWhereItIs) {
    const QRect main(444, 163, 478, 412);
    const WindowPlacement placed = PlaceFirstPreview(kSmallWork, {320, 240}, main, kFrame);
    EXPECT_EQ(placed.mainWindow, main);
}

TEST(FirstPlaceTest, AMainWindowPastTheWorkAreaComesBackIn) {
    // Its title bar above the screen, its right edge past it.
    const WindowPlacement placed =
        PlaceFirstPreview(kSmallWork, {640, 360}, {1200, -10, 478, 412}, kFrame);
    EXPECT_TRUE(kSmallWork.contains(placed.mainWindow)) << Text(placed.mainWindow);
    EXPECT_TRUE(kSmallWork.contains(placed.preview)) << Text(placed.preview);
    EXPECT_FALSE(placed.preview.intersects(placed.mainWindow));
}

struct ApartCase {
    const char* name;
    QRect work;
    // Frames of the preview and of the main window, as they stand after a change of size or at
    // a remembered place.
    QRect preview;
    QRect main;
    // What is expected: the preview's frame (an empty one: any place apart from the main window,
    // no larger than before), and whether no room was left, the main window staying above.
    QRect expected;
    bool mainAbove;
};

class KeepApartTest : public ::testing::TestWithParam<ApartCase> {};

TEST_P(KeepApartTest, ThePreviewKeepsOffTheMainWindowWhereThereIsRoom) {
    const ApartCase& c = GetParam();
    const WindowPlacement placed = KeepApart(c.work, c.preview, c.main, kFrame);
    EXPECT_EQ(placed.mainWindowAbove, c.mainAbove);
    EXPECT_TRUE(c.work.contains(placed.preview)) << Text(placed.preview);
    EXPECT_TRUE(c.work.contains(placed.mainWindow)) << Text(placed.mainWindow);
    EXPECT_EQ(placed.mainWindow.size(), c.main.size());
    if (!c.mainAbove) {
        EXPECT_FALSE(placed.preview.intersects(placed.mainWindow))
            << Text(placed.preview) << " " << Text(placed.mainWindow);
    }
    if (!c.expected.isEmpty()) {
        EXPECT_EQ(placed.preview, c.expected) << Text(placed.preview);
    }
    EXPECT_LE(placed.preview.width(), c.preview.width());
    EXPECT_LE(placed.preview.height(), c.preview.height());
    // The picture keeps the aspect it had, to a pixel.
    const QSize before = c.preview.marginsRemoved(kFrame).size();
    const QSize after = placed.preview.marginsRemoved(kFrame).size();
    EXPECT_NEAR(after.width() * before.height(), after.height() * before.width(), before.width());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeepApartTest,
    ::testing::Values(
        // Apart already: nothing moves.
        ApartCase{
            "Apart", kSmallWork, {0, 0, 642, 386}, {700, 100, 478, 412}, {0, 0, 642, 386}, false},
        // The main window grew to the left over the preview: the preview moves left, at its size.
        ApartCase{"GrownMainWindowOn1920",
                  kLargeWork,
                  {100, 200, 858, 506},
                  {900, 150, 900, 640},
                  {42, 200, 858, 506},
                  false},
        // A remembered place over the main window, room below it.
        ApartCase{"RememberedOverTheMainWindow",
                  kLargeWork,
                  {500, 300, 642, 386},
                  {400, 100, 478, 412},
                  {500, 512, 642, 386},
                  false},
        // 1366 x 768 and a main window grown for a 16-point German: no room at the preview's
        // size, so it shrinks beside the main window.
        ApartCase{"GrownMainWindowOn1366",
                  kSmallWork,
                  {0, 100, 888, 524},
                  {300, 60, 760, 640},
                  {},
                  false},
        // A main window of a 20-point font leaves no useful room: the main window stays above.
        ApartCase{"NoRoomOn1366", kSmallWork, {0, 0, 888, 524}, {100, 50, 1200, 680}, {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RememberedPlaceTest, TheRememberedSizeTakesTheVideosAspect) {
    // 720p fitted earlier into 839 pixels is 839 x 471: kept as it is.
    EXPECT_EQ(ScaleIntoBox({1280, 720}, {839, 471}), QSize(839, 471));
    // Another aspect fills the box's height or width.
    EXPECT_EQ(ScaleIntoBox({640, 480}, {839, 471}), QSize(628, 471));
    EXPECT_EQ(ScaleIntoBox({1920, 800}, {839, 471}), QSize(839, 349));
    // Smaller videos grow to the box.
    EXPECT_EQ(ScaleIntoBox({320, 180}, {839, 471}), QSize(839, 471));
    EXPECT_EQ(ScaleIntoBox({320, 240}, {640, 360}), QSize(480, 360));
}

TEST(RememberedPlaceTest, APlaceOffEveryScreenIsIgnored) {
    const QList<QRect> areas{{0, 0, 1366, 738}, {1366, 0, 1920, 1050}};
    EXPECT_TRUE(IsOnAnyArea({100, 100, 640, 360}, areas));
    EXPECT_TRUE(IsOnAnyArea({3000, 900, 640, 360}, areas));
    // Left of the first screen, below the first one's work area, past the second one.
    EXPECT_FALSE(IsOnAnyArea({-700, 100, 640, 360}, areas));
    EXPECT_FALSE(IsOnAnyArea({100, 738, 640, 360}, areas));
    EXPECT_FALSE(IsOnAnyArea({3286, 0, 640, 360}, areas));
    EXPECT_FALSE(IsOnAnyArea({100, 100, 640, 360}, {}));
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

// Names from outside: those whose bytes are UTF-8 give a path; any other is shown with its
// foreign bytes as \xHH and gives none, since a Qt path would name another file.
TEST(LocalFileNameTest, OnlyUtf8NamesGiveAPathTheOthersAreShownByteForByte) {
    const struct {
        QByteArray bytes;
        QString path;
        QString shown;
    } cases[] = {
        {"/media/film.mka", "/media/film.mka", ""},
        {"/media/caf\xc3\xa9.mka", QString::fromUtf8("/media/caf\xc3\xa9.mka"), ""},
        {"/media/bad\xffname.mka", "", "/media/bad\\xffname.mka"},
        {"/media/caf\xe9.mka", "", "/media/caf\\xe9.mka"},
        // Valid UTF-8 around a broken sequence keeps its letters.
        {"/\xc3\xa9\xc3/x", "", QString::fromUtf8("/\xc3\xa9\\xc3/x")},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        const LocalFileName name = LocalFileNameFromBytes(c.bytes);
        EXPECT_EQ(name.path, c.path) << c.bytes.toStdString();
        EXPECT_EQ(name.unreadableName, c.shown) << c.bytes.toStdString();
    }
}

}  // namespace
}  // namespace tarvex
