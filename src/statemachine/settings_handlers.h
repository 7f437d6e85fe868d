// settings_handlers.h - the handlers of the settings side: the machine data
// page (38) from which the settings are entered, the settings menu (40) and
// sub-menu (69), the parameter lists (16 all rows, 83 the user rows) and the
// parameter editor (34), the language list (57) and the two notices over
// these pages (67, 76).
//
// The technician's functions open only after the settings password; the
// sub-menu needs none. A parameter is stored when the editor confirms it;
// the temperature unit (P76) is stored only through the unit conversion,
// which is offered only when the editor leaves P76 at another value than it
// opened with. Jobs are confirmed on the job confirmation (screen 71).
#pragma once

#include <array>
#include <cstdint>

// The DEC bit of a user parameter that asks for the level-3 password first.
inline constexpr std::uint8_t DEC_PASSWORD = 0x02;

// Rows per up or down action of the parameter lists (1 encoder, 10 touch).
extern std::int16_t list_jump;
// P249 was non-zero while the full parameter list was shown.
extern std::uint8_t p249_at_entry;
// The temperature unit (P76) as it was before the editor changed it; the
// unit conversion's "no" gives it back.
extern std::int16_t unit_before_edit;
// The pixel offset of the user list's row whose password is being asked.
extern std::int16_t param_row_offset;

void handle_machine_data();      // 38
void handle_settings_menu();     // 40
void handle_settings_submenu();  // 69
void handle_parameter_list();    // 16 and 83
void handle_parameter_editor();  // 34
void handle_languages();         // 57
void handle_settings_notes();    // 67 and 76

// The job confirmation (screen 71, page 707, focus 1, offsets -172, -150)
// for `job` with the four lines by text number (0: empty), opened over the
// page shown.
void open_job_confirmation(std::uint8_t job, const std::array<int, 4> &lines = {352, 353, 225, 226});
// The help popup of the menus (screen 95, page 725) over `screen`.
void open_settings_help(std::uint8_t screen, std::int16_t offset_y);
// The settings password entry (level 1, with the level-4 password kept) that
// leads to the settings menu.
void open_settings_password();
