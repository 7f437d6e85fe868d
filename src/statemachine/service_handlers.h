// service_handlers.h - the handlers of the technician's service pages: the
// burner list (42) and the gas burner test (43) with its speed slider (23),
// the probe readings (44) with the probe maximum (79) and its reset (78), the
// counters (47) and the descaling counter (107), the output test (48), the
// boiler counter notice (66) and the alarm log (90, 91).
//
// A counter is reset, and the alarm log deleted, only with service access
// and after the yes/no question. No burner fires before the technician
// starts the test phase with START.
#pragma once

#include <cstdint>

// Sub-pages drawn over the burner test at their places.
inline constexpr std::int16_t BURNER_RUN_SWITCH_X = 120;
inline constexpr std::int16_t BURNER_RUN_SWITCH_Y = 95;
inline constexpr std::int16_t BURNER_TEMP_X = 276;
inline constexpr std::int16_t BURNER_TEMP_Y = 150;
inline constexpr std::int16_t BURNER_FAN_X = 319;
inline constexpr std::int16_t BURNER_FAN_Y = 260;
inline constexpr std::int16_t BURNER_STEP_X = 580;
inline constexpr std::int16_t BURNER_STEP_Y = 95;
inline constexpr std::int16_t PAGE_SPEED_SLIDER = 776;

// The probe row (0, 6, 7 or 15) whose maximum the probe detail shows.
extern std::uint8_t probe_maximum_slot;
// What the speed slider (screen 23) edits: a speed field of the burner test.
extern std::int32_t *speed_slider_target;

void handle_burner_list();       // 42
void handle_burner_test();       // 43
void handle_speed_slider();      // 23
void handle_probe_readings();    // 44
void handle_probe_detail();      // 79
void handle_probe_max_reset();   // 78
void handle_counters();          // 47
void handle_descaling_counter(); // 107
void handle_output_test();       // 48
void handle_boiler_counters();   // 66
void handle_alarm_log();         // 90
void handle_alarm_log_list();    // 91

// The probe detail page (screen 79, page 786) of probe row `row`; absolute
// shows the highest value ever in place of the one since the last reset.
void show_probe_detail(std::uint8_t row, bool absolute);
