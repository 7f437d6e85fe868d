// relay_board_pages.cpp - the relay-board, inverter parameter and procedure pages.
//
// The power of a heating group is shown in kilowatts with two decimals, from
// the tray model's watts as a floating-point division (4500 W is 4.50kW).
// The tray model is read by its bounded index; a model without a second group
// shows an empty second line and one inverter row. The inverter page's reply
// field shows a value only from the inverter that was asked and only for a
// read; its status marks tell waiting, answered, an exception (the function
// byte of the answer with bit 7) or no answer in time.
#include "screens/relay_board_pages.h"

#include "control/cycle_state.h"
#include "control/relay_link.h"
#include "data/nameplate.h"
#include "data/param_store.h"
#include "data/service_records.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screen/page_widgets.h"
#include "screens/ui_text.h"
#include "statemachine/handler_idiom.h"
#include "statemachine/screen_machine.h"

#include <algorithm>
#include <cstdio>

// Each builder turns the parameters, the tray model and the state of the relay link into page
// variables, then sets the screen code, shows its page and asks for a redraw. The inverter
// parameter page and the procedure page both take their position from operating_substate: the
// first fills its fields at 0 and moves itself to 1, the second only reads the step. The request
// and reply flags in cycle_flags decide which status is shown, so calling a builder again after an
// answer refreshes its page. procedure_two_units carries a result from the early steps of the
// procedure to its closing message.
std::uint8_t inverter_field_editing = 0;
std::uint8_t inverter_edited_field = 0;
std::uint8_t inverter_presence = 0;
std::uint8_t procedure_two_units = 0;

namespace {

bool request_pending() { return (cycle_flags[4] & CF4_INVERTER_REQUEST) != 0; }

// The first join is copied into a local text before the second join is made, so dest ends up as
// both language texts and the tail, separated by spaces.
void put_join(WideText &dest, int first, int second, const char *tail)
{
    WideText a{};
    wide_copy(a, wide_join_space(language_text(first), language_text(second)));
    wide_copy(dest, wide_join_space(a.data(), to_wide(tail)));
}

void set_text_number(WideText &dest, int text, const char *number)
{
    wide_copy(dest, wide_join_space(language_text(text), to_wide(number)));
}

} // namespace

// Doubling P182 leaves the lowest bit free for the P171 choice, so each pair gets its own number:
// P182 = 3 gives 6, or 7 when P171 is 2.
std::int32_t inverter_drive_type() { return param(182) * 2 + (param(171) == 2 ? 1 : 0); }

int heating_groups()
{
    // With no tray models the upper bound below would be -1, and std::clamp is undefined when its
    // upper bound lies under the lower one. One group is assumed instead.
    if (tray_count == 0)
        return 1;
    const auto row = static_cast<std::size_t>(std::clamp<int>(param(150), 0, tray_count - 1));
    return tray_model_values[row][0] >= 2 ? 2 : 1;
}

int group_power(int group)
{
    // Column 0 of a model row is its group count and columns 1 and 2 are the powers, so the group
    // number serves directly as the column. A group outside 1 to 2 would read the count or run
    // past the powers, and gives 0 W.
    if (tray_count == 0 || group < 1 || group > 2)
        return 0;
    const auto row = static_cast<std::size_t>(std::clamp<int>(param(150), 0, tray_count - 1));
    return tray_model_values[row][static_cast<std::size_t>(group)];
}

std::uint8_t inverter_choice_of_params()
{
    // The 1 added to P182 keeps 0 free for the case where P47 is 0: P182 = 0 is shown as choice 1.
    return static_cast<std::uint8_t>(param(47) != 0 ? param(182) + 1 : 0);
}

void show_relay_board()
{
    set_language_text(title_text, 274);
    char power[24];
    std::snprintf(power, sizeof power, "%-1.2fkW", static_cast<double>(group_power(1)) / 1000.0);
    put_join(text_slots[5], 275, 276, power);
    if (heating_groups() == 2) {
        std::snprintf(power, sizeof power, "%-1.2fkW", static_cast<double>(group_power(2)) / 1000.0);
        put_join(text_slots[6], 275, 277, power);
    } else {
        clear_text(text_slots[6]);
    }
    set_language_text(text_slots[7], 278);
    set_language_text(text_slots[8], 279);
    set_language_text(text_slots[9], 280);
    // A pending identification request is tested before a stored value, so dots replace an older
    // identification until the new answer is in.
    if (request_pending() && (relay_link_flags & LINK_INVERTER_EXPECTED)) {
        wide_copy(text_slots[10], to_wide("FW...."));
    } else if (cycle_flags[4] & CF4_INVERTER_VALUE) {
        char ident[32];
        // The remainders keep each number to three digits: a reply word of 12042 is shown as
        // VER042.
        std::snprintf(ident, sizeof ident, "QNV: VER%03dREV%03d", inverter_reply_word % 1000,
                      inverter_reply_value % 1000);
        wide_copy(text_slots[10], to_wide(ident));
    } else {
        clear_text(text_slots[10]);
    }
    // Rewriting all six marks to 27 to 32 also removes an edited mark (68 + k) left by a step that
    // was being changed.
    for (std::size_t i = 0; i < 6; ++i)
        relay_item_selectors[i] = static_cast<std::uint8_t>(SPEED_MARK_FIRST + i);
    // The stored steps are shown doubled when P171 is 2: a P173 of 40 then appears as 80. Code
    // that writes an edited step back has to allow for the same factor.
    const int factor = param(171) == 2 ? 2 : 1;
    for (std::size_t i = 0; i < 6; ++i)
        six_step_values[i] = static_cast<std::int16_t>(param(173 + static_cast<int>(i)) * factor);
    relay_fan_field = param(6);
    relay_item_selectors[6] = inverter_choice_of_params();
    screen_code = SCREEN_RELAY_BOARD;
    set_language_text(page_button_text, 447);
    show_page(PAGE_RELAY_BOARD, -1, 1);
    title_is_long = 0;
    redraw_request = 1;
    consume_touch();
}

void show_inverter_params()
{
    set_language_text(title_text, 527);
    // Substate 0 is the first visit: the fields come from the stored parameter, or are the first
    // register and 0 when none is found. Setting the substate to 1 sends later calls to the reply
    // branch, so they don't overwrite what the user has entered.
    if (operating_substate == 0) {
        if (read_inverter_param(INVERTER_FIRST_REGISTER, inverter_drive_type()) != 0) {
            inverter_reply_marker = static_cast<std::uint16_t>(inverter_param.ID);
            inverter_param_value = inverter_param.SET_VALUE;
        } else {
            inverter_reply_marker = INVERTER_FIRST_REGISTER;
            inverter_param_value = 0;
        }
        inverter_slave_address = 1;
        inverter_read_mark = INVERTER_MARK_WAITING;
        inverter_write_mark = INVERTER_MARK_WAITING;
        inverter_reply_field = 0;
        operating_substate = 1;
    } else {
        const bool answered = (cycle_flags[4] & CF4_INVERTER_REPLY) != 0;
        const bool write = inverter_request[1] == MODBUS_WRITE_SINGLE;
        const bool same_slave = inverter_reply[0] == inverter_request[0];
        // An exception answer repeats the function with bit 7 set: a read with function 3 comes
        // back as 0x83. The address must match too, so another inverter's answer doesn't count.
        const bool exception =
            same_slave && inverter_reply[1] == static_cast<std::uint8_t>(inverter_request[1] | MODBUS_EXCEPTION_BIT);
        // The order of the tests matters: an exception wins over a plain answer, and an answer
        // wins over an expired countdown. While none applies, the request is still waiting.
        std::uint8_t mark = INVERTER_MARK_WAITING;
        if (exception)
            mark = INVERTER_MARK_EXCEPTION;
        else if (answered)
            mark = INVERTER_MARK_ANSWERED;
        else if (reply_countdown == 0)
            mark = INVERTER_MARK_NO_ANSWER;
        // In a read answer, byte 2 is the byte count and bytes 3 and 4 are the register, high byte
        // first: 0x01 and 0xF4 give 500.
        inverter_reply_field = answered && !write && same_slave
                                   ? static_cast<std::int32_t>((inverter_reply[3] << 8) | inverter_reply[4])
                                   : 0;
        // The mark goes to the kind of request last sent, and the other returns to waiting, so an
        // old result is not left beside it.
        if (write) {
            inverter_write_mark = mark;
            inverter_read_mark = INVERTER_MARK_WAITING;
        } else {
            inverter_read_mark = mark;
            inverter_write_mark = INVERTER_MARK_WAITING;
        }
    }
    inverter_register_field = inverter_reply_marker;
    wide_copy(text_slots[3], to_wide("Read Param"));
    wide_copy(text_slots[4], to_wide("Set Param"));
    int focus = -1;
    if (inverter_field_editing != 0)
        focus = inverter_edited_field == 1 ? 1 : 0;
    screen_code = SCREEN_INVERTER_PARAMS;
    show_page(PAGE_INVERTER_PARAMS, focus, 1);
    title_is_long = 0;
    redraw_request = 1;
}

void show_procedure()
{
    set_language_text(title_text, 527);
    set_language_text(text_slots[1], 528);
    const std::uint8_t step = static_cast<std::uint8_t>(operating_substate & 0xff);
    const bool pending = request_pending();
    clear_text(text_slots[5]);
    clear_text(text_slots[6]);
    // A pending request replaces the step's own message with text 533 and leaves the second line
    // empty, as it was cleared above. Otherwise a tail is joined to the first text, and a text
    // number of 0 leaves its line blank.
    auto status = [&](int first, const char *tail, int second) {
        if (pending) {
            set_language_text(text_slots[5], 533);
            return;
        }
        if (tail != nullptr)
            set_text_number(text_slots[5], first, tail);
        else if (first != 0)
            set_language_text(text_slots[5], first);
        if (second != 0)
            set_language_text(text_slots[6], second);
    };
    const bool two_groups = heating_groups() == 2;
    switch (step) {
    case 0:
        set_text_number(text_slots[2], 529, "1");
        status(532, nullptr, 0);
        if (!pending)
            procedure_two_units = 0;
        break;
    case 1:
        set_text_number(text_slots[2], 530, "1");
        if (two_groups) {
            // Step 1 sets this only once the request is over. Step 0 clears it under the same
            // condition, so a repeated procedure doesn't inherit the previous result.
            if (!pending)
                procedure_two_units = 1;
            status(534, "2", 532);
        } else {
            status(532, nullptr, 0);
        }
        break;
    case 2:
        set_text_number(text_slots[2], 529, "1");
        status(532, nullptr, 0);
        break;
    case 3:
        set_text_number(text_slots[2], 531, "1");
        status(532, nullptr, 0);
        break;
    case 4:
        set_text_number(text_slots[2], 529, "2");
        status(532, nullptr, 0);
        break;
    case 5:
        set_text_number(text_slots[2], 530, "2");
        status(534, "1", 532);
        procedure_two_units = 1;
        break;
    case 6:
        set_text_number(text_slots[2], 529, "2");
        status(532, nullptr, 0);
        break;
    case 7:
        // Step 7 stores the second inverter's address.
        set_text_number(text_slots[2], 531, "2");
        status(532, nullptr, 0);
        break;
    case 8:
        set_language_text(text_slots[2], 535);
        // The closing message depends on whether the run reached a second inverter, as noted in
        // step 1 or 5, not on the tray model.
        if (procedure_two_units)
            status(536, nullptr, 537);
        else
            status(538, nullptr, 0);
        break;
    default:
        set_language_text(text_slots[2], 540);
        status(539, nullptr, 537);
        break;
    }
    set_language_text(page_button_text, step < 8 ? 541 : 542);
    // Steps 0 to 3 deal with the first inverter alone, so its row is the only one. From step 4 a
    // model with two groups shows both.
    const int rows = step < 4 ? 1 : heating_groups();
    list_set_provider(inverter_row, static_cast<std::int16_t>(rows), -1);
    screen_code = SCREEN_PROCEDURE;
    show_page(PAGE_PROCEDURE, -1, 1);
    title_is_long = 0;
    redraw_request = 1;
}

void inverter_row(std::int16_t row)
{
    list_row_index = row;
    wide_copy(name_text, to_wide(row == 1 ? "INVERTER 2" : "INVERTER 1"));
    const std::uint8_t bit = row == 1 ? 0x02 : 0x01;
    inverter_row_dimmed = (inverter_presence & bit) ? 0 : 1;
}
