// dialog_handlers.cpp - the yes/no dialog and the alarm page.
//
// The dialog answers once, by the screen that opened it, and then shows the
// page beneath again unless the answer already showed a page of its own (or
// went to a job's wait page or the counters). Yes is focus 0; the idle
// time-out answers no. START while no cycle runs gives way to the cycle
// start, which the board-key task performs later in the same pass.
//
// The alarm page leaves only on the back key when no alarm stops the oven
// (or when none is active), or when the door alarm is answered by opening
// the door; leaving acknowledges the one-shot alarms, counts a drain
// failure, keeps the others in alarm_memory and builds the page beneath again.
#include "statemachine/dialog_handlers.h"

#include "control/alarm_detect.h"
#include "control/boiler.h"
#include "control/cycle_access.h"
#include "control/cycle_operations.h"
#include "control/cycle_state.h"
#include "control/tick_service.h"
#include "data/alarm_log.h"
#include "data/machine_state.h"
#include "data/param_store.h"
#include "data/recipe_db.h"
#include "data/recipe_lists.h"
#include "data/recipe_write.h"
#include "data/working_recipe.h"
#include "frame/input_devices.h"
#include "frame/program_frame.h"
#include "screen/keyboard.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screen/page_widgets.h"
#include "screens/alarm_texts.h"
#include "screens/clock_fields.h"
#include "screens/cooking_page.h"
#include "screens/home_page.h"
#include "screens/level_pages.h"
#include "screens/maintenance_banners.h"
#include "screens/page_overlays.h"
#include "screens/phase_lists.h"
#include "screens/popups.h"
#include "screens/recipe_lists.h"
#include "screens/service_pages.h"
#include "screens/settings_pages.h"
#include "screens/special_cycles.h"
#include "screens/ui_text.h"
#include "screens/washing_pages.h"
#include "statemachine/common_tail.h"
#include "statemachine/handler_idiom.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"

#include <cstdio>

// Raised by reset_counter_row once a yes has zeroed a row; a no, or a row without a counter behind
// it, leaves it as it was.
std::uint8_t counters_reset_pending = 0;

namespace {

constexpr std::uint8_t kClockAlarmSeen = 0x08;        // tick_flags byte 1
constexpr std::uint8_t kDrainAlarmConfirmed = 0x80;   // control_flags byte 3
constexpr std::uint8_t kDetergentAcknowledged = 0x20; // control_flags byte 3
constexpr std::uint8_t kTechnicianAccess = 0x04;      // cycle_flags byte 4
constexpr std::uint8_t kSpecialCycleBits = 0x03;      // cycle_flags byte 4
constexpr std::int16_t kPageSpecialCycleA = 783;
constexpr std::int16_t kPageRecipeMenu = 784;
constexpr std::int16_t kPageNoRecipes = 785;
constexpr std::size_t kBoilerCounterRow = 26;
constexpr std::size_t kServiceReferenceColumn = 11;

bool cycle_runs() { return run_state != RUN_IDLE; }
// The code is a bit number in alarm_word, so it must stay below the width of that word: a larger
// shift is undefined.
bool active(unsigned code) { return (alarm_word >> code) & 1u; }

// Clears both special-cycle bits together with preheat_hold and keeps the other bits of the byte,
// technician access among them: 0x07 becomes 0x04.
void cancel_special_cycle()
{
    cycle_flags[4] &= static_cast<std::uint8_t>(~kSpecialCycleBits);
    preheat_hold = 0;
}

void empty_cooking_lines()
{
    clear_text(cooking_lines[0]);
    clear_text(cooking_lines[1]);
}

// The relay-board page's item selectors back to their start values.
void reset_relay_selectors()
{
    // Selectors 0 to 5 take the values 27 to 32.
    for (std::size_t i = 0; i < 6; ++i)
        relay_item_selectors[i] = static_cast<std::uint8_t>(27 + i);
    // The seventh selector is 0 while param(47) is 0; otherwise it is param(182) plus one, so a
    // setting of 0 there still gives 1.
    relay_item_selectors[6] = static_cast<std::uint8_t>(param(47) != 0 ? param(182) + 1 : 0);
}

// START while no cycle runs: the page beneath is bound again for the start.
void start_from_dialog()
{
    // The question is not answered on this path: answer_dialog does not run, so each case sets up
    // its own page and state. A screen without a case changes nothing here.
    switch (previous_screen) {
    case SCREEN_SPECIAL_CYCLE_A:
        clear_text(cooking_lines[1]);
        // With input bit 0x0002 set the first line stays empty; otherwise it shows text 206.
        if (board_inputs & 0x0002)
            clear_text(cooking_lines[0]);
        else
            set_language_text(cooking_lines[0], 206);
        show_page(kPageSpecialCycleA, -1, 1);
        screen_code = SCREEN_SPECIAL_CYCLE_A;
        injected_button = BUTTON_NONE;
        break;
    case SCREEN_MANUAL_COOKING:
        operating_mode = 0;
        cooking_page_reshow = 0;
        // With an alarm of any severity the phase is not set back to 1 and not bound, but the
        // cooking page is still shown.
        if (alarm_severity() == 0) {
            current_phase = 1;
            shown_phase = 1;
            start_hint = 0;
            empty_cooking_lines();
            bind_phase_to_screen(1);
        }
        screen_code = SCREEN_MANUAL_COOKING;
        show_page(PAGE_COOKING, -1, 1);
        redraw_request = 1;
        break;
    case SCREEN_RECIPE_MENU:
        cancel_special_cycle();
        // START counts as a yes to storing: the recipe is inserted without looking at the focus.
        // With store_on_start at 0 this case does no more than cancel the special cycle.
        if (store_on_start != 0) {
            write_recipe_db(RECIPE_OP_INSERT_USER);
            empty_cooking_lines();
            start_hint = 0;
            // The limit is exclusive: a name of 20 characters is not long, one of 21 is.
            title_is_long = text_length(name_text) > 20 ? 1 : 0;
            screen_code = SCREEN_MANUAL_COOKING;
            status_bar_kind = 2;
            show_page(PAGE_COOKING, -1, 1);
            redraw_request = 10;
            // Cleared after the insert so that a later dialog or START does not store the same
            // recipe again.
            store_on_start = 0;
        }
        break;
    case SCREEN_PHASE_LIST_EDITED:
    case SCREEN_PHASE_LIST: {
        // The two list screens differ only in the argument of show_phase_list: 1 for
        // SCREEN_PHASE_LIST, 0 for the edited list. answer_dialog and rebuild_return_page follow
        // the same rule.
        const bool plain = previous_screen == SCREEN_PHASE_LIST;
        cancel_special_cycle();
        status_badge_flags[BADGE_COOLING] = 0;
        current_phase = 1;
        shown_phase = 1;
        phase_list_state = 4;
        show_phase_list(plain ? 1 : 0);
        consume_touch();
        redraw_request = 36;
        ui_activity = 1;
        break;
    }
    case SCREEN_RUNNING_PHASES:
        current_phase = 1;
        shown_phase = 1;
        // The list starts at its first half again, in step with the phase counters set back to 1.
        list_half = 0;
        show_running_phases(0);
        break;
    case SCREEN_LEVEL_COOKING:
        start_hint = 0;
        empty_cooking_lines();
        operating_mode = 0;
        cooking_page_reshow = 0;
        // Unlike the running phases, the levels keep the half and the cursor they had before the
        // dialog.
        show_levels_half(list_half, level_cursor);
        redraw_request = 1;
        break;
    default:
        break;
    }
}

// On yes, zeroes the counter behind the selected row and runs the extra work tied to certain rows;
// then, on yes and no alike, shows the counters page at that row.
void reset_counter_row(bool yes)
{
    // A negative selection becomes row 0 before the cast, which would otherwise turn -1 into a
    // huge index.
    const std::size_t row = list_selected_row < 0 ? 0 : static_cast<std::size_t>(list_selected_row);
    // The range test must come before the null test, because the latter already reads the table. A
    // row without a pointer skips the whole reset, including the extra steps below.
    if (yes && row < service_value_ptrs.size() && service_value_ptrs[row] != nullptr) {
        *service_value_ptrs[row] = 0;
        // Row 1 has a second value in the service counters that must go back to zero with it.
        if (row == 1)
            machine_state.service_counters[kServiceReferenceColumn] = 0;
        // Row 26 gets the descaling reset, and rows from 27 on get rebase_boiler_hours instead; no
        // row gets both. NUM_P is cleared only when the technician bit is set.
        if (row == kBoilerCounterRow) {
            std::printf("reset ore boiler\n");
            reset_after_descaling();
            if (cycle_flags[4] & kTechnicianAccess)
                machine_state.config_row.NUM_P = 0; // p249_cleared_by_user
        }
        if (row > kBoilerCounterRow)
            rebase_boiler_hours();
        counters_reset_pending = 1;
        list_redraw();
    }
    show_counters(static_cast<std::uint8_t>(row));
}

// Reads the answer from the focus, returns to the screen that asked, runs that screen's case and
// then the common steps. The cases may change screen_code or show a page, and the common steps act
// on what they left behind.
void answer_dialog()
{
    const bool yes = focus_index == 0;
    // Kept in a local because the page builders called below may set previous_screen anew, while
    // the relay-board test after the switch still needs the screen that asked.
    const std::uint8_t asked_by = previous_screen;
    // Set before the switch, so that a case can still replace it, as the empty user book does with
    // SCREEN_NO_RECIPES.
    screen_code = previous_screen;
    popup_offset_x = 0;
    popup_offset_y = 0;
    switch (asked_by) {
    case SCREEN_RECIPE_MENU:
        // The insert needs a yes, but the request is dropped on either answer, so it cannot carry
        // over into the next dialog.
        if (store_on_start != 0) {
            if (yes)
                write_recipe_db(RECIPE_OP_INSERT_USER);
            store_on_start = 0;
        }
        reset_manual_recipe();
        show_recipe_menu();
        break;
    case SCREEN_MANUAL_COOKING:
    case SCREEN_RUNNING_PHASES:
        // Yes writes to the database only in confirm_style 0; with another style, and on no, the
        // answer just leads back to the page.
        if (yes && confirm_style == 0)
            write_recipe_db(RECIPE_OP_UPDATE_USER);
        break;
    case SCREEN_FAVOURITES:
        if (yes) {
            clear_favourites_selected_bg();
            consume_touch();
        } else {
            show_favourites();
        }
        break;
    case SCREEN_PHASE_LIST_EDITED:
        show_phase_list(0);
        break;
    case SCREEN_USER_BOOK:
        // Deleting needs yes, style 1 and mode 0 together. Any other yes changes no recipe; a no
        // builds the selection list again.
        if (yes && confirm_style == 1 && confirm_mode == 0) {
            delete_selected_recipes_bg();
        } else if (!yes) {
            show_favourite_select();
            if (screen_code == SCREEN_USER_BOOK && recipe_list_count == 0) {
                // The list found no recipes: the notice over it.
                set_language_text(list_row_texts[1], 236);
                // The return targets are set before the notice is shown, so leaving it leads to
                // the recipe menu and not back to the empty list.
                list_return_screen = SCREEN_RECIPE_MENU;
                list_return_page = kPageRecipeMenu;
                screen_code = SCREEN_NO_RECIPES;
                list_set_provider(select_recipe_row, 1, 0);
                show_page(kPageNoRecipes, 0, 1);
            }
        }
        redraw_request = 1;
        consume_touch();
        break;
    case SCREEN_BURNER_TEST:
        // Loads the speeds of the burner under test from its parameters, which lie four apart per
        // burner. For burner 1 the first is param(151): a value of 15 gives a speed of 1500 and a
        // bar of 50.
        if (yes && confirm_mode == 0) {
            const int b = burner_under_test;
            for (std::size_t i = 0; i < burner_test_speeds.size(); ++i) {
                burner_test_speeds[i] = param(147 + 4 * b + static_cast<int>(i)) * 100;
                burner_test_bars[i] = burner_test_speeds[i] / 30;
            }
        }
        break;
    case SCREEN_COUNTERS:
    case SCREEN_DESCALING_COUNTER:
        reset_counter_row(yes);
        break;
    case SCREEN_ALARM_LOG:
        // The log is deleted only on yes, and only with service access.
        if (yes && (cycle_flags[4] & kTechnicianAccess))
            (void)delete_alarm_log_bg();
        break;
    case SCREEN_LEVEL_COOKING:
        // Dropped on yes and no alike, before the update is decided.
        save_as_new = 0;
        if (yes && confirm_style == 0)
            write_recipe_db(RECIPE_OP_UPDATE_LEVELS);
        break;
    case SCREEN_RECIPE_EXPORT_SELECT:
        show_recipe_export_list();
        break;
    case SCREEN_PHASE_LIST:
        show_phase_list(1);
        break;
    default:
        break;
    }

    // Common steps.
    if (screen_code == SCREEN_MANUAL_COOKING || screen_code == SCREEN_LEVEL_COOKING)
        bind_phase_to_screen(shown_phase);
    else if (screen_code == SCREEN_RUNNING_PHASES)
        show_running_phases(list_half);
    // Tests the screen that asked, not screen_code, which the switch may have changed by now.
    if (asked_by == SCREEN_RELAY_BOARD)
        reset_relay_selectors();
    else
        keyboard_mark_key(20);
    selected_item = -1;
    // These titles have a shorter limit than the recipe name in start_from_dialog: 17 characters
    // already count as long.
    if (screen_code == SCREEN_CONFIGURATION || screen_code == SCREEN_RELAY_BOARD)
        title_is_long = text_length(title_text) > 16 ? 1 : 0;
    touch_flags &= static_cast<std::uint8_t>(~INPUT_KEYBOARD_PAGE);
    consume_touch();
    redraw_request = 98;
    // The page beneath comes back unless the answer showed a page of its own:
    // drawn over the phase list that the answer built, it would leave the
    // list's screen with another page's touch zones.
    const bool answer_showed_page = current_page != PAGE_CONFIRM;
    // The counters are left out because reset_counter_row has already called show_counters, and a
    // job's wait page must stay up until the job is done. Cases that only change data, such as the
    // burner test, leave PAGE_CONFIRM current and get their page back here.
    if (screen_code != SCREEN_JOB_WAIT && screen_code != SCREEN_COUNTERS && !answer_showed_page)
        show_page(previous_page, -1, 1);
}

} // namespace

// One pass gathers the time-out, touch and encoder into focus_index and touch_latch, then decides:
// START first, then an answer. The latch starts at 0 on each pass, so an old touch cannot answer a
// new dialog.
void handle_confirm_dialog()
{
    touch_latch = 0;
    // Moves the focus to no and sets the latch, so the test at the end answers in this same pass
    // as if that button had been touched.
    if (idle_timed_out()) {
        focus_set(1);
        redraw_request = 94;
        touch_latch = 1;
        ui_activity = 1;
    }
    if (touch_pressed()) {
        // In mode 1 only button 1 answers; a touch on another button counts as activity but leaves
        // the dialog open.
        if (confirm_mode == 1) {
            if (button_code == 1) {
                focus_set(1);
                touch_latch = 1;
            }
        } else {
            // A touch on the button without focus first redraws the page with that button focused
            // and refreshes it, so the choice is visible before the answer replaces the dialog.
            if (static_cast<int>(button_code) != focus_index) {
                show_page(current_page, button_code, 1);
                redraw_request = 95;
                refresh_page();
            }
            focus_set(button_code);
            touch_latch = 1;
        }
        ui_activity = 1;
    }
    clear_consumed();
    // Only the sign of encoder_steps counts: three steps in one pass move the focus by one, as a
    // single step does.
    if (encoder_steps < 0) {
        focus_prev();
        redraw_request = 96;
        ui_activity = 1;
    } else if (encoder_steps > 0) {
        focus_next();
        redraw_request = 97;
        ui_activity = 1;
    }
    // Tested before the answer, so START wins over a touch or time-out latched in the same pass.
    // While a cycle runs, START is ignored here.
    if (start_key() && !cycle_runs()) {
        start_from_dialog();
        return;
    }
    // The back key answers with the button that has the focus, just as the confirm key does; it
    // does not stand for no.
    if (back_key() || confirm_key() || touch_latch != 0) {
        ui_activity = 1;
        answer_dialog();
    }
}

namespace {

// Decides from the back key, the active alarms and the door whether the page may close. The tests
// are alternatives, so one that holds is enough even if another alarm would keep the page up.
bool may_leave_alarm_page()
{
    // Read once, so that all the tests below judge the same key press.
    const bool back = back_key();
    // This alarm can be left in the modes above MODE_OUTPUT_TEST whatever else is active, severe
    // alarms included.
    if (back && active(ALARM_NO_VESTRO) && operating_mode > MODE_OUTPUT_TEST)
        return true;
    if (back && alarm_word == 0)
        return true;
    // Needs at least one repeated alarm and no severe one; a single severe bit beside it keeps the
    // page.
    if (back && (alarm_word & REPEATED_ALARMS) != 0 && (alarm_word & SEVERE_ALARMS) == 0)
        return true;
    // For the door alarm the door flag is enough without a key. The test goes by the number shown,
    // not by alarm_word, so other active alarms do not hold the page.
    return shown_alarm_number == ALARM_DOOR_NOT_OPEN && (cycle_flag(CF_DOOR_CHANGED) || back);
}

// Builds the page beneath anew from alarm_return_screen, mostly through that screen's own builder,
// so its fields and lists are filled again. Screens without a case get their stored page number
// drawn.
void rebuild_return_page()
{
    const std::uint8_t screen = alarm_return_screen;
    switch (screen) {
    case SCREEN_HOME:
        show_home_page(HOME_ICON_NONE);
        break;
    case SCREEN_LANGUAGES:
        show_languages();
        break;
    case SCREEN_DELAYED_START_NOTE:
        // The note lies over another page, so the page named by previous_screen is built first and
        // the note drawn on top; the other order would cover the note.
        operating_mode = MODE_DELAYED_START;
        switch (previous_screen) {
        case SCREEN_RUNNING_PHASES:
            show_running_phases(list_half);
            break;
        case SCREEN_LEVELS:
        case 120:
        case 121:
            show_levels_half(list_half, level_cursor);
            break;
        case SCREEN_MANUAL_COOKING:
            show_page(PAGE_COOKING, -1, 1);
            break;
        case SCREEN_PHASE_LIST_EDITED:
            show_phase_list(0);
            break;
        case SCREEN_PHASE_LIST:
            show_phase_list(1);
            break;
        default:
            break;
        }
        show_delayed_start_note();
        break;
    case SCREEN_LEVELS:
    case 120:
    case 121:
        show_levels_half(list_half, level_cursor);
        break;
    case SCREEN_MACHINE_DATA:
        show_machine_data();
        break;
    case SCREEN_USER_BOOK:
        recipe_list_cursor = 0;
        (void)show_favourite_select();
        break;
    case SCREEN_COUNTERS:
        show_counters(0);
        break;
    case SCREEN_PROBE_READINGS:
        show_probe_readings();
        break;
    case SCREEN_PHASE_LIST_EDITED:
    case SCREEN_PHASE_LIST:
        // With a cycle running the list comes back at phase 1 in state 4, the same state that
        // start_from_dialog sets.
        if (cycle_runs()) {
            phase_list_state = 4;
            current_phase = 1;
            shown_phase = 1;
        }
        show_phase_list(screen == SCREEN_PHASE_LIST ? 1 : 0);
        break;
    case SCREEN_SPECIAL_CYCLE_B:
        // Two layers again: the phase list has to be there before the special cycle is shown over
        // it.
        show_phase_list(0);
        show_special_cycle_b();
        break;
    case SCREEN_RECIPE_PAGES:
        recipe_list_cursor = 0;
        list_half = 0;
        show_recipe_pages();
        break;
    case SCREEN_CATEGORY_LIST_0:
    case SCREEN_CATEGORY_LIST_1:
    case SCREEN_CATEGORY_LIST_2:
        recipe_list_cursor = 0;
        show_recipe_category(category_group);
        break;
    case SCREEN_RUNNING_PHASES:
        show_running_phases(list_half);
        break;
    case SCREEN_MANUAL_COOKING:
    case SCREEN_RECIPE_COOKING:
    case SCREEN_LEVEL_COOKING:
        // A first phase whose MODO_COT is 0 has nothing to bind, so the manual page is reset
        // instead. Either way the fields are set before the page is drawn.
        if (phase_table[1].MODO_COT == 0)
            reset_manual_page();
        else
            bind_phase_to_screen(shown_phase);
        show_page(alarm_return_page, -1, 1);
        break;
    case SCREEN_BOILER_STATE_NOTE:
        show_boiler_state_note();
        break;
    case SCREEN_REMINDER:
        show_maintenance_reminder(REMINDER_AFTER_ALARM);
        break;
    case SCREEN_MODE_BLOCKED_NOTE:
        show_mode_blocked_note();
        break;
    case SCREEN_WASH_REMINDER:
        // The washing reminder lies over the home page.
        show_home_page(HOME_ICON_NONE);
        screen_code = SCREEN_WASH_REMINDER;
        show_washing_reminder();
        // The reminder opens only while nothing runs; otherwise the home page stays.
        if (!message_page_shown())
            screen_code = SCREEN_HOME;
        break;
    case SCREEN_HACCP_PROMPT:
        show_haccp_prompt();
        break;
    case SCREEN_BOILER_BLOCK_PROMPT:
        show_boiler_block_prompt();
        break;
    case SCREEN_TANK_POPUP:
        show_tank_popup();
        break;
    case SCREEN_PASSWORD_PROMPT:
        show_password_prompt();
        break;
    case SCREEN_BURNER_TEST:
        show_burner_test(burner_under_test);
        break;
    default:
        show_page(alarm_return_page, alarm_return_rebuild != 0 ? 0 : -1, 1);
        break;
    }
}

// Acknowledges the detergent and drain alarms, goes back to the page beneath, and only then clears
// the one-shot alarms and copies the rest to memory. The builders therefore still see the one-shot
// bits in alarm_word.
void leave_alarm_page()
{
    if (active(ALARM_NO_VESTRO)) {
        alarm_word &= ~alarm_bit(ALARM_NO_VESTRO);
        control_flags[3] |= kDetergentAcknowledged;
        control_flags[1] |= CTL1_WASH_PAUSED;
        // param(263) is scaled by ten: 30 gives 300 ticks. The result must fit 16 bits, so 6553 is
        // the largest setting that does not wrap.
        detergent_check_ticks = static_cast<std::uint16_t>(param(263) * 10);
    }
    // The three drain alarms share one branch, so drain_failures rises by one even when several
    // are active.
    if (active(ALARM_NO_DRAIN) || active(ALARM_NO_DRAIN_FIRST_TRY) || active(ALARM_NO_DRAIN_REBOUND)) {
        control_flags[3] |= kDrainAlarmConfirmed;
        ++drain_failures;
        // In these modes the time of the failed step is taken off the program, not below 0: 500
        // ticks left and a timer of 120 leave 380, while 100 left leave 0. This must happen before
        // the timer is cleared.
        if (operating_mode == MODE_DE_CLEAN || operating_mode == MODE_PURVEL || operating_mode == MODE_DRN_CLEAN)
            program_ticks_left = program_ticks_left > boiler_step_timer ? program_ticks_left - boiler_step_timer : 0;
        boiler_step_timer = 0;
        alarm_word &= ~(alarm_bit(ALARM_NO_DRAIN_FIRST_TRY) | alarm_bit(ALARM_NO_DRAIN));
    }
    // These two screens keep a selection of their own, which is put back to its start before the
    // page is drawn.
    if (alarm_return_screen == SCREEN_KEYBOARD)
        keyboard_select_key(0);
    else if (alarm_return_screen == SCREEN_RELAY_BOARD)
        reset_relay_selectors();
    screen_code = alarm_return_screen;
    // A popup comes back over the page it covers: that page is drawn again
    // first (nothing of the alarm box may stay beside the popup), and the
    // popup's own return is kept (its builder would take the page shown for it).
    const bool popup = is_message_page(alarm_return_page);
    const std::uint8_t popup_return_screen = previous_screen;
    const std::int16_t popup_return_page = previous_page;
    // The page beneath is drawn only if it is a real page, neither a popup nor the alarm page
    // itself. The washing reminder is left out because its rebuild draws the home page first.
    if (popup && previous_page >= 0 && !is_message_page(previous_page) && previous_page != PAGE_ALARM &&
        alarm_return_screen != SCREEN_WASH_REMINDER)
        show_page(previous_page, -1, 1);
    rebuild_return_page();
    if (popup) {
        previous_screen = popup_return_screen;
        previous_page = popup_return_page;
    }
    if (alarm_return_screen != SCREEN_HOME)
        alarm_return_rebuild = 0;
    redraw_request = 1;

    // These bits are dropped whether or not their cause is gone, and before the copy below, so
    // they do not enter alarm_memory.
    for (const AlarmCode code : {ALARM_FLASH_SERIAL_ERROR, ALARM_OPEN_DOOR_COOLING, ALARM_RTC_ERROR, ALARM_DB_ERROR,
                                 ALARM_NO_DRAIN_REBOUND, ALARM_DOOR_NOT_OPEN})
        alarm_word &= ~alarm_bit(code);
    constexpr std::uint64_t kRemembered = alarm_bit(ALARM_NO_WATER) | alarm_bit(ALARM_BOILER_PROBE) |
                                          alarm_bit(ALARM_QUENCHING_PROBE) | alarm_bit(ALARM_CORE_PROBE) |
                                          alarm_bit(ALARM_CAVITY_FLAME_BLOCK) | alarm_bit(ALARM_BOILER_FLAME_BLOCK) |
                                          alarm_bit(ALARM_COMPONENTS_PREALARM) | alarm_bit(ALARM_NO_DRAIN) |
                                          alarm_bit(ALARM_LEVELS_PROBE) | alarm_bit(ALARM_LEVEL_UP) |
                                          alarm_bit(ALARM_LEVEL_DRAIN);
    // One remembered alarm is enough to copy the whole word, so other alarms active at that moment
    // go along. The OR keeps what earlier alarms left there.
    if (alarm_word & kRemembered)
        alarm_memory |= alarm_word;
    // While any alarm is still active the number last shown is kept.
    if (alarm_word == 0)
        shown_alarm_number = NO_ALARM_SHOWN;
}

} // namespace

// Runs on each pass while the alarm page is up: marks a clock alarm as seen, keeps the clock
// beneath current, then checks whether the page may close. If not, it simply stays for the next
// pass.
void handle_alarm_page()
{
    if (shown_alarm_number == ALARM_RTC_ERROR)
        tick_flags[1] |= kClockAlarmSeen;
    // The clock of the page beneath stays current beside the alarm box; the
    // page's status bar is not drawn with it, so that its live fields and
    // touch zones never come over the alarm box.
    if (clock_changed != 0) {
        const std::uint8_t beneath = alarm_return_screen;
        if (beneath == SCREEN_MANUAL_COOKING || beneath == SCREEN_RECIPE_COOKING ||
            beneath == SCREEN_LEVEL_COOKING || beneath == SCREEN_PHASE_LIST)
            (void)redraw_clock(PAGE_CLOCK_COOKING, CLOCK_COOKING_X, CLOCK_COOKING_Y, PAGE_ALARM, false);
        else if (beneath == SCREEN_HOME)
            (void)redraw_clock(home_clock_page(), CLOCK_HOME_X, CLOCK_HOME_Y, PAGE_ALARM, false);
        // Set again after the clock is drawn, so that the alarm page remains the current page
        // whatever the drawing did to it.
        current_page = PAGE_ALARM;
        // Cleared even when the page beneath has no clock to redraw here; otherwise this branch
        // would ask for a redraw on every pass.
        clock_changed = 0;
        redraw_request = 1;
    }
    if (may_leave_alarm_page()) {
        ui_activity = 1;
        leave_alarm_page();
    }
}
