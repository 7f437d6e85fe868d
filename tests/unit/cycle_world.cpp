// cycle_world.cpp - the clean cycle state of the unit tests.
#include "cycle_world.h"

#include "control/buzzer_command.h"
#include "data/haccp_log.h"
#include "data/log_files.h"
#include "platform/board_path.h"
#include "screens/clock_fields.h"

#include <fstream>
#include <string>

// Puts the globals of the cycle tasks into a known state and reads back what the tasks logged.
// reset_cycle_world() writes the variables directly and leaves an empty recipe; a test then calls
// set_recipe() and changes single inputs through the key and door helpers. The reset also removes
// the cooking log, so haccp_events() returns only what was logged since then. The board root must
// be in use before the reset, as CycleTest::SetUp() arranges, because the log lives under it.
void set_recipe(const std::vector<PhaseFields> &phases, std::uint16_t finishes)
{
    working_recipe = RecipeBlock{};
    working_recipe.recipe_finishes = finishes;
    // Phases beyond the fifteenth are dropped silently, as the recipe has no slot for them.
    for (std::size_t i = 0; i < phases.size() && i < 15; ++i) {
        PhaseSlot &slot = working_recipe.recipe_phases[i];
        const PhaseFields &p = phases[i];
        // The slot holds humidity before chamber and core, while PhaseFields puts it after the
        // timer. The values are matched by position, so a change to either order must be followed
        // here.
        slot = PhaseSlot{p.mode, p.humidity, p.chamber, p.core, p.timer, p.fan, p.preopen, 0};
    }
    recipe_probe_setpoints = {};
}

void reset_cycle_world()
{
    // Must come first: the fill would wipe out the neutral values set below it.
    param_values.fill(0);
    set_param(76, 1);   // Celsius
    set_param(132, 1);  // cooking record every minute
    set_param(147, 10);
    set_param(148, 300);
    set_param(181, 30);
    set_param(38, 50);
    set_param(16, 300);
    set_param(46, 1);   // no boiler unless a test says so
    set_param(110, 70);
    set_param(111, 75);
    set_param(112, 80);

    operating_mode = 0;
    operating_substate = 0;
    run_state = RUN_IDLE;
    current_phase = 1;
    shown_phase = 1;
    phase_minutes_left = total_minutes_left = elapsed_minutes = 0;
    cooling_target = 0;
    recipe_open_ended = preheat_cycle = preheat_hold = 0;
    finish_option = 0;
    saved_phase_mode = saved_phase_fan = saved_phase_chamber = saved_phase_humidity = 0;
    saved_phase_flags = 0;
    holding_chamber_target = holding_core_target = 0;
    end_wait_seconds = 0;
    end_input_window = 0;
    reminder_seconds = edit_phase_timer = edit_minutes_left = 0;
    mode_stack.fill(0);
    mode_stack_depth = 0;
    cycle_ended = 0;
    cooking_log_countdown = 0;
    list_half = level_cursor = phase_list_state = door_check_off = burner_test_active = 0;
    probe_target_mask = probe_choice_mask = 0;
    link_loss_latched = 0;
    cycle_flags.fill(0);
    vent_preopen_minutes = core_at_phase_start = near_end_minutes = 0;
    setpoint_cap_countdown = setpoint_cap_active = 0;
    fan_change_ticks = service_test_cycle = store_on_start = 0;
    core_probe_in_use = 0;
    chamber_setpoint = 0;
    humidity_setpoint = 0;
    indicator_bits = 0;
    clear_core_history(true);
    vent_key_held = 0;
    vent_open_ticks = 0;
    clear_pending_edits();
    pending_edit_count = 0;
    pending_change_bits = 0;
    edits_removed = 0;

    set_recipe({});
    level_mode = 0;
    recipe_from_builder = 0;
    recipe_phase_count = 0;
    shown_phase_count = 0;
    machine_state = MachineStateRecord{};
    delayed_start = DelayedStart{};
    clock_now.fill(0);
    alarm_word = 0;
    buzzer_request = 0;
    buzzer_command = 0;
    buzzer_repeat_count = 0;
    control_flags.fill(0);
    heating_requests = 0;
    tick_flags.fill(0);
    board_inputs = 0x0002; // door closed
    chamber_temp = 20;
    core_temp = 20;
    multiprobe_temps.fill(20);
    // Has to be above 0, or the first pass of every test would treat the link as lost and stop the
    // cycle.
    link_alive_counter = 100;
    boiler_state = 9;
    maint_requests = 0;
    damper_queue.fill(0);
    damper_read_index = 0;
    damper_moving = 0;
    screen_code = SCREEN_MANUAL_COOKING;
    previous_screen = 0;
    previous_page = 0;
    current_page = 711;
    preheat_indicator = 0;
    core_rise = 0;
    notice_repeat_count = 0;
    shutting_down = 0;
    clear_board_keys();
    (void)remove_log_file(HACCP_COOKING_CSV);
}

std::vector<std::uint8_t> haccp_events()
{
    std::vector<std::uint8_t> events;
    std::ifstream in(board_path(HACCP_COOKING_CSV), std::ios::binary);
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        if (n <= 2)
            continue; // the title lines
        // The file is opened in binary mode, so a carriage return before the line feed stays in
        // the line and would spoil the text comparison.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // The state is the last tab-separated column. In a line without a tab, npos + 1 wraps to 0
        // and the whole line is taken.
        const std::string state = line.substr(line.find_last_of('\t') + 1);
        // Stays 0xff when no text matches, so an unknown line still counts as one entry and keeps
        // its place in the order.
        std::uint8_t code = 0xff;
        for (std::size_t c = 0; c < HACCP_COOK_STATE_TEXTS.size(); ++c)
            if (state == HACCP_COOK_STATE_TEXTS[c])
                code = static_cast<std::uint8_t>(c);
        events.push_back(code);
    }
    return events;
}

void press_board_key(std::uint8_t key)
{
    board_key_code = key;
    board_key_flags = 0x20 | 0x02 | 0x08;
    board_key_repeat_code = key;
    board_key_repeat_flags = 0x08;
}

void tap_board_key(std::uint8_t key)
{
    // A tap differs from a press in that the key stands only in the repeat code; the main code is
    // 0 and bit 0x40 is set as well.
    board_key_code = 0;
    board_key_flags = 0x20 | 0x02 | 0x40 | 0x08;
    board_key_repeat_code = key;
    board_key_repeat_flags = 0x08;
}

void clear_board_keys()
{
    board_key_code = 0;
    board_key_flags = 0;
    board_key_repeat_code = 0;
    board_key_repeat_flags = 0;
}

// Clears the door bit alone; a set bit means closed.
void open_door() { board_inputs &= static_cast<std::uint16_t>(~0x0002); }
void close_door() { board_inputs |= 0x0002; }
