#include "RecordingInputSink.h"

#include <gtest/gtest.h>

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

} // namespace
