// washing_handlers.cpp - choosing, starting, following, ending and aborting
// the washing and descaling programs.
//
// The washing page is the only place that starts a program (START sets the
// mode; in demo mode a due descaling is booked instead and nothing runs) and
// the only one that ends it: the end is seen in the pass in which the control
// shows the program's last step or phase. Each step change writes one
// cleaning-log record, the end one more; an abort always goes through
// wash_end, so the boiler gets its final drain, and the note it leaves closes
// only once that drain has run out. A sub-page is drawn again only when the
// value it shows changed.
#include "statemachine/washing_handlers.h"

#include "control/alarm_detect.h"
#include "control/board_status.h"
#include "control/boiler.h"
#include "control/control_pass.h"
#include "control/control_timers.h"
#include "control/cycle_operations.h"
#include "control/cycle_pages.h"
#include "control/cycle_state.h"
#include "control/descaling.h"
#include "control/maintenance_requests.h"
#include "control/usage_counters.h"
#include "control/washing.h"
#include "data/haccp_log.h"
#include "data/machine_state.h"
#include "data/param_store.h"
#include "frame/input_devices.h"
#include "frame/wide_text.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screen/page_widgets.h"
#include "screen/screen_kit.h"
#include "screens/clock_fields.h"
#include "screens/home_page.h"
#include "screens/settings_pages.h"
#include "screens/ui_text.h"
#include "screens/washing_pages.h"
#include "statemachine/handler_inputs.h"
#include "statemachine/job_pages.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"
#include "statemachine/value_editors.h"

#include <algorithm>
#include <cstdio>

namespace {

// Masks for the bytes and words named beside them. The two confirmed bits share byte 3 of
// control_flags, so each is tested or cleared through its own mask and the rest of the byte is
// kept.
constexpr std::uint8_t kCoolingActive = 0x10;      // control_flags byte 0
constexpr std::uint8_t kWashNotStarted = 0x08;     // control_flags byte 1: the program pause
constexpr std::uint8_t kDetergentConfirmed = 0x40; // control_flags byte 3
constexpr std::uint8_t kDrainAlarmConfirmed = 0x80; // control_flags byte 3
constexpr std::uint16_t kDoorClosed = 0x0002;      // board_inputs
// Either bit is enough for start_or_book to treat a descaling as due in demo mode.
constexpr std::uint8_t kDescaleByHours = MAINT_DESCALE_HOURS | MAINT_DESCALE_HOURS_SOON;

// Counters of CONTATORI row 1 that the end of a descaling books.
constexpr int kAutoDescalingRuns = 4;
// Counts the runs of MODE_DE_CLEAN. The descalings done by modes 27 to 29 go to kAutoDescalingRuns
// through book_auto_descaling instead.
constexpr int kBoilerDescalings = 5;

// The texts of the washing page.
constexpr int kPressStart = 182;
constexpr int kCooling = 173;
constexpr int kCloseDoor = 174;
constexpr int kPleaseWait = 175;
constexpr int kPutDetergent = 176;
constexpr int kRinse = 183;
constexpr int kFilling = 401;
constexpr int kWaitWater = 188;
constexpr int kBoilerFilling = 185;
constexpr int kBoilerRinsing = 186;
constexpr int kDescalerDosing = 187;
constexpr int kDrainProblem = 563;
constexpr int kCheckDrain = 564;
constexpr int kBoilerBlocked = 565;
constexpr int kCallService = 589;
constexpr int kMaintenanceRequired = 567;
constexpr int kBoilerDrainNeeded = 568;
constexpr int kEndNoteFirst = 178;
constexpr int kEndNoteSecond = 179;
constexpr int kClose = 431;
constexpr int kAborted = 193;
constexpr int kDraining = 194;

// What the washing page last drew, so that a sub-page is drawn only on a change.
struct WashShown {
    // The start values act as "nothing drawn yet". A chamber state is 0 to 2 and minutes are never
    // negative, so -1 differs from the first real value and forces the first draw. Assigning a
    // fresh WashShown after a start makes the sub-pages draw anew.
    float detergent = -1.0f;
    float descaler = -1.0f;
    std::int16_t boiler = -32768;
    int descaling_step = -1;
    int minutes = -1;
    int time_state = -1;
    int chamber_state = -1;
    std::uint16_t inputs = 0xFFFF;
    WideText status{};
    WideText extra_1{};
    WideText extra_2{};
};
WashShown shown;
// The seconds of the final drain the end note last showed.
int note_seconds = -1;
// The note is the one of a stopped program ("Program stopped", "Boiler draining").
bool abort_note = false;

bool one_of(std::uint8_t v, std::initializer_list<std::uint8_t> set)
{
    return std::find(set.begin(), set.end(), v) != set.end();
}

// Relies on the mode constants being consecutive from MODE_CL_CLEAN to MODE_DRN_CLEAN. A mode
// added outside that range would be neither followed nor stopped by handle_washing.
bool washing_mode(std::uint8_t mode) { return mode >= MODE_CL_CLEAN && mode <= MODE_DRN_CLEAN; }

// The input bit means closed, so a cleared bit counts as an open door.
bool door_open() { return (board_inputs & kDoorClosed) == 0; }
bool cooling() { return (control_flags[0] & kCoolingActive) != 0; }

// info_focus is the index chosen on the list. The result can be null, so test it before reading
// the mode.
const WashProgram *chosen_program() { return wash_program_at(info_focus); }

// Tells whether the two-line box is up already. The end and abort notes then leave its texts
// alone, and the status line is not drawn over it.
bool message_page_shown() { return current_page == MSGBOX_PAGE_TWO_LINES; }

// Only stores the text. It reaches the page when draw_lines finds it different from the copy in
// WashShown.
void set_status(int text) { set_language_text(cooking_lines[1], text); }

// The rows of a program list: a touch on a row that holds a program moves
// the list there; the encoder moves it by one.
void list_input()
{
    if (touch_pressed()) {
        ui_activity = 1;
        // Rows that hold a program on the visible part of the list. With 12 programs and first at
        // 10, two rows count, so buttons 2 to 9 are ignored.
        const int shown_items = std::min<int>(paged_list.count - paged_list.first, 10);
        if (button_code < shown_items) {
            paged_list.slot = static_cast<std::int16_t>(button_code);
            (void)paged_list_scroll(10);
            current_page = PAGE_WASH_PROGRAMS;
            // The callers take the latch as a confirm, so touching a row both selects and opens it
            // in the same pass. The encoder below moves the list without latching.
            touch_latch = 1;
        }
    }
    clear_consumed();
    if (encoder_steps != 0) {
        (void)paged_list_scroll(encoder_steps < 0 ? -1 : 1);
        current_page = PAGE_WASH_PROGRAMS;
        ui_activity = 1;
    }
}

// The list a program was chosen on.
void back_to_list()
{
    // Both list handlers clear CF_WASH_NORMAL_LIST on each pass, so the flag counts here only if
    // it was set after the list was left.
    if (wash_program_set < 4 || cycle_flag(CF_WASH_NORMAL_LIST))
        show_wash_programs();
    else
        show_wash_programs_2();
}

// The washing page is left: the step indicator shows nothing again.
void leave_washing_page() { step_banner_kind = STEP_BANNER_NONE; }

// The descaling that a program of modes 27 to 29 did is booked: the boiler
// hours start over and the runs (and the overdue doses) are counted.
void book_auto_descaling()
{
    // The overdue hours are taken before the hours start over.
    (void)descaler_extra_doses();
    // The return value of the call above is dropped and the result is read from this shared
    // variable. The local copy keeps the figure taken before the boiler hours are rebased.
    const std::uint8_t overdue = extra_descaler_doses;
    rebase_boiler_hours();
    ++machine_state.service_counters[kAutoDescalingRuns];
    // A run in time leaves both late counters alone. With overdue at 3, the number of late runs
    // grows by 1 and the late amount by 3.
    if (overdue > 0) {
        ++machine_state.service_counters[SERVICE_DESCALER_RUNS_LATE];
        machine_state.service_counters[SERVICE_DESCALER_HOURS_LATE] += overdue;
    }
}

// The drain date (the last completed drain, MMDDhhmm) is set when it is not.
void set_drain_date()
{
    if (machine_state.boiler_counters.SCARICO_BOILER != 0)
        return;
    // Built from the left, two digits at a time: 5 March, 14:07 gives 305, then 30514, then
    // 3051407. The leading zero of the month is lost. The cast keeps the whole sum in 32-bit
    // unsigned arithmetic, which even 12312359 fits.
    machine_state.boiler_counters.SCARICO_BOILER =
        ((static_cast<std::uint32_t>(clock_now[CLOCK_NOW_MONTH]) * 100 + clock_now[CLOCK_NOW_DAY]) * 100 +
         clock_now[CLOCK_NOW_HOUR]) *
            100 +
        clock_now[CLOCK_NOW_MINUTE];
    save_drain_count();
}

// The note of screen 56 for the final drain's seconds left: the seconds on
// the button while the boiler drains, the close button once it is empty.
void show_drain_note()
{
    // The timer runs in tenths of a second and the division drops the rest: 59 ticks show as 5 s,
    // and 9 ticks already as 0.
    const int seconds = static_cast<int>(boiler_step_timer / 10);
    // Remembered so that handle_wash_end draws the note again only when the whole second changes,
    // not on each pass.
    note_seconds = seconds;
    // A stopped program's note says the boiler drains only while it does.
    if (abort_note) {
        if (boiler_step_timer != 0)
            set_language_text(text_slots[2], kDraining);
        else
            clear_text(text_slots[2]);
    }
    if (seconds == 0) {
        set_language_text(text_slots[3], kClose);
        show_message_box(MSGBOX_PAGE_TWO_LINES, 0, 1, 1);
    } else {
        char line[16];
        std::snprintf(line, sizeof line, "%02d s", seconds);
        wide_copy(text_slots[3], to_wide(line));
        show_message_box(MSGBOX_PAGE_TWO_LINES, -1, 1, 0);
    }
}

// --- the washing page, while a program runs ------------------------------------

void save_resume_on_change()
{
    // This runs on every pass of a program, so the row is saved only when the screen, the mode or
    // the page differs from what it holds.
    ConfRow &row = machine_state.resume_row;
    if (row.STATO == screen_code && row.STATI == operating_mode && row.COPIA_STRUCT == static_cast<std::uint32_t>(current_page))
        return;
    row.STATO = screen_code;
    row.STATI = operating_mode;
    row.COPIA_STRUCT = static_cast<std::uint32_t>(current_page);
    save_resume_state();
}

// `last` refers to the field of WashShown that belongs to the gauge, so each tank remembers its
// own level. The exact comparison of floats is meant: any difference at all draws the gauge again.
void redraw_gauge(std::size_t gauge, float level, float &last, std::int16_t page, std::int16_t x, std::int16_t y)
{
    if (level == last)
        return;
    last = level;
    set_tank_gauge(gauge, level, GAUGE_ON_WASHING_PAGE);
    draw_subpage(page, x, y);
    redraw_request = 1;
}

void follow_step(std::uint8_t mode)
{
    // Nothing happens while the step stays the same, nor for a step beyond the number the page
    // shows. A change writes the end of the step just left: from 0 to 1 only draws, since 0 means
    // no step was followed yet, and from 1 to 2 logs the end of step 1.
    if (shown_phase == wash_logged_step || shown_phase > phase_count_shown)
        return;
    // The automatic descaling logs its steps as boiler steps (below), once.
    if (wash_logged_step != 0 && mode != MODE_PURVEL)
        log_cleaning_haccp(mode == MODE_DE_CLEAN ? HACCP_CLEAN_END_PHASE_BOIL : HACCP_CLEAN_END_PHASE);
    wash_logged_step = shown_phase;
    shown_step = shown_phase;
    draw_subpage(PAGE_WASH_STEP, WASH_STEP_X, WASH_STEP_Y);
    redraw_request = 1;
}

// The boiler line of the automatic descaling; a step is logged when the
// next one begins, the last one not (the program's end is logged instead).
void follow_descaling(bool at_end)
{
    // Several phases can share one shown step, so the step is compared rather than the phase. A
    // change of boiler temperature alone also draws the line again, but logs nothing.
    const int step = auto_descaling_shown_step(wash_phase);
    if (boiler_temp == shown.boiler && step == shown.descaling_step)
        return;
    // The test for above 0 keeps the start value -1 and step 0 from being logged as finished
    // steps. It must come before shown.descaling_step is overwritten below.
    if (step != shown.descaling_step && shown.descaling_step > 0 && !at_end)
        log_cleaning_haccp(HACCP_CLEAN_END_PHASE_BOIL);
    shown.boiler = boiler_temp;
    shown.descaling_step = step;
    wash_boiler_value = boiler_temp;
    wash_descaling_step = static_cast<std::uint8_t>(step);
    draw_subpage(PAGE_DESCALING_STEP, WASH_DESCALING_X, WASH_DESCALING_Y);
    redraw_request = 1;
}

// The time left: minutes from the program's ticks, or none.
void show_time(bool with_time)
{
    int state = WASH_TIME_NONE;
    int minutes = 0;
    if (with_time) {
        // There are 600 ticks to a minute, and the added 1 keeps a running program from showing 0:
        // 599 ticks give 1 minute, 600 give 2. At 45000 ticks the result is 76, shown as 1 hour
        // and 16 minutes.
        minutes = static_cast<int>(program_ticks_left / 600 + 1);
        total_minutes_left = static_cast<std::int16_t>(std::min(minutes, 32767));
        state = minutes >= 60 ? WASH_TIME_HOURS : WASH_TIME_MINUTES;
    }
    // Without a time both values are constant, so the empty field is drawn once and then left
    // alone.
    if (minutes == shown.minutes && state == shown.time_state)
        return;
    shown.minutes = minutes;
    shown.time_state = state;
    // The hours are capped at 255 to fit their byte. The minutes are reduced to 0-59 only in the
    // hours form; below an hour the two forms give the same number.
    time_hours = static_cast<std::uint8_t>(std::min(minutes / 60, 255));
    time_minutes = static_cast<std::int16_t>(state == WASH_TIME_HOURS ? minutes % 60 : minutes);
    time_state = static_cast<std::uint8_t>(state);
    // The variants of the time field are consecutive pages in the order of the WASH_TIME values,
    // so changing either order breaks the choice.
    draw_subpage(static_cast<std::int16_t>(PAGE_WASH_TIME_FIELD + state), WASH_TIME_X, WASH_TIME_Y);
    redraw_request = 1;
}

void show_chamber(bool hidden)
{
    // State 0 shows the value, 1 a missing probe and 2 an empty field; the state is also the
    // offset of the page to draw. The empty field ignores temperature changes, since it shows
    // none.
    int state = 2;
    if (!hidden)
        state = chamber_temp == PROBE_MISSING ? 1 : 0;
    if (state == shown.chamber_state && (state == 2 || chamber_temp == chamber_temp_value))
        return;
    shown.chamber_state = state;
    chamber_temp_value = chamber_temp;
    set_temp_state = static_cast<std::uint8_t>(state);
    draw_subpage(static_cast<std::int16_t>(PAGE_CHAMBER_VALUE + state), WASH_CHAMBER_X, WASH_CHAMBER_Y);
    redraw_request = 1;
}

void show_inputs()
{
    // Only the three boiler inputs are kept, so the door or another board input changing does not
    // cause a redraw.
    const std::uint16_t bits = board_inputs & (BOILER_INPUT_BITS[0] | BOILER_INPUT_BITS[1] | BOILER_INPUT_BITS[2]);
    if (bits == shown.inputs)
        return;
    shown.inputs = bits;
    // Each input has a pair of pages, the even one for off and the next for on: the second input
    // switched on draws page 91. The order must match BOILER_INPUT_BITS and WASH_INPUT_Y. One
    // change draws all three.
    constexpr std::array<std::int16_t, 3> first_page = {92, 90, 94};
    for (std::size_t i = 0; i < BOILER_INPUT_BITS.size(); ++i) {
        wash_input_states[i] = (bits & BOILER_INPUT_BITS[i]) != 0 ? 1 : 0;
        draw_subpage(static_cast<std::int16_t>(first_page[i] + wash_input_states[i]), WASH_INPUT_X, WASH_INPUT_Y[i]);
    }
    redraw_request = 1;
}

// The status line of the washing programs 22 to 25, 28 and 29.
int washing_status(std::uint8_t mode)
{
    const std::uint16_t step = operating_substate;
    // Cooling is tested before the door, so an open door during cooling does not ask for it to be
    // closed.
    if (step <= 1)
        return cooling() ? kCooling : (door_open() ? kCloseDoor : kPleaseWait);
    // The request for detergent is left out when parameter 218 is 2 or once the confirmed bit is
    // set.
    if (step == 2)
        return (param(218) == 2 || (control_flags[3] & kDetergentConfirmed) != 0) ? kPleaseWait : kPutDetergent;
    if (door_open())
        return kCloseDoor;
    // Parameter 310 shifts the texts of the hard programs. Text 523 serves both kinds: the
    // hard-plus modes with the parameter set, the hard modes without it.
    const bool p310 = param(310) != 0;
    if (mode == MODE_FAST_CLEAN)
        return 609;
    if (mode == MODE_HARD_PLUS_CLEAN || mode == MODE_HARD_PLUS_CLEAN_PURVEL)
        return p310 ? 523 : 180;
    if (mode == MODE_HARD_CLEAN || mode == MODE_HARD_CLEAN_PURVEL)
        return p310 ? 602 : 523;
    return 181;
}

// The status line of the boiler programs from their phase.
int boiler_status(std::uint8_t mode, std::uint8_t phase)
{
    // An open door hides the phase texts in all boiler programs.
    if (door_open())
        return kCloseDoor;
    auto in = [phase](std::initializer_list<int> set) { return std::find(set.begin(), set.end(), phase) != set.end(); };
    // Phase numbers belong to their mode and cannot be shared between the cases: phase 10 waits
    // for water in MODE_PURVEL but falls to the plain wait text in MODE_DE_CLEAN.
    switch (mode) {
    case MODE_DE_CLEAN:
        if (in({1, 9, 11, 18, 20, 27}))
            return kWaitWater;
        if (in({2, 3, 12, 13, 21, 22}))
            return kBoilerFilling;
        if (in({6, 16, 25}))
            return kBoilerRinsing;
        if (phase == 8)
            return kDescalerDosing;
        return kPleaseWait;
    case MODE_PURVEL:
        if (in({1, 10, 14, 21, 28, 32, 39}))
            return kWaitWater;
        if (in({2, 3, 15, 16, 22, 23, 33, 34}))
            return kBoilerFilling;
        if (in({6, 19, 26, 37}))
            return kBoilerRinsing;
        return kPleaseWait;
    default: // MODE_DRN_CLEAN
        if (phase == 1)
            return kWaitWater;
        if (phase == 2 || phase == 3)
            return kBoilerFilling;
        if (phase == 6)
            return kBoilerRinsing;
        return kPleaseWait;
    }
}

// The two arguments are switches, not counts. With both on, 3 failures show the drain problem and
// 4 show the blocked boiler. With the second off, 4 failures fall through to the drain problem.
// Below 2 the lines stay as the caller cleared them.
void set_drain_lines(int two_or_three, int four_or_more)
{
    if (drain_failures >= 4 && four_or_more != 0) {
        set_language_text(text_slots[10], kBoilerBlocked);
        set_language_text(wash_extra_line, kCallService);
    } else if (drain_failures >= 2 && two_or_three != 0) {
        set_language_text(text_slots[10], kDrainProblem);
        set_language_text(wash_extra_line, kCheckDrain);
    }
}

// The end of a program: its log record, the end note, the counters of its kind.
void end_program(std::uint8_t mode)
{
    // Written while operating_mode still holds the program; it is cleared a few lines further
    // down.
    log_cleaning_haccp(HACCP_CLEAN_END);
    if (mode == MODE_CL_CLEAN)
        set_status(184);
    else if (mode == MODE_DE_CLEAN || mode == MODE_PURVEL || mode == MODE_DRN_CLEAN)
        set_status(192);
    else if (param(218) == 2)
        clear_text(cooking_lines[1]);
    else
        set_status(177);
    // The new screen code tells handle_washing, after follow_program returns, that the program is
    // over. The choices below use the parameter `mode`, a copy that outlives the clearing of
    // operating_mode.
    screen_code = SCREEN_WASH_END;
    operating_mode = 0;
    operating_substate = 0;
    wash_phase = 0;
    switch (mode) {
    case MODE_CL_CLEAN:
        // With the timer at 0 the end note can be closed at once. MODE_DRN_CLEAN and the washings
        // leave the timer as it is, so their note counts down whatever time remains.
        boiler_step_timer = 0;
        buzzer_request = BUZZER_END;
        clear_resume_state();
        cycle_ended = 0;
        control_flags[1] |= kWashNotStarted;
        touch_flags |= INPUT_CONSUMED;
        break;
    case MODE_DE_CLEAN:
    case MODE_PURVEL:
        boiler_step_timer = 0;
        drain_extra_ticks = 0;
        if (mode == MODE_DE_CLEAN) {
            // Each kind of descaling is booked in its own way, and both are then stored by the one
            // save_counters call below.
            reset_after_descaling();
            ++machine_state.service_counters[kBoilerDescalings];
        } else {
            book_auto_descaling();
        }
        save_counters();
        set_drain_date();
        buzzer_request = BUZZER_END;
        cycle_ended = 0;
        control_flags[1] |= kWashNotStarted;
        touch_flags |= INPUT_CONSUMED;
        break;
    case MODE_DRN_CLEAN:
        set_drain_date();
        break;
    default: // the washings 22 to 25, 28 and 29
        // While the drain request stands, the descaling part is not booked as done. This is the
        // condition under which follow_program shows the maintenance lines.
        if ((mode == MODE_HARD_CLEAN_PURVEL || mode == MODE_HARD_PLUS_CLEAN_PURVEL) && !(maint_requests & MAINT_DRAIN))
            book_auto_descaling();
        // A soft washing with parameter 264 set takes only part of the dirt away; the other
        // washings clear it. The counter is unsigned, so it is compared before subtracting: with
        // parameter 265 at 80, 120 becomes 40 and 50 becomes 0.
        if (mode == MODE_SOFT_CLEAN && param(264) != 0)
            dirt_counter = dirt_counter > static_cast<std::uint32_t>(std::max<int>(param(265), 0))
                               ? dirt_counter - static_cast<std::uint32_t>(param(265))
                               : 0;
        else
            dirt_counter = 0;
        save_counters();
        clear_resume_state();
        break;
    }
    // A box that is already up keeps its texts. Otherwise abort_note must be cleared before the
    // note is drawn, because show_drain_note would replace the second line for a stopped program.
    if (!message_page_shown()) {
        abort_note = false;
        set_language_text(text_slots[1], kEndNoteFirst);
        set_language_text(text_slots[2], kEndNoteSecond);
        show_drain_note();
    }
    leave_washing_page();
    redraw_request = 1;
}

// Repeated drain failures or the settings key stop the program: its final
// drain runs, the home page is shown beneath the abort note.
bool abort_wanted(std::uint8_t mode)
{
    if (settings_key_pressed())
        return true;
    if (mode == MODE_PURVEL && drain_failures > 2)
        return true;
    // The third failed drain stops this descaling only in phases up to 7 or from 22 on. Three
    // failures in phase 10 let it go on; if the count still stands in phase 22, it stops there.
    return mode == MODE_DE_CLEAN && drain_failures > 2 && (wash_phase <= 7 || wash_phase > 21);
}

void abort_program(std::uint8_t mode)
{
    if (cycle_flag(CF_OVERRIDES_UNDONE)) {
        clear_cycle_flag(CF_OVERRIDES_UNDONE);
        clear_cycle_flag(CF_BOILER_WANTED);
        set_cycle_flag(CF_MAINT_OVERRIDE);
        apply_temporary_overrides(static_cast<std::uint8_t>(param(47) + 1), param(235),
                                  static_cast<std::uint8_t>(param(218) + 1));
    }
    // An automatic descaling stopped by failed drains asks for the service;
    // tested while the mode is still known.
    const bool drain_service = mode == MODE_PURVEL && drain_failures > 1;
    // Called before the mode, the substate and the phase are cleared, and before the note reads
    // boiler_step_timer for its countdown.
    wash_end();
    control_flags[0] &= static_cast<std::uint8_t>(~kCoolingActive);
    cycle_ended = 0;
    operating_substate = 0;
    wash_phase = 0;
    operating_mode = 0;
    // Two failed drains are enough here, while abort_wanted needs three. So the service is also
    // requested when the settings key stops an automatic descaling after its second failure.
    if (drain_service) {
        service_request_set(MAINT_DRAIN);
        ++machine_state.boiler_counters_row1.ORE_BOILER;
        save_boiler_hours_row1();
    }
    leave_washing_page();
    show_home_page(HOME_ICON_NONE);
    home_zone = 0;
    // The home page lies beneath, but the screen code is that of the note, so handle_wash_end goes
    // on handling input until the drain has run out.
    screen_code = SCREEN_WASH_END;
    if (!message_page_shown()) {
        abort_note = true;
        set_language_text(text_slots[1], kAborted);
        show_drain_note();
    }
    clear_resume_state();
    // Without this reset the old count could stop the next descaling early. It has to follow the
    // drain_service test above.
    drain_failures = 0;
    control_flags[3] &= static_cast<std::uint8_t>(~kDrainAlarmConfirmed);
    touch_flags |= INPUT_CONSUMED;
    redraw_request = 1;
}

void follow_program()
{
    const std::uint8_t mode = operating_mode;
    // Done before the end is detected, so a clear_resume_state in end_program is not undone by a
    // save later in the same pass.
    save_resume_on_change();
    const bool detergent_mode = one_of(mode, {23, 24, 25, 28, 29});
    if (detergent_mode && detergent_tank_fitted())
        redraw_gauge(GAUGE_DETERGENT, tank_level_detergent(), shown.detergent, PAGE_DETERGENT_GAUGE, WASH_DETERGENT_X,
                     WASH_DETERGENT_Y);
    // This mode gets its shown phase from the table, and must do so before follow_step compares it
    // with the last step followed.
    if (mode == MODE_PURVEL)
        shown_phase = auto_descaling_shown_step(wash_phase);
    follow_step(mode);
    if (one_of(mode, {27, 28, 29})) {
        if (descaler_tank_fitted())
            redraw_gauge(GAUGE_DESCALER, tank_level_descaler(), shown.descaler, PAGE_DESCALER_GAUGE, WASH_DESCALER_X,
                         WASH_DESCALER_Y);
        follow_descaling(mode == MODE_PURVEL && wash_phase == 40);
    }

    // Both lines are emptied on each pass and filled again only while their cause lasts, so a
    // message goes away by itself. draw_lines compares the final texts, so an unchanged message is
    // not redrawn.
    clear_text(text_slots[10]);
    clear_text(wash_extra_line);
    const std::uint16_t step = operating_substate;
    bool ended = false;
    switch (mode) {
    case MODE_CL_CLEAN:
        show_time((step == 3 || step == 4) && program_ticks_left > 0);
        if (step == 2)
            set_status(kFilling);
        else if (step == 3 || step == 4)
            set_status(door_open() ? kCloseDoor : kRinse);
        else
            set_status(cooling() ? kCooling : (door_open() ? kCloseDoor : kPleaseWait));
        ended = step == RINSE_LAST_STEP;
        break;
    case MODE_FAST_CLEAN:
    case MODE_SOFT_CLEAN:
    case MODE_HARD_CLEAN:
    case MODE_HARD_PLUS_CLEAN:
    case MODE_HARD_CLEAN_PURVEL:
    case MODE_HARD_PLUS_CLEAN_PURVEL:
        if ((mode == MODE_HARD_CLEAN_PURVEL || mode == MODE_HARD_PLUS_CLEAN_PURVEL) && (maint_requests & MAINT_DRAIN)) {
            set_language_text(text_slots[10], kMaintenanceRequired);
            set_language_text(wash_extra_line, kBoilerDrainNeeded);
        }
        show_time(step >= 3 && step <= 13 && program_ticks_left > 0);
        set_status(washing_status(mode));
        ended = step == WASH_LAST_STEP;
        break;
    case MODE_DE_CLEAN:
        set_drain_lines(1, 1);
        show_time(wash_phase >= 1 && wash_phase <= 27 && program_ticks_left > 0);
        set_status(boiler_status(mode, wash_phase));
        ended = wash_phase == 28;
        break;
    case MODE_PURVEL:
        set_drain_lines(1, 0);
        show_time(wash_phase >= 1 && wash_phase <= 39 && program_ticks_left > 0);
        set_status(boiler_status(mode, wash_phase));
        // The chamber temperature is shown only in phase 13 of the automatic descaling; the field
        // is empty in the other phases.
        show_chamber(wash_phase != 13);
        ended = wash_phase == 40;
        break;
    case MODE_DRN_CLEAN:
        set_drain_lines(1, 0);
        show_time(wash_phase >= 1 && wash_phase <= 7 && program_ticks_left > 0);
        set_status(boiler_status(mode, wash_phase));
        show_inputs();
        ended = wash_phase == 8;
        break;
    default:
        break;
    }
    // Acts after the switch, so the end text set by end_program replaces the running status chosen
    // above.
    if (ended)
        end_program(mode);
}

// The two extra lines and the status line are drawn again when they changed.
void draw_lines()
{
    if (screen_code == SCREEN_HOME)
        return;
    if (text_slots[10] != shown.extra_1 || wash_extra_line != shown.extra_2) {
        shown.extra_1 = text_slots[10];
        shown.extra_2 = wash_extra_line;
        draw_subpage(PAGE_WASH_EXTRA_LINES, 0, 0);
        redraw_request = 1;
    }
    // The status is also drawn again when something else asked for a redraw in this pass, the
    // extra lines above included. While a box is up the remembered text is not updated, so a
    // change made meanwhile is still drawn afterwards.
    if ((cooking_lines[1] != shown.status || redraw_request != 0) && !message_page_shown()) {
        shown.status = cooking_lines[1];
        wide_copy(name_text, cooking_lines[1].data());
        draw_subpage(PAGE_WASH_STATUS_LINE, 0, 0);
        redraw_request = 1;
    }
}

void start_or_book(const WashProgram &program)
{
    // Returning here leaves operating_mode at 0, so the washing page stays in its state before the
    // start and no log record is written.
    if (param(142) != 0) {
        // Demo mode never runs a program; a due descaling is booked as done.
        if (one_of(program.mode, {27, 28, 29}) && (maint_requests & kDescaleByHours) != 0) {
            book_auto_descaling();
            save_counters();
        }
        return;
    }
    total_minutes_left = 0;
    // Set before the log call, so the start record is written with the new mode in place.
    operating_mode = program.mode;
    log_cleaning_haccp(HACCP_CLEAN_START);
}

} // namespace

std::uint8_t auto_descaling_shown_step(std::uint8_t phase)
{
    // A phase beyond the table gives its last entry instead of reading past the end.
    return AUTO_DESCALING_SHOWN_STEP[std::min<std::size_t>(phase, AUTO_DESCALING_SHOWN_STEP.size() - 1)];
}

void handle_wash_programs()
{
    clear_cycle_flag(CF_WASH_NORMAL_LIST);
    list_input();
    if (confirm_key() || touch_latch != 0) {
        ui_activity = 1;
        // A negative cursor is taken as row 0. If no program is found there, the handler leaves
        // the list as it is.
        info_focus = static_cast<std::uint8_t>(std::max<int>(paged_list.cursor, 0));
        const WashProgram *program = chosen_program();
        if (program == nullptr)
            return;
        // These two modes open the washing page directly and without gauges; the others pass
        // through the tank popup first.
        if (program->mode == MODE_CL_CLEAN || program->mode == MODE_FAST_CLEAN)
            show_washing_page(info_focus, WashGauges::none);
        else
            show_tank_popup();
        touch_flags |= INPUT_CONSUMED;
    } else if (back_key()) {
        ui_activity = 1;
        show_home_page(HOME_ICON_NONE);
        home_zone = 0;
        touch_flags |= INPUT_CONSUMED;
    }
}

void handle_wash_programs_2()
{
    clear_cycle_flag(CF_WASH_NORMAL_LIST);
    job_code = 1;
    list_input();
    if (back_key()) {
        ui_activity = 1;
        show_settings_submenu();
        touch_flags |= INPUT_CONSUMED;
        return;
    }
    if (!(confirm_key() || touch_latch != 0))
        return;
    ui_activity = 1;
    const std::uint8_t cursor = static_cast<std::uint8_t>(std::max<int>(paged_list.cursor, 0));
    const WashProgram *program = wash_program_at(cursor);
    if (program == nullptr)
        return;
    touch_flags |= INPUT_CONSUMED;
    if (program->mode == MODE_DE_CLEAN || program->mode == MODE_DRN_CLEAN) {
        // The boiler programs open only with parameter 46 at 0. Otherwise the press is consumed
        // and the list stays.
        if (param(46) == 0)
            show_boiler_program_page(cursor);
        return;
    }
    info_focus = cursor;
    show_tank_popup();
}

void handle_tank_popup()
{
    // Draws the matching part of the page beneath again once per clock change, placed according to
    // the screen the popup was opened from. The page number is then set back to that of the box.
    if (clock_changed != 0) {
        if (one_of(previous_screen, {6, 14, 61, 118}))
            draw_subpage(683, 713, 130);
        else if (previous_screen == SCREEN_HOME)
            draw_subpage(param(141) != 0 ? 688 : 686, 20, 20);
        current_page = MSGBOX_PAGE_FOUR_LINES;
        clock_changed = 0;
    }
    if (touch_pressed()) {
        (void)focus_set(button_code);
        touch_latch = 1;
        ui_activity = 1;
    }
    clear_consumed();
    if (encoder_steps < 0)
        (void)focus_prev();
    else if (encoder_steps > 0)
        (void)focus_next();
    if (encoder_steps != 0) {
        ui_activity = 1;
        redraw_request = 1;
    }
    const bool back = back_key();
    if (!(confirm_key() || touch_latch != 0 || back))
        return;
    ui_activity = 1;
    // The back key counts as answer 1, whatever has the focus, and so leads to the list. Answer 0
    // restarts the consumption of the short tanks and goes on; answer 2 goes on with the
    // consumption unchanged.
    const int answer = back ? 1 : focus_index;
    screen_code = previous_screen;
    switch (answer) {
    case 0:
        // Each tank is restarted only if its own bit is set: a popup for the detergent alone
        // leaves the descaler consumption untouched.
        if (tank_check_flags & TANK_DETERGENT_SHORT)
            reset_detergent_consumption();
        if (tank_check_flags & TANK_DESCALER_SHORT)
            reset_descaler_consumption();
        tank_check_flags = 0;
        show_washing_page(info_focus, WashGauges::by_mode);
        break;
    case 2:
        show_washing_page(info_focus, WashGauges::by_mode);
        break;
    default:
        back_to_list();
        break;
    }
    touch_flags |= INPUT_CONSUMED;
    redraw_request = 1;
}

void handle_washing()
{
    // Taken once for the whole pass. After a start this copy is still 0, so the new program is
    // followed from the next pass on.
    const std::uint8_t mode = operating_mode;
    const WashProgram *program = chosen_program();

    // Chamber temperature and, before the start, the cooling line.
    const bool boiler_program = one_of(mode, {26, 27, 30}) ||
                                (mode == 0 && program != nullptr && one_of(program->mode, {26, 30}));
    if (!boiler_program && chamber_temp != chamber_temp_value)
        show_chamber(false);
    if (mode == 0) {
        // The mark makes the status change only when cooling with an open door begins or ends. In
        // between, the text is not set again on each pass.
        const bool cools = cooling() && door_open();
        if (cools && wash_cooling_mark == 0) {
            wash_cooling_mark = 1;
            set_status(kCooling);
        } else if (!cools && wash_cooling_mark != 0) {
            wash_cooling_mark = 0;
            set_status(program != nullptr && program->mode == MODE_DRN_CLEAN ? 172 : kPressStart);
        }
    }

    // Tested before the program is followed, so a stopped program logs no further step and cannot
    // also reach its normal end in this pass.
    if (washing_mode(mode) && abort_wanted(mode)) {
        abort_program(mode);
        return;
    }

    if (mode == 0) {
        control_flags[1] |= kWashNotStarted;
        if (start_key() && program != nullptr) {
            ui_activity = 1;
            start_or_book(*program);
            // Forgets what was drawn before the start, so that the first pass of the program draws
            // its sub-pages completely. In demo mode it only causes a redraw of the lines.
            shown = WashShown{};
        } else if (back_key()) {
            ui_activity = 1;
            leave_washing_page();
            back_to_list();
            clear_resume_state();
            touch_flags |= INPUT_CONSUMED;
            return;
        }
    } else if (washing_mode(mode)) {
        follow_program();
        // The program ended in this pass and the end note is in charge, so the lines of the
        // washing page are not drawn.
        if (screen_code != SCREEN_WASHING)
            return;
    }
    draw_lines();
}

void handle_wash_end()
{
    alarm_reset_request = 0;
    if (touch_pressed()) {
        touch_latch = 1;
        ui_activity = 1;
    }
    clear_consumed();
    const int seconds = static_cast<int>(boiler_step_timer / 10);
    if (seconds != note_seconds) {
        show_drain_note();
        redraw_request = 1;
    }
    if (!(confirm_key() || touch_latch != 0 || back_key()))
        return;
    ui_activity = 1;
    // Tests the ticks and not the seconds shown: at 9 ticks the note reads 0 but stays. A press
    // during the drain counts as activity and has no other effect.
    if (boiler_step_timer != 0)
        return;
    leave_washing_page();
    screen_code = SCREEN_HOME;
    show_home_page(HOME_ICON_NONE);
    clear_resume_state();
    touch_flags |= INPUT_CONSUMED;
}

void handle_tank_levels()
{
    if (touch_pressed()) {
        ui_activity = 1;
        // A touch latches only for a tank that is fitted, and for the descaler only with parameter
        // 46 at 0. Other buttons count as activity and change nothing.
        if ((button_code == 0 && detergent_tank_fitted()) ||
            (button_code == 1 && descaler_tank_fitted() && param(46) == 0))
            touch_latch = 1;
    }
    clear_consumed();
    if (back_key()) {
        ui_activity = 1;
        screen_code = SCREEN_SETTINGS_SUBMENU;
        show_settings_submenu();
        touch_flags |= INPUT_CONSUMED;
        return;
    }
    if (touch_latch == 0)
        return;
    if (button_code == 0)
        reset_detergent_consumption();
    else
        reset_descaler_consumption();
    // Shows the page again so that the level just restarted is visible.
    show_tank_levels();
}
