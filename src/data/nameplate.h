// nameplate.h - the oven itself as "/database/parametri.db" describes it:
// the rating plate (serial number and model code), the gas types and tray
// models it can be configured for, the burner data of each model and gas,
// the composition of the model code, and the passwords of the four access
// levels.
//
// Every operation opens the parameter database, runs its statements and
// closes it again; failures record param_db_error 19 with their step
// (param_store.h). A write that completes marks the database for the next
// flash backup (BACKUP_PARAMS). The tables come with the installed database;
// nothing here creates them.
#pragma once

#include "frame/wide_text.h"

#include <array>
#include <cstdint>

inline constexpr int MODEL_CODE_CHARS = 12;
inline constexpr int TRAY_LIST_ENTRIES = 21;
inline constexpr int GAS_LIST_ENTRIES = 21;
inline constexpr int BURNER_ROWS = 5;
inline constexpr int PASSWORD_LEVELS = 4;
// The step load_password records when a level has no stored row.
inline constexpr std::uint8_t PASSWORD_NO_ROW_STEP = 24;

// setup_state bits: a rating plate row exists; the user interface has started.
inline constexpr std::uint8_t SETUP_NAMEPLATE = 0x01;
inline constexpr std::uint8_t SETUP_UI_STARTED = 0x02;
inline constexpr std::uint8_t SETUP_COMPLETE = SETUP_NAMEPLATE | SETUP_UI_STARTED;

// The model code, 8-bit, at most 12 characters and a NUL. It names the model
// in DATI_TARGA and BRUCIATORE and the oven's folder of parameter files on
// the stick; it comes from database content, so wherever it names a file it
// passes the plain-file-name test first.
extern std::array<char, MODEL_CODE_CHARS + 1> model_code;
// The serial number, "N.D." while no rating plate is stored.
extern WideText serial_number;
extern std::uint8_t setup_state;

extern std::array<WideText, TRAY_LIST_ENTRIES> tray_names;
extern std::array<std::int16_t, TRAY_LIST_ENTRIES> tray_sizes;
extern std::array<std::array<std::int16_t, 3>, TRAY_LIST_ENTRIES> tray_model_values;
extern std::uint8_t tray_count;

extern std::array<WideText, GAS_LIST_ENTRIES> gas_type_names; // TIPO
extern std::array<WideText, GAS_LIST_ENTRIES> gas_names;      // NOME
extern std::uint8_t gas_count;

// The 8-bit work buffer in which texts are formatted before they are widened.
extern std::array<char, 128> text_work_buffer;

// The password of the level last loaded, and the level-4 password of the
// load at start-up.
extern WideText password_buffer;
extern WideText level4_password;

void load_nameplate();
void insert_nameplate();
void delete_nameplate();
void set_nameplate_model();
// 1 when model_code was composed, 0 when it could not be (model_code kept).
std::uint8_t compose_model_code();
void load_tray_list();
void load_gas_list();
void format_gas_info();
void format_burner_setup();
void apply_burner_speeds();

// password_buffer := the stored password of the level (1 to 4), or the
// level's default from the installation settings when none is stored.
void load_password(std::uint8_t level);
// Stores the password of a level (1 to 4): the row is changed, or added when
// the table has none for the level. param_db_error 0 on success.
void save_password(std::int32_t level, const char16_t *text);
// The level-3 password back to its default.
void reset_user_password();
// True when `text` is the service code of the installation settings, which
// resets the level-3 password from any password entry; no setting, no code.
bool service_code_matches(const char16_t *text);
