// The information and configuration pages' handlers against a temporary
// root: the versions page's zones, the network fields, script and command
// (through the root's ifconfig stand-in), the service contact and history
// digits and what OK stores, the machine configuration's copies and its save,
// the HACCP menu and the brightness slider.
#include "control/alarm_detect.h"
#include "control/cycle_state.h"
#include "data/flash_backup.h"
#include "data/haccp_rotation.h"
#include "data/language_tables.h"
#include "data/machine_state.h"
#include "data/nameplate.h"
#include "data/network_query.h"
#include "data/param_store.h"
#include "data/service_export.h"
#include "data/service_records.h"
#include "data/update_launch.h"
#include "data_test_support.h"
#include "frame/device_helpers.h"
#include "frame/input_devices.h"
#include "frame/program_frame.h"
#include "platform/process.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screen/screen_kit.h"
#include "screens/clock_fields.h"
#include "screens/settings_pages.h"
#include "screens/ui_text.h"
#include "screens/washing_pages.h"
#include "statemachine/dialog_handlers.h"
#include "statemachine/info_handlers.h"
#include "statemachine/job_pages.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"
#include "temp_root.h"
#include "ui_world.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace {

// Runs the information and configuration page handlers on a temporary root and checks the screens,
// globals, files and database rows they leave. A test shows a page, then sends inputs: touch and
// back fill the input globals, pass picks the handler from screen_code, and tap does a touch and a
// pass in one. Since the handler follows the screen code, one test can walk through several pages.
// The fixture loads the language, parameter and model tables first, and waits at the end for a
// job's child process that is still pending.
void no_input()
{
    touch_flags = 0;
    key_code = 0;
    key_flags = 0;
    board_key_code = board_key_repeat_code = board_key_repeat_flags = board_key_flags = 0;
    encoder_steps = 0;
    encoder_delta = 0;
    button_code = BUTTON_NONE;
    touch_latch = 0;
    // Equal times mean that no idle time has passed, whatever the test did before.
    last_input_time = now_time = 100;
}

void touch(std::uint16_t zone)
{
    // Everything from the previous input is wiped first, so a pass sees exactly one input.
    no_input();
    touch_flags = INPUT_EVENT | INPUT_ACTIVE;
    button_code = zone;
}

void back()
{
    no_input();
    // The back key arrives through the board key globals, not through key_code.
    board_key_repeat_code = 4;
    board_key_repeat_flags = 0x08;
    board_key_flags = 0x40;
}

void pass()
{
    // A screen without a handler here fails the test. FAIL returns from pass alone, so the calling
    // test still runs on to its own checks.
    switch (screen_code) {
    case SCREEN_VERSIONS: handle_versions(); break;
    case SCREEN_NETWORK: handle_network(); break;
    // The contact and history pages share one handler.
    case SCREEN_SERVICE_CONTACT:
    case SCREEN_SERVICE_HISTORY: handle_service_contact(); break;
    case SCREEN_CONFIGURATION: handle_configuration(); break;
    case SCREEN_HACCP_MENU: handle_haccp_menu(); break;
    case SCREEN_DISPLAY_EXPORT_MENU: handle_display_export(); break;
    case SCREEN_BRIGHTNESS: handle_brightness(); break;
    default: FAIL() << "no information handler for screen " << int(screen_code);
    }
}

void tap(std::uint16_t zone)
{
    touch(zone);
    pass();
}

// Reads a whole file. A file that cannot be opened gives an empty string, so a comparison with the
// expected text then fails.
std::string file_text(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class InfoHandlers : public ::testing::Test {
protected:
    void SetUp() override
    {
        root.use_in_process();
        platform_init(); // the root's stand-ins come first on PATH
        // The log of the root's ifconfig is looked for under /var/tmp, so the directory has to
        // exist before a command runs.
        std::filesystem::create_directories(root.host("/var/tmp"));
        std::filesystem::create_directories(root.host("/etc/eth"));
        load_language_list();
        // The language is chosen before the string table is loaded, and the tests compare captions
        // with language_text afterwards.
        current_language = 0;
        load_string_table();
        load_parameters();
        // A fatal failure in SetUp skips the test body, so no test runs on parameters that did not
        // load.
        ASSERT_EQ(param_db_error, 0);
        load_nameplate();
        load_gas_list();
        load_tray_list();
        setup_state = SETUP_COMPLETE;
        cycle_flags.fill(0);
        // 17 May 31, 10:42. The tests below expect this date as today's day and as the service
        // start date.
        clock_now = {17, 5, 31, 10, 42, 0};
        no_input();
    }
    void TearDown() override
    {
        // A child left by a save job is collected before the root it works on is removed. A test
        // that has waited for it sets job_pid to -1, so it is not waited for twice.
        if (job_pid > 0) {
            int status = 0;
            (void)waitpid(job_pid, &status, 0);
            job_pid = -1;
        }
    }
    TempRoot root;
    UiWorld world;
};

} // namespace

TEST_F(InfoHandlers, VersionsOpenTheirJobsAndIgnoreOtherZones)
{
    // A flash_status of 0 lets the restore start; -1 further down refuses it.
    flash_status = 0;
    show_versions();
    tap(0);
    EXPECT_EQ(screen_code, SCREEN_JOB_CONFIRM);
    EXPECT_EQ(job_code, JOB_UPDATE_SOFTWARE);

    show_versions();
    tap(1);
    EXPECT_EQ(screen_code, SCREEN_JOB_CONFIRM);
    EXPECT_EQ(job_code, JOB_RESTORE_BACKUP);
    EXPECT_EQ(narrow(confirm_lines[0]), narrow(language_text(398)));

    // Without a usable flash the restore is refused.
    flash_status = -1;
    job_code = 0;
    show_versions();
    tap(1);
    EXPECT_EQ(screen_code, SCREEN_VERSIONS);
    // A zone the page does not name opens no job with whatever job_code a menu left.
    job_code = 0;
    tap(7);
    EXPECT_EQ(screen_code, SCREEN_VERSIONS);
    EXPECT_EQ(job_code, 0);

    cycle_flags[6] &= static_cast<std::uint8_t>(~CF6_NO_NETWORK);
    show_versions();
    tap(2);
    EXPECT_EQ(screen_code, SCREEN_NETWORK);
    // Two steps back: from the network page to the versions, and from there to the settings.
    back();
    pass();
    EXPECT_EQ(screen_code, SCREEN_VERSIONS);
    back();
    pass();
    EXPECT_EQ(screen_code, SCREEN_SETTINGS);
    EXPECT_EQ(buzzer_silenced, 0);
}

TEST_F(InfoHandlers, NetworkOctetsAreTypedClampedAndApplied)
{
    net_ip = {192, 168, 1, 60};
    net_mask = {255, 255, 255, 0};
    const std::string log = root.host("/var/tmp/ifconfig.log");
    const std::string script = root.host(NETWORK_SCRIPT);

    // Nothing changed: no script, no command.
    show_network(0);
    // Zone 18 is OK. Leaving with unchanged addresses must not touch the network at all, so
    // neither the script nor the log may exist.
    tap(18);
    EXPECT_EQ(screen_code, SCREEN_VERSIONS);
    EXPECT_FALSE(std::filesystem::exists(script));
    EXPECT_FALSE(std::filesystem::exists(log));

    // 3, 0, 0 is more than a byte holds: held at 255 (never 44), and the focus moves on.
    show_network(0);
    tap(0);
    for (std::uint16_t digit : {3, 0, 0})
        tap(static_cast<std::uint16_t>(8 + digit));
    // Digits 0 to 9 are zones 8 to 17. The field grows as 3, 30, 300, and 300 is cut to 255;
    // keeping just the low byte would give 44.
    EXPECT_EQ(octet_field(0), 255);
    EXPECT_EQ(info_focus, 1);
    // The second field: typed afresh, then the third and fourth octets.
    for (std::uint16_t digit : {0, 1, 0})
        tap(static_cast<std::uint16_t>(8 + digit));
    // Leading zeros count as typed digits: 0, 1, 0 makes 10 and fills the field, so the focus
    // moves on.
    EXPECT_EQ(octet_field(1), 10);
    EXPECT_EQ(info_focus, 2);
    tap(3); // the fourth field
    EXPECT_EQ(info_focus, 3);
    tap(8 + 7);
    EXPECT_EQ(octet_field(3), 7);
    // One digit does not fill the field, so the focus stays where it is. The 7 already counts and
    // is applied by OK without further digits.
    EXPECT_EQ(info_focus, 3);
    // Eight fields round: after the last the focus is on the first again.
    tap(7);
    for (std::uint16_t digit : {1, 2, 8})
        tap(static_cast<std::uint16_t>(8 + digit));
    EXPECT_EQ(octet_field(7), 128);
    EXPECT_EQ(info_focus, 0);
    tap(18);
    EXPECT_EQ(screen_code, SCREEN_VERSIONS);
    // The third octet of the address and the first three of the mask were not typed, so they keep
    // 1 and 255.255.255 from the start.
    EXPECT_EQ(file_text(script), "#!/bin/sh\n\nifconfig eth0 255.10.1.7 netmask 255.255.255.128\n");
    // The script file shows what was stored, the log that the command was also run with the same
    // addresses.
    EXPECT_EQ(file_text(log), "eth0 255.10.1.7 netmask 255.255.255.128\n");
}

TEST_F(InfoHandlers, ServiceContactDigitsDateAndSave)
{
    service_info = {};
    // Fields 0 to 10 are the phone digits, and 12, 13 and 14 are day, month and year. The page
    // opens with the focus on the day.
    show_service_contact(12);
    ASSERT_EQ(screen_code, SCREEN_SERVICE_CONTACT);
    // The date: two digits a field, day, month, year, then back to the first digit.
    for (std::uint16_t d : {0, 3, 1, 1, 3, 2})
        tap(static_cast<std::uint16_t>(4 + d));
    // On this page digits 0 to 9 are zones 4 to 13, four lower than on the network page. Two
    // digits fill a date field: 0 and 3 make day 3.
    EXPECT_EQ(digit_field(12), 3);
    EXPECT_EQ(digit_field(13), 11);
    EXPECT_EQ(digit_field(14), 32);
    EXPECT_EQ(info_focus, 0);
    // Eleven phone digits (what the stored number holds), then the focus is on the day.
    for (std::uint16_t d : {0, 4, 2, 1, 5, 5, 5, 0, 1, 2, 3})
        tap(static_cast<std::uint16_t>(4 + d));
    EXPECT_EQ(info_focus, 12);
    EXPECT_EQ(narrow(info_digit_texts[10]), "3");
    tap(14);
    EXPECT_EQ(screen_code, SCREEN_SETTINGS);
    // The comparison is done in SQL and gives 1 when it holds. The number is compared as text, so
    // its leading zero must be kept.
    EXPECT_EQ(db_int(root, "/database/parametri.db", "SELECT NUM_TEL = '04215550123' FROM SERVICE_INFO WHERE ID=0"),
              1);
    // Day, month and year are packed into one number: 3 * 10000 + 11 * 100 + 32 = 31132.
    EXPECT_EQ(db_int(root, "/database/parametri.db", "SELECT GG*10000 + MM*100 + AA FROM SERVICE_INFO WHERE ID=0"),
              31132);

    // Zone 0 blanks the phone's digits; a blank ends the stored number.
    show_service_contact(12);
    tap(0);
    EXPECT_EQ(info_focus, 0);
    EXPECT_EQ(narrow(info_digit_texts[0]), "");
    for (std::uint16_t d : {7, 7})
        tap(static_cast<std::uint16_t>(4 + d));
    tap(2); // the month: the digits after the focus are blanked
    EXPECT_EQ(info_focus, 13);
    tap(14);
    // The old number had eleven digits. Just the two new ones may remain, which shows that the
    // blanked digits are not stored.
    EXPECT_EQ(db_int(root, "/database/parametri.db", "SELECT NUM_TEL = '77' FROM SERVICE_INFO WHERE ID=0"), 1);
}

TEST_F(InfoHandlers, ServiceHistoryTechnicianDigitsAndCall)
{
    show_service_contact(12);
    tap(15);
    ASSERT_EQ(screen_code, SCREEN_SERVICE_HISTORY);
    EXPECT_EQ(info_focus, 0);
    EXPECT_EQ(digit_field(12), 17) << "today's date";
    for (std::uint16_t d : {0, 4, 2})
        tap(static_cast<std::uint16_t>(4 + d));
    EXPECT_EQ(info_focus, 12) << "three technician digits move the focus to the day";
    for (std::uint16_t d : {0, 1, 0, 2, 3, 1})
        tap(static_cast<std::uint16_t>(4 + d));
    EXPECT_EQ(info_focus, 0) << "after the year the focus returns to the first digit";
    // A value other than 0, so that the check after OK proves the save has reset the counter.
    machine_state.service_counters[SERVICE_TIME_SINCE_CALL] = 77;
    tap(14);
    EXPECT_EQ(screen_code, SCREEN_SERVICE_CONTACT);
    // The newest call comes first. Technician 042 on 1.2.31 is packed as 42 * 1000000 + 1 * 10000
    // + 2 * 100 + 31 = 42010231.
    EXPECT_EQ(db_int(root, "/database/parametri.db",
                     "SELECT TEC_CODE*1000000 + GG*10000 + MM*100 + AA FROM SERVICE_CALL ORDER BY ID DESC"),
              42010231);
    EXPECT_EQ(machine_state.service_counters[SERVICE_TIME_SINCE_CALL], 0u);
    // Showing the page again reads the call back: the second digit of 042 is 4.
    show_service_history(0);
    EXPECT_EQ(narrow(info_digit_texts[1]), "4") << "the newest call's technician";
    back();
    pass();
    EXPECT_EQ(screen_code, SCREEN_SERVICE_CONTACT);
}

TEST_F(InfoHandlers, ConfigurationEditsCopiesUntilSaved)
{
    // One step of 200 below the maximum, so the first tap lands exactly on 2000 and the second has
    // to wrap.
    UiWorld::set_param(179, 1800);
    show_configuration();
    ASSERT_EQ(screen_code, SCREEN_CONFIGURATION);
    EXPECT_EQ(page_mode_icon, 0);
    tap(6); // 1800 + 200 = 2000, the maximum
    EXPECT_EQ(config_p179, 2000);
    tap(6); // above the maximum: the minimum
    EXPECT_EQ(config_p179, 0);
    tap(5); // below the minimum: the maximum
    EXPECT_EQ(config_p179, 2000);
    tap(12);
    // The edit goes to a copy. param(129) still has the stored value, so the copy is one ahead of
    // it.
    EXPECT_EQ(config_p129, param(129) + 1);
    tap(2);
    EXPECT_EQ(config_gas_on, 1);
    EXPECT_EQ(config_gas_off, 0);
    tap(8);
    // Icon 2 is the state in which zone 17 changes nothing. Zone 7 leads out of it to icon 1, and
    // from there zone 17 switches to 0.
    EXPECT_EQ(config_boiler_on, 1);
    EXPECT_EQ(page_mode_icon, 2);
    tap(17); // the boiler type is fixed while there is no boiler
    EXPECT_EQ(page_mode_icon, 2);
    tap(7);
    EXPECT_EQ(page_mode_icon, 1);
    tap(17);
    EXPECT_EQ(page_mode_icon, 0);
    // The stored choice is not assumed. Whatever it is, six steps must lead back to it.
    const std::uint8_t washing = washing_choice;
    for (int i = 0; i < 6; ++i)
        tap(14);
    EXPECT_EQ(washing_choice, washing) << "six choices round";
    tap(10);
    EXPECT_EQ(tray_choice, 1);
    EXPECT_EQ(narrow(config_tray_name), "6 GN 1/1");
    tap(9);
    tap(9);
    // The first tap on zone 9 goes from 1 to 0, the second from 0 to the last model.
    EXPECT_EQ(tray_choice, tray_count - 1) << "back from the first wraps to the last";
    tap(16);
    EXPECT_EQ(config_unit, 0);
    // The back key leaves and stores nothing.
    back();
    pass();
    EXPECT_EQ(screen_code, SCREEN_SETTINGS);
    // These three were changed on the page, to 2000, 1 and 0, so the old values prove that the
    // edits stayed in the copies.
    EXPECT_EQ(param(179), 1800);
    EXPECT_EQ(param(47), 0);
    EXPECT_EQ(param(76), 1);
}

TEST_F(InfoHandlers, ConfigurationBoundsStoredGasAndTrayChoices)
{
    // A gas or tray model stored beyond its list shows the list's last row.
    ASSERT_GT(gas_count, 0);
    // An empty list has no last row, and the index of count - 1 used below would be out of range.
    ASSERT_GT(tray_count, 0);
    UiWorld::set_param(137, 200);
    UiWorld::set_param(150, 200);
    show_configuration();
    EXPECT_EQ(gas_choice, gas_count - 1);
    EXPECT_EQ(narrow(config_gas_name), narrow(gas_type_names[gas_count - 1u]));
    EXPECT_EQ(narrow(config_gas_info), narrow(gas_names[gas_count - 1u]));
    EXPECT_EQ(tray_choice, tray_count - 1);
    EXPECT_EQ(narrow(config_tray_name), narrow(tray_names[tray_count - 1u]));
}

TEST_F(InfoHandlers, ConfigurationSaveStartsItsJob)
{
    // Without a rating plate nothing is stored: the notice says why.
    setup_state = SETUP_UI_STARTED;
    show_configuration();
    // A real edit comes before the save, so P47 staying 0 further down shows that the refusal
    // stored nothing.
    tap(2);
    tap(13);
    EXPECT_EQ(screen_code, SCREEN_CONFIRM);
    EXPECT_EQ(narrow(confirm_lines[0]), narrow(language_text(284)));
    EXPECT_EQ(param(47), 0);

    // The stored unit, whether the unit is switched on the page, and the job that the save must
    // choose for it.
    struct Case {
        int p76;
        bool unit_toggled;
        std::uint8_t job;
    };
    const Case cases[] = {
        {1, false, JOB_SAVE_CONFIG_CELSIUS},
        {1, true, JOB_SAVE_CONFIG_NEW_UNIT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.job));
        setup_state = SETUP_COMPLETE;
        // The parameters are set again for each row, because the save in the row before has
        // changed them.
        UiWorld::set_param(76, static_cast<std::int16_t>(c.p76));
        UiWorld::set_param(171, 1);
        UiWorld::set_param(150, 0);
        show_configuration();
        tap(2);  // gas
        tap(10); // the second tray model: one heating group of 550
        tap(10); // the third: 1100, speeds doubled
        if (c.unit_toggled)
            tap(16);
        tap(13);
        EXPECT_EQ(job_code, c.job);
        EXPECT_EQ(screen_code, SCREEN_JOB_WAIT);
        EXPECT_EQ(param(47), 1);
        EXPECT_EQ(param(150), 2);
        EXPECT_EQ(param(235), 102);
        EXPECT_EQ(param(171), 2);
        // A switched unit is stored as the opposite of the old one, here 1 becomes 0; without the
        // switch P76 stays as it was.
        EXPECT_EQ(param(76), c.unit_toggled ? (c.p76 == 0 ? 1 : 0) : c.p76);
        // Year first, from the fixture's clock: 31 * 10000 + 5 * 100 + 17 = 310517.
        EXPECT_EQ(service_start_date, 310517u);
        EXPECT_NE(flag_copia_db & BACKUP_PARAMS, 0);
        int status = 0;
        // The database is read after the job's child has ended, since the row may not be written
        // before that. job_pid is then cleared so that TearDown does not wait for the same child.
        ASSERT_EQ(waitpid(job_pid, &status, 0), job_pid);
        job_pid = -1;
        // The checks above read the parameters in memory; this one shows that the tray model also
        // reached the database file.
        EXPECT_EQ(db_int(root, "/database/parametri.db", "SELECT SET_VALUE FROM PARAMETRI WHERE NUMERO=150"), 2);
    }
}

TEST_F(InfoHandlers, HaccpMenuAndDisplayExport)
{
    show_haccp_menu();
    tap(0);
    EXPECT_EQ(job_code, JOB_EXPORT_HACCP);
    EXPECT_EQ(screen_code, SCREEN_JOB_CONFIRM);
    show_haccp_menu();
    tap(1);
    EXPECT_EQ(job_code, JOB_EXPORT_HACCP_ARCHIVE);
    // A job code left over from elsewhere. Zone 3 must not open a confirmation with it.
    job_code = 1;
    show_haccp_menu();
    tap(3);
    EXPECT_EQ(screen_code, SCREEN_HACCP_MENU) << "no recipe export offered from the HACCP menu";
    haccp_space_state = 0;
    back();
    pass();
    EXPECT_EQ(screen_code, SCREEN_SETTINGS_SUBMENU);

    // With the driver missing, zone 1 must leave the menu on screen, while the export on zone 0
    // still works.
    backlight_ready = 0;
    show_display_export_menu();
    tap(1);
    EXPECT_EQ(screen_code, SCREEN_DISPLAY_EXPORT_MENU) << "no brightness without the backlight driver";
    tap(0);
    EXPECT_EQ(job_code, JOB_SERVICE_EXPORT);
    EXPECT_EQ(screen_code, SCREEN_JOB_CONFIRM);
}

TEST_F(InfoHandlers, BrightnessSlider)
{
    DeviceStandin *bl = root.device("/dev/lcdlight");
    ASSERT_NE(bl, nullptr);
    // The stored percentage, the encoder units turned, and the slider, percentage and driver value
    // expected after the pass. A want_sent of -1 means that nothing is sent.
    struct Case {
        int percent;
        int units;
        int want_slider;
        int want_percent;
        bool ready;
        int want_sent;
    };
    // The slider starts at 10 for 50 percent and gains 5 for each percent: 73 gives 10 + 23 * 5 =
    // 125, and 100 gives 260. A turn past either end holds the limit but is still sent. In the
    // last row the driver is not ready: the setting still becomes 63, but the value sent is 100.
    const Case cases[] = {
        {73, 0, 125, 73, true, -1},  {100, 1, 260, 100, true, 100}, {50, -1, 10, 50, true, 50},
        {60, 3, 75, 63, true, 63},   {60, 3, 75, 63, false, 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.percent);
        backlight_ready = c.ready ? 1 : 0;
        backlight_percent = static_cast<std::uint16_t>(c.percent);
        // The menu is shown first because it is where the back key leads at the end.
        show_display_export_menu();
        show_brightness();
        // Reset after both pages have been shown, so the value checked below comes from the pass
        // and not from opening the page.
        bl->last_arg = -1;
        no_input();
        encoder_delta = static_cast<std::int16_t>(c.units);
        pass();
        EXPECT_EQ(brightness_slider, c.want_slider);
        EXPECT_EQ(backlight_percent, c.want_percent);
        EXPECT_EQ(bl->last_arg, c.want_sent);
    }
    back();
    pass();
    EXPECT_EQ(screen_code, SCREEN_DISPLAY_EXPORT_MENU);
}
