// service_pages.cpp - the burner list and burner test, the readings, the
// output test, the counters and the probe readings.
//
// The list pages share service_row_names and service_row_values; each
// builder fills the rows it shows and installs its provider. A counter is
// shown reduced below 100,000 with a multiplier, and its row remembers the
// counter a reset clears (service_value_ptrs). The burner test's builder
// turns phase 1 into the test phase and arms the heating's burner test, but
// no burner is asked for heat until the technician starts the phase: the
// heating requests a burner only while a cycle runs. A flame is read from
// the flame inputs of board_inputs, never from the lockout bits.
#include "screens/service_pages.h"

#include "control/board_status.h"
#include "control/chamber_regulation.h"
#include "control/cycle_state.h"
#include "control/heating.h"
#include "control/relay_link.h"
#include "data/machine_state.h"
#include "data/nameplate.h"
#include "data/param_store.h"
#include "data/recipe_db.h"
#include "data/recipe_lists.h"
#include "data/working_recipe.h"
#include "frame/device_helpers.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screen/page_widgets.h"
#include "screen/screen_kit.h"
#include "screens/recipe_lists.h"
#include "screens/ui_text.h"
#include "statemachine/screen_machine.h"

#include <algorithm>
#include <cstdio>

// The pages here turn live machine data into rows: a builder stores names and values in the shared
// row arrays, installs a row provider and shows the page, and the provider later copies one row at
// a time into the page variables. The readings and the probe readings also have refresh functions,
// which compare the stored values with the live ones and redraw only after a change. Because the
// row arrays and service_row_count are shared, a refresh is valid only while its own page was the
// last one built. The burner test instead writes the working phase and the heating's test
// variables, and takes its title from the burner list, which must be built before it.
std::array<WideText, SERVICE_ROWS> service_row_names{};
std::array<std::array<std::int16_t, 3>, SERVICE_ROWS> service_row_values{};
std::array<std::uint32_t *, COUNTER_ROWS> service_value_ptrs{};
std::int16_t service_row_count = 0;
std::uint8_t burner_under_test = 0;

namespace {

constexpr std::int16_t kMissing = PROBE_MISSING;
constexpr int kReadingRowHeight = 22;

void kick() { (void)watchdog_command(WATCHDOG_KICK); }

// The row is clamped into the array, so a bad row number reads or writes the first or last row
// instead of memory outside it.
WideText &name_of(int row) { return service_row_names[static_cast<std::size_t>(std::clamp(row, 0, SERVICE_ROWS - 1))]; }

std::array<std::int16_t, 3> &values_of(int row)
{
    return service_row_values[static_cast<std::size_t>(std::clamp(row, 0, SERVICE_ROWS - 1))];
}

// A text slot joined by a space to a short literal ("Chamber 1").
void set_joined(WideText &dest, int text, const char *tail)
{
    WideText head{};
    set_language_text(head, text);
    wide_copy(dest, wide_join_space(head.data(), to_wide(tail)));
}

std::uint8_t unit_by_p76() { return param(76) == 0 ? 12 : 0; }

// The PID output of a channel as the pages show it: tenths, never below 0.
std::int16_t pid_percent(std::size_t channel)
{
    if (channel >= pid_channels.size())
        return 0;
    const float output = pid_channels[channel].output;
    if (output < 0.0f)
        return 0;
    // The fraction is cut off, not rounded: an output of 4567 gives 456, shown as 45.6. The cap of
    // 1000 also keeps the result within 16 bits.
    return static_cast<std::int16_t>(std::min(output / 10.0f, 1000.0f));
}

bool test_running() { return cycle_flag(CF_OUTPUT_TEST_ON); }

bool technician_access() { return cycle_flag(CF_TECHNICIAN_ACCESS); }

// --- readings ---

// The readings rows by P214: four core points, six probes, two PID outputs.
int reading_rows()
{
    // The count works as a cut-off, since rows are hidden from the end: P214 = 0 gives 4 rows, 1
    // gives 10, and 2 or more gives 12. A new reading placed in the middle would shift which rows
    // each setting shows.
    if (param(214) > 1)
        return 12;
    return param(214) > 0 ? 10 : 4;
}

// The row order here must match the names set in show_readings, because nothing but the row number
// links a name to its value.
std::int16_t reading_source(int row)
{
    switch (row) {
    case 0: case 1: case 2: case 3: return core_point_temps[static_cast<std::size_t>(row)];
    case 4: return core_temp;
    case 5: return aux_probe_temp;
    case 6: return chamber_temp;
    case 7: return boiler_temp;
    case 8: return quench_temp;
    case 9: return components_temp;
    case 10: return pid_percent(0);
    case 11: return pid_percent(1);
    default: return 0;
    }
}

// --- counters ---

struct CounterRowSpec {
    int name;          // text slot, or 0 when chosen by P310
    std::uint8_t row;  // CONTATORI row 0 or 1; 2 CONTATORI_BOILER
    std::uint8_t column; // 1-based column; 0 service_time_left
    // The kind is the unit code of the row and also steers counter_row: 20 makes the row a push
    // button without a number, 7 divides the stored count by 6, and 0 would take the unit chosen
    // by P76.
    std::uint8_t kind;
};

// The position in this table is the row number on the page. counter_name tests row 15 by number,
// and show_counters hides rows by shortening the list from its end, so inserting or moving an
// entry affects both.
constexpr std::array<CounterRowSpec, COUNTER_ROWS> kCounterRows{{
    {93, 0, 1, 7},   {618, 1, 0, 7},  {288, 0, 2, 7},  {289, 0, 3, 7},  {290, 0, 4, 7},  {291, 0, 5, 7},
    {292, 0, 6, 7},  {293, 0, 7, 7},  {294, 0, 8, 7},  {295, 0, 9, 4},  {296, 0, 10, 4}, {297, 0, 11, 4},
    {298, 0, 12, 4}, {586, 1, 4, 4},  {302, 0, 13, 4}, {0, 1, 1, 7},    {0, 0, 14, 7},   {300, 0, 15, 7},
    {610, 1, 9, 7},  {301, 0, 16, 4}, {581, 1, 3, 9},  {611, 1, 10, 13}, {612, 1, 11, 13}, {591, 1, 5, 9},
    {590, 1, 6, 9},  {543, 1, 2, 7},  {95, 2, 0, 20},  {95, 2, 1, 7},
}};

inline constexpr std::uint8_t kKindPush = 20;
inline constexpr std::uint8_t kKindHours = 7;

// The pointers lead straight into machine_state, so a write through one changes the live counter.
// Table columns count from 1 while the arrays count from 0, hence the subtraction; column 0 has to
// be caught first or its index would wrap around.
std::uint32_t *counter_of(const CounterRowSpec &s)
{
    if (s.row == 2)
        return s.column == 0 ? &machine_state.boiler_counters.ORE_BOILER
                             : &machine_state.boiler_counters_row1.ORE_BOILER_ON;
    if (s.row == 0)
        return &machine_state.usage_counters[static_cast<std::size_t>(s.column - 1)];
    // Row 1 column 0 is the service interval: its reset restarts the count
    // since the last service call (the twelfth column).
    if (s.column == 0)
        return &machine_state.service_counters[SERVICE_TIME_SINCE_CALL];
    return &machine_state.service_counters[static_cast<std::size_t>(s.column - 1)];
}

// Rows 15 and 16 are the entries without a name of their own. Any further entry with name 0 would
// fall through to the texts of row 16.
int counter_name(int row)
{
    const CounterRowSpec &s = kCounterRows[static_cast<std::size_t>(row)];
    if (s.name != 0)
        return s.name;
    if (row == 15)
        return param(310) == 0 ? 299 : 522;
    return param(310) == 0 ? 523 : 602;
}

// --- probe readings ---

constexpr std::array<RelayOutputBit, 7> kProbeReadingOutputs{OUT_CHAMBER_HEAT_B, OUT_CHAMBER_HEAT_A,
                                                             OUT_BOILER_HEAT_B,  OUT_BOILER_HEAT_A,
                                                             OUT_CONDENSER_VALVE, OUT_HUMIDIFIER,
                                                             OUT_FILL_VALVE};

// The sixteen names follow the row order of probe_reading_source. Rows 8 to 14 are relay outputs
// and must also keep the order of kProbeReadingOutputs.
void set_probe_reading_names()
{
    set_language_text(name_of(0), 3);
    for (int i = 0; i < 4; ++i)
        set_language_text(name_of(1 + i), 102 + i);
    set_language_text(name_of(5), 109);
    set_language_text(name_of(6), 107);
    set_language_text(name_of(7), 108);
    set_joined(name_of(8), 210, "1");
    set_joined(name_of(9), 210, "2");
    set_joined(name_of(10), 107, "1");
    set_joined(name_of(11), 107, "2");
    set_language_text(name_of(12), 108);
    set_language_text(name_of(13), 297);
    set_language_text(name_of(14), 296);
    set_language_text(name_of(15), 110);
}

// The builder and the refresh both call this, while the names are set by the builder alone. The
// refresh therefore relies on show_probe_readings having run first.
void set_probe_reading_captions()
{
    set_language_text(title_text, 97);
    set_language_text(text_slots[2], 98);
    set_language_text(text_slots[3], 99);
    set_language_text(text_slots[4], 100);
    set_language_text(text_slots[8], 101);
}

} // namespace

// --- values of the burner test --------------------------------------------------

std::int32_t burner_live_speed_of(std::uint8_t burner)
{
    if (burner < 1 || burner > 4)
        return 0;
    return burner_fan_feedback[burner - 1u];
}

std::int16_t burner_modulation_of(std::uint8_t burner)
{
    // Burner n uses PID channel n - 1, so burners 1 and 2 show the same outputs as the last two
    // rows of the readings page.
    if (burner < 1 || burner > 4)
        return 0;
    return pid_percent(burner - 1u);
}

// States 0 and 1 count as not started, 2 to 4 become steps 1 to 3, and any higher state stays at
// step 4.
std::uint8_t ignition_step_of(std::uint8_t state)
{
    if (state <= 1)
        return 0;
    if (state <= 4)
        return static_cast<std::uint8_t>(state - 1);
    return 4;
}

// Each pass takes off 99,999, not 100,000, and the multiplier counts the passes: 250,000 becomes
// 50,002 with multiplier 2, and 99,999 stays as it is. The first line limits the count to the
// largest signed value, as a larger one would turn negative in the cast.
ReducedCounter reduce_counter(std::uint32_t value)
{
    ReducedCounter r{static_cast<std::int32_t>(std::min<std::uint32_t>(value, 0x7FFFFFFF)), 0};
    while (r.value > 99999) {
        r.value -= 99999;
        if (r.multiplier < 255)
            ++r.multiplier;
    }
    return r;
}

// --- the burner list and the burner test --------------------------------------------

void show_burner_list()
{
    set_language_text(title_text, 243);
    set_language_text(list_row_texts[1], 244);
    // The second of each pair of texts replaces the first when P46 or P167 rules it out. The row
    // stays in place, so row i keeps standing for burner i + 1.
    set_language_text(list_row_texts[2], param(46) == 0 ? 245 : 246);
    set_language_text(list_row_texts[3], param(167) == 0 || param(167) == 1 ? 247 : 248);
    set_language_text(list_row_texts[4], (param(167) == 0 || param(167) == 2) && param(46) == 0 ? 249 : 250);
    db_row_count = BURNER_LIST_ROWS;
    screen_code = SCREEN_BURNER_LIST;
    paged_list_clear();
    // The list borrows the recipe row provider, which shows the texts set above. They start at
    // slot 1 because list item i is read from slot i + 1.
    list_set_provider(select_recipe_row, BURNER_LIST_ROWS, 0);
    show_page(PAGE_BURNER_LIST, 0, 1);
    redraw_request = 1;
}

void show_burner_test(std::uint8_t burner)
{
    // An invalid burner number leaves before anything is written, so the working phase and the
    // test variables stay untouched.
    if (burner < 1 || burner > 4)
        return;
    const int n = burner;
    for (int i = 0; i < 3; ++i) {
        const auto k = static_cast<std::size_t>(i);
        // Each burner has a block of four parameters, of which three are speeds: burner 1 reads
        // P151 to P153 and burner 4 reads P163 to P165. They are stored in hundreds, so 30 becomes
        // 3000 and its bar 3000 / 30 = 100.
        burner_test_speeds[k] = param(147 + 4 * n + i) * 100;
        burner_test_bars[k] = burner_test_speeds[k] / 30;
    }
    burner_live_speed = burner_live_speed_of(burner);
    burner_live_bar = burner_live_speed;
    burner_modulation = static_cast<std::int16_t>(burner_live_speed);

    current_phase = 1;
    shown_phase = 1;
    // The reference writes into the working recipe itself. Only the four fields below are set, and
    // the others keep what phase 1 held before.
    PhaseSlot &phase = phase_table[1];
    // Odd burners are tested with mode 1, the P14 set-point and fan step 6. Even burners use mode
    // 4, the P13 set-point and no fan.
    const bool cavity = (n % 2) == 1;
    phase.MODO_COT = cavity ? 1 : 4;
    phase.SET_CAMERA = cavity ? param(14) : param(13);
    phase.SET_VENTOLE = cavity ? 6 : 0;
    phase.SET_TIMER = PHASE_NO_TIME_LIMIT;
    set_temperature = phase.SET_CAMERA;
    burner_kind_mark = cavity ? 0 : 1;
    burner_run_switch = cavity ? 0 : 1;

    set_temp_state = 0;
    burner_test_number = burner;
    burner_test_active = 1;
    burner_test_hold_ignition = 1;
    burner_test_low_fire = 1;

    static constexpr std::array<std::uint16_t, 4> kFlame{INPUT_FLAME_BURNER_1, INPUT_FLAME_BURNER_2,
                                                         INPUT_FLAME_BURNER_3, INPUT_FLAME_BURNER_4};
    // A burner that is already alight enters the test at phase 1. Without a flame the entry is
    // phase 3 when burner_test_param_a is set, otherwise 0.
    if (board_inputs & kFlame[static_cast<std::size_t>(n - 1)])
        burner_test_phase = 1;
    else
        burner_test_phase = burner_test_param_a != 0 ? 3 : 0;
    burner_ignition_step = 0;
    burner_dial_mark = 1;

    status_bar_kind = 3;
    screen_code = SCREEN_BURNER_TEST;
    format_gas_info();
    format_burner_setup();
    // The title is the burner's row text from show_burner_list. Another list built in between
    // would put its own text here.
    wide_copy(title_text, list_item_text(n - 1).data());
    set_language_text(page_button_text, 447);
    show_page(PAGE_BURNER_TEST, -1, 1);
    redraw_request = 1;
}

// --- readings ---------------------------------------------------------------------

void show_readings()
{
    screen_code = SCREEN_READINGS;
    set_language_text(text_slots[9], 209);
    const int rows = reading_rows();
    for (int i = 0; i < 4; ++i) {
        set_language_text(name_of(i), 102 + i);
        // The second value of a row is its unit code. 0 leaves the choice to P76 when the row is
        // drawn, while the two PID rows below carry a fixed 1.
        values_of(i)[1] = 0;
    }
    static constexpr int kProbeNames[6] = {106, 109, 210, 107, 108, 110};
    for (int i = 0; i < 6; ++i) {
        set_language_text(name_of(4 + i), kProbeNames[i]);
        values_of(4 + i)[1] = 0;
    }
    wide_copy(name_of(10), to_wide("PID CAMERA"));
    wide_copy(name_of(11), to_wide("PID BOILER"));
    values_of(10)[1] = 1;
    values_of(11)[1] = 1;
    // Names are set for all twelve rows, but values are read only for the rows shown, the same
    // range that refresh_readings compares.
    for (int i = 0; i < rows; ++i)
        values_of(i)[0] = reading_source(i);
    service_row_count = static_cast<std::int16_t>(rows);
    popup_offset_x = 0;
    // The popup is laid out for four rows of 22 and grows upwards: 10 rows move it by -132 and add
    // 132 to its height, 12 rows use 176, and 4 rows change nothing.
    popup_offset_y = static_cast<std::int16_t>((4 - rows) * kReadingRowHeight);
    reading_list_height = static_cast<std::int16_t>(rows * kReadingRowHeight - 88);
    list_set_provider(reading_row, static_cast<std::int16_t>(rows), -1);
    show_page(PAGE_READINGS, 0, 1);
    redraw_request = 1;
}

void refresh_readings()
{
    bool changed = false;
    // The whole list is checked before drawing, so several changed readings cost one redraw and
    // unchanged ones cost none.
    for (int i = 0; i < service_row_count && i < SERVICE_ROWS; ++i) {
        const std::int16_t now = reading_source(i);
        if (values_of(i)[0] != now) {
            values_of(i)[0] = now;
            changed = true;
        }
    }
    if (changed) {
        list_redraw();
        redraw_request = 1;
    }
}

void reading_row(std::int16_t row)
{
    // The watchdog is kicked for each row drawn, so a long list doesn't use up its time.
    kick();
    list_row_index = row;
    wide_copy(name_text, name_of(row).data());
    edit_value = values_of(row)[0];
    const std::int16_t code = values_of(row)[1];
    row_unit_code = code != 0 ? static_cast<std::uint8_t>(code) : unit_by_p76();
    reading_missing_mark = edit_value == kMissing ? 2 : 1;
}

// --- output test -----------------------------------------------------------------------

void show_output_test()
{
    set_language_text(title_text, 75);
    static constexpr int kTexts[19] = {76, 77, 78, 79, 80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 554, 410, 410, 91};
    for (int i = 0; i < 19; ++i)
        set_language_text(list_row_texts[static_cast<std::size_t>(i) + 1], kTexts[i]);
    // Outputs that the oven lacks get an empty text but keep their place, because the item number
    // identifies the output and must not shift.
    if (param(46) != 0) {
        clear_text(list_row_texts[7]);
        clear_text(list_row_texts[9]);
    }
    if (param(249) == 0)
        clear_text(list_row_texts[16]);
    // These two rows received the plain text 410 in the loop and are now told apart by HI and LO,
    // so this has to come after the loop.
    set_joined(list_row_texts[17], 410, "HI");
    set_joined(list_row_texts[18], 410, "LO");
    clear_text(list_row_texts[20]);
    db_row_count = OUTPUT_TEST_COUNT;

    output_door_mark = (board_inputs & INPUT_DOOR_CLOSED) ? 0 : 1;
    output_boiler_mark = static_cast<std::uint8_t>(param(46) != 0 ? 1 : 0);
    wide_copy(text_slots[7], to_wide("ING."));
    wide_copy(text_slots[2], to_wide("SV"));
    wide_copy(text_slots[3], to_wide("ING."));
    wide_copy(text_slots[4], to_wide(param(46) == 0 ? "DOWN" : "H2O"));
    wide_copy(text_slots[5], to_wide("ING."));
    wide_copy(text_slots[6], to_wide("UP"));
    // Bits 7, 3 and 2 of the high byte are bits 15, 11 and 10 of board_inputs: a value of 0x8400
    // sets the first and third marks and clears the second.
    const std::uint8_t high = static_cast<std::uint8_t>(board_inputs >> 8);
    output_input_marks[0] = (high >> 7) & 1u;
    output_input_marks[1] = (high >> 3) & 1u;
    output_input_marks[2] = (high >> 2) & 1u;

    paged_list_clear();
    // output_test_row works out its item from the number of rows, so the layout and the provider
    // are in place before the page is shown.
    paged_list.columns = OUTPUT_TEST_COLUMNS;
    paged_list.rows = OUTPUT_TEST_ROWS;
    paged_list.count = OUTPUT_TEST_COUNT;
    paged_list.column0_page = PAGE_OUTPUT_TEST_COLUMN;
    paged_list.row_provider = output_test_row;
    show_page(PAGE_OUTPUT_TEST, -1, 1);
    (void)paged_list_scroll(0);
    screen_code = SCREEN_OUTPUT_TEST;
    redraw_request = 1;
}

void output_test_row(std::int16_t row)
{
    kick();
    // Items run down one column and then continue in the next: with 7 rows in a column, row 2 of
    // column 1 is item 9.
    const int item = paged_list.rows * paged_list.drawing_column + row;
    list_row_index = static_cast<std::int16_t>(item);
    wide_copy(text_slots[10], list_item_text(item).data());
    // The mark needs both conditions: the cursor alone shows only which output is chosen, not that
    // its test is on.
    output_active_mark = item == paged_list.cursor && test_running() ? 1 : 0;
}

// --- counters ----------------------------------------------------------------------------

void show_counters(std::uint8_t selected_row)
{
    set_language_text(title_text, 92);
    set_language_text(text_slots[1], 451);
    counter_reset_mark = technician_access() ? 0 : 2;
    std::uint32_t &since_call = machine_state.service_counters[SERVICE_TIME_SINCE_CALL];
    // With P299 at 0 there is no service interval, so the count since the last call is cleared in
    // machine_state each time the page is built. The time left is then 5994, shown as 999 after
    // the division by 6.
    if (param(299) == 0) {
        since_call = 0;
        service_time_left = 5994;
    } else {
        // P299 is in hours and the count in sixths of an hour: P299 = 500 with a count of 600
        // leaves 3000 - 600 = 2400, shown as 400. An overdue service stays at 0 and doesn't go
        // negative.
        service_time_left = std::max<std::int32_t>(param(299) * 6 - static_cast<std::int32_t>(since_call), 0);
    }
    // Names and pointers are set for the whole table, even when fewer rows are shown, so no entry
    // keeps a null pointer once the page has been built.
    for (int row = 0; row < COUNTER_ROWS; ++row) {
        set_language_text(name_of(row), counter_name(row));
        service_value_ptrs[static_cast<std::size_t>(row)] = counter_of(kCounterRows[static_cast<std::size_t>(row)]);
    }
    // A P46 other than 0 is an oven without a boiler: its four boiler rows go.
    const int rows = param(46) != 0 ? 23 : 27;
    service_row_count = static_cast<std::int16_t>(rows);
    // A row remembered from a longer list is pulled back to the last one shown: 26 becomes 22 when
    // only 23 rows are left.
    const std::int16_t selected = static_cast<std::int16_t>(std::min<int>(selected_row, rows - 1));
    list_set_provider(counter_row, static_cast<std::int16_t>(rows), selected);
    show_page(PAGE_COUNTERS, -1, 1);
    screen_code = SCREEN_COUNTERS;
    redraw_request = 1;
}

void counter_row(std::int16_t row)
{
    kick();
    list_row_index = row;
    // The table lookup below has no bounds check of its own, so a row outside the table is drawn
    // blank here.
    if (row < 0 || row >= COUNTER_ROWS) {
        clear_text(name_text);
        counter_value = 0;
        counter_push_mark = 0;
        return;
    }
    const CounterRowSpec &s = kCounterRows[static_cast<std::size_t>(row)];
    wide_copy(name_text, name_of(row).data());
    if (s.kind == kKindPush) {
        counter_push_mark = 1;
        row_unit_code = 9;
        counter_value = 0;
        return;
    }
    counter_push_mark = 0;
    row_unit_code = s.kind != 0 ? s.kind : unit_by_p76();
    // This row shows the time left, while its entry in service_value_ptrs is the time since the
    // last call. The number shown and the counter a reset clears are therefore different
    // variables.
    std::uint32_t value = s.row == 1 && s.column == 0 ? static_cast<std::uint32_t>(std::max(service_time_left, 0))
                                                       : *counter_of(s);
    // The division comes before the reduction, so the multiplier refers to hours: 1,500,000 stored
    // gives 250,000 hours, shown as 50,002 with (2) after the name.
    if (s.kind == kKindHours)
        value /= 6;
    const ReducedCounter r = reduce_counter(value);
    if (r.multiplier != 0) {
        char tail[8];
        // The multiplier stops at 255, so the longest tail is (255), which fits the eight
        // characters with its terminator.
        std::snprintf(tail, sizeof tail, "(%1d)", r.multiplier);
        wide_copy(name_text, wide_join_space(name_of(row).data(), to_wide(tail)));
    }
    counter_value = r.value;
}

// --- probe readings -------------------------------------------------------------------------

std::array<std::int16_t, 3> probe_reading_source(int row)
{
    // Each row is a reference, a value and a state. A missing probe overrides the state the caller
    // passes, so every probe row reports a failure the same way.
    const auto probe = [](std::int16_t reference, std::int16_t value, std::uint8_t present) {
        return std::array<std::int16_t, 3>{reference, value,
                                           static_cast<std::int16_t>(value == kMissing ? PROBE_STATE_MISSING : present)};
    };
    switch (row) {
    case 0: return probe(phase_table[1].SET_CAMERA, chamber_temp, PROBE_STATE_VALUE);
    case 1: case 2: case 3: case 4:
        return probe(phase_table[1].SET_SPILLONE, core_point_temps[static_cast<std::size_t>(row - 1)], PROBE_STATE_VALUE);
    case 5: return probe(0, aux_probe_temp, PROBE_STATE_NO_REFERENCE);
    case 6: return probe(0, boiler_temp, PROBE_STATE_NO_REFERENCE);
    case 7: return probe(quench_threshold, quench_temp, PROBE_STATE_VALUE);
    case 15: return probe(0, components_temp, PROBE_STATE_NO_REFERENCE);
    default:
        if (row >= 8 && row <= 14) {
            // Output rows have no numbers, so the first two values stay 0 and the state alone
            // carries on or off. Row 8 is the first output of the table and row 14 the last.
            const bool on = relay_output_on(kProbeReadingOutputs[static_cast<std::size_t>(row - 8)]);
            return {0, 0, static_cast<std::int16_t>(on ? PROBE_STATE_OUTPUT_ON : PROBE_STATE_OUTPUT_OFF)};
        }
        return {0, 0, PROBE_STATE_NO_REFERENCE};
    }
}

void show_probe_readings()
{
    set_probe_reading_captions();
    set_probe_reading_names();
    for (int row = 0; row < PROBE_READING_ROWS; ++row)
        values_of(row) = probe_reading_source(row);
    service_row_count = PROBE_READING_ROWS;
    db_row_count = PROBE_READING_ROWS;
    list_set_provider(probe_reading_row, PROBE_READING_ROWS, 0);
    show_page(PAGE_PROBE_READINGS, 0, 1);
    screen_code = SCREEN_PROBE_READINGS;
    redraw_request = 1;
}

void refresh_probe_readings()
{
    set_probe_reading_captions();
    bool changed = false;
    for (int row = 0; row < PROBE_READING_ROWS; ++row) {
        const std::array<std::int16_t, 3> now = probe_reading_source(row);
        // The comparison covers all three values, so a changed set-point or a switched output
        // refreshes the page as well as a new temperature does.
        if (values_of(row) != now) {
            values_of(row) = now;
            changed = true;
        }
    }
    if (!changed)
        return;
    // The provider is installed again with the current selection, so the cursor stays on its row.
    // The builder starts at row 0 instead.
    list_set_provider(probe_reading_row, PROBE_READING_ROWS, list_selected_row);
    show_page(PAGE_PROBE_READINGS, -1, 1);
    redraw_request = 1;
}

void probe_reading_row(std::int16_t row)
{
    list_row_index = row;
    kick();
    wide_copy(name_text, name_of(row).data());
    probe_missing_mark = 1;
    const std::array<std::int16_t, 3> &v = values_of(row);
    // The three stored values go to separate page variables in the order probe_reading_source gave
    // them: reference, value, state.
    edit_value = v[0];
    probe_value_field = v[1];
    probe_state_field = static_cast<std::uint8_t>(v[2]);
    if (v[0] == kMissing)
        probe_missing_mark = 2;
}
