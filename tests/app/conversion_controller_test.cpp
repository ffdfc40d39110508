// The window program's conversion controller on real media: its states from a start through a
// stop back to idle, what it tells about a failure, and a press deferred while it stops.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <filesystem>

#include "app/conversion_controller.h"
#include "support/media_fixture.h"

namespace tarvex {
namespace {

using State = ConversionController::State;

// Turns the recorded emissions into a list in the order they came, so that a test can compare the
// whole path of states and notice an extra or missing step.
std::vector<State> States(const QSignalSpy& spy) {
    std::vector<State> states;
    for (const QList<QVariant>& signal : spy)
        states.push_back(signal.at(0).value<State>());
    return states;
}

TEST(ConversionControllerTest, RunsStopsAndFinishesItsFileThenStartsTheDeferredPress) {
    test::TempDir dir;
    // Three hours of silence: still converting whatever the test does meanwhile.
    test::Ffmpeg({"-f", "lavfi", "-i", "anullsrc=r=8000:cl=mono", "-t", "10800", "-c:a", "flac",
                  dir / "long.flac"});
    ConversionController controller;
    QSignalSpy states(&controller, &ConversionController::stateChanged);
    QSignalSpy progress(&controller, &ConversionController::progressChanged);
    QSignalSpy messages(&controller, &ConversionController::messageRaised);
    QSignalSpy finished(&controller, &ConversionController::finished);
    QSignalSpy startAgain(&controller, &ConversionController::startAgainRequested);
    EXPECT_EQ(controller.CurrentState(), State::Idle);
    EXPECT_FALSE(controller.IsBusy());

    ConversionRequest request;
    request.input = dir / "long.flac";
    request.end = 10800 * kUnitsPerSecond;
    request.output = dir / "out.wav";
    ASSERT_TRUE(controller.Start({request, {}, {}}));
    EXPECT_EQ(controller.CurrentState(), State::Running);
    EXPECT_FALSE(controller.Start({request, {}, {}})) << "one conversion at a time";
    controller.StartAgainWhenIdle();  // only while stopping: ignored

    ASSERT_TRUE(QTest::qWaitFor([&] { return !progress.isEmpty(); }, 60000));
    controller.RequestStop();
    EXPECT_EQ(controller.CurrentState(), State::Stopping);
    EXPECT_TRUE(controller.IsBusy());
    EXPECT_FALSE(controller.Start({request, {}, {}}))
        << "not before the stopped worker has finished";
    controller.StartAgainWhenIdle();

    ASSERT_TRUE(finished.wait(120000));
    EXPECT_EQ(finished.at(0).at(0).value<ConversionResult>(), ConversionResult::Stopped);
    EXPECT_EQ(controller.CurrentState(), State::Idle);
    EXPECT_EQ(States(states), (std::vector<State>{State::Running, State::Stopping, State::Idle}));
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(startAgain.count(), 1);
    for (const QList<QVariant>& step : progress) {
        EXPECT_GT(step.at(0).toInt(), 0);
        EXPECT_LT(step.at(0).toInt(), 1000);
    }
    const auto wav = test::ReadWav(dir / "out.wav");
    test::ExpectConsistentHeader(wav);
    EXPECT_GT(wav.dataSize, 0u);
    EXPECT_LT(wav.dataSize, 10800u * 16000);
}

TEST(ConversionControllerTest, AFailureIsOneMessageAndAStopWhileIdleChangesNothing) {
    test::TempDir dir;
    ConversionController controller;
    QSignalSpy states(&controller, &ConversionController::stateChanged);
    QSignalSpy messages(&controller, &ConversionController::messageRaised);
    QSignalSpy finished(&controller, &ConversionController::finished);
    controller.RequestStop();
    EXPECT_EQ(controller.CurrentState(), State::Idle);

    ConversionRequest request;
    request.input = dir / "missing.flac";
    request.end = kUnitsPerSecond;
    request.output = dir / "out.wav";
    ASSERT_TRUE(controller.Start({request, {}, {}}));
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_EQ(finished.at(0).at(0).value<ConversionResult>(), ConversionResult::CannotOpenInput);
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.at(0).at(0).toString().toStdString(),
              "Can not open " + request.input + " as media: No such file or directory");
    EXPECT_FALSE(messages.at(0).at(1).toBool()) << "an error, not a warning";
    EXPECT_EQ(States(states), (std::vector<State>{State::Running, State::Idle}));
    EXPECT_FALSE(std::filesystem::exists(request.output));
}

// A batch stopped in its second file: one report for the batch, saying how many files were
// written, the first file whole, the second finished with what was converted, the third never
// begun; a press deferred meanwhile comes once the batch is over.
TEST(ConversionControllerTest, ABatchStoppedHalfWayReportsOnceAndKeepsItsFinishedFiles) {
    test::TempDir dir;
    // A constant, not silence: the first audio in the second file can be seen.
    test::Ffmpeg({"-f", "lavfi", "-i", "aevalsrc=0.25:s=8000", "-t", "10800", "-c:a", "flac",
                  "-sample_fmt", "s16", dir / "long.flac"});
    ConversionController controller;
    QSignalSpy states(&controller, &ConversionController::stateChanged);
    QSignalSpy progress(&controller, &ConversionController::progressChanged);
    QSignalSpy messages(&controller, &ConversionController::messageRaised);
    QSignalSpy finished(&controller, &ConversionController::finished);
    QSignalSpy startAgain(&controller, &ConversionController::startAgainRequested);
    QSignalSpy ended(&controller, &ConversionController::batchEnded);
    const std::string folder = dir / "parts";
    std::filesystem::create_directory(folder);
    ConversionRequest base;
    base.input = dir / "long.flac";
    const std::vector<BatchItem> items = {
        {0, 60 * kUnitsPerSecond, folder + "/1.wav"},
        {60 * kUnitsPerSecond, 10740 * kUnitsPerSecond, folder + "/2.wav"},
        {10740 * kUnitsPerSecond, 10800 * kUnitsPerSecond, folder + "/3.wav"},
    };
    ASSERT_TRUE(controller.Start({base, items, QString::fromStdString(folder)}));
    EXPECT_FALSE(controller.Start({base, items, QString::fromStdString(folder)}));
    // The first file is 6 permille of the whole: past 10 the second one is being written.
    const auto inSecondFile = [&] {
        return !progress.isEmpty() && progress.last().at(0).toInt() >= 10;
    };
    while (!inSecondFile())
        ASSERT_TRUE(progress.wait(60000));
    // Converted is not yet written: the stop comes once the second file's first audio is in.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return test::TemporaryFileHasItsFirstAudio(folder, "2.wav"); }, 60000));
    controller.RequestStop();
    controller.StartAgainWhenIdle();
    ASSERT_TRUE(finished.wait(120000));

    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).value<ConversionResult>(), ConversionResult::Stopped);
    EXPECT_EQ(States(states), (std::vector<State>{State::Running, State::Stopping, State::Idle}));
    // A stop the user asked for is no warning: it is said as the batch's end.
    EXPECT_EQ(messages.count(), 0);
    ASSERT_EQ(ended.count(), 1);
    const auto end = ended.at(0).at(0).value<BatchEnd>();
    EXPECT_TRUE(end.stopped);
    EXPECT_EQ(end.written, 1);
    EXPECT_EQ(end.total, 3);
    EXPECT_EQ(end.folder.toStdString(), folder);
    EXPECT_EQ(end.inHand.toStdString(), folder + "/2.wav");
    EXPECT_EQ(startAgain.count(), 1);
    EXPECT_EQ(test::FolderEntries(folder), (std::vector<std::string>{"1.wav", "2.wav"}));
    const auto first = test::ReadWav(folder + "/1.wav");
    test::ExpectConsistentHeader(first);
    EXPECT_EQ(first.dataSize, 60u * 8000 * 2);
    const auto second = test::ReadWav(folder + "/2.wav");
    test::ExpectConsistentHeader(second);
    EXPECT_GT(second.dataSize, 0u);
    EXPECT_LT(second.dataSize, 10680u * 8000 * 2);
    EXPECT_FALSE(controller.IsBusy());
}

// Ending the program: the running worker is stopped and waited for, its file finished, and its
// report, still queued, never arrives.
TEST(ConversionControllerTest, StopAndWaitFinishesTheFileAndDropsTheLateReport) {
    test::TempDir dir;
    test::Ffmpeg({"-f", "lavfi", "-i", "anullsrc=r=8000:cl=mono", "-t", "10800", "-c:a", "flac",
                  dir / "long.flac"});
    ConversionController controller;
    QSignalSpy progress(&controller, &ConversionController::progressChanged);
    QSignalSpy finished(&controller, &ConversionController::finished);
    ConversionRequest request;
    request.input = dir / "long.flac";
    request.end = 10800 * kUnitsPerSecond;
    request.output = dir / "out.wav";
    ASSERT_TRUE(controller.Start({request, {}, {}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !progress.isEmpty(); }, 60000));
    controller.StopAndWait();
    EXPECT_FALSE(controller.IsBusy());
    EXPECT_EQ(test::FolderEntries(dir.path()), (std::vector<std::string>{"long.flac", "out.wav"}));
    const auto wav = test::ReadWav(dir / "out.wav");
    test::ExpectConsistentHeader(wav);
    EXPECT_LT(wav.dataSize, 10800u * 16000);
    EXPECT_FALSE(finished.wait(500));
}

}  // namespace
}  // namespace tarvex
