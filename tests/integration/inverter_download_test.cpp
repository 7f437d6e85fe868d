// The inverter register download of this process against the simulator's
// inverters behind the relay board's tunnel: registers that already hold
// their set-point, registers written and read back, exceptions, a drive that
// does not answer, one that will not take a value, and two drives.
#include "control/board_status.h"
#include "control/cycle_state.h"
#include "control/relay_link.h"
#include "data/param_store.h"
#include "data/service_records.h"
#include "panel_fixture.h"
#include "platform/clock.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace {

class InverterDownload : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("PANEL_TIME_SCALE", "4", 1); // the link's reply wait stays long enough in real time
        clock_reload();
        run.root().use_in_process();
        relay_link_flags = 0;
        relay_port_open = 0;
        relay_msg_type = 0;
        send_burner_setup = send_fan_setup = 0;
        cycle_flags.fill(0);
        param_values.fill(0);
        setup_reply_seen = 0;
        screen_code = SCREEN_INVERTER_DOWNLOAD;
    }
    void TearDown() override
    {
        relay_close();
        unsetenv("PANEL_TIME_SCALE");
        clock_reload();
    }

    // Main-loop passes (a request every 100 ms tick, one receive step and one
    // download step a pass) until the download ends; its last state.
    std::uint8_t download(std::uint8_t type, int most_ticks = 2000)
    {
        std::uint8_t state = step_inverter_download(type, 1);
        std::int64_t tick_at = clock_monotonic_us();
        for (int ticks = 0; ticks < most_ticks;) {
            const std::int64_t now = clock_monotonic_us();
            if (now - tick_at >= 100000) {
                tick_at = now;
                relay_send();
                if (inverter_dl_delay != 0)
                    --inverter_dl_delay;
                ++ticks;
            }
            relay_receive();
            state = step_inverter_download(type, 0);
            if (state == INVERTER_DL_FAILED || state == INVERTER_DL_DONE)
                return state;
        }
        return state;
    }
    long counted(int drive, const char *what)
    {
        const std::string reply = run.sim_ok("inverter " + std::to_string(drive) + " counts reset");
        const auto at = reply.find(what);
        return at == std::string::npos ? -1 : std::stol(reply.substr(at + std::string(what).size() + 1));
    }
    std::string reg(int drive, int id) { return run.sim_ok("inverter " + std::to_string(drive) + " reg " + std::to_string(id)); }
    void set_reg(int drive, int id, int value)
    {
        run.sim_ok("inverter " + std::to_string(drive) + " reg " + std::to_string(id) + " " + std::to_string(value));
    }
    // The installed set-points of type 0 in drive `n`.
    void installed_values(int n)
    {
        const int values[] = {50, 50, 500, 100, 26};
        for (int k = 0; k < 5; ++k)
            set_reg(n, 2000 + k, values[k]);
    }

    PanelRun run{PanelOptions{4.0, false, {}}};
};

} // namespace

TEST_F(InverterDownload, EqualRegistersAreOnlyRead)
{
    installed_values(1);
    EXPECT_EQ(download(0), INVERTER_DL_DONE);
    EXPECT_EQ(setup_reply_seen, 1);
    EXPECT_EQ(inverter_dl_count, 5);
    EXPECT_EQ(counted(1, "writes"), 0);
    EXPECT_EQ(cycle_flags[4] & (CF4_INVERTER_REQUEST | CF4_INVERTER_REPLY), 0);
    // Leaving the page returns the download to idle.
    screen_code = SCREEN_HOME;
    EXPECT_EQ(step_inverter_download(0, 0), INVERTER_DL_IDLE);
}

TEST_F(InverterDownload, DifferingRegistersAreWrittenAndVerified)
{
    installed_values(1);
    set_reg(1, 2002, 321);
    set_reg(1, 2004, 0);
    EXPECT_EQ(download(0), INVERTER_DL_DONE);
    EXPECT_EQ(reg(1, 2002), "500");
    EXPECT_EQ(reg(1, 2004), "26");
    EXPECT_EQ(counted(1, "writes"), 2);
    EXPECT_EQ(counted(2, "reads"), 0) << "one drive unless P171 says two";
}

TEST_F(InverterDownload, FailuresEndTheDownload)
{
    struct Case {
        const char *what;
        const char *fault;
        long writes; // the drive's writes, -1 not checked
    };
    const Case cases[] = {
        {"exceptions to every read", "inverter 1 exception on", 0},
        {"no answer from the drive", "inverter 1 absent", 0},
        {"a register that will not hold its value", "inverter 1 keep-values on", 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        run.sim_ok("inverter 1 present");
        run.sim_ok("inverter 1 exception off");
        run.sim_ok("inverter 1 keep-values off");
        installed_values(1);
        set_reg(1, 2000, 7);
        (void)counted(1, "reads");
        run.sim_ok(c.fault);
        setup_reply_seen = 0;
        EXPECT_EQ(download(0), INVERTER_DL_FAILED);
        EXPECT_EQ(setup_reply_seen, 0);
        EXPECT_EQ(counted(1, "writes"), c.writes);
        EXPECT_EQ(cycle_flags[4] & (CF4_INVERTER_REQUEST | CF4_INVERTER_REPLY), 0);
    }
    // Three exceptions in a row are retried; the register is then set.
    run.sim_ok("inverter 1 keep-values off");
    run.sim_ok("inverter 1 exception 3");
    setup_reply_seen = 0;
    EXPECT_EQ(download(0), INVERTER_DL_DONE);
    EXPECT_EQ(reg(1, 2000), "50");
    // No register set for the type: nothing to check is a failure.
    run.sim_ok("inverter 1 exception off");
    setup_reply_seen = 0;
    EXPECT_EQ(download(7), INVERTER_DL_FAILED);
}

TEST_F(InverterDownload, TwoDrivesAreCheckedRegisterByRegister)
{
    param_values[170] = 4; // P171: a second inverter
    run.sim_ok("inverter 2 present");
    installed_values(1);
    installed_values(2);
    set_reg(2, 2001, 99);
    set_reg(1, 2003, 98);
    EXPECT_EQ(download(0), INVERTER_DL_DONE);
    EXPECT_EQ(reg(2, 2001), "50");
    EXPECT_EQ(reg(1, 2003), "100");
    EXPECT_EQ(counted(1, "writes"), 1);
    EXPECT_GE(counted(2, "reads"), 5);
    EXPECT_EQ(inverter_slave, 1);
    // The second drive missing fails the download.
    run.sim_ok("inverter 2 absent");
    setup_reply_seen = 0;
    EXPECT_EQ(download(0), INVERTER_DL_FAILED);
}
