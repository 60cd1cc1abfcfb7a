/*
 * Tests for WeTimer driven by a fake counter and a fake sleep. Update measures the counts since
 * the last update, clamps them between minimumDelta and maximumDelta, and rounds them up to a
 * fixedTick when one is set. LimitFrameRate then sleeps away any padding and moves lastCounter
 * past it, so the next frame does not count the sleep. The tests also cover the frames-per-second
 * window, Start and Stop, millisecond wrap, profile slot reset, the global fixed-loading counter
 * and the random table seed.
 */
#include "WeRandom.h"
#include "WeTimer.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// One count per nanosecond makes sub-millisecond frames exact enough to test.
constexpr int64_t kFrequency = 1'000'000'000; // counts per second of the fake clock

int64_t fakeCounter = 0;
// Every requested sleep in milliseconds, in order; the fake never waits.
std::vector<uint32_t> sleeps;

int64_t FakeCounter()
{
    return fakeCounter;
}

void FakeSleep(uint32_t milliseconds)
{
    sleeps.push_back(milliseconds);
}

int64_t Counts(double seconds)
{
    // Rounds to the nearest count so 0.0004 s becomes exactly 400000 counts instead of falling one
    // short.
    return static_cast<int64_t>(seconds * static_cast<double>(kFrequency) + 0.5);
}

class TimerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The counter starts off zero so the timer's start point differs from the counter's
        // origin.
        fakeCounter = 1'000'000;
        sleeps.clear();
        timer.Start();
    }

    // One frame of the given length followed by the engine's two timer steps.
    void Frame(double seconds)
    {
        fakeCounter += Counts(seconds);
        timer.Update();
    }

    WeTimer timer{WeTimerClock{FakeCounter, kFrequency, FakeSleep}};
};

} // namespace

TEST_F(TimerTest, ShortFrameIsRaisedToTheMinimumAndPaddedWithASleep)
{
    Frame(0.0004);
    EXPECT_NEAR(timer.rawDelta, 0.0004, 1e-12);
    // The raw 0.4 ms is kept as measured, while the delta given to the game is raised to the 1 ms
    // minimum.
    EXPECT_FLOAT_EQ(timer.deltaTime, 0.001f);
    const int64_t lastBefore = timer.lastCounter;
    timer.LimitFrameRate();
    ASSERT_EQ(sleeps.size(), 1u);
    // The padding is 1 - 0.4 = 0.6 ms; adding 0.5 and truncating gives 1 ms.
    EXPECT_EQ(sleeps[0], 1u); // 0.6 ms plus one half, truncated
    // lastCounter moves forward by the padding itself, not by the whole milliseconds slept.
    EXPECT_EQ(timer.lastCounter - lastBefore, Counts(0.0006));
}

TEST_F(TimerTest, TheSleepIsNotCountedAgainInTheNextFrame)
{
    Frame(0.0004);
    timer.LimitFrameRate();
    Frame(0.0006 + 0.002); // the sleep, then a 2 ms frame
    // Because lastCounter already covers the 0.6 ms padding, only the 2 ms frame is measured.
    EXPECT_NEAR(timer.rawDelta, 0.002, 1e-9);
}

TEST_F(TimerTest, LongFrameIsCutToTheMaximumWithoutSleep)
{
    Frame(0.25);
    EXPECT_FLOAT_EQ(timer.deltaTime, 0.1f);
    // The cap applies to deltaTime only; quantisedDelta keeps the measured 0.25.
    EXPECT_NEAR(timer.quantisedDelta, 0.25, 1e-12);
    timer.LimitFrameRate();
    // A frame longer than the minimum has no padding to sleep.
    EXPECT_TRUE(sleeps.empty());
}

TEST_F(TimerTest, NoMaximumLetsLongFramesThrough)
{
    // A maximum of zero turns the cap off.
    timer.maximumDelta = 0.0;
    Frame(3.0);
    EXPECT_NEAR(timer.finalDelta, 3.0, 1e-12);
}

TEST_F(TimerTest, FixedTickRoundsUpToWholeTicks)
{
    timer.fixedTick = 0.02;
    const struct
    {
        double measured;
        double expected;
    } cases[] = {{0.0300, 0.04}, {0.0400005, 0.04}, {0.02, 0.02}, {0.0001, 0.02}, {0.0599, 0.06}};
    for (const auto& c : cases)
    {
        Frame(c.measured);
        EXPECT_NEAR(timer.finalDelta, c.expected, 1e-9) << "measured " << c.measured;
        EXPECT_NEAR(timer.quantisedDelta, c.expected, 1e-9) << "measured " << c.measured;
    }
}

TEST_F(TimerTest, FixedTickPaddingIsSleptAway)
{
    timer.fixedTick = 0.02;
    Frame(0.0300);
    timer.LimitFrameRate();
    ASSERT_EQ(sleeps.size(), 1u);
    // 0.03 s rounded up to 0.04 leaves 0.01 s, or 10 ms, to sleep.
    EXPECT_EQ(sleeps[0], 10u);
}

TEST_F(TimerTest, CounterGoingBackGivesTheMinimum)
{
    Frame(0.01);
    fakeCounter -= Counts(0.5);
    timer.Update();
    // A counter that moves backwards measures as zero instead of a negative frame, and the game
    // gets the minimum.
    EXPECT_EQ(timer.rawDelta, 0.0);
    EXPECT_FLOAT_EQ(timer.deltaTime, 0.001f);
    Frame(0.005); // measured from the counter's new position
    // The next frame is measured from the counter's lowered value, so the jump back is not counted
    // as time.
    EXPECT_NEAR(timer.rawDelta, 0.005, 1e-9);
}

TEST_F(TimerTest, AbsoluteTimeSumsFinalDeltasAndSurvivesResetDelta)
{
    Frame(0.05);
    Frame(0.25);
    // 0.05 plus 0.25 capped to 0.1 gives 0.15: absolute time sums final deltas, not raw ones.
    EXPECT_NEAR(timer.absoluteTime, 0.15, 1e-9);
    timer.ResetDelta();
    EXPECT_EQ(timer.deltaTime, 0.0f);
    EXPECT_EQ(timer.rawDelta, 0.0);
    EXPECT_EQ(timer.quantisedDelta, 0.0);
    EXPECT_NEAR(timer.absoluteTime, 0.15, 1e-9);
    EXPECT_NEAR(timer.absoluteTimeFloat, 0.15f, 1e-6f);
}

TEST_F(TimerTest, FramesPerSecondWindowRestartsAfterOneSecond)
{
    for (int i = 0; i < 9; ++i)
        Frame(0.1);
    // Nine frames of 0.1 s give 10 frames per second while the window is still under a second.
    EXPECT_NEAR(timer.framesPerSecond, 10.0, 1e-6);
    EXPECT_EQ(timer.fpsFrames, 9);
    Frame(0.1);
    Frame(0.1); // the window passes one second here and restarts with one average frame
    EXPECT_EQ(timer.fpsFrames, 1);
    // The window restarts with one frame of the average length, 1 / framesPerSecond.
    EXPECT_NEAR(timer.fpsTime, 1.0 / timer.framesPerSecond, 1e-9);
    Frame(0.05);
    EXPECT_EQ(timer.fpsFrames, 2);
}

TEST_F(TimerTest, StoppedTimerIgnoresUpdates)
{
    Frame(0.01);
    timer.Stop();
    Frame(0.05);
    // Update after Stop does nothing, so the 0.05 s frame is never measured.
    EXPECT_NEAR(timer.rawDelta, 0.01, 1e-9);
}

TEST_F(TimerTest, StartWhileRunningKeepsTheTimes)
{
    Frame(0.05);
    timer.Start();
    EXPECT_NEAR(timer.absoluteTime, 0.05, 1e-9);
    timer.Stop();
    // Start on a running timer changes nothing; only after Stop does it reset the times and take
    // the current counter as its start.
    timer.Start(); // a restart begins again from zero
    EXPECT_EQ(timer.absoluteTime, 0.0);
    EXPECT_EQ(timer.deltaTime, 0.0f);
    EXPECT_EQ(timer.startCounter, fakeCounter);
}

TEST_F(TimerTest, SecondsAndMillisecondsCountFromStart)
{
    fakeCounter += Counts(1.2345);
    EXPECT_NEAR(timer.GetSeconds(), 1.2345, 1e-9);
    // 1.2345 s is 1234 ms, truncated.
    EXPECT_EQ(timer.GetMilliseconds(), 1234);
}

TEST(Timer, MillisecondsWrapInsteadOfOverflowing)
{
    // Before the first Start the timer counts from the counter's origin: after 30 days of
    // uptime the milliseconds no longer fit 31 bits.
    fakeCounter = 30LL * 86400 * kFrequency + Counts(0.007);
    const WeTimer unstarted{WeTimerClock{FakeCounter, kFrequency, FakeSleep}};
    const uint64_t milliseconds = 30ULL * 86400 * 1000 + 7;
    // Only the low 32 bits are compared.
    EXPECT_EQ(static_cast<uint32_t>(unstarted.GetMilliseconds()), static_cast<uint32_t>(milliseconds));
    fakeCounter = INT64_MAX;
    // Even at the counter's largest value the call must return without a fatal failure.
    EXPECT_NO_FATAL_FAILURE(static_cast<void>(unstarted.GetMilliseconds()));
}

TEST_F(TimerTest, ResetUserTimersClearsEverySlotButTheTicks)
{
    // The last slot is used so the reset is seen to reach the end of the array.
    WeProfileBlock& slot = timer.profileSlots[WeTimer::kProfileSlotCount - 1];
    slot.label = "Engine::Update";
    slot.started = true;
    slot.totalStops = 5;
    slot.averageStops = 3;
    slot.startsSinceStop = 2;
    slot.startTick = 11;
    slot.stopTick = 22;
    slot.accumulatedTicks = 99;
    timer.ResetUserTimers();
    EXPECT_STREQ(slot.label, "");
    EXPECT_FALSE(slot.started);
    EXPECT_EQ(slot.totalStops, 0);
    EXPECT_EQ(slot.averageStops, 0);
    EXPECT_EQ(slot.startsSinceStop, 0);
    EXPECT_TRUE(slot.stopped);
    EXPECT_EQ(slot.accumulatedTicks, 0);
    // The tick marks are left as they were; only counts, flags, label and the accumulated ticks
    // are reset.
    EXPECT_EQ(slot.startTick, 11);
    EXPECT_EQ(slot.stopTick, 22);
    EXPECT_TRUE(timer.profileSlots[0].stopped);
}

TEST(Timer, EngineTimerStartsWithTheDefaultLimits)
{
    // Checks the global engine timer, not a fixture's.
    EXPECT_DOUBLE_EQ(::timer.minimumDelta, 0.001);
    EXPECT_DOUBLE_EQ(::timer.maximumDelta, 0.1);
    EXPECT_EQ(::timer.fixedTick, 0.0);
    EXPECT_GT(::timer.frequency, 0);
    EXPECT_DOUBLE_EQ(::timer.secondsPerCount, 1.0 / static_cast<double>(::timer.frequency));
}

// An end without its begin leaves the counter at 0, so the next begin fixes what follows it (a
// font's page made then is not freed under the font by the next FreeAll).
TEST(FixedLoading, NestsAndAnUnmatchedEndStopsAtNone)
{
    ASSERT_FALSE(WeIsFixedLoading());
    WeBeginFixedLoading();
    WeBeginFixedLoading();
    EXPECT_TRUE(WeIsFixedLoading());
    WeEndFixedLoading();
    EXPECT_TRUE(WeIsFixedLoading());
    WeEndFixedLoading();
    EXPECT_FALSE(WeIsFixedLoading());
    WeEndFixedLoading();
    EXPECT_EQ(fixedLoadingCount, 0);
    EXPECT_FALSE(WeIsFixedLoading());
    WeBeginFixedLoading();
    EXPECT_TRUE(WeIsFixedLoading());
    // The global counter is set back to zero because the test leaves one begin open.
    fixedLoadingCount = 0;
}

TEST(RandomTable, FillIsSeededFromTheTimerMilliseconds)
{
    const uint32_t before = static_cast<uint32_t>(timer.GetMilliseconds());
    WeFillRandomTable();
    const uint32_t after = static_cast<uint32_t>(timer.GetMilliseconds());
    bool found = false;
    // Tries every seed between the readings before and after the fill; the unsigned differences
    // keep the bound right even if the millisecond value wraps past 2^32.
    for (uint32_t seed = before; seed - before <= after - before && !found; ++seed)
    {
        WeSRand(seed);
        // A seed matches when the first four values it generates equal the table's first four.
        found = WeRand() == randomTable.values[0] && WeRand() == randomTable.values[1] &&
                WeRand() == randomTable.values[2] && WeRand() == randomTable.values[3];
    }
    EXPECT_TRUE(found);
}
