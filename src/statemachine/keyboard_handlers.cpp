// keyboard_handlers.cpp - typing on the keyboard page, taking the text, the
// password checks, the panel-lock question and the password messages.
//
// Only keys 0-35 (letters and digits of the layout), their accented variants
// and the space type anything, so a typed text holds no quote, no slash and
// no shell character; names reach the databases through the recipe, level and
// rating-plate operations, which bind them. A text is taken only with at
// least one character. A password change accepts any text only for its own
// new typings (steps 2 and 3), never for another entry, and every way out of
// the keyboard ends the change. A recipe counts as stored only when its
// insert succeeded; a full recipe book says so on a notice.
#include "statemachine/keyboard_handlers.h"

#include "control/cycle_state.h"
#include "data/language_tables.h"
#include "data/nameplate.h"
#include "data/param_store.h"
#include "data/recipe_db.h"
#include "data/recipe_write.h"
#include "data/service_records.h"
#include "data/working_recipe.h"
#include "frame/input_devices.h"
#include "frame/wide_text.h"
#include "screen/keyboard.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screen/page_widgets.h"
#include "screen/screen_kit.h"
#include "screens/cooking_page.h"
#include "screens/home_page.h"
#include "screens/level_pages.h"
#include "screens/phase_lists.h"
#include "screens/recipe_lists.h"
#include "screens/settings_pages.h"
#include "screens/ui_text.h"
#include "statemachine/cooking_handlers.h"
#include "statemachine/handler_inputs.h"
#include "statemachine/home_handlers.h"
#include "statemachine/password_entry.h"
#include "statemachine/recipe_saving.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"

// The last focused zone from 6 upwards, that is a real key and not an entry of the accent popup.
// When the popup closes or the encoder leaves it, the focus returns to this key.
std::uint8_t keyboard_last_key = 6;
// Holds the text of step 2 of a password change until step 3 compares the repetition with it; it
// is emptied after that comparison, whatever the outcome.
WideText new_password{};
// Nonzero while name_before_edit holds the password_buffer that give_password_back() has to
// restore.
std::uint8_t password_buffer_kept = 0;

namespace {

constexpr char16_t kCursor = u'_';
// Stands in title_text for each typed password unit, at the same index as the unit in
// keyboard_text.
constexpr char16_t kMirror = u'*';
// Zones 0 to 5 are the entries of the accent popup, 6 to 41 the 36 letter and digit keys, and 42
// to 48 the function keys. A key's index in key_captions is its zone less 6, so zone 41 is key 35.
constexpr int kFirstKeyZone = 6;
constexpr int kLastLetterZone = 41;
constexpr int kZoneCursorLeft = 42;
constexpr int kZoneCursorRight = 43;
constexpr int kZoneBackspace = 44;
constexpr int kZoneDelete = 45;
constexpr int kZoneSpace = 46;
constexpr int kZoneCancel = 47;
constexpr int kZoneOk = 48;
constexpr int kGreek = 11;
constexpr int kSerialPrompt = 232;
constexpr int kPasswordPrompt = 383;
constexpr int kNewPasswordPrompt = 384;
constexpr int kRepeatPasswordPrompt = 385;
constexpr std::uint8_t kStatusBarCooking = 2;

bool password_mode() { return keyboard_password_mode != 0; }
bool serial_mode() { return keyboard_serial_mode != 0; }

// edit_text() compares this with text_length(keyboard_text), which counts the cursor mark too.
// With a limit of 10, typing therefore stops at 9 characters and the mark. The serial mode is
// tested first and wins over the password mode.
int text_limit()
{
    if (serial_mode())
        return KEYBOARD_SERIAL_LIMIT;
    if (password_mode())
        return KEYBOARD_PASSWORD_LIMIT;
    return KEYBOARD_NAME_LIMIT;
}

// Zones 30 and 31 are passed over in this language: handle_keyboard() drops a touch on them and
// moves the encoder on to zone 29 or 32.
bool greek_skips(int zone) { return current_language == kGreek && (zone == 30 || zone == 31); }

bool letter_zone(int zone) { return zone >= kFirstKeyZone && zone <= kLastLetterZone; }

void show_keyboard_page()
{
    show_page(PAGE_KEYBOARD, -1, 1);
    redraw_request = 1;
}

// May be called more than once on one way out: the flag lets the first call restore the buffer and
// makes later ones do nothing. Without it a second call would copy whatever name_before_edit holds
// by then into password_buffer.
void give_password_back()
{
    if (password_buffer_kept) {
        password_buffer = name_before_edit;
        password_buffer_kept = 0;
    }
}

// The page that accent popups and the case follow.
void update_long_mark()
{
    // The length includes the cursor mark, so the long form (1) begins at 20 typed characters: 20
    // and the mark make 21. A password has its own value 2 at every length. The page is shown
    // again here just when the value changes.
    const int n = text_length(keyboard_text);
    const std::uint8_t mark = password_mode() ? 2 : (n > 20 ? 1 : 0);
    if (mark != keyboard_text_long) {
        keyboard_text_long = mark;
        show_keyboard_page();
    }
}

// Opens the accent popup of letter zone `zone` when the keyboard offers accents there.
void offer_accents(int zone)
{
    if (current_charset == 0)
        return;
    if (accent_count != 0 && zone < kFirstKeyZone) {
        keyboard_highlight_accent(zone);
    } else if (letter_zone(zone) && !password_mode() && !serial_mode() && keyboard_shift > 0) {
        // An accent replaces the character before the cursor, so nothing is offered while the
        // cursor stands at index 0. Password and serial entries get no accents at all.
        accent_count = static_cast<std::uint8_t>(keyboard_fill_accents(zone - kFirstKeyZone));
        accent_popup_shown = accent_count != 0 ? 1 : 0;
    } else {
        accent_count = 0;
        accent_popup_shown = 0;
    }
}

// Text insertion at the cursor: the unit goes to the mark's place and the rest
// moves one place right (the mark with it).
void insert_unit(char16_t unit)
{
    // The caller has checked that the text is below its limit and that the unit is not 0, which
    // would end the text early. n counts the cursor mark, which stands at index c.
    const int n = text_length(keyboard_text);
    const int c = keyboard_shift;
    const bool mirror = password_mode();
    // Runs from the end down so that no unit is overwritten before it has moved. With "AB_" (n =
    // 3, c = 2) and a new C, the mark goes from 2 to 3, C goes to 2 and the end to 4, giving
    // "ABC_" with the cursor at 3.
    for (int i = n; i > c; --i) {
        keyboard_text[static_cast<std::size_t>(i)] = keyboard_text[static_cast<std::size_t>(i - 1)];
        if (mirror)
            title_text[static_cast<std::size_t>(i)] = title_text[static_cast<std::size_t>(i - 1)];
    }
    keyboard_text[static_cast<std::size_t>(c)] = unit;
    keyboard_text[static_cast<std::size_t>(n + 1)] = 0;
    if (mirror) {
        title_text[static_cast<std::size_t>(c)] = kMirror;
        title_text[static_cast<std::size_t>(n + 1)] = 0;
    }
    keyboard_shift = static_cast<std::uint8_t>(c + 1);
}

// Removes the unit at index i (not the mark).
void remove_unit(int i)
{
    // The last turn of the loop copies the terminating 0 from index n to n - 1, which shortens the
    // text. keyboard_shift is not changed here: after removing a unit left of the mark the caller
    // must lower it by one.
    const int n = text_length(keyboard_text);
    for (int k = i; k < n; ++k) {
        keyboard_text[static_cast<std::size_t>(k)] = keyboard_text[static_cast<std::size_t>(k + 1)];
        if (password_mode())
            title_text[static_cast<std::size_t>(k)] = title_text[static_cast<std::size_t>(k + 1)];
    }
}

// The cursor is a unit of the text itself, so moving it means swapping it with its neighbour. The
// caller then sets keyboard_shift to the mark's new index; the two must agree, because
// typed_text() drops the unit at that index.
void swap_units(int a, int b)
{
    std::swap(keyboard_text[static_cast<std::size_t>(a)], keyboard_text[static_cast<std::size_t>(b)]);
    if (password_mode())
        std::swap(title_text[static_cast<std::size_t>(a)], title_text[static_cast<std::size_t>(b)]);
}

// Applies one key to keyboard_text and, for a password, to its mirror in title_text. A zone that
// fits no branch, or a key at its limit, changes no text, but the page is still shown again.
void edit_text(int zone)
{
    const int n = text_length(keyboard_text);
    const int c = keyboard_shift;
    const int limit = text_limit();
    // Remembers whether the cursor stood at the start, so that the captions are rewritten only
    // when this key moves it to or away from index 0.
    const bool upper_before = keyboard_shift == 0;
    if (accent_count != 0 && zone < accent_count) {
        // An accent overwrites the letter just typed and does not lengthen the text. The popup is
        // filled by a letter touched with the cursor at 1 or more, and typing that letter brings
        // it to at least 2: in "ca_" (c = 2) the accent goes to index 1.
        if (n < limit && c >= 2) {
            keyboard_text[static_cast<std::size_t>(c - 1)] = accent_texts[static_cast<std::size_t>(zone)][0];
            if (password_mode())
                title_text[static_cast<std::size_t>(c - 1)] = kMirror;
        }
    } else if (letter_zone(zone)) {
        const char16_t unit = key_captions[static_cast<std::size_t>(zone - kFirstKeyZone)][0];
        // A key whose caption is empty types nothing; inserting its 0 would cut the text off at
        // the cursor.
        if (n < limit && unit != 0)
            insert_unit(unit);
    } else if (zone == kZoneSpace) {
        if (n < limit)
            insert_unit(u' ');
    } else if (zone == kZoneCursorLeft) {
        if (c > 0) {
            swap_units(c, c - 1);
            keyboard_shift = static_cast<std::uint8_t>(c - 1);
        }
    } else if (zone == kZoneCursorRight) {
        // The mark is the last unit when c is n - 1, and then nothing stands to its right. In
        // "A_B" (n = 3, c = 1) the step is allowed and gives "AB_".
        if (c < n - 1) {
            swap_units(c, c + 1);
            keyboard_shift = static_cast<std::uint8_t>(c + 1);
        }
    } else if (zone == kZoneBackspace) {
        if (c > 0) {
            // The unit before the mark goes, so the mark itself slides one place left and
            // keyboard_shift follows it. Delete, below, removes the unit after the mark and leaves
            // the cursor index as it is.
            remove_unit(c - 1);
            keyboard_shift = static_cast<std::uint8_t>(c - 1);
        }
    } else if (zone == kZoneDelete) {
        if (c < n - 1)
            remove_unit(c + 1);
    }
    // Capitals at the start of a name, lower case after it.
    if (!password_mode() && !serial_mode() && upper_before != (keyboard_shift == 0))
        keyboard_write_captions(keyboard_shift);
    update_long_mark();
    show_keyboard_page();
}

// The typed text without its cursor mark.
WideText typed_text()
{
    // The mark is left out by its index and not by its value: "AB_C" with keyboard_shift 2 gives
    // "ABC". The text starts as all zeros, so what follows the copied units is already 0.
    WideText text{};
    std::size_t j = 0;
    for (std::size_t i = 0; i < text.size() && keyboard_text[i] != 0; ++i)
        if (static_cast<int>(i) != keyboard_shift)
            text[j++] = keyboard_text[i];
    return text;
}

// Cuts a text longer than the recipe's name field and fills the rest of the field with zeros, so
// that no tail of a longer former name stays behind.
void set_recipe_name_from(const WideText &text)
{
    std::size_t i = 0;
    for (; i < working_recipe.recipe_name.size() && text[i] != 0; ++i)
        working_recipe.recipe_name[i] = text[i];
    for (; i < working_recipe.recipe_name.size(); ++i)
        working_recipe.recipe_name[i] = 0;
}

void copy_recipe_name_to(WideText &dest)
{
    std::size_t i = 0;
    for (; i < dest.size() - 1 && working_recipe.recipe_name[i] != 0; ++i)
        dest[i] = working_recipe.recipe_name[i];
    for (; i < dest.size(); ++i)
        dest[i] = 0;
}

// Chooses the page by screen_code, which the caller must first have set back to the screen under
// the keyboard.
void show_previous_for_name()
{
    switch (screen_code) {
    case SCREEN_RUNNING_PHASES:
        show_running_phases(list_half);
        break;
    case SCREEN_PHASE_LIST_EDITED:
        show_phase_list(0);
        break;
    case SCREEN_PHASE_LIST:
        show_phase_list(1);
        break;
    default:
        show_page(previous_page, -1, 1);
        break;
    }
    // The captions of an empty phase go over the page just shown, so this has to come after the
    // switch.
    if (screen_code == SCREEN_MANUAL_COOKING && phase_table[clamp_phase(shown_phase)].MODO_COT == 0)
        show_empty_phase_captions();
}

// Back to the screen under the panel-lock question (or its password entry).
void back_to_locked_screen()
{
    // Chooses by previous_screen and leaves screen_code alone; the callers set that themselves
    // beforehand.
    switch (previous_screen) {
    case SCREEN_RECIPE_COOKING:
        wide_copy(title_text, working_recipe.recipe_category_name.data());
        show_page(previous_page, -1, 1);
        break;
    case SCREEN_HOME:
        show_home_page(HOME_ICON_NONE);
        break;
    case SCREEN_PHASE_LIST_EDITED:
        show_phase_list(0);
        break;
    case SCREEN_PHASE_LIST:
        show_phase_list(1);
        break;
    case SCREEN_LEVELS:
        show_levels_half(list_half, level_cursor);
        break;
    case SCREEN_RUNNING_PHASES:
        show_running_phases(list_half);
        break;
    default:
        show_page(previous_page, -1, 1);
        break;
    }
}

// The box goes over the page shown before it, so callers draw that page first. previous_screen is
// left as it is, because handle_password_message() returns to it after an unlock attempt.
void show_password_message(int title, int line)
{
    set_language_text(text_slots[1], title);
    set_language_text(text_slots[2], line);
    set_language_text(text_slots[3], 430);
    popup_offset_x = 0;
    popup_offset_y = 0;
    screen_code = SCREEN_PASSWORD_RESET_NOTE;
    show_message_box(MSGBOX_PAGE_TWO_LINES, 0, 1, 0);
    redraw_request = 1;
}

// A further password entry of the password change.
void next_password_typing(int prompt, std::uint8_t step)
{
    open_password_entry(prompt, SCREEN_SETTINGS_SUBMENU, PAGE_SETTINGS_MENU);
    password_change_step = step;
}

// The same entry page serves several purposes, tested in this order: unlocking the panel, opening
// a user parameter, and then the settings, configuration and password change. The first that is
// pending takes the accepted password and returns, so the later ones need not exclude it.
void password_accepted(const WideText &text)
{
    if (panel_unlock_mode != 0) {
        param_values[140] = 0;
        (void)set_param_value(141, 0);
        // The page is drawn first and the message over it. panel_unlock_mode stays set on purpose
        // of the message handler, which uses it to find the way back and then clears it.
        screen_code = previous_screen;
        back_to_locked_screen();
        give_password_back();
        show_password_message(394, 396);
        keyboard_password_mode = 0;
        return;
    }
    if (param_edit_pending != 0) {
        // param_edit_pending holds the row plus one, so that 0 can mean that no parameter waits: 1
        // stands for row 0. The row is taken out before the field is cleared.
        const std::int16_t row = static_cast<std::int16_t>(param_edit_pending - 1);
        param_edit_pending = 0;
        give_password_back();
        show_user_parameter_editor(row);
        keyboard_password_mode = 0;
        return;
    }
    // The text may have been accepted by password_buffer instead, so the level 4 match is worked
    // out again here. An empty level 4 password matches nothing.
    const bool level4 = wide_compare(text.data(), level4_password.data()) == 0 && level4_password[0] != 0;
    // Step 0 is an entry outside a password change, 1 the check of the present password, 2 the
    // first typing of the new one and 3 its repetition.
    switch (password_change_step) {
    case 0:
        if (screen_code == SCREEN_SETTINGS) {
            // The flag is written both ways: an entry accepted by the other password takes
            // technician access away.
            put_cycle_flag(CF_TECHNICIAN_ACCESS, level4);
            keyboard_password_mode = 0;
            show_settings_menu();
        } else if (screen_code == SCREEN_CONFIGURATION) {
            if (level4)
                clear_serial_history();
            give_password_back();
            // The serial number is typed on the same entry page, so the modes are switched from
            // password to serial once the page has been opened. take_text() then stores the text
            // as a serial number instead of checking it.
            open_password_entry(kSerialPrompt, SCREEN_CONFIGURATION, PAGE_CONFIGURATION);
            keyboard_password_mode = 0;
            keyboard_serial_mode = 1;
            keyboard_text_long = 0;
        } else {
            keyboard_password_mode = 0;
            show_page(previous_page, -1, 1);
        }
        break;
    case 1:
        save_as_new = 0;
        new_recipe_naming = 0;
        recipe_stored = 0;
        next_password_typing(kNewPasswordPrompt, 2);
        break;
    case 2:
        new_password = text;
        next_password_typing(kRepeatPasswordPrompt, 3);
        break;
    default: {
        // Stays false both when the repetition differs and when the database reports an error, and
        // both show text 388. password_change_step is left at 3, so closing the message leads to
        // the settings submenu.
        bool stored = false;
        if (wide_compare(text.data(), new_password.data()) == 0) {
            save_password(3, new_password.data());
            stored = param_db_error == 0;
        }
        new_password = {};
        keyboard_password_mode = 0;
        previous_screen = SCREEN_SETTINGS_SUBMENU;
        previous_page = PAGE_SETTINGS_MENU;
        give_password_back();
        show_password_message(386, stored ? 387 : 388);
        break;
    }
    }
}

// Reached once the text has matched no password that counts for this entry. The service code
// resets the user password and ends the entry with a message; other texts lead back to the page
// that asked, according to what is pending.
void password_refused(const WideText &text)
{
    clear_keyboard_touch_mark();
    if (service_code_matches(text.data())) {
        reset_user_password();
        if (param_db_error == 0) {
            // The message closes by the step and the unlock mode (screen 84).
            give_password_back();
            keyboard_password_mode = 0;
            param_edit_pending = 0;
            show_password_message(386, 389);
            return;
        }
        // A reset that could not be stored counts as a wrong password.
    }
    if (param_edit_pending != 0) {
        // The row must be read before leave_keyboard_modes(), which sets param_edit_pending to 0.
        const std::int16_t row = static_cast<std::int16_t>(param_edit_pending - 1);
        leave_keyboard_modes();
        show_user_parameter_list(row);
        return;
    }
    if (panel_unlock_mode != 0) {
        screen_code = previous_screen;
        back_to_locked_screen();
        leave_keyboard_modes();
        panel_unlock_mode = 1; // the message says why the panel stays locked
        show_password_message(394, 395);
        return;
    }
    const std::uint8_t back_to = screen_code;
    leave_keyboard_modes();
    switch (back_to) {
    case SCREEN_SETTINGS:
        show_machine_data();
        break;
    case SCREEN_CONFIGURATION:
        show_configuration();
        break;
    case SCREEN_SETTINGS_SUBMENU:
        show_settings_submenu();
        break;
    default:
        show_page(previous_page, -1, 1);
        break;
    }
}

// Needs screen_code to be the screen under the keyboard already, as take_text() sets it, because
// the level 4 password counts only for the settings and configuration screens.
void check_password(const WideText &text)
{
    clear_text(title_text);
    // Steps 2 and 3 type a new password, so there is nothing to compare it with yet. A pending
    // parameter or panel unlock rules this out, so a leftover step cannot let any text through
    // there.
    const bool password_change = password_change_step > 1 && param_edit_pending == 0 && panel_unlock_mode == 0;
    const bool level4_entry = screen_code == SCREEN_SETTINGS || screen_code == SCREEN_CONFIGURATION;
    // Each stored password has to be non-empty before it is compared, so one that is not loaded
    // accepts no entry.
    const bool accepted = (level4_entry && level4_password[0] != 0 &&
                           wide_compare(text.data(), level4_password.data()) == 0) ||
                          (password_buffer[0] != 0 && wide_compare(text.data(), password_buffer.data()) == 0) ||
                          password_change;
    if (accepted)
        password_accepted(text);
    else
        password_refused(text);
}

void take_level_or_recipe_name(const WideText &text)
{
    if (screen_code == SCREEN_LEVEL_EDITOR) {
        level_naming = 0;
        // A selection beyond the table falls back to record 0 and so stays inside level_records.
        const std::size_t level = level_selected < LEVEL_RECORDS ? level_selected : 0;
        RecipeText &name = level_records[level].name;
        // The field is cleared and at most size - 1 units are copied, so the name keeps a
        // terminating 0.
        name.fill(0);
        for (std::size_t i = 0; i + 1 < name.size() && text[i] != 0; ++i)
            name[i] = text[i];
        show_levels_half(list_half, level_cursor);
        show_level_editor();
        previous_screen = SCREEN_LEVEL_EDITOR;
        previous_page = PAGE_LEVEL_EDITOR;
        return;
    }
    // The serial number touches no recipe; take_text() writes it to the rating plate afterwards.
    if (serial_mode())
        return;
    // Without new_recipe_naming the recipe exists already and is updated under its new name, with
    // the operation chosen by level_mode.
    if (new_recipe_naming == 0) {
        write_recipe_db(level_mode == 0 ? RECIPE_OP_UPDATE_USER : RECIPE_OP_UPDATE_LEVELS);
    } else {
        store_new_user_recipe();
        new_recipe_naming = 0;
        save_as_new = 0;
    }
}

// Runs while save_as_new is set and chooses the kind of store by the screen the name was asked
// from. save_as_new is cleared at the end in every case, including a failed or omitted store, so
// the next name entry is not taken for a copy.
void take_copy_name()
{
    switch (screen_code) {
    case SCREEN_PHASE_LIST_EDITED:
    case SCREEN_PHASE_LIST:
        // user_db_full is tested again after the count, so a book that the count finds full gets
        // no insert.
        if (user_db_full == 0)
            count_user_recipes();
        if (user_db_full == 0)
            write_recipe_db(RECIPE_OP_SAVE_AS_NEW);
        wide_copy(name_text, second_name_text.data());
        break;
    case SCREEN_USER_BOOK:
        write_recipe_db(RECIPE_OP_SAVE_AS);
        break;
    case SCREEN_LEVEL_COOKING:
        write_recipe_db(RECIPE_OP_INSERT_LEVELS);
        // An insert that failed leaves recipe_stored as it was, so the recipe is not taken for a
        // stored one.
        if (recipe_db_error == 0)
            recipe_stored = 1;
        break;
    default:
        if (new_recipe_naming == 0) {
            store_new_user_recipe();
        } else if (screen_code == SCREEN_MANUAL_COOKING || screen_code == SCREEN_RUNNING_PHASES) {
            // The recipe menu's new recipe is stored when the cooking page is left.
            cooking_origin_screen = SCREEN_RECIPE_MENU;
            cooking_origin_page = PAGE_RECIPE_MENU;
        }
        break;
    }
    save_as_new = 0;
}

// The order matters: the name goes into working_recipe first, then screen_code returns to the
// screen under the keyboard, then the text is stored, and the page is shown last. The store
// functions get no name as an argument and choose by screen_code.
void take_text()
{
    const WideText text = typed_text();
    const bool names = !serial_mode() && !password_mode() && level_naming == 0;
    if (names) {
        set_recipe_name_from(text);
        copy_recipe_name_to(name_text);
    }
    screen_code = previous_screen;
    if (!password_mode()) {
        if (save_as_new == 0 || level_naming != 0)
            take_level_or_recipe_name(text);
        else
            take_copy_name();
    }
    selected_item = -1;
    keyboard_mark_key(20);
    // name_text has no cursor mark, so here a name is long from 21 characters on, one more than in
    // update_long_mark().
    title_is_long = text_length(name_text) > 20 ? 1 : 0;
    if (serial_mode()) {
        // The old rating plate is deleted and a new one inserted, with serial_number set in
        // between so that the insert finds the new number.
        delete_nameplate();
        serial_number = text;
        insert_nameplate();
        keyboard_serial_mode = 0;
        show_configuration();
    } else if (!password_mode()) {
        // The level editor has been drawn already when its name was taken, and the notice of a
        // full recipe book takes the place of the previous page.
        if (screen_code != SCREEN_LEVEL_EDITOR && panel_unlock_mode == 0 && !recipe_book_full_notice_shown())
            show_previous_for_name();
    } else {
        check_password(text);
    }
    consume_touch();
    redraw_request = 1;
}

// Stores nothing of the typed text. The modes are still set while the branches below choose the
// page to return to, with the serial entry and the panel unlock tested before the general cases.
void cancel_keyboard()
{
    keyboard_mark_key(20);
    clear_keyboard_touch_mark();
    screen_code = previous_screen;
    selected_item = -1;
    const bool had_pending = param_edit_pending != 0;
    if (serial_mode()) {
        keyboard_serial_mode = 0;
        show_configuration();
    } else if (panel_unlock_mode != 0) {
        back_to_locked_screen();
    } else if (!password_mode()) {
        if (screen_code == SCREEN_LEVEL_EDITOR) {
            show_levels_half(list_half, level_cursor);
            show_level_editor();
            previous_screen = SCREEN_LEVEL_EDITOR;
            previous_page = PAGE_LEVEL_EDITOR;
        } else {
            title_is_long = text_length(name_text) > 20 ? 1 : 0;
            show_previous_for_name();
        }
    } else if (had_pending) {
        show_user_parameter_list(0);
    } else if (password_change_step == 0 && screen_code == SCREEN_SETTINGS) {
        previous_screen = SCREEN_HOME;
        previous_page = PAGE_HOME;
        show_machine_data();
    } else if (screen_code == SCREEN_CONFIGURATION) {
        show_configuration();
    } else if (password_change_step > 0) {
        show_settings_submenu();
    } else {
        show_page(previous_page, -1, 1);
    }
    consume_touch();
    injected_button = BUTTON_NONE;
    // Comes last because the branches above read the modes and the password step that it clears.
    leave_keyboard_modes();
}

void leave_by_start()
{
    keyboard_mark_key(20);
    clear_keyboard_touch_mark();
    screen_code = previous_screen;
    // Typing changes keyboard_text alone, so copying the working recipe's name drops the
    // unfinished text and shows the name as it was.
    copy_recipe_name_to(name_text);
    list_half = 0;
    // Done before the page is shown, so that a password's mirror is gone from title_text by then.
    leave_keyboard_modes();
    if (screen_code == SCREEN_RUNNING_PHASES)
        show_running_phases(list_half);
    else
        show_page(previous_page, -1, 1);
    redraw_request = 1;
}

// The zone that a confirm acts on: the focused key.
int acting_zone() { return selected_item; }

} // namespace

// Ends every kind of entry at once, including a pending parameter, panel unlock and password
// change. A caller that still needs one of these values must read it first, or set it again as
// password_refused() does with panel_unlock_mode.
void leave_keyboard_modes()
{
    // The "*" mirror of a password does not stay behind on other pages.
    if (keyboard_password_mode != 0)
        clear_text(title_text);
    give_password_back();
    keyboard_password_mode = 0;
    keyboard_serial_mode = 0;
    password_change_step = 0;
    panel_unlock_mode = 0;
    param_edit_pending = 0;
    level_naming = 0;
}

// One pass of the keyboard page. A touch is latched and acts in the same pass, while the encoder
// only moves the focus and a confirm acts on the focused key. START, cancel, OK and editing each
// return, so at most one of them runs in a pass.
void handle_keyboard()
{
    // 1. A touch on a key.
    bool latched = false;
    if (touch_pressed()) {
        const int z = button_code;
        latched = true;
        touch_latch = 1;
        selected_item = static_cast<std::int16_t>(z);
        touch_flags |= INPUT_KEYBOARD_PAGE;
        keyboard_select_key(z - kFirstKeyZone);
        if ((z < kFirstKeyZone && (accent_count == 0 || z >= accent_count)) || greek_skips(z)) {
            // Touches on popup places without an entry and on skipped keys are dropped: with
            // accent_count 3, zones 0 to 2 act and 3 to 5 do not.
            touch_latch = 0;
            latched = false;
        }
        if (current_charset != 0) {
            if (accent_count != 0)
                keyboard_highlight_accent(z);
            if (latched && letter_zone(z) && !password_mode() && !serial_mode() && keyboard_shift > 0) {
                // The popup is filled before step 8 types the letter, so the cursor tested here is
                // the one before typing. The first letter of a name therefore opens no popup.
                accent_count = static_cast<std::uint8_t>(keyboard_fill_accents(z - kFirstKeyZone));
                accent_popup_shown = accent_count != 0 ? 1 : 0;
            }
        }
        if (latched)
            show_keyboard_page();
        ui_activity = 1;
    }
    clear_consumed();
    // 2. The confirm key or the encoder leave the accent popup's entries.
    const bool ok = confirm_key();
    if ((ok || encoder_steps != 0) && selected_item < kFirstKeyZone) {
        if (keyboard_last_key < kFirstKeyZone)
            keyboard_last_key = kFirstKeyZone;
        selected_item = keyboard_last_key;
        keyboard_select_key(selected_item - kFirstKeyZone);
    }
    // 3. The encoder moves over the keys.
    if (encoder_steps != 0) {
        // Moves one key per pass, however large encoder_steps is, and wraps round: left from 6
        // gives 5 and becomes 48, right from 48 gives 49 and becomes 6.
        int z = selected_item + (encoder_steps < 0 ? -1 : 1);
        if (encoder_steps < 0 && z < kFirstKeyZone)
            z = kZoneOk;
        if (encoder_steps > 0 && z > kZoneOk)
            z = kFirstKeyZone;
        if (greek_skips(z))
            z = encoder_steps < 0 ? 29 : 32;
        selected_item = static_cast<std::int16_t>(z);
        keyboard_select_key(z - kFirstKeyZone);
        offer_accents(z);
        show_keyboard_page();
        ui_activity = 1;
    }
    // 4.
    if (selected_item > 5)
        keyboard_last_key = static_cast<std::uint8_t>(selected_item);
    // 5. START leaves the name entry of a cooking page.
    if (start_key() && (previous_screen == SCREEN_MANUAL_COOKING || previous_screen == SCREEN_LEVEL_COOKING ||
                        previous_screen == SCREEN_RUNNING_PHASES)) {
        leave_by_start();
        return;
    }
    const int zone = acting_zone();
    const bool acts = ok || touch_latch == 1;
    // 6. Cancel.
    if (back_key() || (acts && zone == kZoneCancel)) {
        ui_activity = 1;
        if (new_recipe_naming != 0) {
            // Cancelling the name of a new recipe leads to the recipe menu and not to the previous
            // page, and nothing is stored.
            leave_keyboard_modes();
            clear_keyboard_touch_mark();
            show_recipe_menu();
            return;
        }
        cancel_keyboard();
        return;
    }
    // 7. OK takes a text of at least one character.
    if (acts && zone == kZoneOk && text_length(keyboard_text) >= 2) {
        // The length counts the cursor mark, so 2 means one typed character.
        ui_activity = 1;
        take_text();
        return;
    }
    // 8. The other keys edit.
    if (acts) {
        ui_activity = 1;
        // OK on an empty text also comes here; it fits no branch of edit_text(), so the keyboard
        // simply stays open.
        edit_text(zone);
        return;
    }
    // 9. The accent popup closes by itself. The pass's preamble has cleared
    // every key state, so the keys are set again before the page is drawn:
    // drawn as they are, every key would show the first key's picture.
    if (accent_count != 0 && accent_popup_timer == 0) {
        accent_count = 0;
        accent_popup_shown = 0;
        selected_item = keyboard_last_key;
        keyboard_select_key(selected_item - kFirstKeyZone);
        show_keyboard_page();
    }
}

// Focus 0 goes on to the password entry, and another choice returns to the locked page.
void handle_password_prompt()
{
    if (idle_timed_out()) {
        (void)focus_set(1);
        // A timeout counts as choosing entry 1, so an unattended question closes and the panel
        // stays locked.
        touch_latch = 1;
        ui_activity = 1;
    }
    if (touch_pressed()) {
        (void)focus_set(button_code);
        touch_latch = 1;
        ui_activity = 1;
    }
    clear_consumed();
    if (encoder_steps != 0) {
        if (encoder_steps < 0)
            (void)focus_prev();
        else
            (void)focus_next();
        redraw_request = encoder_steps < 0 ? 96 : 97;
        ui_activity = 1;
    }
    if (!confirm_key() && touch_latch == 0 && !back_key())
        return;
    ui_activity = 1;
    screen_code = previous_screen;
    if (focus_index == 0) {
        // The present buffer is put aside before load_password() runs; give_password_back()
        // restores it when the entry ends, and depends on the flag set next.
        name_before_edit = password_buffer;
        password_buffer_kept = 1;
        level4_password = {};
        load_password(3);
        open_password_entry(kPasswordPrompt, previous_screen, previous_page);
        // Marks the entry as a panel unlock, so that acceptance, refusal and cancel all lead back
        // to the locked page.
        panel_unlock_mode = 1;
    } else {
        switch (previous_screen) {
        case SCREEN_HOME:
            show_home_page(HOME_ICON_LOCKED);
            break;
        case SCREEN_PHASE_LIST_EDITED:
            show_phase_list(0);
            break;
        case SCREEN_PHASE_LIST:
            show_phase_list(1);
            break;
        case SCREEN_LEVELS:
            show_levels_half(list_half, level_cursor);
            break;
        default:
            show_page(previous_page, -1, 1);
            break;
        }
        consume_touch();
        redraw_request = 1;
    }
}

// Closes the message on a touch anywhere, the confirm key or the back key. The way back depends on
// what the sender left set: an unlock attempt returns to the locked page, step 0 to the machine
// data and a password change to the settings submenu.
void handle_password_message()
{
    bool touched = false;
    if (touch_pressed()) {
        touched = true;
        touch_latch = 1;
    }
    clear_consumed();
    if (!touched && !confirm_key() && !back_key())
        return;
    ui_activity = 1;
    if (panel_unlock_mode != 0) {
        screen_code = previous_screen;
        back_to_locked_screen();
    } else if (password_change_step == 0) {
        screen_code = SCREEN_MACHINE_DATA;
        show_machine_data();
    } else {
        screen_code = SCREEN_SETTINGS_SUBMENU;
        show_settings_submenu();
    }
    // The senders leave these two set for the choice above, so they are cleared here, after it.
    password_change_step = 0;
    panel_unlock_mode = 0;
    consume_touch();
    redraw_request = 1;
}
