#include "RecordingInputSink.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{

TEST(InputSink, PostsReachTheSinkInstalledLastUntilItsInstallEnds)
{
    WeInputSink& program = WeGetInputSink();
    {
        RecordingInputSink outer;
        EXPECT_EQ(&WeGetInputSink(), &outer);
        {
            RecordingInputSink inner;
            WeGetInputSink().PostMouseDown(0, 2);
            EXPECT_EQ(inner.Take(), std::vector<std::string>{"MouseDown 0 2"});
        }
        WeGetInputSink().ReleaseButtons();
        EXPECT_EQ(outer.Take(), std::vector<std::string>{"ReleaseButtons"});
    }
    EXPECT_EQ(&WeGetInputSink(), &program);
}

// Three installs made one after another and ended in every order: the sink posted to is always
// that of the latest install still in force, never one whose install has ended.
TEST(InputSink, InstallsEndedInAnyOrderLeaveTheLatestInForce)
{
    WeInputSink& program = WeGetInputSink();
    const int32_t endOrders[][3] = {{2, 1, 0}, {0, 1, 2}, {1, 2, 0}, {1, 0, 2}, {0, 2, 1}, {2, 0, 1}};
    for (const auto& order : endOrders)
    {
        std::optional<RecordingInputSink> sinks[3];
        for (auto& sink : sinks)
            sink.emplace();
        for (const int32_t ending : order)
        {
            sinks[ending].reset();
            WeInputSink* expected = &program;
            for (auto& sink : sinks)
                if (sink)
                    expected = &*sink;
            EXPECT_EQ(&WeGetInputSink(), expected)
                << "ending " << ending << " of " << order[0] << order[1] << order[2];
        }
    }
}

} // namespace
