// settings_pages.cpp - the settings and information page builders and their
// row providers.
//
// The menus of page 729 are paged lists of two columns (column pages 730 and
// 731) whose items are list_row_texts 1 to n. The machine data page's three
// rows have a provider of their own that leaves recipe_name_arg alone: the
// rows are menu captions, never a recipe that a later save could be aimed at.
// Every table read with a stored value as its index (a gas, a tray, a
// language, a parameter row) is bounded first; a stored phone number's
// characters that are not digits show as blank fields, never as a wrapped
// number.
#include "screens/settings_pages.h"

#include "control/cycle_state.h"
#include "data/haccp_rotation.h"
#include "data/language_tables.h"
#include "data/machine_state.h"
#include "data/nameplate.h"
#include "data/network_query.h"
#include "data/param_store.h"
#include "data/recipe_db.h"
#include "data/recipe_lists.h"
#include "data/service_records.h"
#include "frame/device_helpers.h"
#include "frame/program_frame.h"
#include "screen/keyboard.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screen/page_widgets.h"
#include "screen/screen_kit.h"
#include "screens/clock_fields.h"
#include "screens/recipe_lists.h"
#include "screens/ui_text.h"
#include "screens/washing_pages.h"
#include "statemachine/screen_machine.h"

#include <algorithm>
#include <cstdio>

// Copies stored settings, network, service and parameter data into shared page variables, then
// shows the page that draws them. A builder loads its texts and fields, records the page in
// screen_code, calls show_page and in most cases asks for a redraw. Single-column lists register a
// row provider with list_set_provider; the two-column menus go through paged_list instead. For the
// parameter lists, build_param_view must run first, because the row provider and the editor both
// find their parameter through param_view. Text slots and digit fields are shared between pages,
// so each builder has to refill or clear what its own page uses.
std::int16_t chosen_row = 0;
std::int16_t param_edit_step = 1;
std::uint8_t param_edit_changed = 0;
std::int16_t param_edit_opening_value = 0;
// Holds the row count of the parameter list built last.
std::int16_t entry_counter = 0;
std::uint8_t phone_typing = 0;

namespace {

// Two columns of five hold ten items, which is exactly what the settings menu needs without
// scrolling.
constexpr int kMenuRowsPerColumn = 5;
constexpr std::int16_t kLanguageTrack = 760;
constexpr int kTitleLongUnits = 16;

// The row providers here call this first, so drawing a list with many rows keeps feeding the
// watchdog.
void kick() { (void)watchdog_command(WATCHDOG_KICK); }

void set_title(int text)
{
    set_language_text(title_text, text);
    // Measured on the text just loaded, so the flag follows the current language: 16 units count
    // as short, 17 as long. Row providers write the same flag for their own row text, and many
    // builders put it back to 0 after show_page.
    title_is_long = text_length(title_text) > kTitleLongUnits ? 1 : 0;
}

// Item i of the menu lists (list_row_texts[i + 1]).
void set_item(int item, int text) { set_language_text(list_row_texts[static_cast<std::size_t>(item) + 1], text); }

// For text that does not go through the language tables, such as version strings, addresses and
// dates.
void put_text(WideText &dest, const char *text) { wide_copy(dest, to_wide(text)); }

// The menu's paged list: two columns of at most five rows, the cursor at `cursor`.
void set_menu_list(int count, int rows, ListRowProvider provider, int cursor)
{
    // The clear has to come first: first is written below only when the cursor lies beyond the
    // first page, and otherwise keeps what the clear left.
    paged_list_clear();
    paged_list.columns = 2;
    paged_list.rows = static_cast<std::uint8_t>(std::clamp(rows, 0, kMenuRowsPerColumn));
    paged_list.count = static_cast<std::int16_t>(std::max(count, 0));
    paged_list.column0_page = PAGE_MENU_COLUMN;
    paged_list.row_provider = provider;
    // An empty list gives cursor 0 here, not -1.
    cursor = std::clamp(cursor, 0, std::max(count - 1, 0));
    paged_list.cursor = static_cast<std::int16_t>(cursor);
    const int per_page = 2 * paged_list.rows;
    // Scrolls just far enough to put the cursor in the last visible slot. With 5 rows a page holds
    // 10 items, so cursor 12 gives first = 3 and slot = 9. An empty list has 0 rows and skips
    // this.
    if (per_page > 0 && cursor >= per_page)
        paged_list.first = static_cast<std::int16_t>(cursor - per_page + 1);
    paged_list.slot = static_cast<std::int16_t>(cursor - paged_list.first);
}

// Callers set list_page_mode before this, because page 729 is laid out by it. With fewer than five
// items the columns shrink to the item count.
void show_menu(int count, ListRowProvider provider)
{
    set_menu_list(count, std::min(count, kMenuRowsPerColumn), provider, 0);
    show_page(PAGE_MENU, -1, 1);
    (void)paged_list_scroll(0);
}

std::size_t bounded(int index, int count)
{
    // An empty table also yields index 0, so a caller whose table can be empty must test the count
    // itself before reading, as the gas and tray lines do.
    if (count <= 0)
        return 0;
    return static_cast<std::size_t>(std::clamp(index, 0, count - 1));
}

// Pads each part to two digits, so 5, 3, 24 becomes 05/03/24.
void format_date(WideText &dest, int day, int month, int year)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d/%02d/%02d", day, month, year);
    put_text(dest, text);
}

bool technician_access() { return cycle_flag(CF_TECHNICIAN_ACCESS); }

// The unit code of a parameter: its unit, degrees Fahrenheit for a
// temperature while P76 is 0.
std::uint8_t unit_code_of(std::uint8_t unit)
{
    // Unit 0 stands for a temperature and is the only one that depends on P76; other units pass
    // through as stored.
    if (unit != 0)
        return unit;
    return param(76) == 0 ? 12 : 0;
}

// Common to both parameter lists. The full list passes mask 0, the user list DEC_USER_PARAM. The
// screen code set here is what open_parameter_editor later reads to tell the two lists apart.
void show_parameter_list(std::uint8_t screen, int title, std::int16_t mask, std::uint8_t icon, std::int16_t row,
                         int focus)
{
    screen_code = screen;
    set_title(title);
    // Must run before the provider is installed, since parameter_row reads param_view and
    // param_view_count.
    const std::int16_t rows = build_param_view(mask);
    entry_counter = rows;
    // A remembered row may lie beyond a shorter list: row 30 of 12 rows selects 11, and an empty
    // list selects 0.
    row = static_cast<std::int16_t>(std::clamp<int>(row, 0, std::max(rows - 1, 0)));
    list_set_provider(parameter_row, rows, row);
    page_mode_icon = icon;
    show_page(PAGE_PARAMETER_LIST, focus, 1);
    redraw_request = 1;
}

} // namespace

// Returns a reference for both reading and writing. An index outside 0 to 14 lands on the nearest
// end of the table.
std::uint8_t &digit_field(int i) { return info_digit_fields[bounded(i, DIGIT_FIELDS)]; }

// Derives the texts from the digit fields, so call it after all fields are filled and before the
// page is shown.
void show_info_digit_texts()
{
    for (int i = 0; i < DIGIT_FIELDS; ++i) {
        const std::uint8_t v = info_digit_fields[static_cast<std::size_t>(i)];
        // Starts empty, so a single-digit field holding 10 (blank) or more shows nothing. Date
        // fields are always printed, a 0 as 00.
        char text[8] = "";
        if (i >= DATE_FIELD_FIRST)
            std::snprintf(text, sizeof text, "%02d", v);
        else if (v < 10)
            std::snprintf(text, sizeof text, "%d", v);
        put_text(info_digit_texts[static_cast<std::size_t>(i)], text);
    }
}

// The octets overlay the phone digits: octet index 6, the third of the netmask, is digit index 0.
// Filling the network page therefore overwrites digits that the contact and history pages use, and
// those pages reload theirs on opening.
std::uint8_t &octet_field(int i) { return info_digit_fields[OCTET_FIELD_INDEX[bounded(i, 8)]]; }

// --- row providers -------------------------------------------------------------

void machine_data_row(std::int16_t row)
{
    kick();
    list_row_index = row;
    title_is_long = 0;
    wide_copy(name_text, list_item_text(row).data());
}

void language_row(std::int16_t row)
{
    kick();
    // Items run down the first column and then down the second: with first 0 and 5 rows, row 2 of
    // column 1 is item 7.
    const int item = paged_list.first + row + paged_list.rows * paged_list.drawing_column;
    list_row_index = static_cast<std::int16_t>(item);
    title_is_long = 1;
    // The second column can ask for items past the end of the list. They must be cleared, or the
    // name of the row drawn before would appear again.
    if (item >= 0 && item < language_count && item < LANGUAGE_LIST_ENTRIES)
        wide_copy(name_text, language_list[static_cast<std::size_t>(item)].name.data());
    else
        clear_text(name_text);
}

void parameter_row(std::int16_t row)
{
    kick();
    title_is_long = 1;
    // A row outside the view becomes an empty row with number 0, so nothing of the previous row's
    // name or value remains.
    if (row < 0 || row >= param_view_count || row >= PARAM_DISPLAY_ROWS) {
        list_row_index = row;
        clear_text(second_name_text);
        edit_value = 0;
        row_number = 0;
        return;
    }
    // Two lookups lead to the parameter: list row to display row, then display row to parameter
    // index. If param_view[3] is 8 and display row 8 has index 46, the row shows param_values[46]
    // as number 47. list_row_index takes the display row, not the list row.
    const std::int16_t display = param_view[static_cast<std::size_t>(row)];
    list_row_index = display;
    const ParamDisplayRow &shown = param_display_rows[bounded(display, PARAM_DISPLAY_ROWS)];
    const std::size_t index = bounded(shown.index, PARAM_COUNT);
    const ParamDescriptor &d = param_descriptors[index];
    wide_copy(second_name_text, shown.name.data());
    edit_value = param_values[index];
    // DEC is a set of flag bits; the decimal, edit-lock and user-list marks are each tested with
    // their own mask.
    editor_unit_shown = static_cast<std::uint8_t>(d.DEC & DEC_ONE_DECIMAL);
    row_unit_code = unit_code_of(d.UNITA_MISURA);
    row_number = static_cast<std::int16_t>(index + 1);
    // The lock mark appears only without technician access; with access, a locked parameter looks
    // like the others.
    row_lock_mark = !technician_access() && (d.DEC & DEC_EDIT_LOCK) ? 1 : 0;
}

// --- the machine data page and the menus ----------------------------------------

void show_machine_data()
{
    set_title(48);
    set_item(0, 45);
    set_item(1, 342);
    set_item(2, 47);
    db_row_count = 3;
    list_set_provider(machine_data_row, 3, 0);
    // Without gas (P47 at 0) both lines are cleared explicitly, because the shared slot may still
    // hold another page's text.
    if (param(47) == 0) {
        clear_text(text_slots[3]);
        clear_text(machine_gas_line);
    } else {
        set_language_text(text_slots[3], 49);
        wide_copy(machine_gas_line, gas_type_text.data());
    }
    put_text(version_line, PANEL_SOFTWARE_VERSION);
    set_language_text(text_slots[1], 50);
    set_language_text(text_slots[2], 51);
    set_language_text(text_slots[4], 52);
    wide_copy(serial_number_text, serial_number.data());
    wide_copy(model_code_text, to_wide(model_code.data()));
    // CF6_NO_NETWORK decides whether the address lines are filled. The longest dotted address
    // takes 15 characters plus the terminator, which fits the buffer.
    if (!(cycle_flags[6] & CF6_NO_NETWORK)) {
        put_text(text_slots[5], "IP ADDRESS");
        char address[20];
        std::snprintf(address, sizeof address, "%d.%d.%d.%d", net_ip[0], net_ip[1], net_ip[2], net_ip[3]);
        put_text(text_slots[6], address);
    } else {
        clear_text(text_slots[5]);
        clear_text(text_slots[6]);
    }
    // Without service info the four service texts are not loaded at all, and this flag at 0 tells
    // the page so.
    service_lines_shown = service_info_present != 0 ? 1 : 0;
    if (service_info_present != 0) {
        set_language_text(text_slots[10], 593);
        wide_copy(preheat_line_2, service_info.phone.data());
        set_language_text(preheat_line_3, 594);
        format_date(service_date_text, service_info.GG, service_info.MM, service_info.AA);
    }
    screen_code = SCREEN_MACHINE_DATA;
    show_page(PAGE_MACHINE_DATA, -1, 1);
    title_is_long = 0;
    redraw_request = 1;
}

void show_settings_menu()
{
    set_title(35);
    list_page_mode = MENU_LAYOUT_MENU;
    // The position in this table is the item's place in the menu. Adding an entry also means
    // changing the array size, the loop and the count given to show_menu.
    static constexpr int kItems[10] = {36, 37, 38, 39, 41, 42, 43, 486, 517, 592};
    for (int i = 0; i < 10; ++i)
        set_item(i, kItems[i]);
    screen_code = SCREEN_SETTINGS;
    show_menu(10, select_recipe_row);
    title_is_long = 0;
}

void show_settings_submenu()
{
    set_title(342);
    set_item(0, 46);
    set_item(1, 345);
    set_item(2, 346);
    set_item(3, 397);
    // n is both the next free item and the final count, from 4 to 6. The optional items shift: the
    // tank item is item 5 when text 596 is listed and item 4 otherwise.
    int n = 4;
    const bool boiler = param(46) == 0;
    if (boiler) {
        set_item(4, 596);
        n = 5;
    }
    // A tank counts only when both of its parameters are non-zero.
    const bool detergent = param(295) != 0 && param(296) != 0;
    const bool descaler = param(297) != 0 && param(298) != 0;
    if (detergent || descaler) {
        WideText &item = list_row_texts[static_cast<std::size_t>(n) + 1];
        // At least one tank is present here, so a missing detergent tank means the descaler is
        // there. For the same reason the next branch is reached only with both tanks, and it joins
        // the two names with a dash.
        if (boiler && !detergent) {
            // Only the descaler's tank is fitted.
            set_language_text(item, 612);
        } else if (boiler && descaler) {
            WideText both{};
            wide_copy(both, wide_join_space(language_text(611), u"-"));
            wide_copy(item, wide_join_space(both.data(), language_text(612)));
        } else {
            set_language_text(item, 611);
        }
        ++n;
    }
    list_page_mode = MENU_LAYOUT_MENU;
    show_menu(n, select_recipe_row);
    screen_code = SCREEN_SETTINGS_SUBMENU;
    title_is_long = 0;
    redraw_request = 1;
    haccp_space_state = 0;
}

void show_languages()
{
    set_title(47);
    screen_code = SCREEN_LANGUAGES;
    list_page_mode = MENU_LAYOUT_LANGUAGES;
    // Limited to the table size, so a larger language_count cannot lead the list past its entries.
    // The cursor opens on the current language, scrolled into view if needed.
    const int count = std::min<int>(language_count, LANGUAGE_LIST_ENTRIES);
    set_menu_list(count, std::min(count, kMenuRowsPerColumn), language_row, current_language);
    // Set after set_menu_list, which begins by clearing paged_list, and before the page is shown.
    paged_list.track_length = kLanguageTrack;
    show_page(PAGE_MENU, -1, 1);
    (void)paged_list_scroll(0);
    title_is_long = 0;
}

// --- software versions and the network -------------------------------------------

void show_versions()
{
    set_title(38);
    clear_text(version_line);
    set_language_text(text_slots[1], 52);
    put_text(text_slots[2], PANEL_SOFTWARE_VERSION);
    set_language_text(text_slots[3], 241);
    char text[24];
    // The remainder keeps the board version to three digits: version 7 with revision 3 gives
    // VER007REV003, and 1012 would show as 012.
    std::snprintf(text, sizeof text, "VER%03dREV%03d", board_version % 1000, board_revision);
    put_text(text_slots[4], text);
    set_language_text(text_slots[5], 240);
    std::snprintf(text, sizeof text, "%s%03d", "VER103REV", kernel_build % 1000);
    put_text(text_slots[6], text);
    set_language_text(text_slots[7], 242);
    put_text(text_slots[8], "29/10/2012");
    clear_text(text_slots[9]);
    clear_text(preheat_note_text);
    set_language_text(text_slots[10], 440);
    set_language_text(preheat_line_2, 441);
    // The button's flag and its caption change together, so the page never has a network caption
    // without the button.
    if (!(cycle_flags[6] & CF6_NO_NETWORK)) {
        network_button_shown = 1;
        put_text(preheat_line_3, "NETWORK");
    } else {
        network_button_shown = 0;
        clear_text(preheat_line_3);
    }
    screen_code = SCREEN_VERSIONS;
    show_page(PAGE_VERSIONS, -1, 1);
    title_is_long = 0;
    redraw_request = 1;
}

void show_network(std::uint8_t focus)
{
    put_text(title_text, "NETWORK");
    put_text(text_slots[2], "MAC ADDRESS");
    char mac[24];
    // Six pairs and five colons take 17 characters plus the terminator.
    std::snprintf(mac, sizeof mac, "%02X:%02X:%02X:%02X:%02X:%02X", net_mac[0], net_mac[1], net_mac[2], net_mac[3],
                  net_mac[4], net_mac[5]);
    put_text(text_slots[3], mac);
    put_text(text_slots[4], "IP ADDRESS");
    // The fields are working copies: octets 0 to 3 take the address and 4 to 7 the netmask, while
    // net_ip and net_mask stay unchanged here.
    for (int i = 0; i < 4; ++i)
        octet_field(i) = net_ip[static_cast<std::size_t>(i)];
    put_text(text_slots[5], "NETMASK");
    for (int i = 0; i < 4; ++i)
        octet_field(4 + i) = net_mask[static_cast<std::size_t>(i)];
    screen_code = SCREEN_NETWORK;
    keyboard_select_key(0);
    // Focus 7 is the last octet of the netmask; anything higher is pulled back to it.
    focus = static_cast<std::uint8_t>(std::min<int>(focus, 7));
    show_page(PAGE_NETWORK, focus, 1);
    info_focus = focus;
    redraw_request = 1;
}

// --- service contact and history ---------------------------------------------------

void show_service_contact(std::uint8_t focus)
{
    set_title(592);
    set_language_text(text_slots[4], 593);
    // Blanking all twelve fields first lets a number shorter than that end in blanks, since the
    // copy stops at the terminator. "+12 34" becomes blank, 1, 2, blank, 3, 4 and six blanks.
    for (int i = 0; i < PHONE_DIGITS; ++i)
        digit_field(i) = DIGIT_BLANK;
    for (int i = 0; i < PHONE_DIGITS && i < static_cast<int>(service_info.phone.size()); ++i) {
        const char16_t unit = service_info.phone[static_cast<std::size_t>(i)];
        if (unit == 0)
            break;
        // A character that is not a digit ("+", a space) shows as a blank.
        digit_field(i) = unit >= u'0' && unit <= u'9' ? static_cast<std::uint8_t>(unit - u'0') : DIGIT_BLANK;
    }
    set_language_text(text_slots[5], 594);
    digit_field(DATE_FIELD_FIRST) = service_info.GG;
    digit_field(DATE_FIELD_FIRST + 1) = service_info.MM;
    digit_field(DATE_FIELD_FIRST + 2) = service_info.AA;
    screen_code = SCREEN_SERVICE_CONTACT;
    phone_typing = 0;
    keyboard_select_key(0);
    put_text(page_button_text, "NEXT");
    // The highest focus is 14, the year field.
    focus = static_cast<std::uint8_t>(std::min<int>(focus, DIGIT_FIELDS - 1));
    show_info_digit_texts();
    show_page(PAGE_SERVICE_CONTACT, focus, 1);
    info_focus = focus;
    title_is_long = 0;
    redraw_request = 1;
}

void show_service_history(std::uint8_t focus)
{
    set_title(592);
    put_text(preheat_line_3, "LAST #10 SERVICE");
    // Must come before history_entries[0] is read for the technician number below.
    load_service_calls();
    put_text(preheat_line_2, "TEC. N#");
    for (int i = 0; i < TECHNICIAN_DIGITS; ++i)
        digit_field(i) = DIGIT_BLANK;
    const std::int32_t technician = history_entries[0].TEC_CODE;
    if (technician != 0) {
        // Code 47 fills the fields with 0, 4, 7. A code above 999 shows as 9, 9, 9 and a negative
        // one as 0, 0, 0, so each field stays a single digit. Code 0 leaves the three fields
        // blank.
        const std::int32_t t = std::clamp<std::int32_t>(technician, 0, 999);
        digit_field(0) = static_cast<std::uint8_t>(t / 100);
        digit_field(1) = static_cast<std::uint8_t>(t / 10 % 10);
        digit_field(2) = static_cast<std::uint8_t>(t % 10);
    }
    put_text(text_slots[10], "DATE");
    // The date offered is the present day from the clock, not the date of the latest entry.
    digit_field(DATE_FIELD_FIRST) = clock_now[CLOCK_NOW_DAY];
    digit_field(DATE_FIELD_FIRST + 1) = clock_now[CLOCK_NOW_MONTH];
    digit_field(DATE_FIELD_FIRST + 2) = clock_now[CLOCK_NOW_YEAR];
    screen_code = SCREEN_SERVICE_HISTORY;
    phone_typing = 0;
    keyboard_select_key(0);
    put_text(page_button_text, "PREV");
    focus = static_cast<std::uint8_t>(std::min<int>(focus, DIGIT_FIELDS - 1));
    show_info_digit_texts();
    show_page(PAGE_SERVICE_HISTORY, focus, 1);
    info_focus = focus;
    title_is_long = 0;
    redraw_request = 1;
}

// --- machine configuration --------------------------------------------------------

void show_configuration_gas()
{
    // Needed although the index is bounded: with no gases bounded would return 0 and the stale
    // first row would be read. The type and the name below come from the same row of two parallel
    // tables.
    if (gas_count == 0) {
        clear_text(config_gas_name);
        clear_text(config_gas_info);
        return;
    }
    const std::size_t row = bounded(gas_choice, gas_count);
    wide_copy(config_gas_name, gas_type_names[row].data());
    wide_copy(config_gas_info, gas_names[row].data());
}

void show_configuration_tray()
{
    // With no trays the line is cleared, for the same reason as the gas lines.
    if (tray_count == 0) {
        clear_text(config_tray_name);
        return;
    }
    wide_copy(config_tray_name, tray_names[bounded(tray_choice, tray_count)].data());
}

void show_configuration_washing()
{
    // The table has a fixed six entries, so unlike gas and tray no empty case is needed.
    const WashingChoice &w = WASHING_CHOICES[bounded(washing_choice, static_cast<int>(WASHING_CHOICES.size()))];
    set_language_text(option_lines[2], w.first_text);
    set_language_text(dial_note_text, w.second_text);
}

void show_configuration()
{
    set_title(53);
    set_language_text(option_lines[0], 51);
    static constexpr int kSlots[10] = {54, 55, 56, 57, 58, 57, 59, 60, 61, 62};
    for (int i = 0; i < 10; ++i)
        set_language_text(text_slots[static_cast<std::size_t>(i) + 1], kSlots[i]);
    wide_copy(serial_number_text, serial_number.data());
    // The choice must be set before show_configuration_gas, which reads it. A stored P137 beyond
    // the list falls back to the last gas, and an empty list gives 0; the tray choice from P150
    // works the same way.
    gas_choice = static_cast<std::uint8_t>(bounded(param(137), std::max<int>(gas_count, 1)));
    show_configuration_gas();
    tray_choice = static_cast<std::uint8_t>(bounded(param(150), std::max<int>(tray_count, 1)));
    show_configuration_tray();
    // Each on/off pair is complementary, so exactly one mark of a pair is set.
    config_gas_on = param(47) != 0 ? 1 : 0;
    config_gas_off = param(47) == 0 ? 1 : 0;
    config_boiler_on = param(46) != 0 ? 1 : 0;
    config_boiler_off = param(46) == 0 ? 1 : 0;
    // P46 takes precedence: non-zero gives icon 2 whatever P284 holds. Only with P46 at 0 does
    // P284 choose between 1 and 0.
    page_mode_icon = param(46) != 0 ? 2 : (param(284) != 0 ? 1 : 0);
    // Finds the row of WASHING_CHOICES from P218 and P249, so it depends on that table's order:
    // P218 picks the first row of a pair and a non-zero P249 the second. P218 = 2 with P249 = 1
    // gives 4 + 1 = 5, texts 505 and 585. Other P218 values use the pair for 0.
    int choice = 0;
    switch (param(218)) {
    case 1: choice = 0; break;
    case 2: choice = 4; break;
    default: choice = 2; break;
    }
    if (param(249) != 0)
        ++choice;
    washing_choice = static_cast<std::uint8_t>(choice);
    show_configuration_washing();
    config_p179 = param(179);
    config_p129 = param(129);
    msgbox_type = 10;
    // P168 and P76 are reduced to 0 or 1 for the page, whereas P179 and P129 above are copied as
    // they are.
    config_p168 = static_cast<std::uint8_t>(param(168) != 0 ? 1 : 0);
    config_unit = static_cast<std::uint8_t>(param(76) != 0 ? 1 : 0);
    wide_copy(model_code_text, to_wide(model_code.data()));
    screen_code = SCREEN_CONFIGURATION;
    show_page(PAGE_CONFIGURATION_DATA, -1, 1);
    title_is_long = 0;
    redraw_request = 1;
}

// --- HACCP, display and export, brightness --------------------------------------------

void show_haccp_menu()
{
    set_title(345);
    set_language_text(text_slots[1], 382);
    clear_text(text_slots[2]);
    set_language_text(text_slots[3], 381);
    set_language_text(text_slots[4], 520);
    screen_code = SCREEN_HACCP_MENU;
    show_page(PAGE_HACCP_MENU, -1, 1);
    title_is_long = 0;
    redraw_request = 1;
}

void show_display_export_menu()
{
    set_title(517);
    set_language_text(text_slots[1], 518);
    clear_text(text_slots[2]);
    set_language_text(text_slots[3], 519);
    // Serves as a flag here, not a count: 1 when the backlight is ready and slots 4 to 6 are
    // filled with its entries.
    pending_edit_count = backlight_ready != 0 ? 1 : 0;
    if (backlight_ready != 0) {
        set_language_text(text_slots[4], 526);
        clear_text(text_slots[5]);
        set_language_text(text_slots[6], 380);
    }
    // Set before show_page, because it selects the body that page 721 draws.
    menu_variant = MENU_VARIANT_DISPLAY_EXPORT;
    screen_code = SCREEN_DISPLAY_EXPORT_MENU;
    show_page(PAGE_DISPLAY_EXPORT, -1, 1);
    title_is_long = 0;
    redraw_request = 1;
}

void show_brightness()
{
    popup_offset_x = 0;
    popup_offset_y = 0;
    set_language_text(text_slots[1], 526);
    edit_min = 50;
    edit_max = 100;
    // A stored brightness outside the slider's range opens at the nearest limit, so 30 starts at
    // 50.
    const int percent = std::clamp<int>(backlight_percent, 50, 100);
    // Five slider units per percent: 50 gives 10, 75 gives 135 and 100 gives 260.
    brightness_slider = static_cast<std::int16_t>(percent * 5 - 240);
    edit_value = static_cast<std::int16_t>(percent);
    screen_code = SCREEN_BRIGHTNESS;
    show_page(PAGE_BRIGHTNESS, -1, 1);
    redraw_request = 1;
}

// --- the parameter lists and their editor ---------------------------------------------

void show_full_parameter_list(std::int16_t row, int focus)
{
    show_parameter_list(SCREEN_PARAMETER_LIST, 37, 0, 0, row, focus);
}

void show_user_parameter_list(std::int16_t row)
{
    show_parameter_list(SCREEN_USER_PARAMETER_LIST, 46, DEC_USER_PARAM, 1, row, 0);
}

void open_parameter_editor(std::int16_t row)
{
    // Read now, because screen_code is overwritten further down; the offset, step and lock rules
    // all depend on which list was open.
    const bool full = screen_code == SCREEN_PARAMETER_LIST;
    // Nothing has been changed yet at this point, so an invalid row leaves the list on screen as
    // it was.
    if (row < 0 || row >= param_view_count)
        return;
    const std::int16_t display = param_view[static_cast<std::size_t>(row)];
    const std::size_t index = bounded(param_display_rows[bounded(display, PARAM_DISPLAY_ROWS)].index, PARAM_COUNT);
    const ParamDescriptor &d = param_descriptors[index];
    const int number = static_cast<int>(index) + 1;
    popup_offset_x = 0;
    popup_offset_y = static_cast<std::int16_t>(list_selected_offset() + (full ? -30 : 10));
    // Has to be saved before screen_code becomes the editor's, so that the list underneath is
    // still known.
    previous_screen = screen_code;
    previous_page = PAGE_PARAMETER_LIST;
    set_language_text(text_slots[10], 412);
    set_language_text(preheat_line_2, 411);
    screen_code = SCREEN_PARAMETER_EDIT;
    chosen_row = static_cast<std::int16_t>(index);
    // Only the user list clears this flag; from the full list it keeps its state.
    if (!full)
        clear_cycle_flag(CF_PARAM_EDIT_FROZEN);
    param_edit_step = 1;
    // The coarse steps apply only from the full list: 200 for P179 and 20 for P173 to P178. The
    // user list steps by 1 for every parameter.
    if (full && number == 179)
        param_edit_step = 200;
    else if (full && number >= 173 && number <= 178)
        param_edit_step = 20;
    param_edit_changed = 0;
    const std::uint8_t unit = static_cast<std::uint8_t>(param(76) & 0xff);
    // Default, minimum and maximum come from the descriptor and are converted for the unit in P76.
    // The value itself is taken from param_values unconverted, just as parameter_row shows it.
    param_default_shown = c_to_display(d.DEFAULT_VALUE, d.DEC, unit);
    msgbox_type = unit_code_of(d.UNITA_MISURA);
    editor_unit_shown = static_cast<std::uint8_t>(d.DEC & DEC_ONE_DECIMAL);
    edit_min = c_to_display(d.MIN_VALUE, d.DEC, unit);
    edit_max = c_to_display(d.MAX_VALUE, d.DEC, unit);
    edit_value = param_values[index];
    row_lock_mark = 0;
    // A locked parameter still opens, but both limits are set to its value, leaving no range to
    // edit: a value of 60 gets limits 60 and 60. The lock is applied only from the full list.
    if (full && !technician_access() && (d.DEC & DEC_EDIT_LOCK)) {
        row_lock_mark = 1;
        edit_min = edit_value;
        edit_max = edit_value;
    }
    param_edit_opening_value = edit_value;
    show_page(PAGE_PARAMETER_EDITOR, 1, 1);
    redraw_request = 1;
}

void show_user_parameter_editor(std::int16_t row)
{
    // The list must come first: it builds param_view, selects the row and sets screen_code, which
    // the editor reads and saves as the previous screen. If the row is out of range the editor
    // returns at once and the list stays shown.
    show_user_parameter_list(row);
    open_parameter_editor(row);
}
