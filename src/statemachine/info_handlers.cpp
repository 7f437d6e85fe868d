// info_handlers.cpp - versions and network, service contact and history,
// machine configuration, the HACCP menu, display and export, brightness.
//
// Every handler follows the handler idiom. A zone the page does not name is
// ignored: it never opens a job confirmation with whatever job_code a menu
// left. The network command is built from the eight byte fields alone; the
// shell helper runs it as fixed text.
#include "statemachine/info_handlers.h"

#include "control/alarm_detect.h"
#include "control/cycle_state.h"
#include "control/relay_link.h"
#include "data/flash_backup.h"
#include "data/haccp_rotation.h"
#include "data/machine_state.h"
#include "data/nameplate.h"
#include "data/network_query.h"
#include "data/param_store.h"
#include "data/service_export.h"
#include "data/service_records.h"
#include "data/update_launch.h"
#include "frame/device_helpers.h"
#include "frame/input_devices.h"
#include "frame/program_frame.h"
#include "platform/board_path.h"
#include "platform/shell.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screen/page_widgets.h"
#include "screen/screen_kit.h"
#include "screens/clock_fields.h"
#include "screens/relay_board_pages.h"
#include "screens/settings_pages.h"
#include "screens/ui_text.h"
#include "screens/washing_pages.h"
#include "statemachine/handler_idiom.h"
#include "statemachine/job_pages.h"
#include "statemachine/password_entry.h"
#include "statemachine/recipe_book_handlers.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"
#include "statemachine/settings_handlers.h"

#include <algorithm>
#include <cstdio>

namespace {

// Zones 0 to 7 are the eight number fields themselves, 8 to 17 the digits 0 to 9, and 18 stores
// the settings.
constexpr std::uint16_t kNetworkDigitFirst = 8;
constexpr std::uint16_t kNetworkOk = 18;
// On both service pages zone 0 clears the number, 1 to 3 pick a date field, 4 to 13 are the digits
// 0 to 9, 14 saves and 15 changes to the other page.
constexpr std::uint16_t kInfoDigitFirst = 4;
constexpr std::uint16_t kInfoOk = 14;
constexpr std::uint16_t kInfoOtherPage = 15;
constexpr std::uint16_t kRelayBoardLine = 3;

void kick() { (void)watchdog_command(WATCHDOG_KICK); }

// Latches a new press and counts it as activity. It does not clear the latch when there is no
// press, so callers run clear_consumed() next and then test touch_latch, not this result alone.
bool touch_taken()
{
    if (!touch_pressed())
        return false;
    touch_latch = 1;
    ui_activity = 1;
    return true;
}

// --- the network page ---

bool network_changed()
{
    // Fields 0 to 3 hold the address and 4 to 7 the netmask, so field 4 + i is compared with mask
    // byte i.
    for (int i = 0; i < 4; ++i)
        if (octet_field(i) != net_ip[static_cast<std::size_t>(i)] ||
            octet_field(4 + i) != net_mask[static_cast<std::size_t>(i)])
            return true;
    return false;
}

// Writes the script and runs the same command at once, so the running interface and the stored
// script agree. The watchdog is kicked between the file and shell steps because they may block.
// query_network() comes last, once the command has run.
void apply_network()
{
    if (!network_changed())
        return;
    // The longest command, with eight times 255, takes 54 characters and the terminator, so 96
    // bytes hold it without truncation.
    char line[96];
    network_command(line, sizeof line);
    kick();
    std::FILE *script = std::fopen(board_path(NETWORK_SCRIPT).c_str(), "w");
    if (script == nullptr)
        return; // nothing changed, nothing run
    std::fputs("#!/bin/sh\n\n", script);
    kick();
    std::fputs(line, script);
    std::fflush(script);
    kick();
    std::fclose(script);
    kick();
    (void)shell_run(line);
    kick();
    (void)query_network();
}

// --- the service contact and history pages ---

bool history_page() { return screen_code == SCREEN_SERVICE_HISTORY; }

// The digit fields the page types: 11 phone digits (the stored number holds
// 11 characters) on the contact page, 3 technician digits on the history page.
int typed_digits() { return history_page() ? TECHNICIAN_DIGITS : SERVICE_PHONE_UNITS; }

// Common redraw of the contact and history pages. The focus is stored first, so the digit texts
// and the page are built after it has its new value.
void show_info_page(std::uint8_t focus)
{
    info_focus = focus;
    show_info_digit_texts();
    show_page(history_page() ? PAGE_SERVICE_HISTORY : PAGE_SERVICE_CONTACT, focus, 1);
    redraw_request = 1;
}

// Takes one typed digit in one of two ways. Below DATE_FIELD_FIRST a field holds a single digit
// and the focus moves on after it; from there on a field holds a two-digit number and moves on
// after the second digit.
void info_digit(std::uint8_t d)
{
    if (info_focus < DATE_FIELD_FIRST) {
        // The history page uses fewer digit fields than the contact page. A focus left between its
        // last digit and the date drops the typed digit and goes to the first date field.
        if (info_focus >= typed_digits()) {
            show_info_page(DATE_FIELD_FIRST);
            return;
        }
        // Marks a number in progress: if a date field is touched next, handle_service_contact()
        // blanks the digits that were not retyped.
        phone_typing = 1;
        digit_field(info_focus) = d;
        const int next = info_focus + 1;
        show_info_page(static_cast<std::uint8_t>(next >= typed_digits() ? DATE_FIELD_FIRST : next));
        return;
    }
    phone_typing = 0;
    std::uint8_t &field = digit_field(info_focus);
    // The first digit replaces the old value and the second shifts it: 2 then 5 gives 2, then 25.
    // Taking field % 10 keeps the result at 99 or less.
    field = entry_counter == 0 ? d : static_cast<std::uint8_t>(field % 10 * 10 + d);
    ++entry_counter;
    if (entry_counter >= 2) {
        entry_counter = 0;
        // After the last date field the focus wraps to digit field 0.
        show_info_page(static_cast<std::uint8_t>(info_focus >= DIGIT_FIELDS - 1 ? 0 : info_focus + 1));
    } else {
        show_info_page(info_focus);
    }
}

void save_contact()
{
    // Emptying the whole number first leaves zeros behind a shorter one, so no digits of the
    // previous number remain after its end.
    service_info.phone.fill(0);
    for (int i = 0; i < SERVICE_PHONE_UNITS; ++i) {
        const std::uint8_t d = digit_field(i);
        if (d >= 10)
            break; // a blank ends the number
        service_info.phone[static_cast<std::size_t>(i)] = static_cast<char16_t>(u'0' + d);
    }
    service_info.GG = digit_field(DATE_FIELD_FIRST);
    service_info.MM = digit_field(DATE_FIELD_FIRST + 1);
    service_info.AA = digit_field(DATE_FIELD_FIRST + 2);
    save_service_info();
    // A blank in the first field ends the number at once, so the contact then counts as not
    // present.
    service_info_present = service_info.phone[0] != 0 ? 1 : 0;
}

void save_history()
{
    int technician = 0;
    for (int i = 0; i < TECHNICIAN_DIGITS; ++i) {
        const std::uint8_t d = digit_field(i);
        // A blank counts as 0 and keeps its place: 4, blank, 2 gives 402.
        technician = technician * 10 + (d < 10 ? d : 0);
    }
    // Entry 0 is filled completely, with its name emptied, before add_service_call() runs.
    HistoryEntry &entry = history_entries[0];
    entry.name.fill(0);
    entry.TEC_CODE = technician;
    entry.GG = digit_field(DATE_FIELD_FIRST);
    entry.MM = digit_field(DATE_FIELD_FIRST + 1);
    entry.AA = digit_field(DATE_FIELD_FIRST + 2);
    add_service_call();
}

// --- the configuration page ---

std::int16_t wrapped_step(std::int16_t value, int step, int number)
{
    // Parameter numbers start at 1 and the table at 0. A step beyond a limit lands exactly on the
    // opposite limit, whatever the overshoot; the sum is an int, so it cannot overflow the 16-bit
    // value before the check.
    const ParamDescriptor &d = param_descriptors[static_cast<std::size_t>(number - 1)];
    const int v = value + step;
    if (v < d.MIN_VALUE)
        return d.MAX_VALUE;
    if (v > d.MAX_VALUE)
        return d.MIN_VALUE;
    return static_cast<std::int16_t>(v);
}

std::uint8_t wrapped_choice(int value, int delta, int count)
{
    // An empty list gives choice 0 and avoids a division by zero.
    if (count <= 0)
        return 0;
    // The remainder of a negative number is negative in C++, hence the added count: value 0, delta
    // -1 and count 5 give -1, then 4, the last entry.
    return static_cast<std::uint8_t>(((value + delta) % count + count) % count);
}

void config_serial_number()
{
    load_serial_history();
    // password_buffer is shared by these steps, so its contents are copied out before the next
    // load can replace them: first to name_before_edit, then the level 4 password to
    // level4_password. Level 2 is loaded last and is what the buffer holds when the entry opens.
    name_before_edit = password_buffer;
    load_password(4);
    level4_password = password_buffer;
    load_password(2);
    open_password_entry(281, SCREEN_CONFIGURATION, PAGE_CONFIGURATION_DATA);
}

// Builds P171 as bits from the tray model: 1 or 2 for the first size, plus 4 or 8 when the model
// has two. Values 2, 550, 400 give 1 | 8 = 9.
std::int16_t p171_of_tray(std::uint8_t tray)
{
    // A tray outside the list keeps the stored P171, so the caller sees no change and does not
    // reset the six steps.
    if (tray >= tray_count)
        return param(171);
    const auto &v = tray_model_values[tray];
    int p171 = v[1] == 550 ? 1 : 2;
    if (v[0] == 2)
        p171 |= v[2] == 550 ? 4 : 8;
    return static_cast<std::int16_t>(p171);
}

// Turns the page's edited copies into parameter values and then starts the save job. Until this
// runs the copies have not touched the parameters; end_job() finishes the work by the job_code
// chosen here.
void save_configuration()
{
    // Without a nameplate the save is refused with a dialog, before a parameter or job_code is
    // changed.
    if ((setup_state & SETUP_NAMEPLATE) == 0) {
        open_confirm_dialog({284, 285, 0, 430}, 1, 0, SCREEN_CONFIGURATION, PAGE_CONFIGURATION_DATA);
        return;
    }
    // The old unit must be read before P76 is overwritten below. P76 at 0 with config_unit at 1
    // selects the new-unit job; equal units select the Fahrenheit job for 0 and the Celsius job
    // otherwise.
    const std::int16_t p76 = param(76);
    if ((config_unit != 0) != (p76 != 0))
        job_code = JOB_SAVE_CONFIG_NEW_UNIT;
    else
        job_code = p76 == 0 ? JOB_SAVE_CONFIG_FAHRENHEIT : JOB_SAVE_CONFIG_CELSIUS;
    // Packs the date into one decimal number: year 2024, month 5 and day 7 give 20240507.
    service_start_date = static_cast<std::uint32_t>(clock_now[CLOCK_NOW_YEAR] * 10000 +
                                                    clock_now[CLOCK_NOW_MONTH] * 100 + clock_now[CLOCK_NOW_DAY]);
    restore_count = 0;
    last_restore_date = 0;
    put_cycle_flag(CF_BOILER_WANTED, param(46) == 0);
    // The bits are added with OR, so backup requests already pending are kept.
    flag_copia_db |= BACKUP_PARAMS | BACKUP_USER_RECIPES | BACKUP_CONF;
    // Writes straight to the values in memory, with the parameter number starting at 1;
    // save_configuration_job() is called after the last of these.
    const auto set = [](int number, int value) {
        param_values[static_cast<std::size_t>(number - 1)] = static_cast<std::int16_t>(value);
    };
    set(129, config_p129);
    set(76, config_unit);
    set(47, config_gas_on);
    set(46, config_boiler_on);
    set(137, gas_choice);
    set(150, tray_choice);
    // An invalid tray choice leaves P235 as it was instead of reading beyond tray_sizes.
    if (tray_choice < tray_count)
        set(235, tray_sizes[tray_choice]);
    set(179, config_p179);
    // The index is held at the last entry, so a choice beyond the table cannot read past its end.
    const WashingChoice &w = WASHING_CHOICES[std::min<std::size_t>(washing_choice, WASHING_CHOICES.size() - 1)];
    set(218, w.p218);
    set(249, w.p249);
    set(284, BOILER_CHOICE_P284[std::min<std::size_t>(page_mode_icon, BOILER_CHOICE_P284.size() - 1)]);
    set(168, config_p168);
    // The new value is compared with the old one before it is stored, because reset_six_steps()
    // must run when P171 really changes and not on every save.
    const std::int16_t p171 = p171_of_tray(tray_choice);
    if (p171 != param(171)) {
        set(171, p171);
        reset_six_steps();
    }
    select_wash_program_texts();
    (void)save_configuration_job();
}

void reshow_configuration()
{
    show_page(PAGE_CONFIGURATION_DATA, -1, 1);
    redraw_request = 1;
}

} // namespace

// Formats the fields as plain decimal numbers, so no typed text can enter the command. The closing
// newline lets the same line serve in the script.
void network_command(char *out, std::size_t size)
{
    std::snprintf(out, size, "ifconfig eth0 %d.%d.%d.%d netmask %d.%d.%d.%d\n", octet_field(0), octet_field(1),
                  octet_field(2), octet_field(3), octet_field(4), octet_field(5), octet_field(6), octet_field(7));
}

void open_relay_board()
{
    setup_reply_seen = 0;
    inverter_presence = 0;
    operating_substate = 0;
    // The inverter is asked for its identification (register 1): the page
    // shows "FW...." until it answers or the replies run out.
    inverter_request.fill(0);
    // A Modbus read: device 1, start register 1 and four registers. The high bytes of register and
    // count stay 0 from the fill, and the length of 6 does not include a checksum.
    inverter_request[0] = 1;
    inverter_request[1] = MODBUS_READ_HOLDING;
    inverter_request[3] = 1;
    inverter_request[5] = 4;
    inverter_request_length = 6;
    inverter_reply_marker = 1;
    inverter_reply_skip = 0;
    reply_countdown = 30;
    // Flags of an earlier reply are cleared before the request flag is set, so an old answer
    // cannot pass for the one now awaited.
    cycle_flags[4] &= static_cast<std::uint8_t>(~(CF4_INVERTER_REPLY | CF4_INVERTER_VALUE));
    cycle_flags[4] |= CF4_INVERTER_REQUEST;
    relay_link_flags |= LINK_INVERTER_EXPECTED;
    show_relay_board();
}

// --- screen 39, software versions ------------------------------------------------------

void handle_versions()
{
    // Set again on each pass of this page. Going back or opening the relay board clears it; the
    // path to the network page, which returns here, does not.
    buzzer_silenced = 1;
    // With flash_status below 0 a touch on the restore button is unlatched again, so the restore
    // confirmation does not open.
    if (touch_taken() && button_code == 1 && flash_status < 0)
        touch_latch = 0;
    clear_consumed();
    if (back_key()) {
        ui_activity = 1;
        buzzer_silenced = 0;
        show_settings_menu();
        consume_touch();
        return;
    }
    if (touch_latch == 0)
        return;
    switch (button_code) {
    case 0:
        open_job_confirmation(JOB_UPDATE_SOFTWARE);
        break;
    case 1:
        open_job_confirmation(JOB_RESTORE_BACKUP, {398, 399, 225, 226});
        break;
    case 2:
        if (network_button_shown != 0) {
            // Starts a fresh number, so the first digit typed on the network page replaces the old
            // octet.
            entry_counter = 0;
            show_network(0);
            consume_touch();
        }
        break;
    case kRelayBoardLine:
        buzzer_silenced = 0;
        open_relay_board();
        break;
    default:
        break;
    }
}

// --- screen 108, network ---------------------------------------------------------------------

void handle_network()
{
    // A touch on another octet moves the focus here; the zone is handled again below, where the
    // digit count restarts.
    if (touch_taken() && button_code < 8 && button_code != info_focus) {
        info_focus = static_cast<std::uint8_t>(button_code);
        (void)focus_set(info_focus);
        redraw_request = 95;
    }
    clear_consumed();
    // Going back leaves without apply_network(), so typed octets are not put into effect.
    if (back_key()) {
        ui_activity = 1;
        show_versions();
        consume_touch();
        return;
    }
    if (touch_latch == 0)
        return;
    const std::uint16_t zone = button_code;
    if (zone < 8) {
        // Touching a field, even the focused one, makes the next digit replace its value.
        entry_counter = 0;
    } else if (zone >= kNetworkDigitFirst && zone < kNetworkDigitFirst + 10) {
        const int d = zone - kNetworkDigitFirst;
        std::uint8_t &field = octet_field(info_focus);
        // Typing 2, 5, 6 gives 2, 25 and then 256, held at 255. The third digit also ends the
        // field, and leading zeros count: 0, 1, 0 gives 10 and moves on.
        const int value = entry_counter == 0 ? d : field * 10 + d;
        // An octet is a number 0 to 255: more is held at 255.
        field = static_cast<std::uint8_t>(std::min(value, 255));
        ++entry_counter;
        std::uint8_t focus = info_focus;
        if (entry_counter >= 3) {
            entry_counter = 0;
            // The focus runs from the address into the netmask and from field 7 back to 0.
            focus = static_cast<std::uint8_t>(focus >= 7 ? 0 : focus + 1);
        }
        info_focus = focus;
        show_page(PAGE_NETWORK, focus, 1);
        redraw_request = 1;
    } else if (zone == kNetworkOk) {
        apply_network();
        show_versions();
        consume_touch();
    }
}

// --- screens 109 and 114, service contact and history ------------------------------------

void handle_service_contact()
{
    // One handler serves both pages; this flag selects the digit count, the save and the page to
    // return to.
    const bool history = history_page();
    (void)touch_taken();
    clear_consumed();
    if (back_key()) {
        ui_activity = 1;
        if (history)
            show_service_contact(12);
        else
            show_settings_menu();
        consume_touch();
        return;
    }
    if (touch_latch == 0)
        return;
    const std::uint16_t zone = button_code;
    // The clear and date zones restart the two-digit entry, so a half-typed date number does not
    // take its second digit in another field.
    if (zone <= 3)
        entry_counter = 0;
    if (zone == 0) {
        for (int i = 0; i < (history ? TECHNICIAN_DIGITS : PHONE_DIGITS); ++i)
            digit_field(i) = DIGIT_BLANK;
        show_info_page(0);
    } else if (zone <= 3) {
        // Zones 1 to 3 map to DATE_FIELD_FIRST and the two fields after it.
        const std::uint8_t date_field = static_cast<std::uint8_t>(DATE_FIELD_FIRST + zone - 1);
        if (date_field != info_focus) {
            if (phone_typing != 0) {
                const int last = history ? TECHNICIAN_DIGITS : PHONE_DIGITS;
                // Leaving a half-typed number blanks the digits from the focus on: with 9 and 8
                // typed over a longer number, fields 2 onward are blanked. After a complete number
                // the focus already stands on the date, so nothing is blanked.
                for (int i = info_focus; i < last && info_focus < DATE_FIELD_FIRST; ++i)
                    digit_field(i) = DIGIT_BLANK;
                phone_typing = 0;
            }
            show_info_page(date_field);
        }
    } else if (zone < kInfoDigitFirst + 10) {
        info_digit(static_cast<std::uint8_t>(zone - kInfoDigitFirst));
    } else if (zone == kInfoOk) {
        if (history) {
            save_history();
            show_service_contact(12);
        } else {
            save_contact();
            show_settings_menu();
        }
        consume_touch();
    } else if (zone == kInfoOtherPage) {
        if (history)
            show_service_contact(12);
        else
            show_service_history(0);
        consume_touch();
    }
}

// --- screen 41, machine configuration ------------------------------------------------------

void handle_configuration()
{
    (void)touch_taken();
    clear_consumed();
    if (back_key()) {
        ui_activity = 1;
        show_settings_menu();
        consume_touch();
        return;
    }
    if (touch_latch == 0)
        return;
    // A case that breaks has changed an edited copy and needs the page redrawn; one that returns
    // changed nothing or has opened something else.
    switch (button_code) {
    case 0:
        config_serial_number();
        return;
    case 1:
    case 2: {
        const std::uint8_t on = button_code == 2 ? 1 : 0;
        // Touching the option already chosen returns without a redraw. The on and off marks are
        // kept opposite to each other.
        if (config_gas_on == on)
            return;
        config_gas_on = on;
        config_gas_off = static_cast<std::uint8_t>(!on);
        break;
    }
    case 3:
    case 4:
        gas_choice = wrapped_choice(gas_choice, button_code == 4 ? 1 : -1, gas_count);
        show_configuration_gas();
        break;
    case 5:
    case 6:
        config_p179 = wrapped_step(config_p179, button_code == 6 ? 200 : -200, 179);
        break;
    case 7:
    case 8: {
        const std::uint8_t on = button_code == 8 ? 1 : 0;
        if (config_boiler_on == on)
            return;
        config_boiler_on = on;
        config_boiler_off = static_cast<std::uint8_t>(!on);
        // With the boiler on the icon is 2, otherwise it starts at 1. At saving it indexes
        // BOILER_CHOICE_P284 and so decides P284.
        page_mode_icon = on ? 2 : 1;
        break;
    }
    case 9:
    case 10:
        tray_choice = wrapped_choice(tray_choice, button_code == 10 ? 1 : -1, tray_count);
        show_configuration_tray();
        break;
    case 11:
    case 12:
        config_p129 = wrapped_step(config_p129, button_code == 12 ? 1 : -1, 129);
        break;
    case 13:
        // Returns without the common redraw, which could otherwise cover the dialog or job page
        // that the save has put up.
        save_configuration();
        consume_touch();
        return;
    case 14:
        // Steps through choices 0 to 5 and then returns to 0.
        washing_choice = static_cast<std::uint8_t>(washing_choice >= 5 ? 0 : washing_choice + 1);
        show_configuration_washing();
        break;
    case 15:
        config_p168 = static_cast<std::uint8_t>(config_p168 == 0 ? 1 : 0);
        break;
    case 16:
        config_unit = static_cast<std::uint8_t>(config_unit == 0 ? 1 : 0);
        break;
    case 17:
        // The button toggles between 0 and 1; the boiler-on value 2 is left alone, so it changes
        // through zones 7 and 8.
        if (page_mode_icon == 2)
            return;
        page_mode_icon = static_cast<std::uint8_t>(page_mode_icon == 0 ? 1 : 0);
        break;
    default:
        return;
    }
    // Redraws only while the configuration is still the current screen.
    if (screen_code == SCREEN_CONFIGURATION)
        reshow_configuration();
}

// --- screen 75, the HACCP menu ----------------------------------------------------------------

void handle_haccp_menu()
{
    (void)touch_taken();
    clear_consumed();
    if (back_key()) {
        ui_activity = 1;
        if (haccp_space_state != 0) {
            // The archive that is due runs first; its end shows the sub-menu.
            job_code = JOB_ARCHIVE_HACCP;
            // job_code is set before this call because end_job() uses it to choose the page shown
            // when the archive ends.
            rotate_haccp_logs_bg();
        } else {
            show_settings_submenu();
        }
        consume_touch();
        return;
    }
    if (touch_latch == 0)
        return;
    if (button_code == 0)
        open_job_confirmation(JOB_EXPORT_HACCP);
    else if (button_code == 1)
        open_job_confirmation(JOB_EXPORT_HACCP_ARCHIVE);
}

// --- screen 77, display and export ---------------------------------------------------------

void handle_display_export()
{
    (void)touch_taken();
    clear_consumed();
    if (back_key()) {
        ui_activity = 1;
        show_settings_menu();
        consume_touch();
        return;
    }
    if (touch_latch == 0)
        return;
    if (button_code == 0) {
        // The confirmation is given the job here and starts it only if the user accepts.
        open_job_confirmation(JOB_SERVICE_EXPORT);
    } else if (button_code == 1 && backlight_ready != 0) {
        show_brightness();
        consume_touch();
    }
}

// --- screen 98, brightness ------------------------------------------------------------------

void handle_brightness()
{
    // Read before clear_consumed(). A touch on this page merely counts as activity; the slider
    // follows the encoder.
    const bool touched = touch_pressed();
    clear_consumed();
    if (back_key() || confirm_key()) {
        ui_activity = 1;
        show_display_export_menu();
        consume_touch();
        return;
    }
    if (touched)
        ui_activity = 1;
    if (encoder_delta == 0)
        return;
    ui_activity = 1;
    // One encoder step moves the slider by 5 and the brightness by one percent. Slider 10 gives
    // 50, 135 gives 75 and 260 gives 100, so the display cannot be dimmed below half here.
    const int slider = std::clamp(brightness_slider + 5 * encoder_delta, 10, 260);
    brightness_slider = static_cast<std::int16_t>(slider);
    const int percent = std::clamp((slider - 10) / 5 + 50, 50, 100);
    backlight_percent = static_cast<std::uint16_t>(percent);
    edit_value = static_cast<std::int16_t>(percent);
    show_page(PAGE_BRIGHTNESS, -1, 1);
    redraw_request = 1;
    // While the backlight is not ready, full brightness is commanded whatever the slider shows.
    backlight_command(BACKLIGHT_ON, backlight_ready != 0 ? percent : 100);
}
