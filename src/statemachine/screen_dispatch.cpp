// screen_dispatch.cpp - the handler table of run_screen_machine.
//
// One handler runs per pass at most; none runs another. Each handler module
// puts its functions into the table here.
#include "statemachine/screen_dispatch.h"

#include "statemachine/adjust_editors.h"
#include "statemachine/cooking_handlers.h"
#include "statemachine/cooking_options.h"
#include "statemachine/dial_editors.h"
#include "statemachine/dialog_handlers.h"
#include "statemachine/home_handlers.h"
#include "statemachine/import_handlers.h"
#include "statemachine/job_pages.h"
#include "statemachine/info_handlers.h"
#include "statemachine/keyboard_handlers.h"
#include "statemachine/level_handlers.h"
#include "statemachine/phase_list_handlers.h"
#include "statemachine/popup_answers.h"
#include "statemachine/recipe_book_handlers.h"
#include "statemachine/relay_board_handlers.h"
#include "statemachine/service_handlers.h"
#include "statemachine/settings_handlers.h"
#include "statemachine/special_cycle_handlers.h"
#include "statemachine/value_editors.h"
#include "statemachine/washing_handlers.h"

// Maps a screen code to the one function that handles its page, and runs that function. The table
// is filled once, when the program starts, from function addresses and constant codes, so it
// depends on no other module's start-up order. A lookup takes two steps: screen_handler_slot turns
// a code into an entry, then this table turns the entry into a function. run_screen_machine calls
// dispatch_screen after the preamble, so a page change made there already counts in the same pass.
std::array<ScreenHandler, SCREEN_CODE_COUNT> screen_handlers = [] {
    // The empty braces set every pointer to null. dispatch_screen relies on this to recognise an
    // entry that no line below fills.
    std::array<ScreenHandler, SCREEN_CODE_COUNT> table{};
    // Home, clock and delayed start, help.
    table[SCREEN_HOME] = handle_home_screen;
    table[SCREEN_CLOCK_SETTING] = handle_clock_setting;
    table[SCREEN_DELAYED_START] = handle_delayed_start;
    table[SCREEN_HELP_LEGEND] = handle_help_legend;
    table[SCREEN_HELP] = handle_context_help;
    // Manual cooking and its editors.
    table[SCREEN_MANUAL_COOKING] = handle_manual_cooking;
    // On the cooking pages choose_button treats paired zones as one control. With 1 as the last
    // button taken, an injected 14 does not become the button of the pass; touch_zone is used
    // instead.
    table[SCREEN_RECIPE_COOKING] = handle_recipe_cooking;
    table[SCREEN_LEVEL_COOKING] = handle_level_cooking;
    table[SCREEN_VALUE_EDITOR] = handle_value_editor;
    table[SCREEN_TIME_EDITOR] = handle_phase_time_editor;
    table[SCREEN_OPTION_EDITOR] = handle_fan_editor;
    table[SCREEN_PHASE_OPTIONS] = handle_phase_selector;
    // The cooking options and their pages.
    table[SCREEN_COOKING_OPTIONS] = handle_cooking_options;
    // One function may stand in several entries. Unlike the groups of SHARED_SCREEN_HANDLERS,
    // these codes keep their own slots, so each needs its own line here.
    table[SCREEN_OPTION_ROW0] = handle_option_page;
    table[SCREEN_OPTION_ROW1] = handle_option_page;
    table[SCREEN_OPTION_ROW2] = handle_option_page;
    // Code 116 has no line of its own because its slot already holds 50, the first code of its
    // group.
    table[SCREEN_OPTION_ROW3] = handle_option_page; // and 116
    table[SCREEN_OPTION_ROW4] = handle_option_page;
    table[SCREEN_OPTION_ROW5] = handle_option_page;
    table[SCREEN_READINGS] = handle_readings;
    // Keyboard and passwords.
    table[SCREEN_KEYBOARD] = handle_keyboard;
    table[SCREEN_PASSWORD_PROMPT] = handle_password_prompt;
    table[SCREEN_PASSWORD_RESET_NOTE] = handle_password_message;
    // The yes/no dialog and the alarm page.
    table[SCREEN_CONFIRM] = handle_confirm_dialog;
    table[SCREEN_ALARM] = handle_alarm_page;
    // The recipe book.
    table[SCREEN_DISH_INFO] = handle_dish_info;
    table[SCREEN_RECIPE_MENU] = handle_recipe_menu;
    table[SCREEN_FAVOURITES] = handle_favourites;
    table[SCREEN_CATEGORY_LIST_0] = handle_category_list;
    table[SCREEN_CATEGORY_LIST_1] = handle_category_list;
    table[SCREEN_CATEGORY_LIST_2] = handle_category_list;
    table[SCREEN_RECIPE_PAGES] = handle_recipe_pages;
    table[SCREEN_RECIPE_CHOICE] = handle_recent_recipes;
    table[SCREEN_USER_BOOK] = handle_user_book;
    table[SCREEN_NO_RECIPES] = handle_no_recipes;
    table[SCREEN_RECIPE_MANAGEMENT] = handle_recipe_management;
    table[SCREEN_RECIPE_EXPORT_SELECT] = handle_export_select;
    // The phase lists, the running overview and their editors.
    table[SCREEN_PHASE_LIST_EDITED] = handle_phase_list_edited;
    table[SCREEN_PHASE_LIST] = handle_phase_list;
    table[SCREEN_RUNNING_PHASES] = handle_running_phases;
    table[SCREEN_DIAL_EDITOR] = handle_dial_editor;
    table[SCREEN_DIAL_EDITOR_RUNNING] = handle_time_editor;
    table[SCREEN_ADJUST_EDITOR] = handle_adjust_editor;
    table[SCREEN_ADJUST_TIME_EDITOR] = handle_adjust_time_editor;
    table[SCREEN_PHASE_LIST_LOAD] = handle_phase_list_load;
    table[SCREEN_PROBE_CHOICE] = handle_probe_choice;
    // The popups' answers.
    table[SCREEN_PAUSE] = handle_pause_popup;
    table[SCREEN_COOKING_END] = handle_cooking_end; // and 113
    table[SCREEN_DELAYED_START_NOTE] = handle_delayed_start_note;
    table[SCREEN_EMPTY_PHASE_NOTE] = handle_empty_phase_note;
    table[SCREEN_NEAR_END] = handle_near_end;
    table[SCREEN_HACCP_PROMPT] = handle_haccp_prompt;
    // While this page is shown, alarm_word_housekeeping leaves the notice bit in cycle_flags byte
    // 1 alone; on other pages it clears the bit in each pass.
    table[SCREEN_PROBE_NOTE] = handle_probe_note;
    table[SCREEN_BOILER_STATE_NOTE] = handle_boiler_state_note;
    table[SCREEN_BOILER_BLOCK_PROMPT] = handle_boiler_block;
    // A shared group is registered under its first code. Code 122 resolves to entry 105, so a
    // function stored at 122 would never be looked up.
    table[SCREEN_REMINDER] = handle_reminder; // and 122
    table[SCREEN_WASH_REMINDER] = handle_wash_reminder;
    table[SCREEN_START_PROMPT] = handle_start_prompt;
    // The background jobs.
    table[SCREEN_JOB_CONFIRM] = handle_job_confirm;
    // Neither the settings key nor the held home key leaves the wait page, so the job's end can
    // still be handled here.
    table[SCREEN_JOB_WAIT] = handle_job_wait;
    table[SCREEN_JOB_DONE_RECIPES] = handle_job_result;
    table[SCREEN_JOB_DONE_HACCP] = handle_job_result;
    table[SCREEN_JOB_DONE_VERSIONS] = handle_job_result;
    table[SCREEN_JOB_DONE_PARAMETERS] = handle_job_result;
    table[SCREEN_JOB_DONE_EXPORT] = handle_job_result;
    table[SCREEN_JOB_DONE_ALARMS] = handle_job_result;
    table[SCREEN_UPDATE_NOTE] = handle_update_note;
    // The recipe import child (126 to 129 share the entry of 126).
    table[SCREEN_IMPORT_START] = handle_import_child;
    // Washing and descaling.
    table[SCREEN_WASH_PROGRAMS] = handle_wash_programs;
    table[SCREEN_WASH_PROGRAMS_2] = handle_wash_programs_2;
    table[SCREEN_TANK_POPUP] = handle_tank_popup;
    table[SCREEN_WASHING] = handle_washing;
    table[SCREEN_WASH_END] = handle_wash_end;
    table[SCREEN_TANK_LEVELS] = handle_tank_levels;
    // Preheat pages and the save choice.
    table[SCREEN_SPECIAL_CYCLE_A] = handle_special_cycle_a;
    table[SCREEN_SPECIAL_CYCLE_B] = handle_special_cycle_b;
    table[SCREEN_SAVE_CHOICE] = handle_save_choice;
    // Multi-level cooking.
    table[SCREEN_LEVELS] = handle_levels;
    table[SCREEN_LEVEL_EDITOR] = handle_level_editor;
    table[SCREEN_DISH_PRESETS] = handle_dish_presets;
    table[SCREEN_LEVEL_REPLACE] = handle_level_answer; // and 121
    // Settings and information.
    table[SCREEN_MACHINE_DATA] = handle_machine_data;
    // The settings key does not come here directly: settings_key_test hands this code to
    // open_password_entry as the page that follows the password.
    table[SCREEN_SETTINGS] = handle_settings_menu;
    table[SCREEN_SETTINGS_SUBMENU] = handle_settings_submenu;
    table[SCREEN_PARAMETER_LIST] = handle_parameter_list;
    table[SCREEN_USER_PARAMETER_LIST] = handle_parameter_list;
    table[SCREEN_PARAMETER_EDIT] = handle_parameter_editor;
    table[SCREEN_LANGUAGES] = handle_languages;
    table[SCREEN_MACHINE_NOTE] = handle_settings_notes;
    table[SCREEN_SETTINGS_NOTE] = handle_settings_notes;
    table[SCREEN_VERSIONS] = handle_versions;
    table[SCREEN_NETWORK] = handle_network;
    table[SCREEN_SERVICE_CONTACT] = handle_service_contact;
    table[SCREEN_SERVICE_HISTORY] = handle_service_contact;
    table[SCREEN_CONFIGURATION] = handle_configuration;
    table[SCREEN_HACCP_MENU] = handle_haccp_menu;
    table[SCREEN_DISPLAY_EXPORT_MENU] = handle_display_export;
    table[SCREEN_BRIGHTNESS] = handle_brightness;
    // The service pages.
    table[SCREEN_BURNER_LIST] = handle_burner_list;
    table[SCREEN_BURNER_TEST] = handle_burner_test;
    table[SCREEN_SLIDER] = handle_speed_slider;
    table[SCREEN_PROBE_READINGS] = handle_probe_readings;
    table[SCREEN_PROBE_DETAIL] = handle_probe_detail;
    table[SCREEN_PROBE_DETAIL_2] = handle_probe_max_reset;
    table[SCREEN_COUNTERS] = handle_counters;
    table[SCREEN_DESCALING_COUNTER] = handle_descaling_counter;
    table[SCREEN_OUTPUT_TEST] = handle_output_test;
    table[SCREEN_BOILER_COUNTERS] = handle_boiler_counters;
    table[SCREEN_ALARM_LOG] = handle_alarm_log;
    table[SCREEN_ALARM_LOG_2] = handle_alarm_log_list;
    // The relay board and the inverters.
    table[SCREEN_RELAY_BOARD] = handle_relay_board;
    table[SCREEN_BOARD_SLIDER] = handle_board_slider;
    table[SCREEN_INVERTER_DOWNLOAD] = handle_inverter_download;
    table[SCREEN_BOARD_NOTE] = handle_board_note;
    table[SCREEN_INVERTER_PARAMS] = handle_inverter_params;
    table[SCREEN_PROCEDURE] = handle_procedure;
    return table;
}();

// Turns a code into a table index without looking at whether a function is stored there. For
// example 55 gives 55, 127 gives 126, and 12 gives NO_SCREEN_HANDLER.
std::uint8_t screen_handler_entry(unsigned code)
{
    // The array access below is unchecked, so the range test must come first. As the parameter is
    // unsigned, a negative value converted to it is also caught here.
    if (code >= static_cast<unsigned>(SCREEN_CODE_COUNT))
        return NO_SCREEN_HANDLER;
    return screen_handler_slot[code];
}

// The code is passed by value, so a handler that sets screen_code does not affect this call; the
// new page's handler runs in the next pass.
bool dispatch_screen(unsigned code)
{
    const std::uint8_t entry = screen_handler_entry(code);
    // This test must precede the table access: NO_SCREEN_HANDLER is 255, far beyond the last
    // entry, 129.
    if (entry == NO_SCREEN_HANDLER)
        return false;
    const ScreenHandler handler = screen_handlers[entry];
    // A valid entry can still be empty. Calling a null pointer would be undefined, so the code is
    // treated as one without a page.
    if (handler == nullptr)
        return false;
    // The handler gets no argument. One that serves several codes has to tell them apart from
    // shared state such as screen_code.
    handler();
    // True says that a handler ran, not what it achieved. run_screen_machine discards the result
    // and runs the common tail either way.
    return true;
}
