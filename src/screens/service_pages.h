// service_pages.h - the technician's live pages: the burner list and the gas
// burner test, the readings page, the output test, the counters page and the
// probe readings, with their row providers and refresh functions.
//
// The builders fill page variables and the shared service-row tables, install
// their row provider, show the page and set screen_code; the service handlers
// refresh and answer them. Opening the burner test prepares the test phase
// but starts nothing: no burner is asked for heat before the technician
// starts the phase with START (the heating asks for a burner only while a
// cycle runs).
#pragma once

#include "frame/wide_text.h"

#include <array>
#include <cstdint>

inline constexpr std::int16_t PAGE_OUTPUT_TEST_COLUMN = 436;
inline constexpr std::int16_t PAGE_BURNER_LIST = 702;
inline constexpr std::int16_t PAGE_BURNER_TEST = 703;
inline constexpr std::int16_t PAGE_COUNTERS = 708;
inline constexpr std::int16_t PAGE_PROBE_READINGS = 710;
inline constexpr std::int16_t PAGE_PROBE_DETAIL = 786;
inline constexpr std::int16_t PAGE_READINGS = 788;
inline constexpr std::int16_t PAGE_OUTPUT_TEST = 792;
// Sub-pages of the burner test and the output test.
inline constexpr std::int16_t PAGE_SWITCH_OFF = 304;   // the run switch off; the door open
inline constexpr std::int16_t PAGE_SWITCH_ON = 305;    // the run switch on; the door closed
inline constexpr std::int16_t PAGE_IGNITION_STEP = 362; // + step 0-4
inline constexpr std::int16_t PAGE_BURNER_FAN = 899;   // live fan speed and modulation
inline constexpr std::int16_t PAGE_INPUT_MARK_CLEAR = 90; // + 2k: input k clear, + 2k + 1 set

inline constexpr int SERVICE_ROWS = 28;
inline constexpr int COUNTER_ROWS = 28;
inline constexpr int PROBE_READING_ROWS = 16;
inline constexpr int OUTPUT_TEST_COLUMNS = 3;
inline constexpr int OUTPUT_TEST_ROWS = 7;
inline constexpr int OUTPUT_TEST_COUNT = 19;
inline constexpr int BURNER_LIST_ROWS = 4;

// Probe states of the probe readings rows.
inline constexpr std::uint8_t PROBE_STATE_VALUE = 0;
inline constexpr std::uint8_t PROBE_STATE_NO_REFERENCE = 1;
inline constexpr std::uint8_t PROBE_STATE_OUTPUT_ON = 2;
inline constexpr std::uint8_t PROBE_STATE_OUTPUT_OFF = 3;
inline constexpr std::uint8_t PROBE_STATE_MISSING = 4;

// The rows of the service lists: the name, and three values whose meaning is
// each page's (readings: value, unit code; probe readings: reference, value,
// state).
extern std::array<WideText, SERVICE_ROWS> service_row_names;
extern std::array<std::array<std::int16_t, 3>, SERVICE_ROWS> service_row_values;
// Per counters row the counter that a reset clears (nullptr: none).
extern std::array<std::uint32_t *, COUNTER_ROWS> service_value_ptrs;
extern std::int16_t service_row_count;

// The burner under test (1-4, 0 none).
extern std::uint8_t burner_under_test;

// The burner list (screen 42, page 702): four rows by P46 and P167.
void show_burner_list();
void show_burner_test(std::uint8_t burner); // 43, page 703
void show_readings();                       // 36, page 788
void refresh_readings();
void show_output_test();                    // 48, page 792
void show_counters(std::uint8_t selected_row); // 47, page 708
void show_probe_readings();                 // 44, page 710
void refresh_probe_readings();

// The burner test's values of the pass: the live fan speed of the burner, the
// modulation (the PID output of its channel / 10, 0 below 0) and the ignition
// step (0-4) from its sequencer state.
std::int32_t burner_live_speed_of(std::uint8_t burner);
std::int16_t burner_modulation_of(std::uint8_t burner);
std::uint8_t ignition_step_of(std::uint8_t sequencer_state);
// The probe readings row `row` as its source gives it now.
std::array<std::int16_t, 3> probe_reading_source(int row);
// A counter reduced below 100,000: the value and the multiplier.
struct ReducedCounter {
    std::int32_t value;
    std::uint8_t multiplier;
};
ReducedCounter reduce_counter(std::uint32_t value);

// Row providers.
void reading_row(std::int16_t row);
void probe_reading_row(std::int16_t row);
void counter_row(std::int16_t row);
void output_test_row(std::int16_t row);
