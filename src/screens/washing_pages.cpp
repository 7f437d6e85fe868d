// washing_pages.cpp - program lists, washing page, tank check and tank page.
//
// The set of programs offered is chosen here, from the washing system (P218),
// the automatic descaling (P249, P46) and the descaling requests; every list
// index is checked against that set before it addresses a program. A tank
// counts as fitted only when both its parameters (doses per program and
// capacity) are set: a tank that is not fitted shows no gauge and is never
// reported short, so the check cannot block a program for a tank the oven
// does not have. The builders set screen_code together with the page they
// show, so the next touch always reaches the handler of the page it was on.
#include "screens/washing_pages.h"

#include "control/alarm_detect.h"
#include "control/board_status.h"
#include "control/cycle_pages.h"
#include "control/cycle_state.h"
#include "control/descaling.h"
#include "control/maintenance_requests.h"
#include "control/usage_counters.h"
#include "data/param_store.h"
#include "data/recipe_db.h"
#include "data/recipe_lists.h"
#include "frame/input_devices.h"
#include "frame/wide_text.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screen/screen_kit.h"
#include "screens/ui_text.h"
#include "statemachine/screen_machine.h"

#include <algorithm>
#include <cmath>

// The number of the set that wash_programs views. The two are changed together; an index such as
// info_focus means something only for the set it was chosen from.
std::uint8_t wash_program_set = 2;
// A view of the built-in table and not a copy, so a text changed in the table shows here at once.
std::span<WashProgram> wash_programs = wash_program_sets[2];
std::uint8_t info_focus = 0;
// Rebuilt from zero each time show_tank_popup runs. It holds which tank was found short and
// whether the result of the check was put on the page.
std::uint8_t tank_check_flags = 0;
std::uint8_t wash_logged_step = 0;
std::uint8_t wash_cooling_mark = 0;

namespace {

constexpr int kWashingTitle = 116;
constexpr int kBoilerProgramsTitle = 596;
constexpr int kPressStart = 182;
constexpr int kDrainCleanReady = 172;
constexpr int kDetergentCaption = 611;
constexpr int kDescalerCaption = 612;
constexpr int kYes = 225;
constexpr int kNo = 226;
constexpr int kReset = 451;
constexpr int kCheckDetergent = 597;
constexpr int kNoDetergentTank = 598;
constexpr int kCheckTanks = 599;
constexpr int kNoDescalerTank = 600;
constexpr int kDetergentShort = 613;
constexpr int kRefillTank = 614;
constexpr int kDetergentLow = 615;
constexpr int kDescalerShort = 616;
constexpr int kDescalerLow = 617;
// Rows in one column. With the two columns of show_list a page has room for 10 programs, and the
// longest set has 8.
constexpr std::size_t kListRows = 5;
constexpr int kLongTitle = 16;

constexpr std::uint8_t kDescaleRequests = MAINT_DESCALE_HOURS | MAINT_DESCALE_HOURS_SOON;

bool descaling_due() { return (maint_requests & kDescaleRequests) != 0; }

// The set of a list by the table of the washing pages (mode 2 keeps the set).
std::uint8_t choose_set(std::uint8_t mode)
{
    const std::int16_t system = param(218);
    const bool automatic = param(249) != 0;
    // A caller that has already put its set in wash_program_set passes mode 2, as the resumption
    // of an interrupted program does. Choosing again could swap the set under the index it holds.
    if (mode == 2)
        return wash_program_set;
    // The boiler list. Without automatic descaling, or with a system other than 0, 1 or 2, it
    // falls back to set 4, the boiler descaling and the drain cleaning alone.
    if (mode == 1) {
        if (automatic && system == 1)
            return 6;
        if (automatic && (system == 2 || system == 0))
            return 5;
        return 4;
    }
    // All three conditions must hold before the washing list offers descaling. With P46 at 0, P249
    // set and a request pending, system 1 gets set 1 and the others set 3; with any of them
    // failing they get 0 and 2.
    const bool descaling = param(46) == 0 && automatic && descaling_due();
    if (system == 1)
        return descaling ? 1 : 0;
    return descaling ? 3 : 2;
}

// "+" and the second text after what `dest` holds, within its 40 units.
void append_second(WideText &dest, int second_text)
{
    // n never passes WIDE_TEXT_UNITS, and the closing write may land exactly there, so a WideText
    // needs one unit beyond that limit for the terminator. With 38 units in use, "+" and one unit
    // of the second text still fit and the rest is cut.
    std::size_t n = static_cast<std::size_t>(text_length(dest));
    const char16_t *second = language_text(second_text);
    if (n < WIDE_TEXT_UNITS)
        dest[n++] = u'+';
    for (std::size_t i = 0; second[i] != 0 && n < WIDE_TEXT_UNITS; ++i)
        dest[n++] = second[i];
    dest[n] = 0;
}

// A program's name from its text `first`: with "+" and the second text for
// a washing with descaling.
void program_name(WideText &dest, int first, const WashProgram &program)
{
    set_language_text(dest, first);
    if (program.second != 0)
        append_second(dest, program.second);
}

// The icon the pages show for a program icon: the detergent washings (1)
// and those with descaling (3) have their own look on type-2 systems.
std::uint8_t shown_icon(std::uint8_t icon)
{
    if (param(218) == 2) {
        if (icon == 1)
            return 5;
        if (icon == 3)
            return 6;
    }
    return icon;
}

// Both lists are built here. The programs are loaded before paged_list is filled, because its row
// and item counts come from the chosen set, and the row provider must be in place before the page
// is drawn.
void show_list(std::uint8_t mode, int title, std::uint8_t screen)
{
    set_language_text(title_text, title);
    title_is_long = text_length(title_text) > kLongTitle ? 1 : 0;
    load_washing_programs(mode);
    paged_list_clear();
    paged_list.columns = 2;
    // Set 3 with its 8 programs gives 5 rows and a second column holding 3; set 4 gives 2 rows and
    // leaves the second column empty.
    paged_list.rows = static_cast<std::uint8_t>(std::min<std::size_t>(wash_programs.size(), kListRows));
    paged_list.count = static_cast<std::int16_t>(wash_programs.size());
    paged_list.column0_page = PAGE_WASH_COLUMN;
    paged_list.row_provider = washing_program_row;
    show_page(PAGE_WASH_PROGRAMS, -1, 1);
    (void)paged_list_scroll(0);
    // The columns are drawn as pages of their own; the page shown is the list.
    current_page = PAGE_WASH_PROGRAMS;
    screen_code = screen;
    redraw_request = 3;
}

// The available amount of a tank and the need of a program, in the units of
// the consumption counters.
double tank_available(float percent, std::int16_t capacity) { return percent * capacity * 1000.0 / 100.0; }

// The first factor is made a double so that the whole product is computed as one and cannot
// overflow an integer. Factor 2 with 3 doses of 100 needs 600; factor 0 needs nothing.
double tank_need(int factor, std::int16_t doses, std::uint16_t dose)
{
    return static_cast<double>(factor) * doses * dose;
}

enum class TankState { enough, low, short_ };

// A popup covers the page: the page beneath is remembered unless it is itself
// a message page, so nested popups return to the page beneath all of them.
void save_page_under_message()
{
    // This has to run before the popup sets its own screen_code, or the popup would be remembered
    // as the page to return to.
    if (current_page != MSGBOX_PAGE_TWO_LINES && current_page != MSGBOX_PAGE_FOUR_LINES &&
        current_page != MSGBOX_PAGE_TWO_LINES_LOW) {
        previous_screen = screen_code;
        previous_page = current_page;
    }
    popup_offset_x = 0;
    popup_offset_y = 0;
}

// The short test comes first, since an amount that is too small also passes the low test. With a
// need of 600, 600 is still short, 601 to 1200 is low and anything above is enough. A need of 0
// can give only short, for an empty tank, or enough.
TankState tank_state(double available, double need)
{
    if (available <= need)
        return TankState::short_;
    if (available <= 2 * need)
        return TankState::low;
    return TankState::enough;
}

} // namespace

bool detergent_tank_fitted() { return param(295) != 0 && param(296) != 0; }

bool descaler_tank_fitted() { return param(297) != 0 && param(298) != 0; }

// Every lookup by index goes through this check. The pointer leads into the built-in table, so a
// program's texts can be changed through the table while it is held.
const WashProgram *wash_program_at(std::size_t index)
{
    return index < wash_programs.size() ? &wash_programs[index] : nullptr;
}

// Chooses the set, then fills the row arrays that washing_program_row reads. Changing the set
// without this call leaves the rows of the former set in those arrays.
void load_washing_programs(std::uint8_t mode)
{
    // The count stays 0 until the rows are filled, so washing_program_row treats each row as empty
    // in the meantime.
    db_row_count = 0;
    // The limit also covers mode 2, where the number comes from a variable that other code can
    // write.
    wash_program_set = std::min<std::uint8_t>(choose_set(mode), WASH_PROGRAM_SETS - 1);
    wash_programs = wash_program_sets[wash_program_set];
    for (std::size_t i = 0; i < wash_programs.size() && i < list_row_values.size(); ++i) {
        const WashProgram &program = wash_programs[i];
        // The texts are stored one place further on than the icons and values: program 0 has its
        // name in list_row_texts[1]. washing_program_row reads them back with the same shift.
        program_name(list_row_texts[i + 1], program.row, program);
        list_row_icons[i] = program.icon;
        // The list shows whole minutes, 600 duration units each, and one is added after the
        // division. 17999 gives 30 and 18000 gives 31, so a program never shows 0 minutes.
        list_row_values[i] = static_cast<std::int32_t>(wash_duration(program.mode) / 600 + 1);
    }
    db_row_count = static_cast<std::int32_t>(wash_programs.size());
}

void washing_program_title(std::uint8_t index)
{
    const WashProgram *program = wash_program_at(index);
    // An index outside the set empties the title, so the name of an earlier program does not stay
    // on the page.
    if (program == nullptr) {
        clear_text(text_slots[1]);
        return;
    }
    program_name(text_slots[1], program->title, *program);
}

void show_wash_programs() { show_list(0, kWashingTitle, SCREEN_WASH_PROGRAMS); }

void show_wash_programs_2() { show_list(1, kBoilerProgramsTitle, SCREEN_WASH_PROGRAMS_2); }

// The list engine calls this for each row through paged_list.row_provider. It passes its result in
// shared page variables, so every path has to set or clear all that the row shows.
void washing_program_row(std::int16_t row)
{
    title_is_long = 1;
    list_row_index = row;
    // Programs run down the first column and then down the second. With 5 rows and first at 0, row
    // 2 of column 1 is index 7, the last program of set 3; row 3 gives 8 and is drawn empty.
    const int index = paged_list.first + row + paged_list.rows * paged_list.drawing_column;
    // The size of the value array is tested as well, because db_row_count is the size of the set
    // even when load_washing_programs had to stop at the end of the arrays.
    if (index < 0 || index >= db_row_count || static_cast<std::size_t>(index) >= list_row_values.size()) {
        wash_program_icon = 0;
        page_mode_icon = 0;
        clear_text(name_text);
        clear_text(second_name_text);
        return;
    }
    const auto i = static_cast<std::size_t>(index);
    wash_program_icon = shown_icon(list_row_icons[i]);
    const std::int32_t minutes = list_row_values[i];
    if (minutes > 0) {
        // 75 minutes become 1 hour and 15 with page_mode_icon 1, and 45 minutes become 0 and 45
        // with icon 2. The hours are capped because they are kept in 8 bits.
        time_hours = static_cast<std::uint8_t>(std::min<std::int32_t>(minutes / 60, 255));
        time_minutes = static_cast<std::int16_t>(minutes % 60);
        page_mode_icon = time_hours != 0 ? 1 : 2;
    } else {
        page_mode_icon = 0;
    }
    // The name as the list holds it; a program with descaling shows its
    // "+" part on the row's second line.
    wide_copy(name_text, list_row_texts[i + 1].data());
    clear_text(second_name_text);
    // The stored row text already has both names joined, so the first line is set again from the
    // program's own row text. The second line was just cleared, so it starts with the "+".
    if (const WashProgram *program = wash_program_at(i); program != nullptr && program->second != 0) {
        set_language_text(name_text, program->row);
        append_second(second_name_text, program->second);
    }
}

// The gauge number is not checked and must be one of the two GAUGE_ places. The percentage is
// limited before it is narrowed; 49.9 shows as 49 while the bar length is computed from 49.9.
void set_tank_gauge(std::size_t gauge, float percent, std::uint8_t state)
{
    const float p = std::clamp(percent, 0.0f, 100.0f);
    tank_gauge_state[gauge] = state;
    tank_gauge_percent[gauge] = static_cast<std::uint8_t>(p);
    tank_gauge_bar[gauge] = static_cast<std::int16_t>(p * TANK_BAR_FULL / 100);
}

namespace {

// Steps 1 to 6 of the washing page's set-up for a program chosen, not started.
void prepare_washing_page(std::uint8_t index, const WashProgram &program)
{
    // show_tank_popup later finds the chosen program through info_focus, so it must be an index
    // into the set now in wash_programs.
    info_focus = index;
    operating_mode = 0;
    operating_substate = 0;
    wash_phase = 0;
    set_temp_state = 0;
    time_state = WASH_TIME_NONE;
    row_frame = 0;
    // Unlike the list, this page shows icon 1 as 0. On a type-2 system that 0 then becomes 5 and 3
    // becomes 6, while the other icons pass unchanged.
    std::uint8_t icon = program.icon == 1 ? 0 : program.icon;
    if (param(218) == 2)
        icon = icon == 0 ? 5 : (icon == 3 ? 6 : icon);
    wash_program_icon = icon;
    set_language_text(tank_gauge_caption[GAUGE_DETERGENT], kDetergentCaption);
    set_language_text(tank_gauge_caption[GAUGE_DESCALER], kDescalerCaption);
    // Both gauges start hidden and the caller switches on those its program needs, so a gauge of
    // the page shown before cannot remain.
    tank_gauge_state = {GAUGE_HIDDEN, GAUGE_HIDDEN};
    phase_count_shown = static_cast<std::uint8_t>(std::min<std::uint32_t>(program.steps, 255));
    shown_step = 0;
    step_banner_kind = STEP_BANNER_WASHING;
    popup_offset_x = 0;
    popup_offset_y = 0;
    recent_list_height = 0;
    wash_logged_step = 0;
    set_language_text(title_text, kWashingTitle);
    washing_program_title(index);
    set_language_text(cooking_lines[1], kPressStart);
    wide_copy(name_text, cooking_lines[1].data());
    chamber_temp_value = chamber_temp;
    clear_text(text_slots[10]);
    clear_text(wash_extra_line);
}

// Step 7: the page, its screen code with it.
void present_washing_page()
{
    // The callers finish the icon, texts and gauges before this point, because the page is drawn
    // from those variables. The screen code follows in the same call to keep touches and page
    // together.
    show_page(PAGE_WASHING, -1, 1);
    touch_flags |= INPUT_CONSUMED;
    wash_cooling_mark = 0;
    screen_code = SCREEN_WASHING;
    redraw_request = 9;
}

} // namespace

// An index outside the set returns before anything is changed, and the page shown stays as it was.
// Otherwise the common set-up runs first, and the gauges and icon chosen below override its
// defaults.
void show_washing_page(std::uint8_t index, WashGauges gauges)
{
    const WashProgram *program = wash_program_at(index);
    if (program == nullptr)
        return;
    prepare_washing_page(index, *program);
    // This choice does not look at the program's mode; the by_mode choice below picks the gauges
    // and the icon from it.
    if (gauges == WashGauges::detergent && detergent_tank_fitted())
        set_tank_gauge(GAUGE_DETERGENT, tank_level_detergent(), GAUGE_ON_WASHING_PAGE);
    if (gauges == WashGauges::by_mode) {
        const std::uint8_t mode = program->mode;
        bool detergent = false;
        bool descaler = false;
        // The order of the tests matters. The rinse and the fast washing show no gauge and have to
        // be taken out first, because the next test accepts every mode up to 26. Mode 27 shows the
        // descaler alone, and the modes left over show both tanks.
        if (mode == MODE_CL_CLEAN || mode == MODE_FAST_CLEAN) {
            wash_program_icon = 2;
        } else if (mode <= MODE_DE_CLEAN) {
            detergent = true;
        } else if (mode == MODE_PURVEL) {
            wash_program_icon = 4;
            set_temp_state = 2;
            descaler = true;
        } else {
            wash_program_icon = param(218) == 2 ? 6 : 3;
            detergent = true;
            descaler = true;
        }
        if (detergent && detergent_tank_fitted())
            set_tank_gauge(GAUGE_DETERGENT, tank_level_detergent(), GAUGE_ON_WASHING_PAGE);
        if (descaler && descaler_tank_fitted())
            set_tank_gauge(GAUGE_DESCALER, tank_level_descaler(), GAUGE_ON_WASHING_PAGE);
    }
    present_washing_page();
}

// The boiler programs share the set-up and the page of the washings but show no tank gauges. The
// drain cleaning adds its input rows and replaces the start prompt.
void show_boiler_program_page(std::uint8_t index)
{
    const WashProgram *program = wash_program_at(index);
    if (program == nullptr)
        return;
    prepare_washing_page(index, *program);
    page_mode_icon = 0;
    set_temp_state = 2;
    if (program->mode == MODE_DRN_CLEAN) {
        row_frame = 1;
        constexpr std::array<const char *, 6> labels = {"ING.", "SV", "ING.", "DOWN", "ING.", "UP"};
        // Each label goes to the slot at the same position, so "ING." lands in 7, 3 and 5 and
        // "SV", "DOWN" and "UP" in 2, 4 and 6. The resumption in ui_startup.cpp fills the same
        // slots and must be kept in step.
        constexpr std::array<std::size_t, 6> slots = {7, 2, 3, 4, 5, 6};
        for (std::size_t i = 0; i < labels.size(); ++i)
            wide_copy(text_slots[slots[i]], to_wide(labels[i]));
        for (std::size_t i = 0; i < BOILER_INPUT_BITS.size(); ++i)
            wash_input_states[i] = (board_inputs & BOILER_INPUT_BITS[i]) != 0 ? 1 : 0;
        // prepare_washing_page has already put the start prompt in both texts, so both are
        // replaced here.
        set_language_text(cooking_lines[1], kDrainCleanReady);
        wide_copy(name_text, cooking_lines[1].data());
    }
    present_washing_page();
}

void show_washing_program()
{
    // The set is fixed before the index is used. Index 2 is the soft washing in set 2, but in set
    // 3 the same index is a washing with descaling. The list rows are not reloaded.
    wash_program_set = 2;
    wash_programs = wash_program_sets[2];
    show_washing_page(2, WashGauges::detergent);
}

void show_tank_levels()
{
    title_is_long = 1;
    // With P46 set, the descaler is left out of both the title and the gauges, even when its tank
    // is fitted.
    const bool p46_clear = param(46) == 0;
    if (p46_clear && !detergent_tank_fitted()) {
        set_language_text(title_text, kDescalerCaption);
    } else {
        set_language_text(title_text, kDetergentCaption);
        if (p46_clear && descaler_tank_fitted()) {
            // The title is built in two joins, first the detergent caption with "-", then that
            // with the descaler caption. The first result is kept in a text of its own while
            // title_text is written again.
            WideText joined{};
            wide_copy(joined, wide_join_space(title_text.data(), to_wide("-")));
            wide_copy(title_text, wide_join_space(joined.data(), language_text(kDescalerCaption)));
        }
    }
    set_language_text(text_slots[3], kReset);
    set_language_text(text_slots[6], kReset);
    set_language_text(tank_gauge_caption[GAUGE_DETERGENT], kDetergentCaption);
    set_language_text(tank_gauge_caption[GAUGE_DESCALER], kDescalerCaption);
    tank_gauge_state = {GAUGE_HIDDEN, GAUGE_HIDDEN};
    if (detergent_tank_fitted())
        set_tank_gauge(GAUGE_DETERGENT, tank_level_detergent(), GAUGE_DETERGENT_SHOWN);
    if (descaler_tank_fitted() && p46_clear)
        set_tank_gauge(GAUGE_DESCALER, tank_level_descaler(), GAUGE_DESCALER_SHOWN);
    show_page(PAGE_TANK_LEVELS, -1, 1);
    screen_code = SCREEN_TANK_LEVELS;
    // The long-title mark is wanted only while this page is drawn and is taken back afterwards.
    title_is_long = 0;
    redraw_request = 1;
}

// Compares what the tanks hold with what the program at info_focus needs and asks whether to
// start. It starts nothing itself; the answer is left to the screen code it sets and the result to
// tank_check_flags.
void show_tank_popup()
{
    // The branches below fill only the lines they need, so these four are emptied first. Slots 3
    // and 4 hold the button captions and are written in any case.
    for (int slot : {1, 2, 5, 6})
        clear_text(text_slots[static_cast<std::size_t>(slot)]);
    save_page_under_message();
    set_language_text(text_slots[3], kYes);
    set_language_text(text_slots[4], kNo);
    set_language_text(msgbox_third_caption, kReset);
    tank_check_flags = 0;

    const WashProgram *program = wash_program_at(info_focus);
    // Without a program the mode is 0, which falls into the first branch and is checked as a
    // washing with a single dose factor.
    const std::uint8_t mode = program != nullptr ? program->mode : 0;
    // Both amounts are computed even for a tank that is not fitted, but they are compared only
    // after the fitted test.
    const double detergent_available = tank_available(tank_level_detergent(), param(296));
    const double descaler_available = tank_available(tank_level_descaler(), param(298));
    const auto detergent_need = [](int factor) { return tank_need(factor, param(295), detergent_dose()); };
    const auto descaler_need = [](int factor) { return tank_need(factor, param(297), descaler_extra_doses()); };

    bool four_lines = false; // page 747 rather than the question page 746
    std::uint8_t bar = 0;
    if (mode <= MODE_HARD_PLUS_CLEAN) {
        set_language_text(text_slots[1], kCheckDetergent);
        if (!detergent_tank_fitted()) {
            set_language_text(text_slots[2], kNoDetergentTank);
        } else {
            // The heavier washings need a multiple of the doses. With P295 at 2 and a dose of 100,
            // the hard washing needs 400, the hard plus 600 and the others 200.
            const int factor = mode == MODE_HARD_CLEAN ? 2 : (mode == MODE_HARD_PLUS_CLEAN ? 3 : 1);
            switch (tank_state(detergent_available, detergent_need(factor))) {
            case TankState::short_:
                set_language_text(text_slots[2], kDetergentShort);
                set_language_text(text_slots[5], kRefillTank);
                tank_check_flags = TANK_DETERGENT_SHORT | TANK_CHECK_SHOWN;
                // The refill text in slot 5 needs the page with four lines. A low tank keeps the
                // plain question with YES and NO and leaves the flags at 0.
                four_lines = true;
                bar = 2;
                break;
            case TankState::low:
                set_language_text(text_slots[2], kDetergentLow);
                break;
            case TankState::enough:
                break;
            }
        }
    } else if (mode == MODE_PURVEL) {
        set_language_text(text_slots[1], kCheckDetergent);
        if (!descaler_tank_fitted()) {
            set_language_text(text_slots[2], kNoDescalerTank);
        } else {
            // The descaling takes the same amount in every program that uses it, so its factor is
            // 1 here and in the branch for both tanks.
            switch (tank_state(descaler_available, descaler_need(1))) {
            case TankState::short_:
                set_language_text(text_slots[2], kDescalerShort);
                set_language_text(text_slots[5], kRefillTank);
                tank_check_flags = TANK_DESCALER_SHORT | TANK_CHECK_SHOWN;
                four_lines = true;
                bar = 2;
                break;
            case TankState::low:
                set_language_text(text_slots[2], kDescalerLow);
                break;
            case TankState::enough:
                break;
            }
        }
    } else {
        // The washings with descaling (and the boiler programs): both tanks,
        // each only when it is fitted.
        set_language_text(text_slots[1], kCheckTanks);
        if (detergent_tank_fitted()) {
            // The boiler programs come here with factor 0 and so need no detergent; a fitted tank
            // is then reported short only when it reads empty.
            const int factor = mode == MODE_HARD_CLEAN_PURVEL ? 2 : (mode == MODE_HARD_PLUS_CLEAN_PURVEL ? 3 : 0);
            switch (tank_state(detergent_available, detergent_need(factor))) {
            case TankState::short_:
                set_language_text(text_slots[2], kDetergentShort);
                // The flags are added and not assigned, because both tanks can be short at once.
                tank_check_flags |= TANK_DETERGENT_SHORT;
                break;
            case TankState::low:
                set_language_text(text_slots[2], kDetergentLow);
                break;
            case TankState::enough:
                break;
            }
        } else if (mode == MODE_HARD_CLEAN_PURVEL || mode == MODE_HARD_PLUS_CLEAN_PURVEL) {
            // Said only for the two washings with descaling; a boiler program leaves this line
            // empty.
            set_language_text(text_slots[2], kNoDetergentTank);
        }
        if (descaler_tank_fitted()) {
            switch (tank_state(descaler_available, descaler_need(1))) {
            case TankState::short_:
                // The descaler has slot 5 and the detergent slot 2, so both messages can stand on
                // the page together.
                set_language_text(text_slots[5], kDescalerShort);
                tank_check_flags |= TANK_DESCALER_SHORT;
                break;
            case TankState::low:
                set_language_text(text_slots[5], kDescalerLow);
                break;
            case TankState::enough:
                break;
            }
        }
        // This branch shows the four-line page even when both tanks hold enough, so the flag is
        // set here whatever the outcome.
        tank_check_flags |= TANK_CHECK_SHOWN;
        four_lines = true;
        bar = (tank_check_flags & (TANK_DETERGENT_SHORT | TANK_DESCALER_SHORT)) != 0 ? 2 : 0;
    }

    // YES moves from the first button to the third and RESET takes its place, while NO stays in
    // slot 4. The handler has to read the buttons by the flags set above.
    if (bar == 2) {
        // The three buttons say what they do: RESET (refilled: the short
        // tank's counter is reset, then the program starts), NO, YES (start).
        set_language_text(text_slots[3], kReset);
        set_language_text(msgbox_third_caption, kYes);
    }
    show_message_box(four_lines ? MSGBOX_PAGE_FOUR_LINES : MSGBOX_PAGE_TWO_LINES, 1, bar, 0);
    screen_code = SCREEN_TANK_POPUP;
    redraw_request = 1;
}
