// control_rig.cpp - the child that runs main's frame for the control tests,
// and the test's side of its command and status files.
//
// Command words, one per line:
//   param N V                    parameter N := V, saved as an editor saves it
//                                (the burner and fan setup follow)
//   phase N MODO SP HUM TIMER FAN    phase N of the working recipe
//   set NAME V                   run_state, operating_mode, current_phase,
//                                chamber_setpoint, humidity_setpoint,
//                                boiler_state, drain_failures, setup_state,
//                                phase_minutes_left, alarm_reset_request,
//                                boiler_stamp (the last drain's date)
//   cycle B b 0|1, control B b 0|1   a bit of cycle_flags / control_flags
//   release-preheat 0|1          stand in for the cycle supervisor: a cycle
//                                held in RUN_PREHEAT goes on once the boiler
//                                no longer warms up
//   answer-drain 0|1             stand in for the user on the alarm page: a
//                                drain alarm is confirmed at once
//   ack                          acknowledge the active alarms (alarm page)
//   start-values                 the start values that depend on parameters
//   program MODE                 start washing or descaling program MODE as the
//                                washing page does on START (step and phase 0)
//   end-programs 0|1             stand in for the washing page: a program that
//                                reached its end is ended (mode, step, phase 0)
//   abort                        the washing page's abort: wash_end, then mode,
//                                step and phase 0
//   confirm-drain 0|1            stand in for the user on the alarm page: a
//                                drain alarm (29, 40) is confirmed and cleared
//   set also takes operating_substate, wash_phase, boiler_hours (ORE_BOILER),
//   boiler_base (row 1 ORE_BOILER_ON), detergent_consumed, descaler_consumed
//
// The status reports clock_date, the date of clock_now as yyyymmdd.
#include "control_rig.h"

#include "control/alarm_detect.h"
#include "control/board_status.h"
#include "control/boiler.h"
#include "control/burner_lockout.h"
#include "control/chamber_regulation.h"
#include "control/control_pass.h"
#include "control/control_timers.h"
#include "control/cycle_state.h"
#include "control/descaling.h"
#include "control/fan.h"
#include "control/gas_heating.h"
#include "control/heating.h"
#include "control/maintenance_requests.h"
#include "control/relay_link.h"
#include "control/setpoints.h"
#include "control/steam_regulation.h"
#include "control/usage_counters.h"
#include "control/washing.h"
#include "control/water_spray.h"
#include "data/machine_state.h"
#include "data/nameplate.h"
#include "data/param_store.h"
#include "data/working_recipe.h"
#include "frame/program_frame.h"
#include "platform/board_path.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "screen/page_vars.h"
#include "screens/alarm_texts.h"
#include "screens/clock_fields.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// --- the child's side

std::string child_root;
// Counts command files taken, not lines. It goes into control.ack, where ControlRig::command
// compares it with its own count of files sent.
int commands_applied = 0;
unsigned long passes = 0;
bool release_preheat = false;
bool answer_drain = false;
bool end_programs = false;
bool confirm_drain = false;
// These three start at -1, which the unsigned mode, step and phase cannot hold, so the first
// report logs a program line whatever the state is.
int last_program_mode = -1;
int last_program_step = -1;
int last_program_phase = -1;
// The no-drain bit as it stood after the previous pass. harness_duties compares against it to tell
// a newly raised alarm from one that is still standing.
std::uint64_t answered_alarms = 0;
// All bits set, so the first report logs an alarm line even when no alarm is active.
std::uint64_t last_alarm_word = ~std::uint64_t{0};
int last_boiler_state = -1;
std::uint8_t last_valves = 0xff;

// Appends one line and closes the file at once: the test reads it from another process, and a
// child ended by SIGKILL would lose whatever still sat in a stdio buffer.
void append_event(const std::string &line)
{
    if (std::FILE *f = std::fopen((child_root + "/control.events").c_str(), "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

// One line for the program's mode, step and phase as they are now.
void program_event()
{
    // Remembering the logged values here keeps report() from writing the same state a second time
    // when the program command has already logged it.
    last_program_mode = operating_mode;
    last_program_step = operating_substate;
    last_program_phase = wash_phase;
    char line[200];
    std::snprintf(line, sizeof line, "program mode %u step %u phase %u shown %u ticks %lu relay %u,%u,%u pass %lu",
                  static_cast<unsigned>(operating_mode), static_cast<unsigned>(operating_substate),
                  static_cast<unsigned>(wash_phase), static_cast<unsigned>(shown_phase),
                  static_cast<unsigned long>(program_ticks_left), static_cast<unsigned>(relay_outputs[0]),
                  static_cast<unsigned>(relay_outputs[1]), static_cast<unsigned>(relay_outputs[2]), passes);
    append_event(line);
}

// Sets or clears one bit and leaves the others: 0x05 with bit 1 on becomes 0x07, with bit 0 off
// 0x04. The caller checks that bit is 0 to 7.
void set_bit(std::uint8_t &b, int bit, bool on)
{
    b = static_cast<std::uint8_t>(on ? (b | (1u << bit)) : (b & ~(1u << bit)));
}

// Carries out one command line by writing straight into the control's variables. An unknown word,
// or a param, phase or set line with numbers missing, changes nothing, and the file it came in is
// acknowledged all the same.
void apply(const std::string &line)
{
    std::istringstream in(line);
    std::string word;
    if (!(in >> word))
        return;
    if (word == "param") {
        int n = 0, v = 0;
        // Parameter numbers count from 1 and the table from 0, so "param 76 1" lands in
        // param_values[75]. Numbers outside 1 to 311 are ignored.
        if (in >> n >> v && n >= 1 && n <= 311) {
            param_values[static_cast<std::size_t>(n - 1)] = static_cast<std::int16_t>(v);
            // As a saved parameter does: the relay board gets its setup again,
            // the whole sequence even when the commands come faster than the
            // four requests of one (a sequence in flight would leave the burners
            // it already sent on their old values).
            send_burner_setup = send_fan_setup = 1;
            if (relay_msg_type >= 1 && relay_msg_type <= 4)
                relay_msg_type = 0;
        }
    } else if (word == "phase") {
        int n = 0, mode = 0, sp = 0, hum = 0, timer = -1, fan = 3;
        // The phase number indexes phase_table directly, without the minus one that parameters
        // need, so row 0 cannot be reached from here. All six numbers must be present or the slot
        // keeps its old content.
        if (in >> n >> mode >> sp >> hum >> timer >> fan && n >= 1 && n <= RECIPE_PHASES) {
            PhaseSlot &p = phase_table[static_cast<std::size_t>(n)];
            // Clears the whole slot first, so that fields the command does not carry cannot
            // survive from an earlier recipe.
            p = PhaseSlot{};
            p.MODO_COT = static_cast<std::uint16_t>(mode);
            p.SET_CAMERA = static_cast<std::int16_t>(sp);
            p.SET_UMIDITA = static_cast<std::int16_t>(hum);
            p.SET_TIMER = static_cast<std::int16_t>(timer);
            p.SET_VENTOLE = static_cast<std::int16_t>(fan);
        }
    } else if (word == "set") {
        std::string name;
        long v = 0;
        if (!(in >> name >> v))
            return;
        // Each value is cast to the width of its variable without a range check, so the test has
        // to send one that fits. An unknown name falls through the chain without effect.
        if (name == "run_state") run_state = static_cast<std::uint8_t>(v);
        else if (name == "operating_mode") operating_mode = static_cast<std::uint8_t>(v);
        else if (name == "current_phase") current_phase = static_cast<std::uint8_t>(v);
        else if (name == "chamber_setpoint") chamber_setpoint = static_cast<std::int16_t>(v);
        else if (name == "humidity_setpoint") humidity_setpoint = static_cast<std::uint8_t>(v);
        else if (name == "boiler_state") boiler_state = static_cast<std::uint8_t>(v);
        else if (name == "drain_failures") drain_failures = static_cast<std::uint8_t>(v);
        else if (name == "setup_state") setup_state = static_cast<std::uint8_t>(v);
        else if (name == "phase_minutes_left") phase_minutes_left = static_cast<std::int16_t>(v);
        else if (name == "alarm_reset_request") alarm_reset_request = static_cast<std::uint8_t>(v);
        else if (name == "boiler_stamp") machine_state.boiler_counters.SCARICO_BOILER = static_cast<std::uint32_t>(v);
        else if (name == "operating_substate") operating_substate = static_cast<std::uint16_t>(v);
        else if (name == "wash_phase") wash_phase = static_cast<std::uint8_t>(v);
        else if (name == "boiler_hours") machine_state.boiler_counters.ORE_BOILER = static_cast<std::uint32_t>(v);
        else if (name == "boiler_base") machine_state.boiler_counters_row1.ORE_BOILER_ON = static_cast<std::uint32_t>(v);
        else if (name == "detergent_consumed")
            machine_state.service_counters[SERVICE_DETERGENT_CONSUMED] = static_cast<std::uint32_t>(v);
        else if (name == "descaler_consumed")
            machine_state.service_counters[SERVICE_DESCALER_CONSUMED] = static_cast<std::uint32_t>(v);
    } else if (word == "cycle" || word == "control") {
        int byte = 0, bit = 0, on = 0;
        // The bit is checked before it is used as a shift count; the byte is checked below against
        // the array it selects. "cycle 2 3 1" sets 0x08 in cycle_flags[2].
        if (!(in >> byte >> bit >> on) || bit < 0 || bit > 7)
            return;
        if (word == "cycle" && byte >= 0 && byte < 9)
            set_bit(cycle_flags[static_cast<std::size_t>(byte)], bit, on != 0);
        if (word == "control" && byte >= 0 && byte < 5)
            set_bit(control_flags[static_cast<std::size_t>(byte)], bit, on != 0);
    } else if (word == "release-preheat") {
        int on = 0;
        in >> on;
        release_preheat = on != 0;
    } else if (word == "answer-drain") {
        int on = 0;
        in >> on;
        answer_drain = on != 0;
    } else if (word == "program") {
        int mode = 0;
        if (in >> mode && mode >= MODE_CL_CLEAN && mode <= MODE_DRN_CLEAN) {
            operating_substate = 0;
            wash_phase = 0;
            total_minutes_left = 0;
            control_flags[1] &= static_cast<std::uint8_t>(~0x08);
            operating_mode = static_cast<std::uint8_t>(mode);
            // Logged here rather than left to report(), because the next frame_pass may already
            // move the step or phase and the starting point would then be missing from the events.
            program_event();
        }
    } else if (word == "end-programs") {
        int on = 0;
        in >> on;
        end_programs = on != 0;
    } else if (word == "confirm-drain") {
        int on = 0;
        in >> on;
        confirm_drain = on != 0;
    } else if (word == "abort") {
        // wash_end runs while mode, step and phase still describe the aborted program; they are
        // cleared after it. No event is written here: report() notices the changed values after
        // the next pass.
        wash_end();
        control_flags[0] &= static_cast<std::uint8_t>(~0x10);
        operating_substate = 0;
        wash_phase = 0;
        operating_mode = 0;
        drain_failures = 0;
        control_flags[3] &= static_cast<std::uint8_t>(~0x80);
    } else if (word == "ack") {
        alarm_memory |= alarm_word; // as the alarm page does when the user acknowledges
    } else if (word == "start-values") {
        // Parameters 36 and 246 are copied at this moment, so start-values must come after the
        // param lines it depends on. A later change of either does not reach these timers from
        // here until start-values is sent again.
        no_water_timer = static_cast<std::uint16_t>(param_values[35]);
        fill_limit_timer = static_cast<std::uint16_t>(param_values[245]);
        control_start_values();
    }
}

// Applies a file line by line, in order. A file that cannot be opened yields no lines and so
// changes nothing.
void apply_file(const std::string &path)
{
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
        apply(line);
}

// Writes beside the target and renames over it. Within one directory the rename replaces the file
// in one step, so the test process reads either the whole old text or the whole new one.
void write_atomically(const std::string &path, const std::string &text)
{
    const std::string tmp = path + ".tmp";
    {
        // The inner block closes and flushes the stream before the rename; otherwise the new name
        // could appear while its text was still in the buffer.
        std::ofstream out(tmp, std::ios::trunc);
        out << text;
    }
    std::rename(tmp.c_str(), path.c_str());
}

// Takes at most one command file between two passes, so the control sees all of its lines together
// and not half of a setup.
void poll_commands()
{
    const std::string path = child_root + "/control.cmd";
    if (access(path.c_str(), F_OK) != 0)
        return;
    apply_file(path);
    // The file must be gone before the acknowledgement is written. The acknowledgement lets the
    // test send its next file, and a later unlink could delete that one unread.
    unlink(path.c_str());
    ++commands_applied;
    write_atomically(child_root + "/control.ack", std::to_string(commands_applied) + "\n");
}

// The stand-ins of the parts that are not built yet.
void harness_duties()
{
    // Plays the supervisor's step from preheat to cooking. An alarm with a severity keeps the
    // cycle held even when the warm-up bit is already clear.
    if (release_preheat && run_state == RUN_PREHEAT && !(control_flags[0] & 0x02) && alarm_severity() == 0)
        run_state = RUN_COOKING;
    // The screen machine answers a first failed try itself; the drain alarm
    // waits for the user's confirmation on the alarm page.
    const std::uint64_t raised = alarm_word & alarm_bit(ALARM_NO_DRAIN) & ~answered_alarms;
    // Acts on the rising edge alone: an alarm that stands for a hundred passes adds one failure,
    // not a hundred.
    if (answer_drain && raised != 0) {
        control_flags[3] |= 0x80;
        ++drain_failures;
    }
    // Updated even while answer_drain is off, so an alarm that was already standing when the
    // switch is turned on does not count as new.
    answered_alarms = alarm_word & alarm_bit(ALARM_NO_DRAIN);
    // The alarm page: a confirmed drain alarm counts a failure and is cleared.
    const std::uint64_t drain_alarms = alarm_bit(ALARM_NO_DRAIN) | alarm_bit(ALARM_NO_DRAIN_REBOUND);
    if (confirm_drain && (alarm_word & drain_alarms) != 0) {
        control_flags[3] |= 0x80;
        ++drain_failures;
        // Takes the time spent in the boiler step off the program's remaining time, with 0 as the
        // floor: 500 left and 120 on the step timer gives 380, while 100 left gives 0. This has to
        // happen before the step timer is reset below.
        if (operating_mode == MODE_DE_CLEAN || operating_mode == MODE_PURVEL || operating_mode == MODE_DRN_CLEAN)
            program_ticks_left = program_ticks_left > boiler_step_timer ? program_ticks_left - boiler_step_timer : 0;
        boiler_step_timer = 0;
        alarm_word &= ~(alarm_bit(ALARM_NO_DRAIN) | alarm_bit(ALARM_NO_DRAIN_FIRST_TRY));
    }
    // The washing page ends a program that reached its end step or phase.
    const bool ended = (operating_mode == MODE_CL_CLEAN && operating_substate == RINSE_LAST_STEP) ||
                       (operating_mode >= MODE_FAST_CLEAN && operating_mode <= MODE_HARD_PLUS_CLEAN &&
                        operating_substate == WASH_LAST_STEP) ||
                       ((operating_mode == MODE_HARD_CLEAN_PURVEL || operating_mode == MODE_HARD_PLUS_CLEAN_PURVEL) &&
                        operating_substate == WASH_LAST_STEP) ||
                       (operating_mode == MODE_DE_CLEAN && wash_phase == 28) ||
                       (operating_mode == MODE_PURVEL && wash_phase == 40) ||
                       (operating_mode == MODE_DRN_CLEAN && wash_phase == 8);
    // report() has already run in this pass, so the end step or phase reaches the event log before
    // the zeros replace it; the next report then logs the return to mode 0.
    if (end_programs && ended) {
        operating_mode = 0;
        operating_substate = 0;
        wash_phase = 0;
    }
}

// Looks for changes after every pass but writes the snapshot on every fifth one. A state that
// lasts a single pass therefore still shows in the events, while the status can trail them by a
// few passes.
void report()
{
    std::FILE *events = nullptr;
    auto event = [&events](const char *format, auto... args) {
        // The file is opened at the first change found, so a pass without changes does not touch
        // it.
        if (!events)
            events = std::fopen((child_root + "/control.events").c_str(), "a");
        if (events) {
            std::fprintf(events, format, args...);
            std::fputc('\n', events);
        }
    };
    if (alarm_word != last_alarm_word) {
        last_alarm_word = alarm_word;
        event("alarm %llx severity %u pass %lu", static_cast<unsigned long long>(alarm_word),
              static_cast<unsigned>(alarm_severity()), passes);
    }
    // Drain is bit 0 and fill bit 1, so both valves open gives 3 and is logged as "drain 1 fill
    // 1".
    const std::uint8_t valves = static_cast<std::uint8_t>((relay_output_on(OUT_DRAIN_VALVE) ? 1 : 0) |
                                                          (relay_output_on(OUT_FILL_VALVE) ? 2 : 0));
    // A valve that switches within one boiler state also makes a line, so the same state number
    // may appear several times in a row. Tests that want the sequence of states must merge the
    // repeats.
    if (boiler_state != last_boiler_state || valves != last_valves) {
        last_boiler_state = boiler_state;
        last_valves = valves;
        event("boiler %u drain %u fill %u", static_cast<unsigned>(boiler_state), valves & 1u, (valves >> 1) & 1u);
    }
    // Closed before program_event, which opens the same file itself; with this buffer still
    // unflushed the program line would land ahead of the earlier ones.
    if (events)
        std::fclose(events);
    if (operating_mode != last_program_mode || operating_substate != last_program_step ||
        wash_phase != last_program_phase)
        program_event();
    // passes is raised before report() is called, so the first snapshot appears after the fifth
    // pass. The ControlRig constructor waits for it.
    if (passes % 5 != 0)
        return;
    char text[2048];
    // One "name value" pair per line, as parse_status expects, with the arguments in the order of
    // the format. clock_date is built from the two-digit year: 31, 5 and 17 give 20310517.
    // failed_drains comes from ORE_BOILER of row 1, not from the ORE_BOILER that "set
    // boiler_hours" writes. cycle shows the first six of the nine flag bytes that the cycle
    // command can change. Text beyond the buffer is cut off at the end.
    std::snprintf(text, sizeof text,
                  "passes %lu\nalarm_word %llx\nseverity %u\nrun_state %u\noperating_mode %u\nboiler_state %u\n"
                  "heating_requests %u\nrelay0 %u\nrelay1 %u\nrelay2 %u\nfan_command %u\nchamber_temp %d\n"
                  "boiler_temp %d\nquench_temp %d\nsteam_demand %u\nquench_threshold %d\nmaint_requests %u\n"
                  "drain_failures %u\nburners %u,%u,%u,%u\nburner_command %u,%u\ncontrol %u,%u,%u,%u,%u\n"
                  "no_water_timer %u\nwater_on_ticks %u\nhumidifier %u\nlink %u\nboiler_stamp %u\nfailed_drains %u\n"
                  "alarm_memory %llx\ncavity_resets %d\nclock_date %u\noperating_substate %u\nwash_phase %u\n"
                  "program_ticks_left %lu\nwash_step_timer %lu\nboiler_step_timer %lu\nprogram_indicator %u\n"
                  "detergent_consumed %lu\ndescaler_consumed %lu\nextra_doses %u\nchamber_setpoint %d\n"
                  "cycle %u,%u,%u,%u,%u,%u\n",
                  passes, static_cast<unsigned long long>(alarm_word), static_cast<unsigned>(alarm_severity()),
                  static_cast<unsigned>(run_state), static_cast<unsigned>(operating_mode),
                  static_cast<unsigned>(boiler_state), static_cast<unsigned>(heating_requests),
                  static_cast<unsigned>(relay_outputs[0]), static_cast<unsigned>(relay_outputs[1]),
                  static_cast<unsigned>(relay_outputs[2]), static_cast<unsigned>(fan_command), chamber_temp, boiler_temp,
                  quench_temp, static_cast<unsigned>(steam_demand), quench_threshold,
                  static_cast<unsigned>(maint_requests), static_cast<unsigned>(drain_failures),
                  static_cast<unsigned>(burner_state[0]), static_cast<unsigned>(burner_state[1]),
                  static_cast<unsigned>(burner_state[2]), static_cast<unsigned>(burner_state[3]),
                  static_cast<unsigned>(burner_command[0]), static_cast<unsigned>(burner_command[1]),
                  static_cast<unsigned>(control_flags[0]), static_cast<unsigned>(control_flags[1]),
                  static_cast<unsigned>(control_flags[2]), static_cast<unsigned>(control_flags[3]),
                  static_cast<unsigned>(control_flags[4]), static_cast<unsigned>(no_water_timer),
                  static_cast<unsigned>(water_on_ticks), static_cast<unsigned>(humidifier_on),
                  static_cast<unsigned>(link_alive_counter),
                  static_cast<unsigned>(machine_state.boiler_counters.SCARICO_BOILER),
                  static_cast<unsigned>(machine_state.boiler_counters_row1.ORE_BOILER),
                  static_cast<unsigned long long>(alarm_memory), static_cast<int>(cavity_reset_count),
                  (2000u + clock_now[CLOCK_NOW_YEAR]) * 10000u + clock_now[CLOCK_NOW_MONTH] * 100u +
                      clock_now[CLOCK_NOW_DAY],
                  static_cast<unsigned>(operating_substate), static_cast<unsigned>(wash_phase),
                  static_cast<unsigned long>(program_ticks_left), static_cast<unsigned long>(wash_step_timer),
                  static_cast<unsigned long>(boiler_step_timer), static_cast<unsigned>(program_indicator),
                  static_cast<unsigned long>(machine_state.service_counters[SERVICE_DETERGENT_CONSUMED]),
                  static_cast<unsigned long>(machine_state.service_counters[SERVICE_DESCALER_CONSUMED]),
                  static_cast<unsigned>(extra_descaler_doses), static_cast<int>(chamber_setpoint),
                  static_cast<unsigned>(cycle_flags[0]), static_cast<unsigned>(cycle_flags[1]),
                  static_cast<unsigned>(cycle_flags[2]), static_cast<unsigned>(cycle_flags[3]),
                  static_cast<unsigned>(cycle_flags[4]), static_cast<unsigned>(cycle_flags[5]));
    write_atomically(child_root + "/control.status", text);
}

// Must not return: the forked copy would otherwise carry on with the test program. It either loops
// until the rig kills it or leaves through _exit, which skips the exit handlers and stdio buffers
// inherited from the parent.
[[noreturn]] void child_main(const std::string &root, double scale)
{
    // Puts the child in a process group of its own, so that the destructor can also reach
    // processes started from it.
    setpgid(0, 0);
    child_root = root;
    const int log = open((root + "/main.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (log >= 0) {
        dup2(log, 1);
        dup2(log, 2);
        close(log);
    }
    if (chdir(root.c_str()) != 0)
        _exit(126);
    char text[32];
    std::snprintf(text, sizeof text, "%g", scale);
    // The child starts with a copy of the test process's memory, so root and time scale are put
    // into the environment before the reload calls and platform_init.
    setenv("PANEL_ROOT", root.c_str(), 1);
    setenv("PANEL_TIME_SCALE", text, 1);
    board_path_reload();
    clock_reload();
    platform_init();
    // The parameters first (the parameter store is not built yet), then the
    // real start-up, then the parameters again over whatever it loaded.
    const std::string init = root + "/control.init";
    apply_file(init);
    frame_startup();
    apply_file(init);
    // Comes last because it copies from param_values, which must hold the test's parameters again
    // by then.
    apply("start-values");
    for (;;) {
        poll_commands();
        frame_pass();
        ++passes;
        report();
        harness_duties();
    }
}

// Splits each line at its first space and keeps the rest as text, so lists such as "1,0,0,0" stay
// in one value. Lines without a space are skipped.
std::map<std::string, std::string> parse_status(const std::string &text)
{
    std::map<std::string, std::string> values;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const auto space = line.find(' ');
        if (space != std::string::npos)
            values[line.substr(0, space)] = line.substr(space + 1);
    }
    return values;
}

PanelOptions sim_only(double scale)
{
    PanelOptions o;
    o.time_scale = scale;
    o.start_main = false;
    return o;
}

} // namespace

// Shifts the parsed word down by the code: "10" is hexadecimal 16, so code 4 is set and code 1 is
// not. The 64-bit parse is needed for codes above 31, such as 41.
bool alarm_in(const std::string &hex_word, int code)
{
    // An empty string is what a lookup gives when there is no status yet; it counts as alarm not
    // set.
    if (hex_word.empty())
        return false;
    const unsigned long long word = std::strtoull(hex_word.c_str(), nullptr, 16);
    return (word >> code) & 1u;
}

ControlRig::ControlRig(double time_scale) : run_(sim_only(time_scale))
{
    // Celsius, the over-temperature limits out of the way and a configured
    // machine (the rating plate is not built yet), unless a test says otherwise.
    run_.root().write_file(
        "/control.init", "param 76 1\nparam 309 200\nparam 61 90\nparam 62 80\nparam 146 300\nset setup_state 3\n");
    const std::string root = run_.root().path();
    // Empties the stdio buffers before the fork; text still in them would be copied into the child
    // and could come out twice.
    std::fflush(nullptr);
    child_ = fork();
    // child_main does not come back, so everything below runs in the parent alone.
    if (child_ == 0)
        child_main(root, time_scale);
    EXPECT_GT(child_, 0);
    EXPECT_TRUE(wait_until([this] { return run_.root().exists("/control.status"); }, 60)) << log();
}

ControlRig::~ControlRig()
{
    // The guard matters after a failed fork: with child_ at -1 the second kill would signal every
    // process the user may signal.
    if (child_ > 0) {
        kill(-child_, SIGKILL);
        // The group exists once the child has called setpgid; this second signal covers a child
        // that has not got that far.
        kill(child_, SIGKILL);
        int status;
        // Reaps the child so that no zombie remains, trying again when a signal interrupts the
        // wait. It is finished before run_ is destroyed, so the child is gone before the simulator
        // run it works in.
        while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

void ControlRig::command(const std::string &lines)
{
    // Counted before sending, and the acknowledgement carries the child's total: the third call
    // waits for at least 3, so the 2 left from the previous call cannot satisfy it.
    ++commands_sent_;
    const std::string path = run_.root().host("/control.cmd");
    {
        // Written under another name and then renamed, so that poll_commands cannot pick up a
        // half-written file.
        std::ofstream out(path + ".tmp", std::ios::trunc);
        out << lines << "\n";
    }
    std::rename((path + ".tmp").c_str(), path.c_str());
    const int want = commands_sent_;
    // A timeout is recorded as a failure but does not stop the test, which goes on with the
    // following lines.
    EXPECT_TRUE(wait_until(
        [&] {
            const std::string ack = run_.root().exists("/control.ack") ? run_.root().read_file("/control.ack") : "";
            return !ack.empty() && std::atoi(ack.c_str()) >= want;
        },
        60))
        << "the control child did not take: " << lines << "\n" << log();
}

std::map<std::string, std::string> ControlRig::status()
{
    if (!run_.root().exists("/control.status"))
        return {};
    return parse_status(run_.root().read_file("/control.status"));
}

// Gives -1 for a name the status lacks. For a list it returns the first number. alarm_word is
// hexadecimal without a prefix and would be misread here; use alarm_in for it.
long long ControlRig::status_number(const std::string &name)
{
    const auto values = status();
    const auto it = values.find(name);
    return it == values.end() ? -1 : std::strtoll(it->second.c_str(), nullptr, 0);
}

// Returns the whole history since the child started, so a test looking for something new has to
// compare with an earlier count or search from a known line.
std::vector<std::string> ControlRig::events()
{
    std::vector<std::string> lines;
    if (!run_.root().exists("/control.events"))
        return lines;
    std::istringstream in(run_.root().read_file("/control.events"));
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// The line gets a leading space so that its first field matches too, and the space in the key
// keeps a name from matching the tail of a longer one. A name not found gives -1000.
double ControlRig::oven(const std::string &name)
{
    const std::string line = run_.sim("oven");
    const std::string key = " " + name + "=";
    const std::string padded = " " + line;
    const auto at = padded.find(key);
    if (at == std::string::npos)
        return -1000.0;
    return std::strtod(padded.c_str() + at + key.size(), nullptr);
}

bool ControlRig::wait(const std::function<bool()> &condition, double timeout_s)
{
    const bool ok = wait_until(condition, timeout_s);
    if (!ok) {
        // Marks the test as failed without ending it; callers wrap the result in ASSERT_TRUE when
        // the following steps make no sense without the condition.
        ADD_FAILURE() << "condition not reached; status:\n"
                      << (run_.root().exists("/control.status") ? run_.root().read_file("/control.status") : "")
                      << "oven: " << run_.sim("oven") << "\n"
                      << log();
    }
    return ok;
}

bool ControlRig::child_running()
{
    int status;
    // With WNOHANG, 0 means the child has not ended. The call that finds it ended also reaps it,
    // and later calls get an error, which reads as not running as well.
    return child_ > 0 && waitpid(child_, &status, WNOHANG) == 0;
}

std::string ControlRig::log() { return run_.main_output(); }
