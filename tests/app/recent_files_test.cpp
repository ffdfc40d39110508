// The Recent files submenu: the files opened last, newest first, ten at most, each opening as
// Open does; one that is gone is taken off with a word.
#include <gtest/gtest.h>

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <filesystem>

#include "app/recent_files.h"
#include "segments_fixture.h"

namespace tarvex {
namespace {

using test::SegmentsTest;

// The paths the submenu lists, or its one item's text when it lists none, and whether its items
// can be picked.
struct Listed {
    QStringList items;
    bool enabled = false;
};

TEST_F(SegmentsTest, RecentFilesListTheLastTenOpenedAndDropOneThatIsGone) {
    const auto listed = [&] {
        Listed shown;
        prompts_.onMenu = [&](QMenu* popup) -> QAction* {
            QAction* first = test::FindCommand(popup, IDM_RECENT_NONE);
            if (first == nullptr)
                first = test::FindCommand(popup, IDM_RECENT_FIRST);
            auto* recent = first != nullptr ? qobject_cast<QMenu*>(first->parent()) : nullptr;
            if (recent == nullptr)
                return nullptr;
            for (const QAction* item : recent->actions())
                shown.items << item->text();
            shown.enabled = first->isEnabled();
            return nullptr;
        };
        QTest::mouseClick(window_->windowHandle(), Qt::RightButton, {},
                          QPoint(2, window_->height() - 2));
        prompts_.onMenu = {};
        return shown;
    };
    const Listed none = listed();
    EXPECT_EQ(none.items, QStringList{"No file opened yet"});
    EXPECT_FALSE(none.enabled);

    // Twelve files opened, one of them twice: the last ten, newest first, each once.
    std::vector<std::string> copies;
    for (int i = 0; i < 11; ++i) {
        copies.push_back(dir_ / ("copy " + std::to_string(i) + " & co.flac"));
        std::filesystem::copy_file(Media("other.flac"), copies.back());
        OpenAndWaitForWaveform(copies.back());
    }
    OpenAndWaitForWaveform(copies[5]);
    QStringList expected{QString::fromStdString(copies[5])};
    for (int i = 10; i >= 1; --i) {
        if (i != 5)
            expected << QString::fromStdString(copies[static_cast<std::size_t>(i)]);
    }
    EXPECT_EQ(RecentFiles(program_->Settings()), expected);
    const Listed ten = listed();
    EXPECT_TRUE(ten.enabled);
    ASSERT_EQ(ten.items.size(), 10);
    // "&" is doubled so that it shows as itself.
    EXPECT_EQ(ten.items[0], QString::fromStdString(copies[5]).replace("&", "&&"));

    // The second opens as Open would.
    ASSERT_TRUE(RunCommand(IDM_RECENT_FIRST + 1));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Session().CurrentState() == MediaSession::State::Open &&
                     Session().Path() == QString::fromStdString(copies[10]); },
        20000));
    EXPECT_EQ(RecentFiles(program_->Settings()).value(0), QString::fromStdString(copies[10]));

    // One that is gone: said, taken off, and the open file stays.
    std::filesystem::remove(copies[9]);
    prompts_.messages.clear();
    ASSERT_TRUE(RunCommand(IDM_RECENT_FIRST + 2));
    ASSERT_EQ(prompts_.messages.size(), 1U);
    EXPECT_EQ(prompts_.messages[0].text,
              QString::fromStdString(copies[9]) +
                  " is no longer there; it was taken off the recent files.");
    EXPECT_FALSE(RecentFiles(program_->Settings()).contains(QString::fromStdString(copies[9])));
    EXPECT_EQ(RecentFiles(program_->Settings()).size(), 9);
    EXPECT_EQ(Session().Path(), QString::fromStdString(copies[10]));
}

}  // namespace
}  // namespace tarvex
