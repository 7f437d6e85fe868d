// dial_editors.cpp - screen 94 (the running overview) and the encoder editors
// 92 and 93.
//
// The editors write into shown_phase, which the opener set to the phase
// touched. The time of the running phase is collected in edit_phase_timer and
// edit_minutes_left and handed to store_running_phase_edit at the confirm.
#include "statemachine/dial_editors.h"

#include "control/alarm_detect.h"
#include "control/cycle_operations.h"
#include "control/cycle_pages.h"
#include "control/cycle_state.h"
#include "control/pending_edits.h"
#include "control/tray_timers.h"
#include "data/param_store.h"
#include "data/recipe_db.h"
#include "data/recipe_lists.h"
#include "data/recipe_write.h"
#include "data/working_recipe.h"
#include "frame/input_devices.h"
#include "frame/wide_text.h"
#include "screen/keyboard.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screen/page_widgets.h"
#include "screen/screen_kit.h"
#include "screens/clock_fields.h"
#include "screens/cooking_page.h"
#include "screens/home_page.h"
#include "screens/phase_lists.h"
#include "screens/phase_popups.h"
#include "screens/popups.h"
#include "screens/recipe_lists.h"
#include "screens/service_pages.h"
#include "screens/special_cycles.h"
#include "screens/ui_text.h"
#include "statemachine/common_tail.h"
#include "statemachine/handler_inputs.h"
#include "statemachine/password_entry.h"
#include "statemachine/phase_list_handlers.h"
#include "statemachine/recipe_book_handlers.h"
#include "statemachine/recipe_saving.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"

#include <algorithm>

// Handles input for an overview of the recipe's phases and for two editors drawn over a list, one
// for a dialled value and one for a time. The overview turns the touched zone into a page change
// or the opening of an editor. An editor moves its value with the encoder and redraws itself over
// the page beneath. Closing it brings the globals and any matching pending_edits entry up to date,
// then rebuilds the list named by previous_screen. Everything passes through shared globals, so
// previous_screen, shown_phase and the limits must be set before an editor handler runs.
std::int16_t *edit_target = nullptr;
// Compared with the value at the confirm: only a difference sets recipe_changed, so turning the
// dial and turning it back leaves the recipe unmarked. Both editors reset it to 0 on closing.
std::int16_t edit_old_value = 0;
// While nonzero, a confirm does not set recipe_changed. The overview clears it on each pass and
// both editors clear it when they confirm.
std::uint8_t editing_pending_value = 0;
// While nonzero, screen 93 also keeps the time within edit_min and edit_max. Equal limits mean a
// fixed time, which is shown but not stored.
std::uint8_t time_edit_limited = 0;
// Nonzero while screen 92 edits a delta-T difference in place of a chamber temperature; the
// confirm clears it.
std::uint8_t delta_t_edit = 0;
std::int16_t time_before_edit = 0;
std::int16_t remaining_total_before_edit = 0;

namespace {

constexpr std::int16_t kClockPage = 683;
constexpr std::int16_t kSaveChoicePage = 713;
constexpr std::uint8_t kEditMark = 0x80;       // cycle_flags byte 2: a value was edited
constexpr std::uint8_t kCoreTargetMark = 0x20; // cycle_flags byte 0: the running time cannot be edited
// While this bit is set, screen 93 ignores the encoder. The overview clears it.
constexpr std::uint8_t kTimeEditAlarm = 0x40;  // cycle_flags byte 1

bool cooking() { return run_state != RUN_IDLE; }
// In these two modes screen 92 leaves operating_mode alone and does not write a chamber or core
// value into the phase; the value goes out through edit_target.
bool waiting_mode() { return operating_mode == MODE_FINISHING || operating_mode == MODE_HOLDING; }
// True when the list being returned to shows pending_edits, whose entries must then be brought in
// line with phase_table.
bool maker_list(std::uint8_t screen)
{
    return recipe_from_builder != 0 && (screen == SCREEN_PHASE_LIST_EDITED || screen == SCREEN_PHASE_LIST);
}

void clear_injected()
{
    injected_button = BUTTON_NONE;
    last_injected_button = BUTTON_NONE;
}

// The popup offsets are shared with other pages, so they are zeroed together with the editor's own
// position.
void clear_position()
{
    editor_x = editor_y = 0;
    popup_offset_x = popup_offset_y = 0;
}

// A screen that is not named here falls through to the phase list with argument 0, just as
// SCREEN_PHASE_LIST_EDITED does.
void rebuild_list(std::uint8_t screen)
{
    if (screen == SCREEN_BURNER_TEST)
        // The burner test as it stands: its switches and its speeds not yet saved stay.
        show_page(PAGE_BURNER_TEST, -1, 1);
    else if (screen == SCREEN_RUNNING_PHASES)
        show_running_phases(list_half);
    else
        show_phase_list(screen == SCREEN_PHASE_LIST ? 1 : 0);
}

// Called only while no cycle runs. It puts both the current and the shown phase back to 1 and the
// list to its first half before drawing, so the page opens on the phase about to start.
void start_from_editor()
{
    preheat_hold = 0;
    cycle_flags[4] &= static_cast<std::uint8_t>(~0x03);
    status_badge_flags[BADGE_COOLING] = 0;
    current_phase = 1;
    shown_phase = 1;
    list_half = 0;
    if (previous_screen == SCREEN_RUNNING_PHASES) {
        show_running_phases(0);
    } else {
        phase_list_state = 4;
        show_phase_list(previous_screen == SCREEN_PHASE_LIST ? 1 : 0);
    }
    consume_touch();
    redraw_request = 36;
    ui_activity = 1;
}

// The minutes of the timed phases (a time, no core target) up to the first empty one.
int timed_minutes()
{
    int total = 0;
    for (int n = 1; n <= RECIPE_PHASES; ++n) {
        // phase_table is counted from 1, so the loop runs from 1 up to and including
        // RECIPE_PHASES.
        const PhaseSlot &phase = phase_table[static_cast<std::size_t>(n)];
        if (phase.MODO_COT == 0)
            break;
        // A negative timer means no time limit and must not reduce the sum: timers of 30, -1 and
        // 20 without core targets give 50.
        if (phase.SET_TIMER >= 0 && phase.SET_SPILLONE == 0)
            total += phase.SET_TIMER;
    }
    return total;
}

// The live dial of entry i (0 to 2) drawn over page 705 at its place.
void draw_live_dial(int i)
{
    const int entries = pending_edit_count;
    // The spacing depends on how many entries share the page: one dial sits at 262, two at 189 and
    // 317, three at 154, 252 and 345.
    std::int16_t y = 262;
    if (i == 0)
        y = entries == 3 ? 154 : entries == 2 ? 189 : 262;
    else if (i == 1)
        y = entries == 3 ? 252 : 317;
    else
        y = 345;
    // The dial is only an overlay, so current_page is put back afterwards and the page beneath
    // stays the current one.
    saved_page = current_page;
    subpage_origin_x = 671;
    subpage_origin_y = y;
    show_page(static_cast<std::int16_t>(PAGE_DIAL_FIRST + i), -1, 0);
    subpage_origin_x = subpage_origin_y = 0;
    current_page = saved_page;
}

// Screen 92 on a maker's recipe over 705: the dial of the entry edited follows.
void follow_dial_92()
{
    if (!(recipe_from_builder != 0 && previous_screen == SCREEN_PHASE_LIST_EDITED))
        return;
    // In pending_edits kind 0 is the chamber temperature, 1 the time and 2 the core temperature. A
    // negative result means that the phase has no such entry and there is no dial to move.
    const int i = pending_edit_of(shown_phase, editor_kind == EDITOR_CORE ? 2 : 0);
    if (i < 0)
        return;
    const PendingEdit &e = pending_edits[static_cast<std::size_t>(i)];
    set_dial_needle(i, dial_needle_angle(edit_value, e.minimum, e.maximum));
    build_dial(i);
    set_dial_needle(i, dial_needle_angle(edit_value, e.minimum, e.maximum));
    dial_value[static_cast<std::size_t>(i)] = edit_value;
    set_temperature = edit_value;
    dial_value_kind[static_cast<std::size_t>(i)] = editor_kind == EDITOR_CORE ? 2 : 0;
    draw_live_dial(i);
}

// The time dial stands for the whole recipe and not for the phase being edited, so its value is
// summed again from phase_table.
void follow_dial_93()
{
    if (!(recipe_from_builder != 0 && previous_screen == SCREEN_PHASE_LIST_EDITED))
        return;
    const int i = pending_edit_of(shown_phase, 1);
    if (i < 0)
        return;
    PendingEdit &e = pending_edits[static_cast<std::size_t>(i)];
    // The caller has to write SET_TIMER first. With phases of 30 and 20 minutes, turning the
    // second to 25 moves the dial to 55.
    e.current = static_cast<std::int16_t>(timed_minutes());
    build_dial(i);
    draw_live_dial(i);
}

// Places the editor beside the row of the edited phase, so its position follows from shown_phase
// and from the list it was opened on.
void redraw_dial_editor()
{
    if (previous_screen == SCREEN_BURNER_TEST) {
        // The burner test's two test values: at x 530, y 70 and 130 (set by the opener).
        editor_x = 530;
    } else if (previous_screen == SCREEN_PHASE_LIST_EDITED && recipe_from_builder != 0) {
        editor_x = editor_kind == EDITOR_CORE ? 234 : 160;
        editor_y = static_cast<std::int16_t>(shown_phase * PHASE_ROW_HEIGHT + 112);
    } else {
        editor_x = 240;
        // Rows count from the start of the half on show: with six phases to a half, phase 8 on the
        // second half takes row 2.
        editor_y = static_cast<std::int16_t>((shown_phase - PHASES_PER_HALF * list_half) * PHASE_ROW_HEIGHT + 114);
    }
    draw_over_page(PAGE_DIAL_EDITOR);
}

// --- screen 94 ----------------------------------------------------------------------

int overview_phase(int zone) { return (zone - 3) % 6 + 1 + PHASES_PER_HALF * list_half; }
// Holding during a cycle counts as the last phase, so the overview then treats the phases before
// it as done.
int running_phase() { return operating_mode == MODE_HOLDING && cooking() ? recipe_phase_count : current_phase; }

// Leaves the overview for the screen that cooking was opened from. The shared cycle flags are
// cleared after the page change, whichever screen that is.
void overview_back()
{
    save_as_new = 0;
    new_recipe_naming = 0;
    operating_mode = 0;
    cooking_page_reshow = 0;
    switch (cooking_origin_screen) {
    case SCREEN_FAVOURITES:
        show_favourites();
        set_language_text(text_slots[1], 21);
        break;
    case SCREEN_USER_BOOK:
        recipe_list_cursor = 0;
        show_favourite_select();
        // An empty book gets a single row with a message. The screen check makes sure that the
        // book is what was actually opened.
        if (screen_code == SCREEN_USER_BOOK && recipe_list_count == 0)
            show_no_recipes_row(236, SCREEN_MANUAL_COOKING, PAGE_COOKING);
        break;
    case SCREEN_HOME:
        operating_mode = 0;
        home_zone = 0;
        show_home_page(HOME_ICON_NONE);
        break;
    case SCREEN_RECIPE_MENU:
        // A new recipe with a mode in its first phase would be left unsaved, so a question comes
        // first. With phase 1 empty there is nothing to lose and the menu opens directly.
        if (new_recipe_pending == 0 || (phase_table[1].MODO_COT & PHASE_MODE_MASK) == 0)
            show_recipe_menu();
        else
            open_confirm_dialog({325, 326, 225, 226}, 0, 3, SCREEN_RECIPE_MENU, PAGE_RECIPE_MENU);
        break;
    default:
        screen_code = cooking_origin_screen;
        show_page(cooking_origin_page, -1, 1);
        break;
    }
    consume_touch();
    buzzer_request &= static_cast<std::uint8_t>(~0x10);
    cycle_flags[4] &= static_cast<std::uint8_t>(~0x03);
    preheat_hold = 0;
    redraw_request = 21;
    // A pending new recipe keeps its phases, since the question opened above may still be waiting
    // for an answer.
    if (new_recipe_pending == 0)
        reset_manual_recipe();
}

void open_recent_list()
{
    read_recipe_db(RECIPE_OP_LIST_RECENT);
    // A negative row count is treated like an empty list.
    const int rows = std::max(db_row_count, 0);
    // Up to four rows need no extra height. Five give 5 * 70 - 280 = 70, eight give 280, and more
    // rows stay at 280.
    recent_list_height = static_cast<std::int16_t>(rows < 5 ? 0 : rows < 9 ? rows * 70 - 280 : 280);
    // With no rows the overview stays on screen. Both copies take their length from recipe_name,
    // so name_text and name_before_edit must be at least as long.
    if (rows == 0) {
        for (std::size_t i = 0; i < working_recipe.recipe_name.size(); ++i)
            name_text[i] = working_recipe.recipe_name[i];
    } else {
        for (std::size_t i = 0; i < working_recipe.recipe_name.size(); ++i)
            name_before_edit[i] = working_recipe.recipe_name[i];
        previous_screen = SCREEN_RUNNING_PHASES;
        previous_page = PAGE_COOKING;
        screen_code = SCREEN_RECIPE_CHOICE;
        list_set_provider(favourite_row, static_cast<std::int16_t>(rows), 0);
        show_page(PAGE_RECENT_RECIPES, -1, 1);
    }
    clear_injected();
    consume_touch();
}

// Has three outcomes: the keyboard for a recipe not yet stored, a choice of three rows for a
// stored one, and saving at once when new_recipe_naming is set. The keyboard state is prepared
// first in each case.
void open_name_and_save()
{
    consume_touch();
    clear_text(keyboard_text);
    // With save_as_new set the keyboard starts blank; otherwise it starts with the present name,
    // which is also kept in name_before_edit.
    if (save_as_new == 0) {
        wide_copy(keyboard_text, name_text.data());
        wide_copy(name_before_edit, name_text.data());
    }
    keyboard_select_key(0);
    screen_code = SCREEN_KEYBOARD;
    previous_screen = SCREEN_RUNNING_PHASES;
    previous_page = PAGE_RUNNING_PHASES;
    set_language_text(keyboard_prompt, 235);
    selected_item = 0;
    keyboard_password_mode = 0;
    accent_popup_shown = 0;
    accent_count = 0;
    touch_flags |= INPUT_KEYBOARD_PAGE;
    int len = text_length(keyboard_text);
    // The underscore is the cursor. A name of 5 letters gets it at index 5 and the terminator at
    // index 6. At 29 letters the terminator lands at index 30, so the buffer needs at least 31
    // places.
    if (len < 30) {
        keyboard_text[static_cast<std::size_t>(len)] = u'_';
        keyboard_text[static_cast<std::size_t>(len) + 1] = 0;
        ++len;
    }
    // Index of the last character, which is the cursor when one was added: 5 for a name of 5
    // letters.
    keyboard_shift = static_cast<std::uint8_t>(len > 0 ? len - 1 : 0);
    if (new_recipe_naming == 0 && recipe_stored == 0) {
        keyboard_text_long = len > 20 ? 1 : 0;
        show_page(PAGE_KEYBOARD, -1, 1);
    } else if (new_recipe_naming == 0) {
        set_language_text(text_slots[1], 263);
        set_language_text(text_slots[2], 264);
        set_language_text(text_slots[3], 265);
        screen_code = SCREEN_SAVE_CHOICE;
        // Neither the choice page nor a finished save shows the keyboard, so the input flag set
        // above is taken back in both branches.
        touch_flags &= static_cast<std::uint8_t>(~INPUT_KEYBOARD_PAGE);
        list_set_provider([](std::int16_t row) { bare_row(row); }, 3, 0);
        show_page(kSaveChoicePage, 0, 1);
    } else {
        // Stored only when the insert succeeded; a full book says so on its notice.
        const SaveOutcome saved = store_new_user_recipe();
        new_recipe_naming = 0;
        save_as_new = 0;
        touch_flags &= static_cast<std::uint8_t>(~INPUT_KEYBOARD_PAGE);
        popup_offset_x = popup_offset_y = 0;
        // Clearing new_recipe_pending only on success keeps the question in overview_back alive
        // for a recipe that was not saved.
        if (saved == SaveOutcome::stored) {
            new_recipe_pending = 0;
            open_confirm_dialog({262, 0, 0, 430}, 1, 2, SCREEN_RUNNING_PHASES, PAGE_RUNNING_PHASES);
        } else if (saved == SaveOutcome::failed) {
            previous_screen = SCREEN_RUNNING_PHASES;
            previous_page = PAGE_RUNNING_PHASES;
            show_running_phases(list_half);
        }
    }
    redraw_request = 1;
}

// Zones 3 to 8 open the chamber editor and 9 to 14 the second column's editor. The four further
// columns, 15 to 38, open the cooking page on that row's phase.
void overview_action(int zone)
{
    if (zone == 0) {
        open_recent_list();
    } else if (zone == 1) {
        show_special_cycle_a();
    } else if (zone >= 3 && zone <= 8) {
        open_chamber_editor(overview_phase(zone), SCREEN_RUNNING_PHASES);
    } else if (zone >= 9 && zone <= 14) {
        open_column_b_editor(overview_phase(zone), SCREEN_RUNNING_PHASES);
    } else if (zone >= 15 && zone <= 38) {
        screen_code = SCREEN_MANUAL_COOKING;
        shown_phase = static_cast<std::uint8_t>(overview_phase(zone));
        // The phase is bound before the cooking page is shown, so that the page is drawn with this
        // phase's values.
        bind_phase_to_screen(shown_phase);
        status_bar_kind = 2;
        show_page(PAGE_COOKING, -1, 1);
        clear_injected();
        consume_touch();
    } else if (zone == 40) {
        previous_screen = SCREEN_RUNNING_PHASES;
        edit_return_screen = SCREEN_RUNNING_PHASES;
        previous_page = current_page;
        show_cooking_options(0);
        consume_touch();
    } else if (zone == 41) {
        open_delayed_start(SCREEN_RUNNING_PHASES, 300, -60);
    } else if (zone == 42) {
        // The next six phases, back to the first six after the last page.
        show_running_phases(static_cast<std::uint8_t>(list_half + 1));
        clear_injected();
    } else if (zone == 43) {
        open_name_and_save();
    }
}

} // namespace

// Draws a page and then the status bar without giving up the page beneath: current_page is
// restored, so later code still sees that page as the open one.
void draw_over_page(std::int16_t page)
{
    saved_page = current_page;
    show_page(page, -1, 0);
    show_page(static_cast<std::int16_t>(PAGE_STATUS_BAR_FIRST_KIND + status_bar_kind), -1, 0);
    current_page = saved_page;
    redraw_request = 1;
}

// One pass first repairs the display, then sets touch_latch from the touch (0 ignored, 1 carried
// out, 2 password first), and only then looks at the keys. The back key comes before the latch, so
// it wins over a touch in the same pass.
void handle_running_phases()
{
    recipe_from_builder = 0;
    cycle_flags[1] &= static_cast<std::uint8_t>(~kTimeEditAlarm);
    cycle_flags[4] &= static_cast<std::uint8_t>(~0x80);
    editing_pending_value = 0;
    status_bar_kind = 4;
    // Finishing, holding and delayed start must survive the overview being on screen, so only
    // other modes are overwritten.
    if (!waiting_mode() && operating_mode != MODE_DELAYED_START)
        operating_mode = MODE_EDITOR_CLOSED;
    // The request is used up once. During a delayed start it stays set and is served after that
    // mode ends.
    if (cooking_page_reshow != 0 && operating_mode != MODE_DELAYED_START) {
        cooking_page_reshow = 0;
        show_running_phases(list_half);
        redraw_request = 101;
    }
    // The offsets place the clock page within the overview and go back to zero at once, so that
    // later pages are not shifted.
    if (clock_changed != 0) {
        popup_offset_x = 713;
        popup_offset_y = 130;
        draw_over_page(kClockPage);
        popup_offset_x = popup_offset_y = 0;
        redraw_request = 100;
        clock_changed = 0;
    }
    if (waiting_mode())
        button_injected = 0;

    if (touch_pressed() || button_injected != 0) {
        const int zone = button_code;
        selected_item = static_cast<std::int16_t>(zone);
        touch_latch = 1;
        // A nonzero param(141) puts a password before every zone except 1.
        if (param(141) != 0 && zone != 1)
            touch_latch = 2;
        // This test follows the password test, so during a cycle these four zones do nothing and
        // do not ask for a password either.
        if (cooking() && (zone == 0 || zone == 1 || zone == 41 || zone == 43))
            touch_latch = 0;
        if (touch_latch == 1 && zone >= 3 && zone <= 38) {
            const int n = overview_phase(zone);
            // Rows beyond the recipe are dead, and during a cycle so are phases already passed:
            // with phase 3 running, zone 4 (phase 2) is ignored, while the running phase itself
            // can still be opened.
            if (n > recipe_phase_count || (cooking() && n < running_phase()))
                touch_latch = 0;
            // While finishing or holding, the two editor columns are closed, but the columns from
            // zone 15 on still open the cooking page.
            if (zone <= 14 && waiting_mode())
                touch_latch = 0;
        }
        if (touch_latch == 0)
            clear_injected();
        ui_activity = 1;
    }
    clear_consumed();

    if (back_key() && !cooking() && probe_test_mode == 0) {
        ui_activity = 1;
        overview_back();
        return;
    }
    if (touch_latch == 2) {
        show_password_prompt();
        return;
    }
    if (touch_latch == 1) {
        overview_action(selected_item);
        redraw_request = 35;
        return;
    }
    if (start_key() && !cooking()) {
        preheat_hold = 0;
        cycle_flags[4] &= static_cast<std::uint8_t>(~0x03);
        status_badge_flags[BADGE_COOLING] = 0;
        current_phase = 1;
        shown_phase = 1;
        show_running_phases(0);
        consume_touch();
        redraw_request = 36;
        ui_activity = 1;
    }
}

// --- screen 92 ----------------------------------------------------------------------

void handle_dial_editor()
{
    // An idle timeout sets the same latch as a touch. Timeout, touch, back key and confirm key
    // therefore all close the editor by the same path and keep the dialled value.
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
    if (encoder_steps != 0) {
        const int before = edit_value;
        // Steps are clipped at the limits: 248 turned by +5 with a maximum of 250 gives 250. A
        // value already above the maximum does not move upwards, but can be turned down again.
        int v = edit_value;
        if (encoder_steps > 0 && v < edit_max)
            v = std::min<int>(v + encoder_steps, edit_max);
        else if (encoder_steps < 0 && v > edit_min)
            v = std::max<int>(v + encoder_steps, edit_min);
        edit_value = static_cast<std::int16_t>(v);
        ui_activity = 1;
        if (v != before) {
            redraw_request = encoder_steps > 0 ? 47 : 48;
            redraw_dial_editor();
            follow_dial_92();
        }
    }
    if (start_key() && !cooking() && previous_screen != SCREEN_BURNER_TEST) {
        start_from_editor();
        return;
    }
    if (!confirm_key() && touch_latch == 0 && !back_key())
        return;
    ui_activity = 1;
    PhaseSlot &phase = phase_table[shown_phase];
    const std::uint8_t to = previous_screen;
    // In such a recipe the chamber and core setpoints are tied together by offsets, so changing
    // one recalculates the other.
    const bool special = recipe_from_builder != 0 && (cycle_flags[6] & 0x04) != 0;
    // special_offsets counts from 0 and phases from 1, so phase 3 uses entry 2. clamp_phase guards
    // the index.
    const SpecialOffset offset = special_offsets[static_cast<std::size_t>(clamp_phase(shown_phase) - 1)];
    if (editor_kind == EDITOR_CHAMBER && delta_t_edit == 0) {
        if (!waiting_mode())
            operating_mode = MODE_TEMPERATURE_EDITOR;
        cycle_flags[2] |= kEditMark;
        if (!waiting_mode()) {
            phase.SET_CAMERA = edit_value;
            if (special) {
                // The function takes the base common to both setpoints. With an offset.a of 20, a
                // chamber value of 120 passes 100; the core branch reaches its base by adding
                // offset.b. The other setpoint is read back from the phase afterwards.
                apply_special_offsets(static_cast<std::int16_t>(phase.SET_CAMERA - offset.a));
                core_setpoint_value = phase.SET_SPILLONE;
            } else if (recipe_from_builder == 0) {
                compute_auto_step_target();
            }
            // A setpoint below param(148) lifts the cap and reloads its countdown with param(147)
            // - 1, so 5 gives 4. The test for zero stops the byte from wrapping to 255.
            if (edit_value < param(148)) {
                setpoint_cap_active = 0;
                setpoint_cap_countdown = static_cast<std::uint8_t>(param(147) > 0 ? param(147) - 1 : 0);
            }
        }
    } else if (editor_kind == EDITOR_CORE) {
        time_state = 1;
        if (!waiting_mode()) {
            operating_mode = 4;
            // A phase ends by time or by core temperature, so the timer is cleared when a core
            // target is set. The time editor does the reverse, and timed_minutes relies on it.
            phase.SET_TIMER = 0;
            phase.SET_SPILLONE = edit_value;
            if (special) {
                apply_special_offsets(static_cast<std::int16_t>(phase.SET_SPILLONE + offset.b));
                set_temperature = phase.SET_CAMERA;
            }
        }
        cycle_flags[2] |= kEditMark;
    }
    // The chamber branch above is skipped while delta_t_edit is set. SET_CAMERA then takes the
    // difference, and a difference of 0 ends delta-T for this phase.
    if (delta_t_edit != 0) {
        phase.SET_CAMERA = edit_value;
        delta_t_edit = 0;
        set_temperature = phase.SET_CAMERA;
        if (edit_value == 0) {
            phase.MODO_COT = static_cast<std::uint16_t>(phase.MODO_COT & ~PHASE_DELTA_T);
            phase.SET_CAMERA = chamber_setpoint_memory;
            set_temperature = phase.SET_CAMERA;
            temp_kind_state = 1;
            core_state = 1;
            recipe_has_delta_t = 0;
        } else {
            temp_kind_state = 2;
            core_state = 3;
        }
    }
    if (maker_list(to)) {
        // Used entries stand at the front and the first empty one ends the list. Kind 1 is the
        // time, which this editor does not change.
        for (PendingEdit &e : pending_edits) {
            if (e.phase == PENDING_EMPTY_PHASE)
                break;
            if (e.phase != shown_phase || e.kind == 1)
                continue;
            if (e.kind == 0 && editor_kind == EDITOR_CHAMBER)
                e.current = phase.SET_CAMERA;
            else if (e.kind == 2 && editor_kind == EDITOR_CORE)
                e.current = phase.SET_SPILLONE;
            else if (e.kind == 3 && editor_kind == EDITOR_HUMIDITY)
                e.current = phase.SET_UMIDITA;
        }
    }
    screen_code = to;
    // The target may be null. A humidity value is not written by the branches above, so it reaches
    // its place only through this pointer.
    if (edit_target != nullptr)
        *edit_target = edit_value;
    // Must come before rebuild_list, so that the list is not drawn with the editor's offsets.
    clear_position();
    if (edit_value != edit_old_value && editing_pending_value == 0)
        recipe_changed = 1;
    editing_pending_value = 0;
    rebuild_list(to);
    redraw_request = 49;
    consume_touch();
    edit_old_value = 0;
}

// --- screen 93 ----------------------------------------------------------------------

namespace {

// Returns minutes, with -1 for no limit. The order matters: edit_min is applied after the negative
// case, so a limited time cannot slip to -1 below its minimum. 598 turned by +5 gives 599, or 9 h
// 59. 0 turned by -3 gives -1 in the first phase but 0 in a later one.
int bounded_time(int v, bool later_phase)
{
    if (v > 599)
        v = 599;
    if (time_edit_limited && v > edit_max)
        v = edit_max;
    if (v < 0)
        v = -1;
    if (time_edit_limited && v < edit_min)
        v = edit_min;
    if (v < 1 && later_phase)
        v = 0;
    return v;
}

} // namespace

// For a phase that is not running, each encoder step goes straight into SET_TIMER. For the running
// phase the steps are only collected until the confirm.
void handle_time_editor()
{
    const int p = clamp_phase(shown_phase);
    PhaseSlot &phase = phase_table[static_cast<std::size_t>(p)];
    // A later phase of a cycle in progress counts as not running and is edited directly in the
    // table.
    const bool running = cooking() && p == current_phase;
    if (!waiting_mode())
        operating_mode = MODE_TIME_EDITOR;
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
    // Done on every pass, even before the encoder moves: being on this screen already makes the
    // phase a timed one, without core target or delta-T.
    phase.SET_SPILLONE = 0;
    phase.MODO_COT = static_cast<std::uint16_t>(phase.MODO_COT & ~PHASE_DELTA_T);

    bool moved = false;
    if (encoder_steps != 0 && !(cycle_flags[1] & kTimeEditAlarm)) {
        ui_activity = 1;
        moved = true;
        redraw_request = 51;
        if (!running) {
            int v = phase.SET_TIMER + encoder_steps;
            if (v > 599)
                v = 599;
            if (time_edit_limited && v > edit_max)
                v = edit_max;
            // Turning the first phase below 0 selects no limit, but only while the low byte of
            // recipe_finishes is 0.
            if (v < 0)
                v = (recipe_finishes & 0xFF) == 0 ? -1 : 0;
            if (time_edit_limited && v < edit_min)
                v = edit_min;
            if (v < 1 && p > 1)
                v = 0;
            // No limit is kept for a recipe of one phase. Turning 2 by -5 gives -1 when phase 2 is
            // empty and 0 when it has a mode.
            if (p == 1 && v < 1 && (phase_table[2].MODO_COT & PHASE_MODE_MASK) != 0)
                v = 0;
            phase.SET_TIMER = static_cast<std::int16_t>(v);
        } else if (!(cycle_flags[0] & kCoreTargetMark)) {
            // Without a limit both values start from -1, so a turn of +5 gives 4 for each.
            if (edit_phase_timer < 0)
                edit_minutes_left = -1;
            int t = bounded_time(edit_phase_timer + encoder_steps, p > 1);
            int left = bounded_time(edit_minutes_left + encoder_steps, p > 1);
            // Both move by the same steps, so the time already elapsed stays counted. In phase 1,
            // a time of 30 with 3 left turned by -5 would leave -1, so both become 0; the running
            // phase cannot be turned to no limit.
            if (t < 0 || left < 0)
                t = left = 0;
            edit_phase_timer = static_cast<std::int16_t>(t);
            edit_minutes_left = static_cast<std::int16_t>(left);
        }
        cycle_flags[2] |= kEditMark;
    }
    // The running phase shows the minutes left, and any other phase its full time.
    int value = running ? edit_minutes_left : phase.SET_TIMER;
    if (value < 0)
        value = -1;
    edit_value = static_cast<std::int16_t>(value);
    if (moved) {
        if (value >= 0) {
            // 95 minutes become 1 hour and 35 minutes. Without a limit, time_minutes gets the bit
            // pattern 0xFFFF, which is -1, and another page is drawn.
            time_hours = static_cast<std::uint8_t>(value / 60);
            time_minutes = static_cast<std::int16_t>(value % 60);
            draw_over_page(PAGE_TIME_EDITOR);
        } else {
            time_minutes = static_cast<std::int16_t>(0xFFFF);
            draw_over_page(PAGE_TIME_EDITOR_NO_LIMIT);
        }
        follow_dial_93();
    }
    if (start_key() && !cooking() && (phase.MODO_COT & PHASE_MODE_MASK) != 0) {
        start_from_editor();
        return;
    }
    if (!confirm_key() && touch_latch == 0 && !back_key())
        return;
    ui_activity = 1;
    // The store must not receive negative minutes left. value was read earlier and keeps its -1,
    // so the display below still says no limit.
    if (edit_phase_timer < 0 && cooking())
        edit_minutes_left = 0;
    // With equal limits the time from the table is shown again and the store is skipped.
    const bool fixed = time_edit_limited && edit_min == edit_max;
    if (fixed)
        value = phase.SET_TIMER;
    const std::uint8_t to = previous_screen;
    screen_code = to;
    if (value == -1) {
        time_state = 4;
        time_minutes = static_cast<std::int16_t>(0xFFFF);
    } else {
        time_hours = static_cast<std::uint8_t>(value / 60);
        time_minutes = static_cast<std::int16_t>(value % 60);
        // The state follows the hours: 45 minutes give 3, 95 minutes give 0, and 10 hours or more
        // give 7. No limit was set to 4 above.
        time_state = time_hours == 0 ? 3 : time_hours < 10 ? 0 : 7;
    }
    consume_touch();
    if (!fixed)
        store_running_phase_edit();
    if (maker_list(to)) {
        for (PendingEdit &e : pending_edits) {
            if (e.phase == PENDING_EMPTY_PHASE)
                break;
            // Summed after the store, so that the total is taken from the table as the confirm
            // leaves it.
            if (e.phase == p && e.kind == 1)
                e.current = static_cast<std::int16_t>(timed_minutes());
        }
    }
    clear_position();
    time_edit_limited = 0;
    if (operating_mode != MODE_DELAYED_START)
        operating_mode = MODE_EDITOR_CLOSED;
    if (value != edit_old_value && editing_pending_value == 0)
        recipe_changed = 1;
    rebuild_list(to);
    editing_pending_value = 0;
    redraw_request = 53;
    edit_old_value = 0;
}
