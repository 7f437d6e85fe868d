// popup_answers.cpp - the answers to the popups of the cooking and
// maintenance flow.
//
// An answer first makes the covered screen current again (previous_screen),
// then builds its page by the kind of page it was: the level page, the phase
// lists, the running overview, or the cooking page bound to its shown phase.
// A popup that holds a running cycle (the pause, the programmed start, the
// reminders) keeps run_state at 3 while it is up and gives the cycle back
// when it closes, unless START closed it: the START key then goes on to the
// board-key task in the same pass, which resumes the cycle itself. Only the
// START question takes START for itself, so that the board-key task does not
// act on it a second time.
#include "statemachine/popup_answers.h"

#include "control/alarm_detect.h"
#include "control/boiler.h"
#include "control/cycle_operations.h"
#include "control/cycle_pages.h"
#include "control/cycle_state.h"
#include "control/cycle_supervisor.h"
#include "control/maintenance_requests.h"
#include "control/relay_link.h"
#include "data/haccp_rotation.h"
#include "data/machine_state.h"
#include "data/param_store.h"
#include "data/working_recipe.h"
#include "frame/input_devices.h"
#include "frame/wide_text.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screen/page_widgets.h"
#include "screen/screen_kit.h"
#include "screens/alarm_texts.h"
#include "screens/clock_fields.h"
#include "screens/cooking_page.h"
#include "screens/home_page.h"
#include "screens/level_pages.h"
#include "screens/maintenance_banners.h"
#include "screens/page_overlays.h"
#include "screens/phase_lists.h"
#include "screens/popups.h"
#include "screens/settings_pages.h"
#include "screens/special_cycles.h"
#include "screens/ui_text.h"
#include "screens/washing_pages.h"
#include "statemachine/handler_idiom.h"
#include "statemachine/job_pages.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"

namespace {

constexpr std::int16_t kPagePreheatA = 783;
constexpr std::int16_t kPageEmptyPhaseLines = 401;
constexpr std::uint8_t kBoilerNoticeClosed = 0x20; // cycle_flags byte 5
constexpr std::uint8_t kHomeBannerDrawn = 0x01;    // cycle_flags byte 7
constexpr std::uint8_t kBuzzerKept = 0xAC;         // buzzer_request bits an answered notice keeps
constexpr std::uint8_t kMaintReminderBits = 0x12;  // maint_requests: descaling by hours, due or soon

bool one_of(std::uint8_t v, std::initializer_list<std::uint8_t> set)
{
    for (std::uint8_t s : set)
        if (v == s)
            return true;
    return false;
}

void take_recipe_name() { wide_copy(name_text, working_recipe.recipe_name.data()); }

void bind_and_show_previous_page()
{
    bind_phase_to_screen(shown_phase);
    show_page(previous_page, -1, 1);
}

// The answer's end: the touch taken, the page presented.
void answered()
{
    consume_touch();
    redraw_request = 1;
}

// A zone touch latches (1) or nothing (0); the touch-consumed bit of the
// page before is cleared after the test, as in every handler.
void latch_on_touch()
{
    touch_latch = touch_pressed() ? 1 : 0;
    clear_consumed();
}

// The focus of a two-button popup: a zone touch takes its button and
// latches, encoder steps move it.
void two_button_focus()
{
    touch_latch = 0;
    if (touch_pressed()) {
        (void)focus_set(button_code);
        touch_latch = 1;
        ui_activity = 1;
    }
    clear_consumed();
    if (encoder_steps != 0) {
        (void)(encoder_steps < 0 ? focus_prev() : focus_next());
        redraw_request = 1;
        ui_activity = 1;
    }
}

// The page under the pause popup, the core-probe note and the reminders:
// the phase lists or the running overview; false for any other page.
bool rebuild_list_page(std::uint8_t screen)
{
    switch (screen) {
    case SCREEN_PHASE_LIST_EDITED:
        show_phase_list(0);
        return true;
    case SCREEN_PHASE_LIST:
        show_phase_list(1);
        return true;
    case SCREEN_RUNNING_PHASES:
        show_running_phases(list_half);
        return true;
    default:
        return false;
    }
}

void rebuild_after_pause(std::uint8_t screen)
{
    if (one_of(screen, {SCREEN_LEVELS, SCREEN_LEVEL_COOKING, SCREEN_LEVEL_EDITOR}))
        show_levels_half(list_half, level_cursor);
    else if (!rebuild_list_page(screen))
        bind_and_show_previous_page();
}

// The recipe's first phase on its page (the core-probe note and the reminders).
void show_first_phase(std::uint8_t screen, std::int16_t page)
{
    take_recipe_name();
    operating_mode = 0;
    current_phase = 1;
    shown_phase = 1;
    bind_phase_to_screen(1);
    if (screen == SCREEN_LEVELS || screen == SCREEN_LEVEL_COOKING)
        show_levels_half(list_half, level_cursor);
    else
        show_page(page, -1, 1);
}

std::int16_t page_behind_delayed_start(std::uint8_t screen)
{
    switch (screen) {
    case SCREEN_RUNNING_PHASES:
        return PAGE_RUNNING_PHASES;
    case SCREEN_MANUAL_COOKING:
    case SCREEN_RECIPE_COOKING:
    case SCREEN_LEVEL_COOKING:
        return PAGE_COOKING;
    case SCREEN_PHASE_LIST:
        return PAGE_PHASE_LIST;
    default:
        return current_page;
    }
}

// The phase list the screen had: the plain list for 118, the list with its
// adjustments otherwise.
void show_own_phase_list(std::uint8_t screen) { show_phase_list(screen == SCREEN_PHASE_LIST ? 1 : 0); }

bool cooking_page_behind(std::uint8_t screen)
{
    return one_of(screen, {SCREEN_MANUAL_COOKING, SCREEN_RECIPE_COOKING, SCREEN_LEVEL_COOKING, SCREEN_PHASE_LIST});
}

} // namespace

void redraw_clock_under_popup(std::int16_t message_page)
{
    if (clock_changed == 0)
        return;
    if (cooking_page_behind(previous_screen))
        (void)redraw_clock(PAGE_CLOCK_COOKING, CLOCK_COOKING_X, CLOCK_COOKING_Y, message_page);
    else if (previous_screen == SCREEN_HOME)
        (void)redraw_clock(home_clock_page(), CLOCK_HOME_X, CLOCK_HOME_Y, message_page);
}

void handle_pause_popup()
{
    run_state = RUN_PAUSED;
    latch_on_touch();
    if (param(256) != 0 && idle_timed_out())
        touch_latch = 1;
    const bool by_start = start_key();
    if (!by_start && !confirm_key() && touch_latch == 0 && !back_key())
        return;
    screen_code = previous_screen;
    rebuild_after_pause(previous_screen);
    const bool reminder_due =
        param(46) == 0 && maint_requests != 0 &&
        (cycle_flag(CF_MAINT_OVERRIDE) || (maint_requests & kMaintReminderBits) != 0) &&
        (!cycle_flag(CF_NO_STEAM) || cycle_flag(CF_HUMIDITY_USED));
    if (reminder_due)
        show_maintenance_reminder(REMINDER_PERIODIC);
    else if (!by_start)
        run_state = RUN_COOKING;
    answered();
}

void handle_cooking_end()
{
    latch_on_touch();
    if (!start_key() && !confirm_key() && touch_latch == 0 && !back_key())
        return;
    buzzer_request &= kBuzzerKept;
    buzzer_command = 0;
    cooking_notice_flag = 0;
    screen_code = previous_screen;
    switch (previous_screen) {
    case SCREEN_LEVELS:
        show_levels_half(list_half, level_cursor);
        break;
    case SCREEN_PHASE_LIST:
    case SCREEN_PHASE_LIST_EDITED:
    case SCREEN_RECIPE_COOKING:
        show_own_phase_list(previous_screen);
        break;
    case SCREEN_RUNNING_PHASES:
        show_running_phases(list_half);
        break;
    default:
        bind_and_show_previous_page();
        break;
    }
    const std::uint32_t since_washing = machine_state.service_counters[SERVICE_DIRTY_OVEN_INDEX];
    if (run_state == RUN_IDLE && param(264) != 0 &&
        since_washing > static_cast<std::uint32_t>(static_cast<std::uint16_t>(param(264))))
        show_washing_reminder();
    answered();
}

void handle_delayed_start_note()
{
    const bool stopping_alarm = (alarm_word & (((std::uint64_t{1} << 20) - 1) | alarm_bit(ALARM_HIGH_TEMP_BOILER))) != 0;
    if (!stopping_alarm)
        run_state = RUN_PAUSED;
    operating_mode = MODE_DELAYED_START;
    if (clock_changed != 0)
        (void)redraw_clock(PAGE_CLOCK_DELAYED, CLOCK_COOKING_X, CLOCK_COOKING_Y,
                           page_behind_delayed_start(previous_screen));
    if (!start_key())
        return;
    // START now: the programmed start begins at once (the board-key task
    // takes the same key and clears the programme).
    if (level_mode != 0 && cycle_flag(CF_LEVEL_TIMERS))
        start_waiting_levels();
    run_state = RUN_COOKING;
    clock_fields[CLOCK_FIELD_DAY_MINUTE] = 0;
    refresh_clock_fields();
    screen_code = previous_screen;
    take_recipe_name();
    switch (previous_screen) {
    case SCREEN_RUNNING_PHASES:
        show_running_phases(list_half);
        break;
    case SCREEN_MANUAL_COOKING:
        show_page(previous_page, -1, 1);
        break;
    case SCREEN_PHASE_LIST:
    case SCREEN_PHASE_LIST_EDITED:
    case SCREEN_RECIPE_COOKING:
        show_own_phase_list(previous_screen);
        break;
    default:
        show_levels_half(list_half, level_cursor);
        break;
    }
    answered();
}

void handle_empty_phase_note()
{
    latch_on_touch();
    if (!start_key() && !confirm_key() && touch_latch == 0 && !back_key())
        return;
    screen_code = previous_screen;
    set_option_captions();
    take_recipe_name();
    multiprobe_marks[1] = 0;
    set_language_text(multiprobe_caption, 309);
    show_page(previous_page, -1, 1);
    if ((phase_table[shown_phase].MODO_COT & MODE_MASK) == 0 && cooking_page_variant != 0) {
        for (std::size_t i = 0; i < mode_captions.size(); ++i)
            set_language_text(mode_captions[i], 197 + static_cast<int>(i));
        cooking_page_variant = 0;
        draw_badge(kPageEmptyPhaseLines, 0, 0);
    }
    answered();
}

void handle_near_end()
{
    latch_on_touch();
    if (idle_timed_out())
        touch_latch = 1;
    if (!start_key() && !confirm_key() && touch_latch == 0 && !back_key())
        return;
    screen_code = previous_screen;
    switch (previous_screen) {
    case SCREEN_COOKING_OPTIONS:
        // Over the options popup: its page is still there.
        screen_code = edit_return_screen;
        break;
    case SCREEN_PHASE_LIST:
    case SCREEN_PHASE_LIST_EDITED:
    case SCREEN_RECIPE_COOKING:
        show_own_phase_list(previous_screen);
        break;
    case SCREEN_RUNNING_PHASES:
        show_running_phases(list_half);
        break;
    case SCREEN_MANUAL_COOKING:
        bind_and_show_previous_page();
        break;
    default:
        show_page(previous_page, -1, 1);
        break;
    }
    answered();
}

void handle_haccp_prompt()
{
    two_button_focus();
    if (!confirm_key() && touch_latch == 0 && !back_key())
        return;
    popup_offset_x = 0;
    popup_offset_y = 0;
    if (focus_index == 0) {
        show_haccp_menu();
    } else {
        job_code = JOB_ARCHIVE_HACCP_ASKED;
        rotate_haccp_logs_bg();
    }
    answered();
}

void handle_probe_note()
{
    latch_on_touch();
    if (!confirm_key() && touch_latch == 0 && !back_key())
        return;
    clear_cycle_flag(CF_PROBE_NOTE_CONFIRMED);
    screen_code = previous_screen;
    if (!rebuild_list_page(previous_screen))
        show_first_phase(previous_screen, edit_return_page);
    answered();
}

void handle_boiler_state_note()
{
    if (boiler_state == BOILER_READY) {
        touch_latch = 1;
    } else {
        latch_on_touch();
        if (boiler_state != shown_boiler_state)
            show_boiler_state_note();
    }
    redraw_clock_under_popup(current_page);
    // While the boiler's drain is pending (and it is not ready), only a touch closes the note.
    const bool keys_count = machine_state.boiler_counters_row1.ORE_BOILER == 0 || boiler_state == BOILER_READY;
    if (touch_latch == 0 && !(keys_count && (confirm_key() || back_key())))
        return;
    clear_cycle_flag(CF_PROBE_NOTE_CONFIRMED);
    screen_code = previous_screen;
    cycle_flags[5] |= kBoilerNoticeClosed;
    show_home_page(HOME_ICON_NONE);
    answered();
}

void handle_boiler_block()
{
    redraw_clock_under_popup(current_page);
    two_button_focus();
    if (!confirm_key() && touch_latch == 0 && !back_key())
        return;
    screen_code = previous_screen;
    if (focus_index == 0) {
        boiler_state = 0;
        clear_drain_count();
    } else {
        // Declared ready by the cook: the drain fault goes to the service.
        boiler_state = BOILER_READY;
        service_request_set(MAINT_DRAIN);
    }
    show_home_page(HOME_ICON_NONE);
    answered();
}

void handle_reminder()
{
    reminder_countdown = static_cast<std::int16_t>(
        (maint_requests & MAINT_DESCALE_HOURS) && param(286) != 0 ? param(286) : 300);
    cycle_flags[7] &= static_cast<std::uint8_t>(~kHomeBannerDrawn);
    home_reminder_ticks = 10;
    redraw_clock_under_popup(current_page);
    latch_on_touch();
    const bool by_start = start_key();
    if (!by_start && !confirm_key() && touch_latch == 0 && !back_key())
        return;
    clear_cycle_flag(CF_PROBE_NOTE_CONFIRMED);
    screen_code = previous_screen;
    if (previous_screen == SCREEN_SPECIAL_CYCLE_A) {
        show_page(kPagePreheatA, -1, 1);
    } else if (rebuild_list_page(previous_screen)) {
        // the list page again
    } else if (previous_screen == SCREEN_HOME && run_state == RUN_IDLE) {
        show_home_page(HOME_ICON_NONE);
    } else {
        show_first_phase(previous_screen, PAGE_COOKING);
    }
    if (!by_start && run_state != RUN_IDLE)
        run_state = RUN_COOKING;
    answered();
}

void handle_wash_reminder()
{
    redraw_clock_under_popup(current_page);
    if (touch_pressed() && button_code == 1) {
        previous_screen = SCREEN_HOME;
        previous_page = PAGE_HOME;
        show_machine_data();
        answered();
        return;
    }
    latch_on_touch();
    if (!confirm_key() && touch_latch == 0)
        return;
    if (machine_state.service_counters[SERVICE_DIRTY_OVEN_INDEX] == 0)
        show_home_page(HOME_ICON_NONE);
    else
        show_washing_program();
    answered();
}

void handle_start_prompt()
{
    two_button_focus();
    if (start_key()) {
        // START answers "start now"; the board-key task does not see it again.
        (void)focus_set(1);
        touch_latch = 1;
        board_key_flags &= static_cast<std::uint8_t>(~INPUT_EVENT);
    }
    const bool back = back_key();
    if (!back && !confirm_key() && touch_latch == 0)
        return;
    screen_code = previous_screen;
    popup_offset_x = 0;
    popup_offset_y = 0;
    if (back) {
        switch (previous_screen) {
        case SCREEN_LEVELS:
            show_levels_half(list_half, level_cursor);
            break;
        case SCREEN_MANUAL_COOKING:
        case SCREEN_RUNNING_PHASES:
        case SCREEN_LEVEL_COOKING:
            current_phase = 1;
            shown_phase = 1;
            if (recipe_phase_count >= 2) {
                show_running_phases(0);
            } else {
                bind_phase_to_screen(1);
                show_page(PAGE_COOKING, -1, 1);
            }
            break;
        case SCREEN_PHASE_LIST_EDITED:
        case SCREEN_PHASE_LIST:
            current_phase = 1;
            shown_phase = 1;
            show_phase_list(0);
            break;
        default:
            show_page(previous_page, -1, 1);
            break;
        }
    } else if (focus_index == 0) {
        // Preheat first.
        switch (previous_screen) {
        case SCREEN_LEVELS:
            screen_code = SCREEN_LEVEL_COOKING;
            show_page(PAGE_COOKING, -1, 1);
            show_special_cycle_a();
            break;
        case SCREEN_MANUAL_COOKING:
        case SCREEN_RUNNING_PHASES:
        case SCREEN_LEVEL_COOKING:
            show_special_cycle_a();
            break;
        case SCREEN_PHASE_LIST_EDITED:
        case SCREEN_PHASE_LIST:
            show_phase_list(0);
            show_special_cycle_b();
            break;
        default:
            show_page(previous_page, -1, 1);
            break;
        }
    } else if (alarm_severity() == 0 && previous_screen != SCREEN_RECIPE_CHOICE) {
        show_page(previous_page, -1, 1);
        start_cooking();
    } else {
        reshow_by_recipe_kind();
        shown_alarm_number = 255;
    }
    preheat_indicator = 0;
    answered();
}
