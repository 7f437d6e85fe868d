// ui_startup.cpp - start_user_interface: the screens prepared and the first
// page chosen.
//
// The steps run in a fixed order, each that can take long after a watchdog
// kick. The list pages are drawn once into the back buffer so that their
// first real showing is quick, and nothing of that is presented. The page of
// an interrupted cooking cycle is chosen by the kind of recipe it ran (a
// levels recipe, a user recipe of one or several phases, a maker's recipe);
// the cycle itself is started again by the cycle supervisor, which sees
// power_fail_resume. A washing or descaling program resumes by its mode: the
// washing programs restart from their first step when they were stopped in
// the first twelve, the boiler programs go on from the phase they saved (the
// descaling from the start of that phase's section), never from phase 0, so
// that a descaler already dosed is not dosed again.
#include "screens/ui_startup.h"

#include "control/boiler.h"
#include "control/cycle_operations.h"
#include "control/cycle_state.h"
#include "control/damper.h"
#include "control/descaling.h"
#include "control/descaling_check.h"
#include "control/maintenance_requests.h"
#include "control/pending_edits.h"
#include "control/phase_scan.h"
#include "control/setpoints.h"
#include "control/tray_timers.h"
#include "data/machine_state.h"
#include "data/nameplate.h"
#include "data/param_store.h"
#include "data/recipe_db.h"
#include "data/recipe_lists.h"
#include "data/working_recipe.h"
#include "data/working_recipe_copy.h"
#include "frame/device_helpers.h"
#include "frame/input_devices.h"
#include "frame/program_frame.h"
#include "frame/wide_text.h"
#include "screen/keyboard.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screen/page_widgets.h"
#include "screen/screen_kit.h"
#include "screens/clock_fields.h"
#include "screens/cooking_page.h"
#include "screens/home_page.h"
#include "screens/level_pages.h"
#include "screens/page_overlays.h"
#include "screens/phase_lists.h"
#include "screens/popups.h"
#include "screens/recipe_lists.h"
#include "screens/ui_text.h"
#include "screens/washing_pages.h"
#include "statemachine/common_tail.h"
#include "statemachine/dial_editors.h"
#include "statemachine/recipe_book_handlers.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"

#include <cstdio>

namespace {

constexpr std::int16_t kPageWarmUp = 739;
constexpr int kTextManual = 17;
constexpr int kTextMultiLevel = 310;
constexpr std::uint16_t kResumeMakers = 1;

void kick() { (void)watchdog_command(WATCHDOG_KICK); }

bool recipe_named(int text)
{
    return wide_compare(working_recipe.recipe_name.data(), language_text(text)) == 0;
}

// Step 2: the list pages drawn once, not presented.
void warm_up_pages()
{
    for (int row = 1; row <= 10; ++row)
        wide_copy(list_row_texts[static_cast<std::size_t>(row)], to_wide("123456789abcdef"));
    list_set_provider(category_recipe_row, 7, 0);
    show_page(PAGE_CATEGORY_LIST, -1, 1);
    kick();
    list_set_provider(paged_recipe_row, 10, 0);
    show_page(PAGE_RECIPE_PAGES, -1, 1);
    kick();
    show_page(kPageWarmUp, -1, 1);
    kick();
    show_phase_list(0);
    redraw_request = 0;
}

// Step 11, and the end of a resumption that failed: an empty manual recipe,
// the cooking page drawn once, then the home page.
void start_on_home_page()
{
    reset_manual_page();
    reset_manual_recipe();
    set_language_text(name_text, kTextManual);
    screen_code = SCREEN_HOME;
    recipe_list_row = 0;
    clear_text(cooking_lines[0]);
    title_is_long = 0;
    status_bar_kind = 2;
    show_page(PAGE_COOKING, -1, 1);
    operating_mode = 0;
    show_home_page(HOME_ICON_NONE);
    home_zone = 0;
    redraw_request = 1;
    time_state_copy = time_state;
    set_temp_state_copy = set_temp_state;
}

std::uint8_t counted_phases()
{
    std::uint8_t n = 0;
    while (n < RECIPE_PHASES && phase_table[static_cast<std::size_t>(n + 1)].MODO_COT != 0)
        ++n;
    return n;
}

// Step 9.12: the page of the resumed cycle.
void show_resumed_page()
{
    if (level_mode != 0) {
        setup_level_list(static_cast<std::uint8_t>(level_mode - 1));
        recipe_category_flags[2] = level_mode;
        show_levels_half(list_half, level_cursor);
    } else if (recipe_from_builder == 0 && recipe_phase_count > 1) {
        show_running_phases(list_half);
    } else if (recipe_from_builder == 0) {
        screen_code = SCREEN_MANUAL_COOKING;
        status_bar_kind = 2;
        show_page(PAGE_COOKING, -1, 1);
    } else {
        phase_list_state = 4;
        show_phase_list(0);
    }
}

// Step 9: a cooking cycle that a power failure interrupted. False when its
// recipe cannot be reloaded.
bool resume_cooking_cycle()
{
    const ConfRow &row = machine_state.resume_row;
    set_cycle_flag(CF_POWER_FAIL_RESUME);
    set_cycle_flag(CF_RESUMED_PAGE);
    recipe_id = static_cast<std::int16_t>(row.NUM_P);
    shown_phase = clamp_phase(row.NUM_F);
    phase_minutes_left = row.TIMER;
    recipe_from_builder = row.MORVEL == kResumeMakers ? 1 : 0;
    level_mode = row.MORVEL > 1 ? static_cast<std::uint8_t>(row.MORVEL - 1) : 0;
    kick();
    load_working_recipe();
    if (state_db_error != 0)
        return false;

    save_as_new = 0;
    recipe_list_row = 0;
    if (recipe_named(kTextManual) || recipe_named(kTextMultiLevel))
        save_as_new = 1;
    else if (recipe_from_builder == 0)
        recipe_stored = 1;
    wide_copy(name_text, working_recipe.recipe_name.data());

    if (recipe_from_builder != 0) {
        recipe_id = static_cast<std::int16_t>(row.NUM_P);
        kick();
        read_recipe_db(RECIPE_OP_LOAD_EDITS);
        kick();
        read_recipe_db(RECIPE_OP_LOAD_BUILDER_PREHEAT);
        kick();
        read_recipe_db(RECIPE_OP_CATEGORY_OF_ID);
        count_pending_edits();
        wide_copy(title_text, working_recipe.recipe_category_name.data());
    }

    current_phase = shown_phase;
    screen_code = static_cast<std::uint8_t>(row.STATO);
    operating_mode = static_cast<std::uint8_t>(row.STATI);

    recipe_phase_count = counted_phases();
    shown_phase_count = recipe_phase_count;

    const std::uint16_t first_mode = phase_table[1].MODO_COT;
    if (first_mode & MODE_CONVECTION)
        auto_step_index = 0;
    if (first_mode & MODE_COMBI)
        auto_step_index = 2;
    if (first_mode & MODE_STEAM)
        auto_step_index = 4;
    compute_auto_step_target();

    recipe_has_delta_t = 0;
    PhaseSlot &shown = phase_table[shown_phase];
    if (shown.SET_SPILLONE != 0) {
        set_cycle_flag(CF_CORE_PHASE);
        phase_table[current_phase].SET_TIMER = 0;
    } else if (phase_table[row.NUM_F].SET_TIMER == PHASE_NO_TIME_LIMIT) {
        phase_minutes_left = 0;
    }
    if (shown.MODO_COT & MODE_DELTA_T) {
        set_cycle_flag(CF_RESUMED_DELTA_T);
        recipe_has_delta_t = 1;
        chamber_setpoint_memory = static_cast<std::int16_t>(param(81));
    }

    scan_phase_table();
    bind_phase_to_screen(shown_phase);
    time_state_copy = time_state;
    cooking_page_reshow = 0;
    if (phase_minutes_left < 0)
        phase_minutes_left = 0;
    if (operating_mode == MODE_DELAYED_START)
        cooking_page_reshow = 1;
    clock_changed = 0;
    title_is_long = text_length(name_text) > 20 ? 1 : 0;
    list_half = shown_phase != 0 ? static_cast<std::uint8_t>((shown_phase - 1) / PHASES_PER_HALF) : 0;

    show_resumed_page();
    shown_temperature = shown.SET_CAMERA;

    if (operating_mode == MODE_DELAYED_START) {
        previous_screen = screen_code;
        popup_offset_x = 0;
        popup_offset_y = 0;
        previous_page = current_page;
        start_cooking();
        show_delayed_start_note();
        set_cycle_flag(CF_POWER_FAIL_RESUME);
    }
    redraw_request = 1;
    update_setpoints();

    if (recipe_from_builder != 0 && level_mode == 0) {
        recipe_origin_list = SCREEN_RECIPE_PAGES;
        recipe_origin_list_page = PAGE_RECIPE_PAGES;
        recipe_origin_screen = category_group == 0 ? SCREEN_CATEGORY_LIST_0 : SCREEN_CATEGORY_LIST_1;
        recipe_origin_page = PAGE_CATEGORY_LIST;
    } else if (level_mode == 0) {
        cooking_origin_screen = SCREEN_HOME;
    } else {
        recipe_origin_screen = SCREEN_CATEGORY_LIST_1;
        recipe_origin_page = PAGE_CATEGORY_LIST;
    }
    boiler_state = BOILER_READY;
    return true;
}

// Step 10: a washing or descaling program that a power failure interrupted.
void resume_washing_program()
{
    const ConfRow &row = machine_state.resume_row;
    wash_elapsed_ticks = 0;
    set_cycle_flag(CF_POWER_FAIL_RESUME);
    set_temp_state = 0;
    time_state = 6;
    phase_mode_icon = 0;
    wash_icon_state = param(218) == 2 ? 5 : 0;
    operating_mode = static_cast<std::uint8_t>(row.STATI);
    operating_substate = row.SOTTOSTATO;
    screen_code = static_cast<std::uint8_t>(row.STATO);
    set_language_text(title_text, 116);

    switch (operating_mode) {
    case MODE_DE_CLEAN:
        wash_program_set = 4;
        info_focus = 0;
        set_temp_state = 2;
        wash_icon_state = 7;
        boiler_step_timer = 0;
        wash_phase = descaling_restart_phase(row.SOTTOSTATO);
        program_ticks_left = descaling_duration(wash_phase);
        // The program takes its time left from its held copy in each phase.
        held_descaling_ticks[PROGRAM_DESCALING] = program_ticks_left;
        break;
    case MODE_DRN_CLEAN: {
        wash_program_set = 4;
        info_focus = 1;
        set_language_text(title_text, 116);
        wash_icon_state = 8;
        phase_mode_icon = 1;
        // The drain cleaning goes on from the phase it saved.
        wash_phase = static_cast<std::uint8_t>(row.SOTTOSTATO & 0xff);
        const char *labels[] = {"ING.", "SV", "ING.", "DOWN", "ING.", "UP"};
        const std::size_t slots[] = {7, 2, 3, 4, 5, 6};
        for (std::size_t i = 0; i < 6; ++i)
            wide_copy(text_slots[slots[i]], to_wide(labels[i]));
        // The three boiler inputs in the rows the washing page keeps them in.
        row_frame = 1;
        for (std::size_t i = 0; i < BOILER_INPUT_BITS.size(); ++i)
            wash_input_states[i] = (board_inputs & BOILER_INPUT_BITS[i]) != 0 ? 1 : 0;
        break;
    }
    case MODE_PURVEL:
    case MODE_HARD_CLEAN_PURVEL:
    case MODE_HARD_PLUS_CLEAN_PURVEL:
        wash_program_set = 5;
        info_focus = static_cast<std::uint8_t>(operating_mode - 25);
        wash_icon_state = param(218) == 2 ? 6 : 3;
        if (operating_mode == MODE_PURVEL) {
            set_temp_state = 2;
            wash_icon_state = 4;
            // The automatic descaling goes on from the phase it saved: from
            // phase 0 it would dose the descaler a second time.
            wash_phase = static_cast<std::uint8_t>(row.SOTTOSTATO & 0xff);
        }
        break;
    default:
        // 21 to 25.
        wash_program_set = 2;
        info_focus = static_cast<std::uint8_t>(operating_mode - MODE_CL_CLEAN);
        if (operating_mode == MODE_CL_CLEAN)
            wash_icon_state = 2;
        break;
    }

    load_washing_programs(2);
    wash_programs = wash_program_sets[wash_program_set];
    washing_program_title(info_focus);
    shown_phase_count = info_focus < wash_programs.size()
                            ? static_cast<std::uint16_t>(wash_programs[info_focus].steps)
                            : 0;

    const bool washing_steps = (operating_mode >= MODE_CL_CLEAN && operating_mode <= MODE_HARD_PLUS_CLEAN) ||
                               operating_mode == MODE_HARD_CLEAN_PURVEL ||
                               operating_mode == MODE_HARD_PLUS_CLEAN_PURVEL;
    if (washing_steps) {
        if (row.SOTTOSTATO <= 12) {
            operating_substate = 0;
        } else {
            program_ticks_left = 0;
            wash_step_timer = 0;
        }
    }

    clear_text(text_slots[10]);
    clear_text(preheat_line_2);
    clear_text(preheat_line_3);
    show_page(PAGE_WASHING, -1, 1);
    redraw_request = 1;
    boiler_state = BOILER_READY;
}

} // namespace

std::uint8_t descaling_restart_phase(std::uint16_t saved_phase)
{
    if (saved_phase <= 8)
        return 0;
    if (saved_phase <= 10)
        return 9;
    if (saved_phase <= 17)
        return 11;
    return 18;
}

void show_machine_data_notice()
{
    screen_code = SCREEN_HOME;
    show_home_page(HOME_ICON_MACHINE_DATA);
    home_zone = 0;
    popup_offset_x = 0;
    popup_offset_y = 0;
    screen_code = SCREEN_MACHINE_NOTE;
    set_language_text(text_slots[1], 114);
    set_language_text(text_slots[2], 115);
    set_language_text(text_slots[3], 430);
    reset_manual_page();
    // One button: the notice has a single answer.
    show_message_box(static_cast<std::uint16_t>(MSGBOX_PAGE_TWO_LINES_LOW), 0, 1, 0);
    redraw_request = 1;
    boiler_state = BOILER_READY;
}

void start_user_interface()
{
    // 1, 2.
    reset_screen_state();
    kick();
    warm_up_pages();
    // 3.
    keyboard_select_key(0);
    wide_copy(text_slots[10], to_wide("SET"));
    // 4.
    kick();
    load_gas_list();
    kick();
    load_tray_list();
    kick();
    load_nameplate();
    kick();
    load_max_probes();
    // 5.
    kick();
    refresh_clock_fields();
    rtc_to_system(0);
    // 6.
    kick();
    wash_program_set = 2;
    wash_programs = wash_program_sets[wash_program_set];
    chamber_setpoint_memory = static_cast<std::int16_t>(param(81));
    edit_target = &edit_value;
    recipe_name_arg = title_text.data();
    read_recipe_db(RECIPE_OP_LOAD_PREHEAT_SLOTS);
    // 7.
    operating_mode = 0;
    operating_substate = 0;
    damper_queue_push();
    clear_pending_edits();
    reset_level_names();
    reset_manual_page();

    const ConfRow &row = machine_state.resume_row;
    if ((setup_state & SETUP_NAMEPLATE) == 0) {
        // 8.
        show_machine_data_notice();
    } else {
        // 9 to 11.
        setup_state |= SETUP_COMPLETE;
        if (row.NUM_F != 0) {
            if (!resume_cooking_cycle()) {
                std::fprintf(stderr, "The interrupted cycle cannot be resumed: its recipe cannot be read\n");
                clear_cycle_flag(CF_POWER_FAIL_RESUME);
                clear_cycle_flag(CF_RESUMED_PAGE);
                clear_cycle_flag(CF_CORE_PHASE);
                clear_cycle_flag(CF_RESUMED_DELTA_T);
                clear_resume_state();
                start_on_home_page();
            }
        } else if (row.STATI > 20) {
            resume_washing_program();
        } else {
            start_on_home_page();
        }
    }
    // 12.
    kick();
    count_user_recipes();
    compute_descaling_interval();
    if (setup_state == SETUP_COMPLETE)
        check_descaling_schedule();
    recipe_db_error = 0;
    alarm_word_logged = 0;
    touch_zone = 0xFFFF;
}
