// settings_handlers.cpp - machine data, settings menu and sub-menu, parameter
// lists and editor, languages, and the notices over them.
//
// Each handler follows the handler idiom: the touch is taken (and the
// consumed bit cleared) first, then the encoder, the confirm and the back
// key. A handler that shows another page marks the touch consumed. The
// parameter editor stores nothing on the back key; on a confirm it stores
// the value at once, except the temperature unit, which only the unit
// conversion stores, and which is offered only when the value differs from
// the one the editor opened with.
#include "statemachine/settings_handlers.h"

#include "control/alarm_detect.h"
#include "control/control_bits.h"
#include "control/cycle_state.h"
#include "control/heating.h"
#include "control/maintenance_requests.h"
#include "control/relay_link.h"
#include "data/flash_backup.h"
#include "data/language_tables.h"
#include "data/machine_state.h"
#include "data/nameplate.h"
#include "data/param_store.h"
#include "data/param_transfer.h"
#include "data/recipe_db.h"
#include "data/recipe_lists.h"
#include "data/recipe_transfer.h"
#include "data/recipe_write.h"
#include "data/working_recipe.h"
#include "frame/input_devices.h"
#include "frame/wide_text.h"
#include "screen/keyboard.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screen/page_widgets.h"
#include "screen/screen_kit.h"
#include "screens/alarm_log_page.h"
#include "screens/cooking_page.h"
#include "screens/home_page.h"
#include "screens/recipe_lists.h"
#include "screens/service_pages.h"
#include "screens/settings_pages.h"
#include "screens/ui_text.h"
#include "screens/washing_pages.h"
#include "statemachine/dialog_handlers.h"
#include "statemachine/handler_idiom.h"
#include "statemachine/job_pages.h"
#include "statemachine/password_entry.h"
#include "statemachine/recipe_book_handlers.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"

#include <algorithm>

// Handles the machine data page, the settings menus, the parameter lists with their editor, and
// the language choice. Choices go down from machine data through the password or sub-menu to a
// list or service page, and the back key climbs the same path. Menus share the paged_list cursor,
// while both parameter lists share one handler and tell themselves apart by screen_code. The
// editor closes back to its list before the confirmed value is taken, because taking it may open a
// question on top of that list. Notices, help and job questions rely on previous_screen and
// previous_page being set when they open.
std::int16_t list_jump = 1;
// Whether parameter 249 was non-zero while the full list was last shown; take_edited_value
// compares the new value against it.
std::uint8_t p249_at_entry = 0;
// The unit from before the edit, kept because the parameter table already holds the new one when
// the conversion question opens.
std::int16_t unit_before_edit = 1;
std::int16_t param_row_offset = 0;

namespace {

// Lies just past the ten menu items, zones 0 to 9, so menu_touch can never take it for an item.
constexpr std::uint16_t kHelpZone = 10;
constexpr int kSettingsItems = 10;

void set_lines(const std::array<int, 4> &lines, std::array<WideText, 4> &dest)
{
    // Text number 0 empties the line, so no text from an earlier dialog stays visible.
    for (std::size_t i = 0; i < 4; ++i) {
        if (lines[i] == 0)
            clear_text(dest[i]);
        else
            set_language_text(dest[i], lines[i]);
    }
}

// A message over the page shown: lines 1, 2, 5 and 6 (text numbers, 0 empty)
// and one button.
void show_note(std::uint8_t screen, std::int16_t page, const std::array<int, 4> &lines)
{
    popup_offset_x = 0;
    popup_offset_y = 0;
    // Slots 3 and 4 are left out of the message lines because they hold the buttons: text 430 goes
    // into 3, and 4 is emptied so that only one button has a text.
    static constexpr std::size_t kSlots[4] = {1, 2, 5, 6};
    for (std::size_t i = 0; i < 4; ++i) {
        if (lines[i] == 0)
            clear_text(text_slots[kSlots[i]]);
        else
            set_language_text(text_slots[kSlots[i]], lines[i]);
    }
    set_language_text(text_slots[3], 430);
    clear_text(text_slots[4]);
    screen_code = screen;
    show_message_box(static_cast<std::uint16_t>(page), 0, 1, 0);
    consume_touch();
    redraw_request = 1;
}

// --- the paged menus of page 729 ---

// A touch on a menu item moves the cursor there; true when it was an item.
bool menu_touch(int items)
{
    // items must not be negative, since the cast to unsigned would turn it into a very large
    // limit. Zones from 10 up are refused even when the menu has more entries.
    if (button_code >= static_cast<std::uint16_t>(std::min(10, items)))
        return false;
    paged_list.slot = static_cast<std::int16_t>(button_code);
    (void)paged_list_scroll(10);
    return true;
}

void menu_encoder()
{
    // A turn also drops the touch latch. Otherwise a touch in the same pass would open the item
    // the encoder has just moved to.
    if (encoder_steps == 0)
        return;
    (void)paged_list_scroll(encoder_steps < 0 ? -1 : 1);
    touch_latch = 0;
    ui_activity = 1;
}

// --- the parameter lists ---

bool full_list() { return screen_code == SCREEN_PARAMETER_LIST; }

// Draws whichever of the two lists is on screen again with the given row selected, so the move
// functions below serve both.
void rebuild_list(std::int16_t row)
{
    if (full_list())
        show_full_parameter_list(row);
    else
        show_user_parameter_list(row);
}

void list_move_up(std::int16_t jump)
{
    list_jump = jump;
    const std::int16_t row = list_selected_row < 0 ? 0 : list_selected_row;
    // From the first row the list wraps to the last, whatever the jump. A jump that would pass the
    // top becomes a single step: with a jump of 10, row 25 goes to 15 but row 4 goes to 3.
    if (row == 0) {
        rebuild_list(static_cast<std::int16_t>(param_view_count - 1));
    } else if (row - jump < 0 || jump == 1) {
        if (list_up())
            redraw_request = 1;
    } else {
        rebuild_list(static_cast<std::int16_t>(row - jump));
    }
}

void list_move_down(std::int16_t jump)
{
    list_jump = jump;
    const std::int16_t row = list_selected_row < 0 ? 0 : list_selected_row;
    // Wraps from the last row to the first. In a list of 100 rows a jump of 10 takes row 50 to 60,
    // but from row 95 it would pass the end, so the list moves one step instead.
    if (row >= param_view_count - 1) {
        rebuild_list(0);
    } else if (row + jump < param_view_count && jump > 1) {
        rebuild_list(static_cast<std::int16_t>(row + jump));
    } else if (list_down()) {
        redraw_request = 1;
    }
}

std::uint8_t dec_of_row(std::int16_t row)
{
    // Follows the row through two tables, from the visible rows to the display rows to the
    // descriptors. An index outside its table gives 0, which means no flags.
    if (row < 0 || row >= param_view_count)
        return 0;
    const std::int16_t display = param_view[static_cast<std::size_t>(row)];
    if (display < 0 || display >= PARAM_DISPLAY_ROWS)
        return 0;
    const std::int16_t index = param_display_rows[static_cast<std::size_t>(display)].index;
    if (index < 0 || index >= PARAM_COUNT)
        return 0;
    return param_descriptors[static_cast<std::size_t>(index)].DEC;
}

// The level-3 password before a user parameter marked DEC_PASSWORD.
void ask_parameter_password(std::int16_t row)
{
    // load_password replaces the contents of password_buffer, so the old contents are saved first.
    // Swapping these steps would save the wrong text.
    name_before_edit = password_buffer;
    level4_password = {};
    load_password(3);
    param_row_offset = list_selected_offset();
    open_password_entry(383, SCREEN_USER_PARAMETER_LIST, PAGE_PARAMETER_LIST);
    // Kept as row + 1, so that the first row is stored as 1 and differs from 0.
    param_edit_pending = static_cast<std::int16_t>(row + 1);
}

// --- the editor ---

void store_pair(int changed, int other)
{
    // Copies a changed parameter to its partner, in the table and in the store. It writes directly
    // and does not pass through take_edited_value, so the pair cannot trigger each other
    // endlessly.
    param_values[static_cast<std::size_t>(other - 1)] = param(changed);
    (void)set_param_value(other, param(changed));
}

// `value` is the editor's value as it was confirmed: the list shown since
// has drawn its rows through edit_value.
void take_edited_value(std::int16_t value)
{
    const int number = chosen_row + 1;
    // The table takes the value even if the encoder was not turned, but nothing is stored in that
    // case, because the next test returns.
    param_values[static_cast<std::size_t>(chosen_row)] = value;
    if (param_edit_changed == 0)
        return;
    // Parameters 21 and 250 must stay equal, and so must 22 and 251, whichever of the two is
    // edited.
    switch (number) {
    case 21: store_pair(21, 250); break;
    case 250: store_pair(250, 21); break;
    case 22: store_pair(22, 251); break;
    case 251: store_pair(251, 22); break;
    default: break;
    }
    // Tracks who switched parameter 249 off. Setting it from 1 to 0 without service access raises
    // p249_cleared_by_user. If it is then set to 1, still without access, service request 4 is
    // made and the mark stays. Any confirmed change with access removes the mark.
    if (number == 249) {
        const bool access = cycle_flag(CF_TECHNICIAN_ACCESS);
        if (value == 0 && p249_at_entry != 0 && !access)
            p249_cleared_by_user = 1;
        else if (access && p249_cleared_by_user != 0)
            p249_cleared_by_user = 0;
        else if (value != 0 && p249_cleared_by_user != 0)
            service_request_set(4);
    }
    if (number != 76) {
        (void)set_param_value(number, value);
        return;
    }
    // The unit is stored by the conversion job, and only offered when it changed.
    if (value == param_edit_opening_value)
        return;
    unit_before_edit = param_edit_opening_value;
    // open_job_confirmation overwrites the return screen and page, so both are pointed at the
    // parameter list again after the call.
    const std::uint8_t list = previous_screen;
    open_job_confirmation(JOB_CONVERT_UNITS, {497, value == 0 ? 498 : 499, 225, 226});
    previous_screen = list;
    previous_page = PAGE_PARAMETER_LIST;
}

void back_to_list()
{
    // Relies on previous_screen still naming the list the editor was opened from, either the full
    // or the user list; both use the same page.
    screen_code = previous_screen;
    popup_offset_x = 0;
    popup_offset_y = 0;
    if (screen_code != SCREEN_PARAMETER_LIST)
        page_mode_icon = 1;
    show_page(PAGE_PARAMETER_LIST, 0, 1);
    selected_item = -1;
    consume_touch();
    redraw_request = 1;
}

} // namespace

void open_job_confirmation(std::uint8_t job, const std::array<int, 4> &lines)
{
    // Takes the page on display as the place to return to, so it must be called before anything
    // else changes screen_code or current_page.
    job_code = job;
    previous_screen = screen_code;
    previous_page = current_page;
    set_lines(lines, confirm_lines);
    confirm_mode = 0;
    confirm_style = 0;
    popup_offset_x = -172;
    popup_offset_y = -150;
    screen_code = SCREEN_JOB_CONFIRM;
    show_page(PAGE_CONFIRM, 1, 1);
    consume_touch();
    redraw_request = 1;
}

void open_settings_help(std::uint8_t screen, std::int16_t offset_y)
{
    previous_screen = screen;
    previous_page = current_page;
    list_page_mode = 1;
    recent_list_height = 60;
    popup_offset_x = 20;
    popup_offset_y = offset_y;
    set_language_text(help_lines[0], 515);
    set_language_text(help_lines[1], 510);
    set_language_text(help_lines[2], 511);
    // The list has exactly the three help lines filled above and no selected row, hence the -1.
    list_set_provider([](std::int16_t row) { help_line_row(row); }, 3, -1);
    show_page(PAGE_HELP_POPUP, -1, 1);
    screen_code = SCREEN_HELP;
    consume_touch();
    redraw_request = 4;
}

void open_settings_password()
{
    alarm_reset_request = 1;
    // The level 4 password is loaded first and copied aside, because the second load overwrites
    // the buffer. When the entry page opens, password_buffer holds level 1 and level4_password
    // holds level 4.
    load_password(4);
    level4_password = password_buffer;
    load_password(1);
    open_password_entry(237, SCREEN_SETTINGS, PAGE_MENU);
}

// --- screen 38, machine data ------------------------------------------------------

void handle_machine_data()
{
    alarm_reset_request = 0;
    if (touch_pressed()) {
        // Touching one of the three rows selects and opens it in one go. Button 3 is the help and
        // leaves the selection alone, and other buttons only count as activity.
        if (button_code <= 2) {
            list_selected_row = static_cast<std::int16_t>(button_code);
            list_redraw();
            redraw_request = 1;
            touch_latch = 1;
        } else if (button_code == 3) {
            touch_latch = 1;
        }
        ui_activity = 1;
    }
    clear_consumed();
    if (encoder_steps != 0) {
        if (encoder_steps < 0 ? list_up() : list_down())
            redraw_request = 1;
        ui_activity = 1;
    }
    if (back_key()) {
        ui_activity = 1;
        screen_code = SCREEN_HOME;
        // Without any set-up the home page is drawn first and the note placed over it, so
        // show_note must come second: it replaces screen_code with its own screen.
        if (setup_state == 0) {
            show_home_page(HOME_ICON_MACHINE_DATA);
            show_note(SCREEN_MACHINE_NOTE, MSGBOX_PAGE_TWO_LINES_LOW, {114, 115, 0, 0});
        } else {
            show_home_page(HOME_ICON_NONE);
        }
        home_zone = 0;
        consume_touch();
        redraw_request = 1;
        return;
    }
    if (!confirm_key() && touch_latch == 0)
        return;
    ui_activity = 1;
    // The latch is tested as well, because on a confirm key button_code may still hold the number
    // of an earlier touch.
    if (touch_latch != 0 && button_code == 3) {
        open_settings_help(SCREEN_MACHINE_DATA, -40);
        return;
    }
    switch (list_selected_row) {
    case 0:
        open_settings_password();
        break;
    case 1:
        show_settings_submenu();
        break;
    case 2:
        previous_screen = SCREEN_MACHINE_DATA;
        previous_page = PAGE_MACHINE_DATA;
        show_languages();
        break;
    default:
        return;
    }
    consume_touch();
}

// --- screens 67 and 76, the notices ----------------------------------------------------

void handle_settings_notes()
{
    const bool touched = touch_pressed();
    clear_consumed();
    // START closes only the note of the settings menu; on the machine data note it is ignored.
    const bool start = screen_code == SCREEN_SETTINGS_NOTE && start_key();
    if (!touched && !confirm_key() && !back_key() && !start)
        return;
    ui_activity = 1;
    if (screen_code == SCREEN_MACHINE_NOTE) {
        // Closing this note also ends a password change or unlock that was still under way, so the
        // machine data page starts from a clean state.
        password_change_step = 0;
        panel_unlock_mode = 0;
        show_machine_data();
    } else {
        show_settings_menu();
    }
    consume_touch();
    redraw_request = 1;
}

// --- screen 40, the settings menu ----------------------------------------------------------

void handle_settings_menu()
{
    alarm_reset_request = 1;
    job_code = 0;
    if (touch_pressed()) {
        (void)menu_touch(std::min<int>(kSettingsItems, paged_list.count));
        touch_latch = 1;
        ui_activity = 1;
    }
    clear_consumed();
    menu_encoder();
    const bool back = back_key();
    // Only a complete set-up lets the back key leave the menu. Otherwise it falls through to the
    // note below.
    if (back && setup_state == SETUP_COMPLETE) {
        ui_activity = 1;
        alarm_reset_request = 0;
        show_machine_data();
        consume_touch();
        return;
    }
    const bool confirm = confirm_key() || touch_latch != 0;
    if (!confirm && !back)
        return;
    ui_activity = 1;
    const bool help = touch_latch != 0 && button_code == kHelpZone;
    const int item = paged_list.cursor;
    if (!help && setup_state != SETUP_COMPLETE && (back || (item != 0 && item != 2 && item != 4))) {
        // Until the set-up is complete only the configuration, the versions
        // and the probe readings open, and the menu is not left.
        previous_screen = screen_code;
        previous_page = current_page;
        show_note(SCREEN_SETTINGS_NOTE, MSGBOX_PAGE_FOUR_LINES, {380, 36, 40, 0});
        return;
    }
    // Reached only when the back key coincides with a touch on the help zone before the set-up is
    // complete; the other back cases have already returned.
    if (back)
        return;
    // The versions page stays closed while a backup is running, and a note is shown in its place.
    if (!help && item == 2 && backup_running != 0) {
        previous_screen = screen_code;
        previous_page = current_page;
        show_note(SCREEN_SETTINGS_NOTE, MSGBOX_PAGE_FOUR_LINES, {437, 438, 439, 0});
        return;
    }
    previous_screen = SCREEN_SETTINGS;
    previous_page = PAGE_MENU;
    if (help) {
        open_settings_help(SCREEN_SETTINGS, -100);
        return;
    }
    switch (item) {
    case 0:
        show_configuration();
        break;
    case 1:
        // The overrides are taken back before the list is drawn, so it shows and edits the real
        // parameters. handle_parameter_list applies them again when the list is left.
        if (cycle_flag(CF_MAINT_OVERRIDE))
            undo_overrides();
        show_full_parameter_list(0);
        break;
    case 2:
        show_versions();
        break;
    case 3:
        // With parameter 47 at 0 the burner list does not open and the menu stays as it is.
        if (param(47) == 0)
            return;
        show_burner_list();
        break;
    case 4:
        show_probe_readings();
        prepare_phase_editor();
        set_language_text(title_text, 97);
        {
            WideText name{};
            set_language_text(name, 41);
            // Copies the text and fills the rest of the name with zeros, so nothing of a longer
            // old name remains. The last cell is forced to 0 in case the text fills the whole
            // field.
            for (std::size_t i = 0; i < working_recipe.recipe_name.size(); ++i)
                working_recipe.recipe_name[i] = i < name.size() ? name[i] : 0;
            working_recipe.recipe_name.back() = 0;
        }
        break;
    case 5:
        show_output_test();
        // The test starts on item 1, which matches cursor 0. Heating requests and relay outputs
        // are cleared so that nothing from earlier control stays switched on, and the mode is what
        // lets START and confirm work in handle_output_test.
        operating_substate = 1;
        operating_mode = MODE_OUTPUT_TEST;
        heating_requests = 0;
        relay_outputs.fill(0);
        control_flags[1] &= static_cast<std::uint8_t>(~0x40);
        control_flags[0] &= static_cast<std::uint8_t>(~0x02);
        break;
    case 6:
        show_counters(0);
        break;
    case 7:
        show_alarm_log();
        break;
    case 8:
        show_display_export_menu();
        break;
    case 9:
        show_service_contact(12);
        break;
    default:
        return;
    }
    consume_touch();
}

// --- screen 69, the settings sub-menu ---------------------------------------------------

void handle_settings_submenu()
{
    job_code = JOB_EXPORT_RECIPES;
    if (touch_pressed()) {
        const std::uint16_t zone = button_code;
        if (zone < static_cast<std::uint16_t>(paged_list.count)) {
            (void)menu_touch(paged_list.count);
            touch_latch = 1;
            // Tank levels need at least one complete pair, 295 with 296 or 297 with 298. One value
            // from each pair is not enough.
            const bool tanks = (param(295) != 0 && param(296) != 0) || (param(297) != 0 && param(298) != 0);
            // The tank item is number 5, or 4 when parameter 46 is set. Without tanks a touch on
            // it still moves the cursor, but dropping the latch keeps the page from opening.
            if (!tanks && ((zone == 5 && param(46) == 0) || (zone == 4 && param(46) != 0)))
                touch_latch = 0;
        } else if (zone == kHelpZone) {
            touch_latch = 1;
        }
        ui_activity = 1;
    }
    clear_consumed();
    menu_encoder();
    if (back_key()) {
        ui_activity = 1;
        show_machine_data();
        consume_touch();
        return;
    }
    if (!confirm_key() && touch_latch == 0)
        return;
    ui_activity = 1;
    if (touch_latch != 0 && button_code == kHelpZone) {
        open_settings_help(SCREEN_SETTINGS_SUBMENU, -100);
        return;
    }
    switch (paged_list.cursor) {
    case 0:
        show_user_parameter_list(0);
        break;
    case 1:
        show_haccp_menu();
        break;
    case 2:
        show_recipe_management();
        break;
    case 3:
        // Prepares the same level 3 entry as ask_parameter_password, but sets password_change_step
        // where that one notes a pending row.
        name_before_edit = password_buffer;
        level4_password = {};
        load_password(3);
        open_password_entry(383, SCREEN_SETTINGS_SUBMENU, PAGE_MENU);
        password_change_step = 1;
        break;
    case 4:
        // With parameter 46 set the wash programs have no item, so the tank levels move up from
        // place 5 to place 4.
        if (param(46) == 0)
            show_wash_programs_2();
        else
            show_tank_levels();
        break;
    case 5:
        show_tank_levels();
        break;
    default:
        return;
    }
    consume_touch();
}

// --- screens 16 and 83, the parameter lists -----------------------------------------------

void handle_parameter_list()
{
    const bool full = full_list();
    set_language_text(title_text, full ? 37 : 46);
    // Refreshed on each pass while the full list is shown, so when the editor opens it holds the
    // state from just before the edit.
    if (full)
        p249_at_entry = param(249) != 0 ? 1 : 0;
    if (touch_pressed()) {
        touch_latch = 1;
        ui_activity = 1;
    }
    clear_consumed();
    // Buttons 0 and 1 move ten rows, the encoder one. The latch is cleared after a move, otherwise
    // the same touch would go on to open the editor.
    if (encoder_steps < 0 || (touch_latch != 0 && button_code == 0)) {
        list_move_up(touch_latch != 0 && button_code == 0 ? 10 : 1);
        ui_activity = 1;
        touch_latch = 0;
    } else if (encoder_steps > 0 || (touch_latch != 0 && button_code == 1)) {
        list_move_down(touch_latch != 0 && button_code == 1 ? 10 : 1);
        ui_activity = 1;
        touch_latch = 0;
    }
    if (back_key()) {
        ui_activity = 1;
        if (full) {
            // Leaving the full list is the point where edits take effect elsewhere: wash texts are
            // chosen again, the burner setup is sent, and overrides undone on entry are applied
            // again. Two of the values are passed one higher than stored, so a parameter 47 of 2
            // goes in as 3.
            select_wash_program_texts();
            send_burner_setup = 1;
            if (cycle_flag(CF_MAINT_OVERRIDE))
                apply_temporary_overrides(static_cast<std::uint8_t>(param(47) + 1), param(235),
                                          static_cast<std::uint8_t>(param(218) + 1));
            show_settings_menu();
        } else {
            show_settings_submenu();
        }
        consume_touch();
        return;
    }
    const bool confirm = confirm_key();
    if (!confirm && touch_latch == 0)
        return;
    ui_activity = 1;
    const std::int16_t row = list_selected_row < 0 ? 0 : list_selected_row;
    if (full) {
        // The confirm key acts like zone 2 and opens the editor. Zones 3 and 4 ask for the import
        // and export jobs, and the remaining zones do nothing.
        const std::uint16_t zone = touch_latch != 0 ? button_code : 2;
        if (zone == 3) {
            open_job_confirmation(JOB_IMPORT_PARAMETERS);
            return;
        }
        if (zone == 4) {
            open_job_confirmation(JOB_EXPORT_PARAMETERS);
            return;
        }
        if (zone != 2)
            return;
    } else if (dec_of_row(row) & DEC_PASSWORD) {
        // Only the user list asks for this password; in the full list the editor opens straight
        // away. The row is remembered as pending, and the editor is not opened in this pass.
        ask_parameter_password(row);
        return;
    }
    open_parameter_editor(row);
    consume_touch();
}

// --- screen 34, the parameter editor ------------------------------------------------------

void handle_parameter_editor()
{
    // A time-out counts as a confirm, so a value changed with the encoder is stored when the
    // editor is left alone.
    if (idle_timed_out()) {
        touch_latch = 1;
        ui_activity = 1;
    }
    if (touch_pressed()) {
        touch_latch = 1;
        ui_activity = 1;
    }
    clear_consumed();
    const int number = chosen_row + 1;
    if (encoder_delta != 0 && !cycle_flag(CF_PARAM_EDIT_FROZEN)) {
        const int d = encoder_delta;
        int value = edit_value;
        if (d > 0 && value < edit_max) {
            // The step is multiplied by the encoder movement and cut at the limit: from 20 with
            // step 5 and a delta of 3 the result is 35, or 30 if that is the maximum.
            value = std::min<int>(value + param_edit_step * d, edit_max);
            // Turning up sends these parameters back to their minimum, so they cannot be raised
            // here. Number 182 is held down only while parameter 47 is 0.
            if (number == 215 || number == 216 || (number == 182 && param(47) == 0))
                value = edit_min;
        } else if (d < 0 && value > edit_min) {
            value = std::max<int>(value + param_edit_step * d, edit_min);
        }
        edit_value = static_cast<std::int16_t>(value);
        // Marks the value as edited even if it ends where it began, and take_edited_value will
        // then store it.
        param_edit_changed = 1;
        redraw_request = 1;
        ui_activity = 1;
    }
    if (back_key()) {
        ui_activity = 1;
        back_to_list();
        return;
    }
    if (!confirm_key() && touch_latch == 0)
        return;
    ui_activity = 1;
    const std::int16_t value = edit_value;
    // The list must be drawn before the value is taken. A changed unit opens its question in
    // take_edited_value, and drawing the list afterwards would cover it.
    back_to_list();
    take_edited_value(value);
}

// --- screen 57, the languages ------------------------------------------------------------

void handle_languages()
{
    // A touch only moves the cursor and sets no latch, so the language changes on the confirm key
    // alone.
    if (touch_pressed()) {
        (void)menu_touch(std::min<int>(10, language_count));
        ui_activity = 1;
    }
    clear_consumed();
    menu_encoder();
    if (back_key()) {
        ui_activity = 1;
        show_machine_data();
        consume_touch();
        return;
    }
    if (!confirm_key())
        return;
    ui_activity = 1;
    previous_screen = SCREEN_LANGUAGES;
    previous_page = PAGE_MENU;
    // Keeps the choice inside the known languages; with a count of 0 it becomes language 0.
    const int chosen = std::clamp<int>(paged_list.cursor, 0, std::max<int>(language_count - 1, 0));
    current_language = static_cast<std::uint16_t>(chosen);
    // Loaded right after the language is set and before any page is drawn, so the machine data
    // page already appears in the new language.
    load_string_table();
    save_resume_state();
    read_recipe_db(RECIPE_OP_LOAD_PREHEAT_SLOTS);
    show_machine_data();
    delete_recipes(RECIPE_OP_CLEAR_RECENT);
    count_user_recipes();
    // level_mode is 1 only for the reset of the manual recipe and goes back to 0 straight after;
    // the two assignments must stay around the call.
    level_mode = 1;
    reset_manual_recipe();
    level_mode = 0;
    keyboard_shift = 0;
    keyboard_select_key(0);
    recipe_db_error = 0;
    consume_touch();
}
