// relay_board_handlers.cpp - the relay-board page, its slider, the download,
// the inverter parameter page and the address procedure.
//
// The fan fields are edited within their parameter's limits; without service
// access a field whose parameter carries DEC_EDIT_LOCK cannot move. The
// download reports success only on the board's acknowledgement (or the
// inverter download's end) and failure on the board's failure status or a
// real time-out; it never takes the end of its own time-out for a failure
// that did not happen.
#include "statemachine/relay_board_handlers.h"

#include "control/alarm_detect.h"
#include "control/board_status.h"
#include "control/control_timers.h"
#include "control/cycle_state.h"
#include "control/relay_link.h"
#include "data/haccp_rotation.h"
#include "data/param_store.h"
#include "data/recipe_copy_import.h"
#include "data/service_records.h"
#include "frame/device_helpers.h"
#include "frame/input_devices.h"
#include "frame/wide_text.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screen/screen_kit.h"
#include "screens/relay_board_pages.h"
#include "screens/settings_pages.h"
#include "screens/ui_text.h"
#include "statemachine/dial_editors.h"
#include "statemachine/handler_idiom.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"

#include <algorithm>
#include <cstdio>

namespace {

// A new press of the relay board's settings key.
bool settings_key_press() { return board_key_code == settings_key && (board_key_flags & INPUT_EVENT); }

constexpr std::uint8_t kBoardFailure = 2;
constexpr std::size_t kReplyType = 1;
constexpr std::size_t kReplyBoardStatus = 29;
constexpr const char *kSpinner[3] = {"\\", "-", "/"};

struct SliderPlace {
    std::int16_t x, y;
};
constexpr SliderPlace kStepSliders[6] = {{-15, 60}, {215, 60}, {-15, 150}, {215, 150}, {-15, 260}, {215, 260}};

// The download's acknowledgement of the fan setup as the board gave it.
std::int16_t ack_board_status = -1;
std::uint8_t spinner_step = 0;

bool technician_access() { return cycle_flag(CF_TECHNICIAN_ACCESS); }
bool request_pending() { return (cycle_flags[4] & CF4_INVERTER_REQUEST) != 0; }
bool identified() { return (cycle_flags[4] & CF4_INVERTER_VALUE) != 0; }

// Covers only the six step fields, entries 0 to 5. Entry 6 holds the inverter choice that
// start_download reads, so it must not be reset here.
void reset_marks()
{
    for (std::size_t i = 0; i < 6; ++i)
        relay_item_selectors[i] = static_cast<std::uint8_t>(SPEED_MARK_FIRST + i);
}

// `number` is the parameter number counted from 1, while param_descriptors is indexed from 0:
// parameter 173 is entry 172.
bool locked(int number)
{
    return !technician_access() && (param_descriptors[static_cast<std::size_t>(number - 1)].DEC & DEC_EDIT_LOCK);
}

// The slider edits a copy in edit_value; `target` is written only when handle_board_slider closes
// without the back key. The pointer is kept in edit_target until then, so the target must outlive
// the call.
void open_slider(std::int16_t page, std::int16_t *target, int min, int max, int number, SliderPlace place)
{
    edit_target = target;
    edit_value = *target;
    // A locked field still opens its slider, but with both limits at the present value: at 900 the
    // range is 900 to 900, and the clamp in handle_board_slider brings each turn of the dial back
    // to 900.
    if (locked(number)) {
        min = edit_value;
        max = edit_value;
    }
    edit_min = static_cast<std::int16_t>(min);
    edit_max = static_cast<std::int16_t>(max);
    popup_offset_x = place.x;
    popup_offset_y = place.y;
    previous_screen = SCREEN_RELAY_BOARD;
    // Must be read before show_page brings up the slider, because this is the page the slider
    // returns to.
    previous_page = current_page;
    screen_code = SCREEN_BOARD_SLIDER;
    show_page(page, -1, 1);
    redraw_request = 1;
}

// Each step is limited by its neighbours so that the six values stay in rising order. For k = 3
// the range runs from six_step_values[1] to six_step_values[3]; only the first and last step use
// fixed ends, 500 and 1400, or 1000 and 2800 when parameter 171 is 2. Step k belongs to parameter
// 172 + k, so k = 1 checks the lock of 173.
void open_step_slider(int k)
{
    const bool doubled = param(171) == 2;
    const auto i = static_cast<std::size_t>(k - 1);
    const int min = k == 1 ? (doubled ? 1000 : 500) : six_step_values[i - 1];
    const int max = k == 6 ? (doubled ? 2800 : 1400) : six_step_values[i + 1];
    // The page is redrawn with the edited mark before the slider is laid over it. reset_marks
    // takes the mark away when the slider closes.
    relay_item_selectors[i] = static_cast<std::uint8_t>(SPEED_MARK_EDITED + k);
    show_page(current_page, -1, 1);
    refresh_page();
    open_slider(PAGE_BOARD_SLIDER_STEP, &six_step_values[i], min, max, 172 + k, kStepSliders[i]);
}

// Draws the current spinner character without moving it on; turn_spinner does the stepping.
// start_download can therefore show the first picture at once.
void show_wait_caption(const char *caption)
{
    popup_offset_x = 0;
    popup_offset_y = 0;
    set_language_text(text_slots[1], 269);
    wide_copy(text_slots[2], to_wide(kSpinner[spinner_step % 3]));
    wide_copy(text_slots[3], to_wide(caption));
    clear_text(text_slots[4]);
    show_message_box(MSGBOX_PAGE_TWO_LINES, -1, 1, 0);
    redraw_request = 1;
}

// Puts the page's fields into the parameters, asks for the fan setup to be sent and starts the
// inverter download. The parameters are filled before send_fan_setup is raised, so the request
// never goes up with the old values still in place. From here on handle_inverter_download watches
// the result.
void start_download()
{
    (void)watchdog_command(WATCHDOG_KICK);
    previous_screen = SCREEN_RELAY_BOARD;
    previous_page = current_page;
    screen_code = SCREEN_INVERTER_DOWNLOAD;
    const bool doubled = param(171) == 2;
    // Changes only the array entry; the set_param_value calls further down then hand the same
    // numbers on to the parameter store.
    const auto set = [](int number, int value) {
        param_values[static_cast<std::size_t>(number - 1)] = static_cast<std::int16_t>(value);
    };
    set(172, relay_fan_field);
    // The page keeps the choice as 1 or 2 and the parameter takes 0 or 1. Any other choice, or
    // parameter 47 at zero, gives 0.
    const std::uint8_t choice = relay_item_selectors[6];
    set(182, param(47) != 0 && (choice == 1 || choice == 2) ? choice - 1 : 0);
    // In the doubled range the page works with twice the stored figure, so 2400 on the page is
    // stored as 1200. The division drops a remainder: 2401 gives 1200 too.
    for (int k = 0; k < 6; ++k)
        set(173 + k, doubled ? six_step_values[static_cast<std::size_t>(k)] / 2 : six_step_values[static_cast<std::size_t>(k)]);
    // Seven stores follow one another here, so the watchdog is kicked after each one instead of
    // once for the whole run. Parameter 182 lies outside this range and is stored separately.
    for (int number = 172; number <= 178; ++number) {
        (void)set_param_value(number, param(number));
        (void)watchdog_command(WATCHDOG_KICK);
    }
    (void)set_param_value(182, param(182));
    send_fan_setup = 1;
    spinner_step = 0;
    show_wait_caption("");
    wait_spinner_countdown = 10;
    download_timeout = DOWNLOAD_SECONDS;
    buzzer_command = BUZZER_SILENCE;
    inverter_slave_address = 1;
    // Forgets the acknowledgement of an earlier download, which would otherwise decide this one on
    // its first pass.
    ack_board_status = -1;
    // The second argument is 1 only for this starting call; the later calls pass 0.
    operating_substate = step_inverter_download(static_cast<std::uint8_t>(inverter_drive_type()), 1);
}

// Shared end of both download paths. Leaving for SCREEN_BOARD_NOTE stops the watching, and the
// time-out and the reply mark are cleared so that nothing of this download remains for the next
// one.
void end_download(bool success)
{
    if (success) {
        set_language_text(text_slots[1], 253);
        set_language_text(text_slots[2], 254);
    } else {
        buzzer_request = 4;
        // A request may still be waiting for its reply when the download fails; dropping it keeps
        // the relay-board page from finding it pending.
        clear_inverter_request();
        set_language_text(text_slots[1], 474);
        set_language_text(text_slots[2], 475);
    }
    set_language_text(text_slots[3], 430);
    clear_text(text_slots[4]);
    send_fan_setup = 0;
    screen_code = SCREEN_BOARD_NOTE;
    if (success)
        (void)step_inverter_download(static_cast<std::uint8_t>(inverter_drive_type()), 0);
    popup_offset_x = 0;
    popup_offset_y = 0;
    show_message_box(MSGBOX_PAGE_TWO_LINES, 0, 1, 0);
    download_timeout = 0;
    setup_reply_seen = 0;
    redraw_request = 1;
}

// Called on each pass of the wait, but it redraws only when the countdown has reached zero, then
// sets it to 10 again. A changed caption therefore appears with the next spinner step, not at
// once.
void turn_spinner(const char *caption)
{
    if (wait_spinner_countdown != 0)
        return;
    spinner_step = static_cast<std::uint8_t>((spinner_step + 1) % 3);
    show_wait_caption(caption);
    wait_spinner_countdown = 10;
}

// --- the inverter page ---

void inverter_edit_step()
{
    const int delta = encoder_delta;
    if (delta == 0)
        return;
    ui_activity = 1;
    // Field 0 is the register number, kept in inverter_reply_marker. It wraps at both ends, and an
    // overshoot lands on the end itself: 3000 plus 1 gives 1, and 2 minus 5 gives 3000, not 2997.
    if (inverter_edited_field == 0) {
        int reg = static_cast<int>(inverter_reply_marker) + delta;
        if (reg < 1)
            reg = 3000;
        else if (reg > 3000)
            reg = 1;
        inverter_reply_marker = static_cast<std::uint16_t>(reg);
    } else {
        // Wraps in the same way within the limits loaded when editing of the value began. With
        // limits 0 to 50, a turn of 3 from 49 gives 52 and so 0.
        int value = inverter_param_value + delta;
        if (value < edit_min)
            value = edit_max;
        else if (value > edit_max)
            value = edit_min;
        inverter_param_value = value;
    }
    show_inverter_params();
}

// Expects that no request is pending, which handle_inverter_params checks before calling. Zones 0
// and 1 toggle editing of their field; pressing one while the other is being edited moves the
// editing over.
void inverter_page_zone(std::uint16_t zone)
{
    const std::int32_t type = inverter_drive_type();
    switch (zone) {
    case 0:
        if (inverter_field_editing != 0 && inverter_edited_field == 0) {
            inverter_field_editing = 0;
            // The register has just been settled, so its set value is looked up. Without a record
            // for it the value shown before stays.
            if (read_inverter_param(inverter_reply_marker, type) != 0)
                inverter_param_value = inverter_param.SET_VALUE;
        } else {
            inverter_field_editing = 1;
            inverter_edited_field = 0;
        }
        break;
    case 1:
        if (inverter_field_editing != 0 && inverter_edited_field == 1) {
            inverter_field_editing = 0;
        } else {
            inverter_field_editing = 1;
            inverter_edited_field = 1;
            // The limits must be fetched on entry because inverter_edit_step wraps by them. A
            // register without a record gets 0 to 32767 and starts from 0.
            if (read_inverter_param(inverter_reply_marker, type) != 0) {
                edit_min = inverter_param.MIN_VALUE;
                edit_max = inverter_param.MAX_VALUE;
            } else {
                edit_min = 0;
                edit_max = 32767;
                inverter_param_value = 0;
            }
        }
        break;
    case 2:
        inverter_slave_address = inverter_slave_address == 1 ? 2 : 1;
        break;
    case 3:
        // A plain tunnel request: the link's identification wait (LINK_INVERTER_EXPECTED)
        // stays clear, or the answer of any register would unmark the identified inverter.
        send_inverter_request(inverter_slave_address, MODBUS_READ_HOLDING, inverter_reply_marker, 1,
                              inverter_reply_marker);
        break;
    case 4:
        send_inverter_request(inverter_slave_address, MODBUS_WRITE_SINGLE, inverter_reply_marker,
                              static_cast<std::uint16_t>(inverter_param_value), inverter_reply_marker);
        (void)set_inverter_param(inverter_reply_marker, type, inverter_param_value);
        break;
    default:
        // An unknown zone leaves at once, without a redraw and without consuming the touch.
        return;
    }
    show_inverter_params();
    consume_touch();
}

// --- the procedure ---

void send_procedure_request()
{
    // The low byte of operating_substate is the step. Even steps ask an inverter whether it is
    // there, odd steps write; 0 to 3 deal with slave 1 and 4 to 7 with slave 2.
    const std::uint8_t step = static_cast<std::uint8_t>(operating_substate & 0xff);
    const auto ask = [](std::uint8_t slave) {
        // An identified inverter is asked for four holding registers from 1 on, any other for the
        // single input register 156.
        if (identified())
            send_inverter_request(slave, MODBUS_READ_HOLDING, 1, 4, 1);
        else
            send_inverter_request(slave, MODBUS_READ_INPUT, 156, 1, 156);
    };
    switch (step) {
    case 0: case 2: ask(1); break;
    case 4: case 6: ask(2); break;
    // Slave 0 is the Modbus broadcast address, to which devices send no reply. Steps 1 and 5 thus
    // end by the countdown, and advance_procedure goes on without looking for an answer.
    case 1: send_inverter_request(0, MODBUS_WRITE_SINGLE, 156, 1, 156); break;
    case 5: send_inverter_request(0, MODBUS_WRITE_SINGLE, 156, 2, 156); break;
    case 3: send_inverter_request(1, MODBUS_WRITE_SINGLE, 799, 1, 799); break;
    case 7: send_inverter_request(2, MODBUS_WRITE_SINGLE, 799, 1, 799); break;
    default:
        // Steps 8 and 9 are the ends of the procedure. A key press there sends nothing but goes
        // back to step 0, and the next press starts a new round.
        operating_substate = 0;
        inverter_presence = 0;
        clear_inverter_request();
        break;
    }
}

// The step after the request of the step in force ended; true when the next
// step's request goes out in the same pass.
bool advance_procedure()
{
    // Without any answer at first, one heating group runs 0, 1, 2, 3, 8 and two groups run 0 to 7
    // and then 8, provided that steps 2 and 6 are answered. If steps 0 and 4 are answered at once,
    // two groups need only 0, 4, 8. Step 9 is the end without an answer.
    const std::uint8_t step = static_cast<std::uint8_t>(operating_substate & 0xff);
    const bool answered = (cycle_flags[4] & CF4_INVERTER_REPLY) != 0;
    const bool two_groups = heating_groups() == 2;
    const std::uint8_t bit = step < 4 ? 0x01 : 0x02;
    std::uint8_t next = step;
    bool send_now = false;
    switch (step) {
    case 0:
    case 4:
        if (!answered) {
            // Silence from an identified inverter ends the procedure; otherwise the next step
            // writes the address.
            next = identified() ? 9 : static_cast<std::uint8_t>(step + 1);
        } else {
            inverter_presence |= bit;
            next = step == 0 && two_groups ? 4 : 8;
        }
        break;
    case 1:
    case 5:
        // The presence bit is taken back until the question in the next step is answered at the
        // new address.
        inverter_presence &= static_cast<std::uint8_t>(~bit);
        next = static_cast<std::uint8_t>(step + 1);
        send_now = true;
        break;
    case 2:
    case 6:
        if (!answered) {
            next = 9;
        } else {
            inverter_presence |= bit;
            next = static_cast<std::uint8_t>(step + 1);
            send_now = true;
        }
        break;
    case 3:
        // The result of this write is not examined. send_now stays false, so the second inverter's
        // round begins only with another key press.
        next = two_groups ? 4 : 8;
        break;
    case 7:
        next = 8;
        break;
    default:
        break;
    }
    operating_substate = next;
    // Must happen before returning: handle_procedure sends the next request in the same pass only
    // if none is pending any more.
    clear_inverter_request();
    return send_now;
}

} // namespace

// Builds a six-byte Modbus request with the high byte first: register 799 goes out as 3 and 31.
// `word` is the register count for a read and the value for a write. `expected` lands in
// inverter_reply_marker, which is also the register edited on the parameter page, so that page
// passes its own register to keep it unchanged.
void send_inverter_request(std::uint8_t slave, std::uint8_t function, std::uint16_t reg, std::uint16_t word,
                           std::uint16_t expected)
{
    inverter_request.fill(0);
    inverter_request[0] = slave;
    inverter_request[1] = function;
    inverter_request[2] = static_cast<std::uint8_t>(reg >> 8);
    inverter_request[3] = static_cast<std::uint8_t>(reg & 0xff);
    inverter_request[4] = static_cast<std::uint8_t>(word >> 8);
    inverter_request[5] = static_cast<std::uint8_t>(word & 0xff);
    inverter_request_length = 6;
    reply_countdown = INVERTER_REPLIES;
    inverter_reply_marker = expected;
    inverter_reply_skip = 0;
    inverter_reply.fill(0);
    cycle_flags[4] |= CF4_INVERTER_REQUEST;
    // A reply flag left from the previous request would make inverter_request_over report this one
    // as finished immediately.
    cycle_flags[4] &= static_cast<std::uint8_t>(~CF4_INVERTER_REPLY);
}

// True for an answer as well as for a countdown that ran out; callers that care check
// CF4_INVERTER_REPLY. It stays true until clear_inverter_request is called, so each finished
// request has to be cleared.
bool inverter_request_over()
{
    return request_pending() && ((cycle_flags[4] & CF4_INVERTER_REPLY) != 0 || reply_countdown == 0);
}

void clear_inverter_request()
{
    cycle_flags[4] &= static_cast<std::uint8_t>(~(CF4_INVERTER_REQUEST | CF4_INVERTER_REPLY));
}

// Returns 1 for success, -1 for failure and 0 to keep waiting. The acknowledgement is tested
// before the time-out, so one that is there on the pass in which the time runs out still counts. A
// setup reply with another status decides nothing by itself and ends with the time-out.
int download_outcome_without_inverter(bool acknowledged, std::uint8_t reply_type, std::uint8_t board_status,
                                      bool timed_out)
{
    // The board acknowledges the fan setup with a type-2 reply whose status
    // byte is 2; a status reply whose status byte is 2 reports a failure.
    if (acknowledged && reply_type == RELAY_MSG_SETUP_REPLY && board_status == kBoardFailure)
        return 1;
    if (reply_type != RELAY_MSG_SETUP_REPLY && board_status == kBoardFailure)
        return -1;
    return timed_out ? -1 : 0;
}

// --- screen 55, the relay-board page ------------------------------------------------

void handle_relay_board()
{
    // Cleared on each pass, so that a download started further down in this pass does not begin
    // with an old reply mark.
    setup_reply_seen = 0;
    if (touch_pressed() || button_injected != 0) {
        touch_latch = 1;
        last_injected_button = button_code;
        // Zone 9 switches the inverter choice, which start_download ignores while parameter 47 is
        // zero, so the press is dropped here.
        if (button_code == 9 && param(47) == 0) {
            touch_latch = 0;
            last_injected_button = BUTTON_NONE;
        }
        ui_activity = 1;
    }
    clear_consumed();
    // Only a request marked with LINK_INVERTER_EXPECTED is finished here. An answer and a run-out
    // countdown both redraw the page and lift the mark.
    if (request_pending() && (relay_link_flags & LINK_INVERTER_EXPECTED)) {
        const bool answered = (cycle_flags[4] & CF4_INVERTER_REPLY) != 0;
        if (answered || reply_countdown == 0) {
            clear_inverter_request();
            relay_link_flags &= static_cast<std::uint8_t>(~LINK_INVERTER_EXPECTED);
            show_relay_board();
        }
    }
    if (settings_key_press() && identified()) {
        ui_activity = 1;
        operating_substate = 0;
        clear_inverter_request();
        inverter_presence = 0;
        inverter_field_editing = 0;
        show_inverter_params();
        return;
    }
    if (back_key()) {
        ui_activity = 1;
        clear_inverter_request();
        relay_link_flags &= static_cast<std::uint8_t>(~LINK_INVERTER_EXPECTED);
        show_settings_menu();
        consume_touch();
        return;
    }
    if (!confirm_key() && touch_latch == 0)
        return;
    consume_touch();
    reset_marks();
    const std::uint16_t zone = touch_latch != 0 ? button_code : BUTTON_NONE;
    switch (zone) {
    case 0: {
        // Entry 171 is parameter 172, the same number that is passed on for the lock check.
        const ParamDescriptor &d = param_descriptors[171];
        open_slider(PAGE_BOARD_SLIDER_FAN, &relay_fan_field, d.MIN_VALUE, d.MAX_VALUE, 172, {170, -150});
        break;
    }
    case 1: case 2: case 3: case 4: case 5: case 6:
        open_step_slider(zone);
        break;
    case 7:
        compute_six_step_values();
        show_page(current_page, -1, 1);
        break;
    case 8:
        start_download();
        break;
    case 9:
        // Swaps 1 and 2; any other value becomes 0.
        relay_item_selectors[6] = relay_item_selectors[6] == 1 ? 2 : (relay_item_selectors[6] == 2 ? 1 : 0);
        show_page(current_page, -1, 1);
        break;
    case 10:
        // The procedure page opens at step 0 without sending anything; the first request waits for
        // a key press in handle_procedure.
        operating_substate = 0;
        clear_inverter_request();
        inverter_presence = 0;
        show_procedure();
        break;
    default:
        break;
    }
    redraw_request = 1;
}

// --- screen 26, the slider -------------------------------------------------------------

void handle_board_slider()
{
    const int step = current_page == PAGE_BOARD_SLIDER_STEP ? 20 : 1;
    // Running idle counts as a touch, not as the back key, so the value then showing is stored.
    if (idle_timed_out()) {
        touch_latch = 1;
        ui_activity = 1;
    }
    if (touch_pressed()) {
        touch_latch = 1;
        injected_button = button_code;
        ui_activity = 1;
    }
    clear_consumed();
    if (encoder_delta != 0) {
        // One click moves a step value by 20 and the fan value by 1. From 1380 with a limit of
        // 1400, three clicks give 1440, which is clamped to 1400.
        edit_value = static_cast<std::int16_t>(std::clamp<int>(edit_value + step * encoder_delta, edit_min, edit_max));
        show_page(current_page, -1, 1);
        redraw_request = 1;
        ui_activity = 1;
    }
    const bool back = back_key();
    if (!back && !confirm_key() && touch_latch == 0)
        return;
    ui_activity = 1;
    reset_marks();
    if (!back && edit_target != nullptr)
        *edit_target = edit_value;
    if (back)
        injected_button = BUTTON_NONE;
    // Cleared after use so that no later close can write through the old pointer.
    edit_target = nullptr;
    popup_offset_x = 0;
    popup_offset_y = 0;
    screen_code = previous_screen;
    show_page(previous_page, -1, 1);
    selected_item = static_cast<std::int16_t>(0xFFFF);
    consume_touch();
    redraw_request = 1;
}

// --- screens 88 and 89, the download --------------------------------------------------------

void handle_inverter_download()
{
    // While the fan setup is still waiting to be sent, neither a reply nor the time-out is judged.
    if (send_fan_setup != 0)
        return;
    const std::uint8_t type = static_cast<std::uint8_t>(inverter_drive_type());
    if (identified()) {
        const std::uint8_t state = step_inverter_download(type, 0);
        operating_substate = state;
        // With an identified inverter, success needs both the finished download and the board's
        // setup reply. If the download is done but the reply has not come, this branch does
        // nothing and waits until the time-out turns it into a failure.
        if (board_status_byte == 0 && download_timeout != 0 && state != INVERTER_DL_FAILED) {
            if (state < INVERTER_DL_DONE) {
                char count[8];
                // Two digits at least, so 7 shows as 07; the clamp keeps the caption to two
                // characters.
                std::snprintf(count, sizeof count, "%02d", static_cast<int>(std::clamp(inverter_dl_count, 0, 99)));
                turn_spinner(count);
            } else if (setup_reply_seen != 0) {
                end_download(true);
            }
        } else {
            end_download(false);
        }
        return;
    }
    // Takes the status from the first setup reply only and keeps it, because relay_reply may hold
    // a different message on a later pass. Once it is held, the type and status below come from it
    // and no longer from the buffer.
    if (setup_reply_seen != 0 && ack_board_status < 0 && relay_reply[kReplyType] == RELAY_MSG_SETUP_REPLY)
        ack_board_status = relay_reply[kReplyBoardStatus];
    const bool acknowledged = ack_board_status >= 0;
    const std::uint8_t reply_type = acknowledged ? RELAY_MSG_SETUP_REPLY : relay_reply[kReplyType];
    const std::uint8_t status =
        acknowledged ? static_cast<std::uint8_t>(ack_board_status) : relay_reply[kReplyBoardStatus];
    const int outcome = download_outcome_without_inverter(acknowledged, reply_type, status, download_timeout == 0);
    if (outcome == 0)
        turn_spinner("");
    else
        end_download(outcome > 0);
}

void handle_board_note()
{
    const bool touched = touch_pressed();
    clear_consumed();
    if (!touched && !start_key() && !confirm_key() && !back_key())
        return;
    ui_activity = 1;
    show_relay_board();
    // Also ends the sound that end_download requested for a failure.
    buzzer_command = BUZZER_SILENCE;
    consume_touch();
}

// --- screen 115, the inverter parameter page ------------------------------------------------

void handle_inverter_params()
{
    setup_reply_seen = 0;
    const bool pending = request_pending();
    if (touch_pressed()) {
        const std::uint16_t zone = button_code;
        // While a request is pending the two fields cannot be opened, since a new register would
        // change the marker the reply is matched with. While a field is being edited, the slave
        // switch and the read and write keys are refused.
        const bool refused = (pending && zone <= 1) || (inverter_field_editing != 0 && zone >= 2 && zone <= 4);
        if (!refused)
            touch_latch = 1;
        ui_activity = 1;
    }
    clear_consumed();
    if (inverter_request_over()) {
        show_inverter_params();
        clear_inverter_request();
        relay_link_flags &= static_cast<std::uint8_t>(~LINK_INVERTER_EXPECTED);
    }
    if (inverter_field_editing != 0) {
        inverter_edit_step();
        // The confirm key is turned into a second touch on the edited field, so inverter_page_zone
        // ends the editing by its usual path.
        if (confirm_key()) {
            touch_latch = 1;
            button_code = inverter_edited_field;
        }
    }
    // Asked anew instead of using `pending`, because the request may have been finished and
    // cleared above in this same pass.
    if (back_key() && !request_pending()) {
        ui_activity = 1;
        clear_inverter_request();
        inverter_field_editing = 0;
        show_relay_board();
        return;
    }
    if (touch_latch != 0 && !request_pending())
        inverter_page_zone(button_code);
}

// --- screen 97, the address procedure -------------------------------------------------------

void handle_procedure()
{
    setup_reply_seen = 0;
    if (touch_pressed()) {
        touch_latch = 1;
        ui_activity = 1;
    }
    clear_consumed();
    if (inverter_request_over()) {
        if (advance_procedure())
            touch_latch = 2;
        show_procedure();
    }
    if (back_key() && !request_pending()) {
        ui_activity = 1;
        show_relay_board();
        return;
    }
    // While a request is pending no key sends another, so the step cannot be repeated or skipped
    // before its reply or countdown is dealt with.
    if ((confirm_key() || touch_latch != 0) && !request_pending()) {
        consume_touch();
        send_procedure_request();
        show_procedure();
        redraw_request = 1;
    }
}
