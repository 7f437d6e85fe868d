// The fatal error page's exit statuses and the signal handlers of forked children.
#include "frame/device_helpers.h"
#include "frame/program_frame.h"
#include "temp_root.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

TEST(FatalError, EveryCodeExitsWithFailureAndStopsTheWatchdog)
{
    struct Case {
        std::uint8_t code;
        const char *reason;
        int want_status;
    };
    const Case cases[] = {
        {FATAL_SERIAL, "CHECK SERIAL", FATAL_SERIAL_EXIT_STATUS},
        {FATAL_TOUCH_OPEN, "CHECK TOUCH", 1},
        {FATAL_TOUCH_CONFIG, "CHECK TOUCH", 2},
        {FATAL_ENCODER, "CHECK ENCODER", 3},
        {FATAL_KEYS, "CHECK KEYS", 4},
        {FATAL_PARAMETERS, "RELOAD PARAMETERS", 5},
        {9, "UNKNOW", 9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reason);
        TempRoot root;
        root.use_in_process();
        EXPECT_STREQ(fatal_reason_text(c.code), c.reason);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        // This call must not return: a child that came back would go on into the parent's checks
        // below.
        if (child == 0)
            show_fatal_error(c.code);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        // Kept apart from the exact check so that a table row wanting 0 fails as well.
        EXPECT_NE(WEXITSTATUS(status), 0);
        EXPECT_EQ(WEXITSTATUS(status), c.want_status);
        DeviceStandin *wd = root.device("/dev/wd_lh");
        ASSERT_NE(wd, nullptr);
        EXPECT_EQ(wd->last_request, WATCHDOG_STOP) << "the watchdog is stopped last";
        DeviceStandin *bl = root.device("/dev/lcdlight");
        ASSERT_NE(bl, nullptr);
        EXPECT_EQ(bl->last_arg_of[1], 100);
    }
}

TEST(SignalHandlers, ForkedChildEndsOnSigterm)
{
    TempRoot root;
    root.use_in_process();
    frame_install_signal_handlers();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A job child: SIGTERM must end it, not record a shutdown request.
        raise(SIGTERM);
        // Reached only if SIGTERM did not end the child: 3 means the inherited handler recorded a
        // request, 4 that nothing was recorded.
        _exit(terminate_requested ? 3 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGTERM);

    // The program itself only records the request.
    raise(SIGTERM);
    EXPECT_EQ(terminate_requested, 1);
    // The request flag and the handlers belong to the whole process and would outlast this test.
    terminate_requested = 0;
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGSEGV, SIG_DFL);
}
