// The output-path rules without a window: the name Browse gives the output and the folder it
// starts in.
#include <gtest/gtest.h>

#include "app/output_path.h"

namespace tarvex {
namespace {

TEST(OutputPathTest, TheChosenNameBecomesAWavFileOfTheSameName) {
    struct Case {
        QString chosen, output;
    };
    const Case cases[] = {
        {"/tmp/a.b/Song.mp3", "/tmp/a.b/Song.wav"},
        {"/tmp/a.b/noext", "/tmp/a.b/noext.wav"},  // a dot in a folder name is no extension
        {"/x/take.two.flac", "/x/take.two.wav"},   // only the last extension goes
        {"/x/Song.WAV", "/x/Song.wav"},
        {"/x/Song.", "/x/Song.wav"},
        {"Song", "Song.wav"},
        {"dir.d/Song", "dir.d/Song.wav"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WavPathFor(c.chosen), c.output) << c.chosen.toStdString();
}

TEST(OutputPathTest, BrowseStartsInTheFolderOfTheOutput) {
    struct Case {
        QString output, folder;
    };
    const Case cases[] = {
        {"/music/set/out.wav", "/music/set"},
        {"/tmp/a.b/Song.wav", "/tmp/a.b"},
        {"relative/out.wav", "relative"},
        {"plain.wav", "."},
        {"", "."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BrowseFolderFor(c.output), c.folder) << c.output.toStdString();
}

}  // namespace
}  // namespace tarvex
