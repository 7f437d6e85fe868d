// The settings side of the screen machine against the installed parameter
// database: the menus, the parameter lists' wrap-around scrolling, the
// parameter editor's steps, limits, locks, pairs and the temperature unit,
// the languages and the pages the menus open, run as the screen machine runs
// them (the inputs of a pass, then the handler).
#include "control/alarm_detect.h"
#include "control/cycle_state.h"
#include "control/maintenance_requests.h"
#include "data/flash_backup.h"
#include "data/language_tables.h"
#include "data/machine_state.h"
#include "data/nameplate.h"
#include "data/param_store.h"
#include "data/recipe_db.h"
#include "data_test_support.h"
#include "frame/input_devices.h"
#include "frame/program_frame.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screen/page_widgets.h"
#include "screen/screen_kit.h"
#include "screens/recipe_lists.h"
#include "screens/settings_pages.h"
#include "screens/ui_text.h"
#include "statemachine/dialog_handlers.h"
#include "statemachine/job_pages.h"
#include "statemachine/password_entry.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"
#include "statemachine/settings_handlers.h"
#include "temp_root.h"
#include "ui_world.h"

#include <gtest/gtest.h>
#include <string>

namespace {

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
    last_input_time = now_time = 100;
}

void touch(std::uint16_t zone)
{
    no_input();
    touch_flags = INPUT_EVENT | INPUT_ACTIVE;
    button_code = zone;
}

void confirm()
{
    no_input();
    key_code = 1;
    key_flags = INPUT_EVENT;
}

void back()
{
    no_input();
    board_key_repeat_code = 4;
    board_key_repeat_flags = 0x08;
    board_key_flags = 0x40;
}

void turn(int steps, int units)
{
    no_input();
    encoder_steps = static_cast<std::int16_t>(steps);
    encoder_delta = static_cast<std::int16_t>(units);
}

// One pass of the screen machine's handler for the screen shown.
void pass()
{
    switch (screen_code) {
    case SCREEN_MACHINE_DATA: handle_machine_data(); break;
    case SCREEN_SETTINGS: handle_settings_menu(); break;
    case SCREEN_SETTINGS_SUBMENU: handle_settings_submenu(); break;
    case SCREEN_PARAMETER_LIST:
    case SCREEN_USER_PARAMETER_LIST: handle_parameter_list(); break;
    case SCREEN_PARAMETER_EDIT: handle_parameter_editor(); break;
    case SCREEN_LANGUAGES: handle_languages(); break;
    case SCREEN_MACHINE_NOTE:
    case SCREEN_SETTINGS_NOTE: handle_settings_notes(); break;
    default: FAIL() << "no settings handler for screen " << int(screen_code);
    }
}

// The list row of parameter `number` (list rows are in number order here).
std::int16_t row_of(int number) { return static_cast<std::int16_t>(number - 1); }

class SettingsHandlers : public ::testing::Test {
protected:
    void SetUp() override
    {
        root.use_in_process();
        load_language_list();
        current_language = 0;
        load_string_table();
        load_parameters();
        ASSERT_EQ(param_db_error, 0);
        setup_state = SETUP_COMPLETE;
        cycle_flags.fill(0);
        no_input();
    }
    long long stored(int number) const
    {
        return db_int(root, "/database/parametri.db",
                      "SELECT SET_VALUE FROM PARAMETRI WHERE NUMERO=" + std::to_string(number));
    }
    TempRoot root;
    UiWorld world;
};

} // namespace

TEST_F(SettingsHandlers, SubMenuItemsByBoilerAndTanks)
{
    struct Case {
        int p46, p295, p296, p297, p298;
        int items;
        const char *last; // text of the last item
    };
    const Case cases[] = {
        {1, 0, 0, 0, 0, 4, "Change password"},
        {0, 0, 0, 0, 0, 5, "Boiler programs"},
        {0, 5, 5, 0, 0, 6, "Detergent"},
        {0, 0, 0, 5, 5, 6, "Descaler"},
        {0, 5, 5, 5, 5, 6, "Detergent - Descaler"},
        {1, 0, 0, 5, 5, 5, "Detergent"},
        {1, 5, 0, 0, 0, 4, "Change password"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.items);
        UiWorld::set_param(46, static_cast<std::int16_t>(c.p46));
        UiWorld::set_param(295, static_cast<std::int16_t>(c.p295));
        UiWorld::set_param(296, static_cast<std::int16_t>(c.p296));
        UiWorld::set_param(297, static_cast<std::int16_t>(c.p297));
        UiWorld::set_param(298, static_cast<std::int16_t>(c.p298));
        show_settings_submenu();
        EXPECT_EQ(screen_code, SCREEN_SETTINGS_SUBMENU);
        EXPECT_EQ(paged_list.count, c.items);
        EXPECT_EQ(narrow(list_item_text(c.items - 1)), c.last);
    }
}

TEST_F(SettingsHandlers, MachineDataRowsLeaveTheRecipeNameAlone)
{
    char16_t before[] = u"Roast beef";
    recipe_name_arg = before;
    show_machine_data();
    EXPECT_EQ(screen_code, SCREEN_MACHINE_DATA);
    EXPECT_EQ(recipe_name_arg, before) << "drawing the menu rows names no recipe";

    // Row 1 opens the sub-menu without a password; the back key returns.
    touch(1);
    pass();
    EXPECT_EQ(screen_code, SCREEN_SETTINGS_SUBMENU);
    back();
    pass();
    EXPECT_EQ(screen_code, SCREEN_MACHINE_DATA);

    // Row 0 asks the settings password (level 1) and keeps the level-4 one.
    touch(0);
    pass();
    EXPECT_EQ(screen_code, SCREEN_KEYBOARD);
    EXPECT_EQ(previous_screen, SCREEN_SETTINGS);
    EXPECT_EQ(previous_page, PAGE_MENU);
    EXPECT_EQ(keyboard_password_mode, 1);
    EXPECT_EQ(alarm_reset_request, 1);

    // Without a rating plate the back key tells what is missing over the home page.
    show_machine_data();
    setup_state = 0;
    back();
    pass();
    EXPECT_EQ(screen_code, SCREEN_MACHINE_NOTE);
    EXPECT_EQ(current_page, MSGBOX_PAGE_TWO_LINES_LOW);
    EXPECT_EQ(narrow(text_slots[1]), narrow(language_text(114)));
    touch(0);
    pass();
    EXPECT_EQ(screen_code, SCREEN_MACHINE_DATA);
}

TEST_F(SettingsHandlers, MenuItemsBySetUpAndBackup)
{
    struct Case {
        std::uint8_t setup;
        std::uint8_t backup;
        int item;
        std::uint8_t want_screen;
    };
    const Case cases[] = {
        {SETUP_COMPLETE, 0, 0, SCREEN_CONFIGURATION},
        {SETUP_COMPLETE, 0, 1, SCREEN_PARAMETER_LIST},
        {SETUP_COMPLETE, 0, 2, SCREEN_VERSIONS},
        {SETUP_COMPLETE, 1, 2, SCREEN_SETTINGS_NOTE},
        {SETUP_COMPLETE, 0, 4, SCREEN_PROBE_READINGS},
        {SETUP_COMPLETE, 0, 6, SCREEN_COUNTERS},
        {SETUP_COMPLETE, 0, 7, SCREEN_ALARM_LOG},
        {SETUP_COMPLETE, 0, 8, SCREEN_DISPLAY_EXPORT_MENU},
        {SETUP_COMPLETE, 0, 9, SCREEN_SERVICE_CONTACT},
        {SETUP_NAMEPLATE, 0, 0, SCREEN_CONFIGURATION},
        {SETUP_NAMEPLATE, 0, 2, SCREEN_VERSIONS},
        {SETUP_NAMEPLATE, 0, 4, SCREEN_PROBE_READINGS},
        {SETUP_NAMEPLATE, 0, 1, SCREEN_SETTINGS_NOTE},
        {0, 0, 6, SCREEN_SETTINGS_NOTE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "setup " << int(c.setup) << " backup " << int(c.backup) << " item "
                                        << c.item);
        setup_state = c.setup;
        backup_running = c.backup;
        show_settings_menu();
        touch(static_cast<std::uint16_t>(c.item));
        pass();
        EXPECT_EQ(screen_code, c.want_screen);
        EXPECT_EQ(job_code, 0);
    }
    backup_running = 0;

    // The burner test only on a gas oven: item 3 does nothing on an electric one.
    setup_state = SETUP_COMPLETE;
    show_settings_menu();
    touch(3);
    pass();
    EXPECT_EQ(screen_code, SCREEN_SETTINGS);
    UiWorld::set_param(47, 1);
    touch(3);
    pass();
    EXPECT_EQ(screen_code, SCREEN_BURNER_LIST);

    // The incomplete set-up keeps the menu on the back key; the complete one leaves.
    setup_state = SETUP_NAMEPLATE;
    show_settings_menu();
    back();
    pass();
    EXPECT_EQ(screen_code, SCREEN_SETTINGS_NOTE);
    back();
    pass();
    EXPECT_EQ(screen_code, SCREEN_SETTINGS);
    setup_state = SETUP_COMPLETE;
    back();
    pass();
    EXPECT_EQ(screen_code, SCREEN_MACHINE_DATA);
}

TEST_F(SettingsHandlers, ParameterListWrapsAndJumps)
{
    show_full_parameter_list(0);
    const int rows = param_view_count;
    ASSERT_EQ(rows, 311);
    struct Case {
        int from;
        bool touch_button; // true: the up/down zone (10 rows), false: the encoder (1 row)
        int direction;     // -1 up, +1 down
        int want;
    };
    const Case cases[] = {
        {3, true, -1, 2},   {3, false, -1, 2},   {0, true, -1, rows - 1}, {0, false, -1, rows - 1},
        {15, true, -1, 5},  {15, false, -1, 14}, {rows - 1, true, 1, 0},  {rows - 1, false, 1, 0},
        {100, true, 1, 110}, {305, true, 1, 306}, {100, false, 1, 101},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.from << (c.touch_button ? " touch " : " encoder ")
                                        << c.direction);
        show_full_parameter_list(static_cast<std::int16_t>(c.from));
        ASSERT_EQ(list_selected_row, c.from);
        if (c.touch_button)
            touch(c.direction < 0 ? 0 : 1);
        else
            turn(c.direction, 3 * c.direction);
        pass();
        EXPECT_EQ(list_selected_row, c.want);
        EXPECT_EQ(list_jump, c.touch_button ? 10 : 1);
        EXPECT_EQ(screen_code, SCREEN_PARAMETER_LIST);
    }
}

TEST_F(SettingsHandlers, EditorStepsLimitsAndStores)
{
    struct Case {
        int number;
        bool full;   // on the full list (else the user list)
        int units;   // raw encoder units of the pass
        int want;    // the editor's value after the pass
    };
    // P179 0..2000 (200 a unit on the full list), P173 on the full list 20 a
    // unit, P14 (user list) 1 a unit within 30..300, P215 forced to its minimum.
    UiWorld::set_param(179, 400);
    UiWorld::set_param(173, 500);
    UiWorld::set_param(14, 299);
    UiWorld::set_param(215, 0);
    set_cycle_flag(CF_TECHNICIAN_ACCESS); // P173 and P179 are locked without it
    const Case cases[] = {
        {179, true, 1, 600},  {179, true, -3, 0},   {179, true, 9, 2000}, {173, true, 2, 540},
        {14, false, 3, 300},  {14, false, -2, 297}, {215, true, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.number);
        if (c.full)
            show_full_parameter_list(row_of(c.number));
        else
            show_user_parameter_list(0);
        std::int16_t row = row_of(c.number);
        if (!c.full) {
            for (row = 0; row < param_view_count; ++row)
                if (param_display_rows[static_cast<std::size_t>(param_view[static_cast<std::size_t>(row)])].index ==
                    c.number - 1)
                    break;
            ASSERT_LT(row, param_view_count) << "P" << c.number << " is a user parameter";
            show_user_parameter_list(row);
        }
        open_parameter_editor(row);
        ASSERT_EQ(screen_code, SCREEN_PARAMETER_EDIT);
        turn(c.units > 0 ? 1 : -1, c.units);
        pass();
        EXPECT_EQ(edit_value, c.want);
        back();
        pass();
        EXPECT_EQ(screen_code, c.full ? SCREEN_PARAMETER_LIST : SCREEN_USER_PARAMETER_LIST);
    }
    // The back key stored nothing.
    EXPECT_EQ(stored(179), 0);

    // OK stores the value in memory and in the database at once.
    show_full_parameter_list(row_of(179));
    open_parameter_editor(row_of(179));
    turn(1, 1);
    pass();
    confirm();
    pass();
    EXPECT_EQ(screen_code, SCREEN_PARAMETER_LIST);
    EXPECT_EQ(param(179), 600);
    EXPECT_EQ(stored(179), 600);

    // A pair follows its partner: P21 takes P250 along.
    show_full_parameter_list(row_of(21));
    open_parameter_editor(row_of(21));
    turn(1, 5);
    pass();
    touch(2);
    pass();
    EXPECT_EQ(param(21), 65);
    EXPECT_EQ(param(250), 65);
    EXPECT_EQ(stored(250), 65);
}

TEST_F(SettingsHandlers, LockedParameterCannotMoveWithoutServiceAccess)
{
    // P46 carries the lock bit: without service access it opens with min = max.
    show_full_parameter_list(row_of(46));
    open_parameter_editor(row_of(46));
    EXPECT_EQ(row_lock_mark, 1);
    EXPECT_EQ(edit_min, edit_max);
    turn(1, 3);
    pass();
    EXPECT_EQ(edit_value, 0);

    set_cycle_flag(CF_TECHNICIAN_ACCESS);
    back();
    pass();
    show_full_parameter_list(row_of(46));
    open_parameter_editor(row_of(46));
    EXPECT_EQ(row_lock_mark, 0);
    turn(1, 1);
    pass();
    EXPECT_EQ(edit_value, 1);
}

TEST_F(SettingsHandlers, UnitChangeIsOfferedOnlyWhenTheUnitChanged)
{
    set_cycle_flag(CF_TECHNICIAN_ACCESS);
    ASSERT_EQ(param(76), 1);
    // Forward and back again: the unit is as it was, nothing is offered.
    show_full_parameter_list(row_of(76));
    open_parameter_editor(row_of(76));
    turn(-1, -1);
    pass();
    turn(1, 1);
    pass();
    EXPECT_EQ(param_edit_changed, 1);
    confirm();
    pass();
    EXPECT_EQ(screen_code, SCREEN_PARAMETER_LIST);
    EXPECT_EQ(param(76), 1);
    EXPECT_EQ(job_code, 0);

    // Celsius to Fahrenheit: the conversion is asked first; the unit is not stored yet.
    open_parameter_editor(row_of(76));
    turn(-1, -1);
    pass();
    confirm();
    pass();
    EXPECT_EQ(screen_code, SCREEN_JOB_CONFIRM);
    EXPECT_EQ(current_page, PAGE_CONFIRM);
    EXPECT_EQ(job_code, JOB_CONVERT_UNITS);
    EXPECT_EQ(narrow(confirm_lines[0]), narrow(language_text(497)));
    EXPECT_EQ(narrow(confirm_lines[1]), narrow(language_text(498)));
    EXPECT_EQ(previous_screen, SCREEN_PARAMETER_LIST);
    EXPECT_EQ(unit_before_edit, 1) << "the answer no gives this back";
    EXPECT_EQ(stored(76), 1);
}

TEST_F(SettingsHandlers, P249RuleByServiceAccess)
{
    struct Case {
        bool access;
        int before, after;
        std::uint16_t cleared_before;
        std::uint16_t cleared_after;
        bool request;
    };
    const Case cases[] = {
        {false, 1, 0, 0, 1, false}, // switched off without access: remembered
        {true, 1, 0, 1, 0, false},  // with access: forgotten
        {false, 0, 1, 1, 1, true},  // switched on again after a user's switch-off: a request
        {false, 0, 1, 0, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.access << " " << c.before << "->" << c.after);
        cycle_flags.fill(0);
        put_cycle_flag(CF_TECHNICIAN_ACCESS, c.access);
        maint_requests = 0;
        p249_cleared_by_user = c.cleared_before;
        UiWorld::set_param(249, static_cast<std::int16_t>(c.before));
        show_full_parameter_list(row_of(249));
        pass(); // the list takes P249 as it is at entry
        param_descriptors[248].DEC = 0; // editable in this test whatever the access
        open_parameter_editor(row_of(249));
        turn(c.after > c.before ? 1 : -1, c.after - c.before);
        pass();
        confirm();
        pass();
        EXPECT_EQ(param(249), c.after);
        EXPECT_EQ(p249_cleared_by_user, c.cleared_after);
        EXPECT_EQ((maint_requests & 0x04) != 0, c.request);
    }
}

TEST_F(SettingsHandlers, UserListAsksThePasswordOfAProtectedRow)
{
    show_user_parameter_list(0);
    ASSERT_GT(param_view_count, 0);
    const std::int16_t display = param_view[0];
    const std::size_t index = static_cast<std::size_t>(param_display_rows[static_cast<std::size_t>(display)].index);
    param_descriptors[index].DEC |= DEC_PASSWORD;
    confirm();
    pass();
    EXPECT_EQ(screen_code, SCREEN_KEYBOARD);
    EXPECT_EQ(param_edit_pending, 1);
    EXPECT_EQ(previous_screen, SCREEN_USER_PARAMETER_LIST);
    param_descriptors[index].DEC &= static_cast<std::uint8_t>(~DEC_PASSWORD);
    show_user_parameter_list(0);
    confirm();
    pass();
    EXPECT_EQ(screen_code, SCREEN_PARAMETER_EDIT);
    back();
    pass();
    EXPECT_EQ(screen_code, SCREEN_USER_PARAMETER_LIST);
    back();
    pass();
    EXPECT_EQ(screen_code, SCREEN_SETTINGS_SUBMENU);
}

TEST_F(SettingsHandlers, LanguageChosenReturnsToTheMachineData)
{
    ASSERT_GE(language_count, 2);
    show_machine_data();
    touch(2);
    pass();
    ASSERT_EQ(screen_code, SCREEN_LANGUAGES);
    EXPECT_EQ(paged_list.cursor, 0);
    touch(1); // moves the cursor, confirms nothing
    pass();
    EXPECT_EQ(screen_code, SCREEN_LANGUAGES);
    EXPECT_EQ(paged_list.cursor, 1);
    confirm();
    pass();
    EXPECT_EQ(screen_code, SCREEN_MACHINE_DATA);
    EXPECT_EQ(current_language, 1);
    EXPECT_EQ(narrow(language_text(48)), "Dati macchina");
}

TEST_F(SettingsHandlers, LanguageListOfTwelve)
{
    load_language_list();
    language_count = 12;
    current_language = 11;
    show_languages();
    EXPECT_EQ(paged_list.rows, 5);
    EXPECT_EQ(paged_list.first, 2);
    EXPECT_EQ(paged_list.slot, 9);
    EXPECT_EQ(paged_list.track_length, 760);
    current_language = 0;
}
