// home_handlers.cpp - the home page, the clock and delayed-start editors and
// the two help pages.
//
// The home page takes only the machine-data zone before the set-up and asks
// for the password on the zones the panel lock guards; a refused zone is not
// kept in home_zone, so the confirm key never repeats it, and a pass that
// shows the password prompt runs no zone. The clock and delayed-start editors
// share one field editor over clock_fields: a field wraps within its limits,
// the day is cut to its month when it is left, and leaving without the set
// button puts the real clock back into the fields.
#include "statemachine/home_handlers.h"

#include "control/alarm_detect.h"
#include "control/board_status.h"
#include "control/boiler.h"
#include "control/cycle_operations.h"
#include "control/cycle_pages.h"
#include "control/cycle_state.h"
#include "control/maintenance_requests.h"
#include "control/tick_service.h"
#include "control/tray_timers.h"
#include "control/water_spray.h"
#include "data/machine_state.h"
#include "data/nameplate.h"
#include "data/param_store.h"
#include "data/recipe_db.h"
#include "data/recipe_lists.h"
#include "data/working_recipe.h"
#include "frame/device_helpers.h"
#include "frame/input_devices.h"
#include "frame/program_frame.h"
#include "frame/wide_text.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screen/page_widgets.h"
#include "screens/clock_fields.h"
#include "screens/cooking_page.h"
#include "screens/home_page.h"
#include "screens/level_pages.h"
#include "screens/maintenance_banners.h"
#include "screens/phase_lists.h"
#include "screens/popups.h"
#include "screens/recipe_lists.h"
#include "screens/settings_pages.h"
#include "screens/special_cycles.h"
#include "screens/ui_text.h"
#include "screens/washing_pages.h"
#include "statemachine/handler_inputs.h"
#include "statemachine/password_entry.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"

#include <ctime>

// Runs one pass of input for the home page, the two clock editors and the help pages. Each handler
// turns touch, keys and time-out into touch_latch, then acts on it: 1 runs the chosen action,
// while 2 leaves an editor or, on the home page, asks for the password. The editors work on the
// shared clock_fields, with focus_index as the field under the cursor and field_editing as the
// mode. Opening a page sets screen_code, and previous_screen or the cooking origin holds the way
// back. Code that changes page also consumes the touch, so it is not taken twice.
std::uint8_t clock_edit_field = 0;

namespace {

constexpr std::uint8_t kStatusBarHome = 10;
constexpr int kSetButton = 5;
constexpr int kFirstYear = 2007;
constexpr int kLastYear = 2099;
constexpr std::uint8_t kHomeBannerDrawn = 0x01; // cycle_flags byte 7
constexpr std::uint8_t kBoilerNoteClosed = 0x20; // cycle_flags byte 5
constexpr std::uint8_t kBuzzerNotice = 0x10;
constexpr std::uint8_t kBoilerBlocked = 11;
constexpr std::uint8_t kBoilerReady = 9;
constexpr std::uint8_t kSetupComplete = 3;

// The clock field behind each focus of page 775 (0 day ... 4 minute).
constexpr std::size_t kFieldOfFocus[5] = {CLOCK_FIELD_DAY, CLOCK_FIELD_MONTH, CLOCK_FIELD_FULL_YEAR,
                                          CLOCK_FIELD_HOUR, CLOCK_FIELD_MINUTE};

// One help text of the legend: the touched zone, its line count, the list height and the popup
// offset. Only the first `rows` entries of `texts` are read, so `rows` must match the ids listed
// and cannot pass 11.
struct HelpZone {
    std::int16_t zone;
    std::int16_t rows;
    std::int16_t height;
    std::int16_t popup_y;
    std::array<std::int16_t, 11> texts;
};
// The height is 30 for each row after the first and popup_y is minus half of it: 7 rows give 6 *
// 30 = 180 and -90. A changed row count needs all three numbers changed. Zones 4 and 6 have no
// entry.
constexpr std::array<HelpZone, 8> kHelpZones{{
    {0, 7, 180, -90, {136, 137, 138, 139, 140, 141, 142}},
    {1, 6, 150, -75, {157, 158, 159, 160, 161, 162}},
    {2, 8, 210, -105, {163, 164, 165, 166, 167, 168, 169, 170}},
    {3, 6, 150, -75, {125, 126, 127, 128, 129, 130}},
    {5, 6, 150, -75, {45, 131, 132, 133, 134, 135}},
    {7, 6, 150, -75, {66, 152, 153, 154, 155, 156}},
    {8, 11, 300, -150, {17, 143, 403, 144, 145, 146, 147, 148, 149, 150, 151}},
    {9, 10, 270, -135, {204, 314, 315, 316, 317, 318, 319, 320, 321, 322}},
}};

// The set-up has more than two states for this code: 0 blocks the home zones except 5, while a
// value that is neither 0 nor 3 lets zones run but still draws no clock and shows no boiler
// message.
bool setup_complete() { return setup_state == kSetupComplete; }

std::uint16_t &field(std::size_t i) { return clock_fields[i]; }

// Follows clock_edit_field, fixed when editing began, and not the focus, which a touch can move. A
// value outside 0 to 4 falls back to the day.
int editing_field_index() { return static_cast<int>(kFieldOfFocus[clock_edit_field < 5 ? clock_edit_field : 0]); }

// The limits of the field of focus f; the year from `first_year`.
void field_limits(int f, int first_year)
{
    // Sets the shared edit_min and edit_max that the encoder step wraps between. They are worked
    // out once when editing starts, which is enough because only one field changes at a time.
    switch (f) {
    case 0: {
        // The last day depends on the month and year now in the fields, so February 2023 gives 28.
        // A result of 0 from days_in_month falls back to 31.
        const int days = days_in_month(field(CLOCK_FIELD_MONTH), field(CLOCK_FIELD_FULL_YEAR));
        edit_min = 1;
        edit_max = static_cast<std::int16_t>(days != 0 ? days : 31);
        break;
    }
    case 1:
        edit_min = 1;
        edit_max = 12;
        break;
    case 2:
        edit_min = static_cast<std::int16_t>(first_year);
        edit_max = kLastYear;
        break;
    case 3:
        edit_min = 0;
        edit_max = 23;
        break;
    default:
        edit_min = 0;
        edit_max = 59;
        break;
    }
}

// One encoder pass of the field editor: the focus moves while choosing, the
// field changes by one (wrapping) while editing.
void field_editor_encoder()
{
    if (encoder_steps == 0)
        return;
    if (field_editing == 0) {
        if (encoder_steps < 0)
            (void)focus_prev();
        else
            (void)focus_next();
        redraw_request = encoder_steps < 0 ? 96 : 97;
    } else {
        // Changes the field in place by one per pass, however many steps the encoder reports.
        std::uint16_t &v = field(static_cast<std::size_t>(editing_field_index()));
        // The sum is kept in a signed int so that a step below zero can be seen: minute 0 turned
        // back gives -1, which is under edit_min 0 and becomes 59. In the unsigned field it would
        // read 65535.
        int value = v + (encoder_steps < 0 ? -1 : 1);
        if (value < edit_min)
            value = edit_max;
        if (value > edit_max)
            value = edit_min;
        v = static_cast<std::uint16_t>(value);
        redraw_request = encoder_steps < 0 ? 25 : 26;
    }
    ui_activity = 1;
}

// The minute of the day and the year - 2000 from the edited fields.
void fold_fields()
{
    // The two derived fields must follow the edited ones: 13:45 gives 13 * 60 + 45 = 825, and the
    // year 2024 gives 24.
    field(CLOCK_FIELD_DAY_MINUTE) =
        static_cast<std::uint16_t>(field(CLOCK_FIELD_HOUR) * 60 + field(CLOCK_FIELD_MINUTE));
    field(CLOCK_FIELD_YEAR) = static_cast<std::uint16_t>(field(CLOCK_FIELD_FULL_YEAR) - 2000);
}

// Needed after a month or year edit as well as a day edit: with day 29 in February 2024, changing
// the year to 2023 makes the limit 28 and the day becomes 28. An unknown month length (0) leaves
// the day alone.
void cut_day_to_month()
{
    const int days = days_in_month(field(CLOCK_FIELD_MONTH), field(CLOCK_FIELD_FULL_YEAR));
    if (days != 0 && field(CLOCK_FIELD_DAY) > days)
        field(CLOCK_FIELD_DAY) = static_cast<std::uint16_t>(days);
}

// The confirm of a field while choosing: editing starts with its limits.
void start_field_edit(int first_year)
{
    // The focus is remembered as the field being edited; the set button (5) or any focus outside
    // the five fields would select the day.
    clock_edit_field = static_cast<std::uint8_t>(focus_index >= 0 && focus_index < 5 ? focus_index : 0);
    field_editing = 1;
    field_limits(clock_edit_field, first_year);
}

// The editor again with its focus, so that the editing mark shows whether the
// encoder changes the field or moves to another.
void show_field_editor_again() { show_page(PAGE_CLOCK_EDITOR, focus_index, 1); }

// Compares down to the minute, with the year brought to the clock's two-digit form. The delayed
// start uses it to treat an untouched time as no start at all.
bool fields_equal_now()
{
    return field(CLOCK_FIELD_DAY) == clock_now[CLOCK_NOW_DAY] && field(CLOCK_FIELD_MONTH) == clock_now[CLOCK_NOW_MONTH] &&
           field(CLOCK_FIELD_FULL_YEAR) - 2000 == clock_now[CLOCK_NOW_YEAR] &&
           field(CLOCK_FIELD_HOUR) == clock_now[CLOCK_NOW_HOUR] && field(CLOCK_FIELD_MINUTE) == clock_now[CLOCK_NOW_MINUTE];
}

void cancel_armed_special_cycle()
{
    clear_cycle_flag(CF_AUTO_PROGRAM);
    clear_cycle_flag(CF_PREHEAT_REACHED);
    // Clearing preheat_hold also ends the condition under which the home handler calls this, so
    // the cancel does not run again in the next pass.
    preheat_hold = 0;
    // Only the notice bit is taken out; other buzzer requests stay pending.
    buzzer_request &= static_cast<std::uint8_t>(~kBuzzerNotice);
    preheat_cycle = 0;
}

void draw_home_banners()
{
    // Nothing is drawn while the tick count runs or the drawn bit is set. Both banners share that
    // bit, so the descaling banner, tested first, also holds back the service banner.
    if (home_reminder_ticks != 0 || (cycle_flags[7] & kHomeBannerDrawn))
        return;
    if (maint_requests & (MAINT_DESCALE_HOURS | MAINT_DESCALE_HOURS_SOON)) {
        cycle_flags[7] |= kHomeBannerDrawn;
        draw_maintenance_banner(1);
        home_reminder_ticks = 10;
    } else if (service_time_left == 0) {
        cycle_flags[7] |= kHomeBannerDrawn;
        draw_service_due_banner(1);
        home_reminder_ticks = 10;
    }
}

void open_clock_setting()
{
    popup_offset_x = 0;
    popup_offset_y = -70;
    show_home_page(HOME_ICON_CLOCK);
    set_language_text(text_slots[7], 118);
    set_language_text(text_slots[10], 433);
    // The editor opens on the day field in choosing mode, so the first encoder turn moves the
    // focus and does not change the date.
    temp_kind_state = 0;
    field_editing = 0;
    show_page(PAGE_CLOCK_EDITOR, 0, 1);
    screen_code = SCREEN_CLOCK_SETTING;
    redraw_request = 3;
}

void open_manual_cooking()
{
    screen_code = SCREEN_MANUAL_COOKING;
    reset_manual_page();
    set_language_text(name_text, 17);
    // The title counts as long from 21 characters; exactly 20 is still short.
    title_is_long = text_length(name_text) > 20 ? 1 : 0;
    service_test_cycle = 0;
    show_page(PAGE_COOKING, -1, 1);
    // The way back is set to the home page explicitly, and the recipe state is reset so that the
    // page starts as a new, unsaved recipe.
    cooking_origin_screen = SCREEN_HOME;
    cooking_origin_page = PAGE_HOME;
    recipe_stored = 0;
    new_recipe_naming = 0;
    recipe_list_row = 0;
    save_as_new = 1;
    redraw_request = 3;
}

void open_help_legend()
{
    status_bar_kind = kStatusBarHome;
    screen_code = SCREEN_HELP_LEGEND;
    // The home page is drawn first with its help icon, and the legend then goes over it at offset
    // 0.
    show_home_page(HOME_ICON_HELP);
    popup_offset_x = 0;
    popup_offset_y = 0;
    set_language_text(name_text, 119);
    set_language_text(second_name_text, 120);
    show_page(PAGE_HELP_LEGEND, -1, 1);
}

void run_home_zone()
{
    // Consumed before the page is opened, so the press that chose the zone cannot also press
    // something on the new page.
    consume_touch();
    list_page_mode = 0;
    // A pending maintenance request replaces zones 0, 1, 2 and 7 with the reminder. The others,
    // among them washing, machine data and manual cooking, open regardless.
    const bool reminder = (maint_requests & MAINT_ANY) != 0;
    switch (home_zone) {
    case 0:
    case 2:
        if (reminder) {
            show_maintenance_reminder(0);
        } else {
            // Zones 0 and 2 share this path and differ only in the category group, 0 or 1.
            category_group = home_zone == 0 ? 0 : 1;
            recipe_list_cursor = 0;
            show_recipe_category(category_group);
        }
        break;
    case 1:
        if (reminder) {
            show_maintenance_reminder(0);
        } else {
            recipe_list_cursor = 0;
            show_favourites();
            redraw_request = 3;
        }
        break;
    case 3:
        show_wash_programs();
        break;
    case 4:
        open_clock_setting();
        break;
    case 5:
        // The return screen is recorded before the machine data page is shown.
        previous_screen = SCREEN_HOME;
        previous_page = PAGE_HOME;
        show_machine_data();
        redraw_request = 3;
        break;
    case 6:
        open_help_legend();
        break;
    case 7:
        if (reminder)
            show_maintenance_reminder(0);
        else
            show_recipe_menu();
        redraw_request = 3;
        break;
    case 8:
        open_manual_cooking();
        break;
    case 9:
        show_special_cycle_a();
        break;
    // Reached among others by the -1 that the help legend leaves in home_zone after a time-out, so
    // a later confirm key opens no page.
    default:
        break;
    }
    operating_mode = 0;
}

void leave_clock_setting()
{
    fold_fields();
    screen_code = SCREEN_HOME;
    // Overwrites the edited fields with the real clock, which is what discards the user's changes.
    refresh_clock_fields();
    show_home_page(HOME_ICON_NONE);
    // The confirm key on the home page repeats home_zone, so after leaving it would open zone 0.
    home_zone = 0;
    consume_touch();
    redraw_request = 27;
}

void set_clock_from_fields()
{
    std::tm t{};
    t.tm_mday = field(CLOCK_FIELD_DAY);
    // std::tm counts months from 0 and years from 1900, so March 2024 is stored as 2 and 124.
    t.tm_mon = field(CLOCK_FIELD_MONTH) - 1;
    t.tm_year = field(CLOCK_FIELD_FULL_YEAR) - 1900;
    t.tm_hour = field(CLOCK_FIELD_HOUR);
    t.tm_min = field(CLOCK_FIELD_MINUTE);
    t.tm_sec = 0;
    // A negative value lets mktime decide whether daylight saving time applies to that date.
    t.tm_isdst = -1;
    const std::time_t when = std::mktime(&t);
    screen_code = SCREEN_HOME;
    // Both idle references are restarted as part of setting the clock, so the set button counts as
    // fresh input.
    last_input_time = now_time;
    dim_last_input_time = now_time;
    // The new time goes to the clock chip first; only then are the fields refreshed and the system
    // time taken from it.
    rtc_write(when, 0);
    refresh_clock_fields();
    clock_refresh_countdown = 599;
    rtc_to_system(0);
    show_home_page(HOME_ICON_NONE);
    home_zone = 0;
    consume_touch();
}

// The page under the delayed-start editor again (a cancelled or unchanged start).
void back_under_delayed_start(bool cancelled)
{
    // Picks the redraw by the screen that opened the editor. The callers have already put
    // previous_screen into screen_code, which the branches that only call show_page rely on.
    switch (previous_screen) {
    case SCREEN_RUNNING_PHASES:
        show_running_phases(list_half);
        break;
    case SCREEN_PHASE_LIST_EDITED:
        show_phase_list(0);
        break;
    case SCREEN_PHASE_LIST:
        show_phase_list(1);
        break;
    case SCREEN_LEVEL_COOKING:
        // An unchanged start goes back to the cooking page itself, while a cancel returns to
        // whatever page was recorded in previous_page.
        if (!cancelled) {
            screen_code = SCREEN_LEVEL_COOKING;
            show_page(PAGE_COOKING, -1, 1);
            break;
        }
        show_page(previous_page, -1, 1);
        break;
    case SCREEN_LEVELS:
        // The level page with its list (the cooking page of a level program
        // opens the editor and returns to it).
        show_levels_half(list_half, level_cursor);
        break;
    default:
        show_page(previous_page, -1, 1);
        break;
    }
}

void cancel_delayed_start()
{
    // Read before operating_mode is cleared below; otherwise a programmed start could not be told
    // from an editor that was merely left.
    const bool programmed = operating_mode == MODE_DELAYED_START;
    cooking_page_reshow = 0;
    operating_mode = 0;
    // A programmed start holds run_state 3 (the cycle counts as running):
    // its cancel leaves no cycle behind.
    if (programmed && run_state == RUN_PAUSED)
        run_state = RUN_IDLE;
    screen_code = previous_screen;
    // Hour and minute are taken back from the clock before fold_fields, so that the minute of the
    // day is derived from the real time and not from the abandoned one.
    field(CLOCK_FIELD_MINUTE) = clock_now[CLOCK_NOW_MINUTE];
    field(CLOCK_FIELD_HOUR) = clock_now[CLOCK_NOW_HOUR];
    recipe_list_row = 0;
    fold_fields();
    wide_copy(list_row_texts[1], working_recipe.recipe_name.data());
    // Both stored copies are dropped, the start time and the resume state, since programming a
    // start writes to both.
    clear_delayed_start();
    clear_resume_state();
    refresh_clock_fields();
    back_under_delayed_start(true);
    consume_touch();
    redraw_request = 27;
}

// The source of the working recipe as the resume row keeps it: 1 a maker's
// recipe, the level mode + 1 a levels recipe, 0 a manual or user recipe.
std::uint16_t recipe_source()
{
    // The offset keeps level recipes clear of 0 and 1: level mode 1 is stored as 2. The level mode
    // is tested first, so it wins over recipe_from_builder.
    if (level_mode != 0)
        return static_cast<std::uint16_t>(level_mode + 1);
    return recipe_from_builder != 0 ? 1 : 0;
}

void program_delayed_start()
{
    delayed_start.day = static_cast<std::uint8_t>(field(CLOCK_FIELD_DAY));
    delayed_start.month = static_cast<std::uint8_t>(field(CLOCK_FIELD_MONTH));
    // The start time is kept in bytes, so the year is stored without its century: 2025 becomes 25.
    delayed_start.year = static_cast<std::uint8_t>(field(CLOCK_FIELD_FULL_YEAR) - 2000);
    delayed_start.minute = static_cast<std::uint8_t>(field(CLOCK_FIELD_MINUTE));
    delayed_start.hour = static_cast<std::uint8_t>(field(CLOCK_FIELD_HOUR));
    // The minute shown so far is saved before it is replaced; swapping these two assignments would
    // lose it. A start at 6:30 gives 390.
    field(CLOCK_FIELD_DAY_MINUTE) = field(CLOCK_FIELD_DAY_MINUTE_SHOWN);
    field(CLOCK_FIELD_DAY_MINUTE_SHOWN) =
        static_cast<std::uint16_t>(field(CLOCK_FIELD_HOUR) * 60 + field(CLOCK_FIELD_MINUTE));
    // The resume row describes the waiting start: its mode, the kind and id of the recipe, and the
    // timer of phase 1. It is filled before start_cooking is called.
    ConfRow &row = machine_state.resume_row;
    row.NUM_F = 1;
    row.STATI = MODE_DELAYED_START;
    row.MORVEL = recipe_source();
    row.NUM_P = static_cast<std::uint16_t>(recipe_id);
    row.TIMER = phase_table[1].SET_TIMER;
    operating_mode = MODE_DELAYED_START;
    start_cooking();
    // Set after start_cooking so that this value stands while the start waits. The cancel looks
    // for exactly this state together with MODE_DELAYED_START before it returns the oven to idle.
    run_state = RUN_PAUSED;
    cooking_page_reshow = 1;
    screen_code = previous_screen;
    switch (previous_screen) {
    case SCREEN_RUNNING_PHASES:
        refresh_clock_fields();
        list_half = 0;
        shown_phase = 1;
        show_running_phases(0);
        break;
    case SCREEN_MANUAL_COOKING:
        refresh_clock_fields();
        show_page(PAGE_COOKING, -1, 1);
        break;
    case SCREEN_PHASE_LIST:
    case SCREEN_PHASE_LIST_EDITED:
    case SCREEN_RECIPE_COOKING:
        // All three recipe screens continue on the edited phase list, at phase 1, whichever of
        // them opened the editor.
        screen_code = SCREEN_PHASE_LIST_EDITED;
        phase_list_state = 4;
        current_phase = 1;
        shown_phase = 1;
        show_phase_list(0);
        break;
    default:
        show_levels_half(list_half, level_cursor);
        break;
    }
    // A later cancel must return to the screen shown now, not to the one that opened the editor: a
    // start made from SCREEN_RECIPE_COOKING comes back to the phase list.
    previous_screen = screen_code;
    popup_offset_x = 0;
    popup_offset_y = 0;
    // Taken before the note is drawn, so that it names the page underneath.
    previous_page = current_page;
    show_delayed_start_note();
    save_delayed_start();
}

} // namespace

void handle_home_screen()
{
    // 1.
    status_bar_kind = kStatusBarHome;
    auto_step_index = 6;
    category_group = 0;
    cycle_flags[6] &= static_cast<std::uint8_t>(~0x01);
    service_test_cycle = 0;
    current_category = 0;
    keyboard_password_mode = 0;
    spray_burst = 0;
    alarm_reset_request = 0;
    // 2.
    if (setup_complete() && redraw_clock(home_clock_page(), CLOCK_HOME_X, CLOCK_HOME_Y, PAGE_HOME))
        redraw_request = 100;
    // 3. The phases of an idle oven (a cycle or a program that runs while the
    // home page is shown keeps its own).
    if (run_state == RUN_IDLE && cooking_context()) {
        current_phase = 1;
        shown_phase = 1;
        shown_phase_count = 1;
    }
    // Taken after the clock redraw, which has put PAGE_HOME back into current_page; a cooking page
    // opened from here can then find its way back.
    cooking_origin_page = current_page;
    cooking_origin_screen = screen_code;
    // 4. A refused zone is not remembered.
    if (touch_pressed()) {
        const std::int16_t zone = static_cast<std::int16_t>(button_code);
        // With P141 set, zones 1, 3, 6 and 9 stay free, and 0, 2, 4, 5, 7 and 8 need the password.
        // The test before the set-up comes first, so there a zone other than 5 is dropped without
        // a prompt.
        const bool locked_zone = param(141) != 0 && zone != 1 && zone != 3 && zone != 6 && zone != 9;
        if (setup_state == 0 && zone != 5) {
            touch_latch = 0;
        } else if (locked_zone) {
            touch_latch = 2;
        } else {
            home_zone = zone;
            touch_latch = 1;
        }
        ui_activity = 1;
    }
    // 5.
    draw_home_banners();
    // 6.
    if ((encoder_delta != 0 || touch_latch != 0 || confirm_key()) && preheat_hold != 0)
        cancel_armed_special_cycle();
    // 7.
    clear_consumed();
    // 8.
    if (setup_complete()) {
        // A blocked boiler is tested first and holds the page: its prompt ends the pass before any
        // zone can run. The softer state note is skipped once its closed bit is set or while
        // ORE_BOILER is 0.
        if (boiler_state == kBoilerBlocked) {
            show_boiler_block_prompt();
            return;
        }
        if (boiler_state != kBoilerReady && !(cycle_flags[5] & kBoilerNoteClosed) &&
            machine_state.boiler_counters_row1.ORE_BOILER != 0) {
            show_boiler_state_note();
            return;
        }
    }
    // 9.
    if (back_key() && setup_complete()) {
        consume_touch();
        ui_activity = 1;
        return;
    }
    // 10. Under the panel lock the confirm key and the guarded zones ask for
    // the password, and nothing else runs in this pass.
    if (param(141) != 0 && (confirm_key() || touch_latch == 2)) {
        show_password_prompt();
        ui_activity = 1;
        return;
    }
    // 11. Before the set-up the confirm key repeats only the machine data.
    if (confirm_key() || touch_latch == 1) {
        ui_activity = 1;
        if (setup_state == 0 && home_zone != 5)
            return;
        run_home_zone();
    }
}

void handle_clock_setting()
{
    cooking_origin_page = current_page;
    cooking_origin_screen = SCREEN_CLOCK_SETTING;
    // The time-out takes the same way out as the back key, through touch_latch 2, so the edited
    // time is discarded.
    if (idle_timed_out()) {
        touch_latch = 2;
        ui_activity = 1;
    }
    // Touching a field only moves the focus there and ends a running edit; changing it still needs
    // the confirm key. Touching the set button also sets touch_latch, so the clock is set in the
    // same pass.
    if (touch_pressed()) {
        (void)focus_set(button_code);
        redraw_request = 1;
        if (button_code == kSetButton)
            touch_latch = 1;
        if (field_editing != 0) {
            field_editing = 0;
            show_field_editor_again();
        }
        ui_activity = 1;
    }
    clear_consumed();
    field_editor_encoder();
    if (back_key() || touch_latch == 2) {
        ui_activity = 1;
        leave_clock_setting();
        return;
    }
    const bool confirm = confirm_key();
    if (!confirm && touch_latch != 1)
        return;
    ui_activity = 1;
    if (field_editing == 0) {
        if (focus_index == kSetButton) {
            set_clock_from_fields();
        } else {
            start_field_edit(kFirstYear);
            show_field_editor_again();
        }
    } else {
        // Editing ends before the focus moves and the page is drawn, so that the editor appears in
        // choosing mode with the next field marked.
        field_editing = 0;
        if (confirm)
            (void)focus_next();
        cut_day_to_month();
        show_field_editor_again();
    }
    redraw_request = 1;
}

void handle_delayed_start()
{
    if (idle_timed_out()) {
        touch_latch = 2;
        ui_activity = 1;
    }
    if (touch_pressed()) {
        (void)focus_set(button_code);
        if (button_code == kSetButton) {
            // The fields are clamped before the latch lets them be compared with the clock and
            // programmed below.
            clamp_start_time_fields();
            touch_latch = 1;
        }
        if (field_editing != 0) {
            field_editing = 0;
            show_field_editor_again();
        }
        redraw_request = 1;
        ui_activity = 1;
    }
    clear_consumed();
    // Once a start is programmed its time is frozen: the encoder no longer moves the focus or
    // changes a field.
    if (operating_mode != MODE_DELAYED_START)
        field_editor_encoder();
    const bool confirm = confirm_key();
    // The START key cancels only while the oven is idle, and the confirm key only once a start is
    // programmed; before that, confirm works on the fields.
    if (back_key() || touch_latch == 2 || (start_key() && run_state == RUN_IDLE) ||
        (confirm && operating_mode == MODE_DELAYED_START)) {
        ui_activity = 1;
        cancel_delayed_start();
        return;
    }
    if (!confirm && touch_latch != 1)
        return;
    ui_activity = 1;
    if (field_editing == 0) {
        if (focus_index == kSetButton) {
            if (fields_equal_now()) {
                // The screen is restored before the page is drawn, because the default branch of
                // the redraw only shows a page.
                screen_code = previous_screen;
                back_under_delayed_start(false);
            } else {
                program_delayed_start();
            }
            consume_touch();
        } else {
            // The year starts at the current one, unlike the clock editor's 2007: with 25 in
            // clock_now the range is 2025 to 2099.
            start_field_edit(clock_now[CLOCK_NOW_YEAR] + 2000);
            show_field_editor_again();
        }
    } else {
        field_editing = 0;
        if (confirm) {
            (void)focus_next();
            clamp_start_time_fields();
        }
        show_field_editor_again();
    }
    redraw_request = 1;
}

void handle_help_legend()
{
    status_bar_kind = kStatusBarHome;
    // The page shown is passed as the page beneath, so the legend and the help lines each stay
    // recognisable in the test that follows.
    if (redraw_clock(home_clock_page(), CLOCK_HOME_X, CLOCK_HOME_Y, current_page))
        redraw_request = 100;
    const bool on_legend = current_page == PAGE_HELP_LEGEND;
    if (idle_timed_out()) {
        if (on_legend) {
            screen_code = SCREEN_HOME;
            show_home_page(HOME_ICON_NONE);
            // Becomes -1 in home_zone, a zone that does not exist, so no zone is left for the
            // confirm key to repeat. Closing the legend by hand leaves 0 instead.
            home_zone = static_cast<std::int16_t>(0xFFFF);
            redraw_request = 5;
            consume_touch();
            ui_activity = 1;
            return;
        }
        ui_activity = 1;
    }
    bool touched = false;
    if (touch_pressed()) {
        touched = true;
        touch_latch = (button_code == 4 || button_code == 6) ? 0 : 1;
        ui_activity = 1;
    }
    clear_consumed();
    if (touched && on_legend && touch_latch == 1) {
        // A touch that has no entry in the table leaves the loop and ends the pass with the legend
        // still shown.
        for (const HelpZone &help : kHelpZones) {
            if (help.zone != static_cast<std::int16_t>(button_code))
                continue;
            show_home_page(help.zone);
            popup_offset_x = 0;
            popup_offset_y = help.popup_y;
            // The lines, the list height and the row provider are all set before the page that
            // displays them is shown.
            for (int i = 0; i < help.rows; ++i)
                set_language_text(help_lines[static_cast<std::size_t>(i)], help.texts[static_cast<std::size_t>(i)]);
            recent_list_height = help.height;
            list_set_provider(help_line_row, help.rows, 0);
            consume_touch();
            show_page(PAGE_HELP_LINES, -1, 1);
            redraw_request = 4;
            return;
        }
        return;
    }
    if (touched || back_key() || confirm_key()) {
        ui_activity = 1;
        if (on_legend) {
            if (touched && touch_latch == 0)
                return; // zones 4 and 6 of the legend do nothing
            recent_list_height = 0;
            screen_code = SCREEN_HOME;
            show_home_page(HOME_ICON_NONE);
            home_zone = 0;
        } else {
            // From the help lines any touch, back or confirm leads back to the legend, including
            // buttons 4 and 6, which are ignored only on the legend itself.
            show_home_page(HOME_ICON_HELP);
            popup_offset_x = 0;
            popup_offset_y = 0;
            set_language_text(name_text, 119);
            set_language_text(second_name_text, 120);
            show_page(PAGE_HELP_LEGEND, -1, 1);
        }
        redraw_request = 5;
        consume_touch();
    }
}

void handle_context_help()
{
    bool touched = false;
    if (touch_pressed()) {
        touch_latch = 1;
        touched = true;
    }
    clear_consumed();
    if (!touched && !back_key() && !confirm_key())
        return;
    // The level page keeps its list mode because it is rebuilt below from list_half and
    // level_cursor; for other screens the mode is reset before they are drawn.
    if (previous_screen != SCREEN_LEVELS)
        list_page_mode = 0;
    recent_list_height = 0;
    ui_activity = 1;
    switch (previous_screen) {
    case SCREEN_SETTINGS:
        show_settings_menu();
        break;
    case SCREEN_MACHINE_DATA:
        show_machine_data();
        break;
    case SCREEN_SETTINGS_SUBMENU:
        show_settings_submenu();
        break;
    case SCREEN_LEVELS:
        show_levels_half(list_half, level_cursor);
        break;
    case SCREEN_CATEGORY_LIST_0:
    case SCREEN_CATEGORY_LIST_1:
    case SCREEN_CATEGORY_LIST_2:
    case SCREEN_CATEGORY_LIST_3: {
        const std::uint8_t group = previous_screen == SCREEN_CATEGORY_LIST_0   ? 0
                                   : previous_screen == SCREEN_CATEGORY_LIST_1 ? 1
                                   : previous_screen == SCREEN_CATEGORY_LIST_2 ? 2
                                                                               : 3;
        // The group is stored as well as passed on, so that the shared state agrees with the list
        // being shown.
        category_group = group;
        show_recipe_category(group);
        break;
    }
    default:
        break;
    }
    redraw_request = 5;
    consume_touch();
}
