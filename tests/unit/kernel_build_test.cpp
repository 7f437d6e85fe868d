// The kernel build number from the tail of the release name.
#include "frame/program_frame.h"

#include <gtest/gtest.h>

TEST(KernelBuild, FromReleaseName)
{
    struct Case {
        const char *release;
        int want;
    };
    const Case cases[] = {
        {"2.6.17_8", 8}, {"2.6.17_12", 12}, {"x_1234", 234}, {"_7", 7}, {"5", 5}, {"", 0}, {nullptr, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.release ? c.release : "(null)");
        EXPECT_EQ(kernel_build_from_release(c.release), c.want);
    }
}
