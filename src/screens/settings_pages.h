// settings_pages.h - the machine data page that the settings start from, the
// settings menu and its sub-menu, the language list, the software versions,
// the network settings, the service contact and the service history, the
// machine configuration, the HACCP menu, the display and export menu, the
// brightness slider and the parameter lists with their editor, with the row
// providers of the language list and of the parameter lists.
//
// Each builder copies the values of the stores into page variables, sets
// screen_code, shows its page and asks for a redraw; none reads input (the
// settings handlers do). A value that indexes a table (a gas or tray choice,
// a language, a parameter row) is bounded before it is read; a character of
// a stored phone number that is not a digit shows as a blank field.
#pragma once

#include <array>
#include <cstdint>

inline constexpr std::int16_t PAGE_MACHINE_DATA = 717;
inline constexpr std::int16_t PAGE_NETWORK = 719;
inline constexpr std::int16_t PAGE_HACCP_MENU = 720;
inline constexpr std::int16_t PAGE_DISPLAY_EXPORT = 721;
inline constexpr std::int16_t PAGE_SERVICE_CONTACT = 722;
inline constexpr std::int16_t PAGE_SERVICE_HISTORY = 723;
inline constexpr std::int16_t PAGE_VERSIONS = 724;
inline constexpr std::int16_t PAGE_MENU = 729;
inline constexpr std::int16_t PAGE_MENU_COLUMN = 730;
inline constexpr std::int16_t PAGE_BRIGHTNESS = 749;
inline constexpr std::int16_t PAGE_PARAMETER_EDITOR = 755;
inline constexpr std::int16_t PAGE_CONFIGURATION_DATA = 765;
inline constexpr std::int16_t PAGE_PARAMETER_LIST = 769;

// What page 729 lays out (list_page_mode).
inline constexpr std::uint8_t MENU_LAYOUT_MENU = 0;
inline constexpr std::uint8_t MENU_LAYOUT_LANGUAGES = 2;
// The body of page 721 (menu_variant).
inline constexpr std::uint8_t MENU_VARIANT_RECIPES = 0;
inline constexpr std::uint8_t MENU_VARIANT_DISPLAY_EXPORT = 1;

// The software's own version, shown on the machine data and versions pages.
inline constexpr const char *PANEL_SOFTWARE_VERSION = "VER306REV003";

// The washing-system choices of the configuration page.
struct WashingChoice {
    std::uint8_t p218;
    std::uint8_t p249;
    int first_text;
    int second_text;
};
inline constexpr std::array<WashingChoice, 6> WASHING_CHOICES{{
    {1, 0, 503, 525},
    {1, 1, 503, 585},
    {0, 0, 504, 525},
    {0, 1, 504, 585},
    {2, 0, 505, 525},
    {2, 1, 505, 585},
}};
// P284 by the boiler icon state 0, 1, 2.
inline constexpr std::array<std::int16_t, 3> BOILER_CHOICE_P284{0, 5, 0};

// The digit fields of the information pages are one table of page variables
// (info_digit_fields, page_vars.def): fields 1 to 12 single digits (10 shows
// blank), 13 to 15 the date fields day, month, year. The network page's
// eight octet fields share them: octet fields 1 to 4 are digit fields 7 to
// 10, octet fields 5 to 8 are digit fields 11, 12, 1 and 2.
inline constexpr std::uint8_t DIGIT_BLANK = 10;
inline constexpr int DIGIT_FIELDS = 15;
inline constexpr int PHONE_DIGITS = 12;
inline constexpr int TECHNICIAN_DIGITS = 3;
inline constexpr int DATE_FIELD_FIRST = 12; // index of the day field (focus 12)
inline constexpr std::array<std::uint8_t, 8> OCTET_FIELD_INDEX{6, 7, 8, 9, 10, 11, 0, 1};
// The texts the contact and history pages show for the digit fields.
void show_info_digit_texts();
// Octet field i (0-7) and digit field i (0-14), by their variables.
std::uint8_t &octet_field(int i);
std::uint8_t &digit_field(int i);

// Whether phone or technician digits are being typed on the contact and
// history pages. (The field with the focus on the network, contact and
// history pages is info_focus, screens/washing_pages.h.)
extern std::uint8_t phone_typing;

// The parameter lists (screens 16 and 83) and their editor (screen 34).
extern std::int16_t chosen_row;       // NUMERO - 1 of the parameter being edited
extern std::int16_t param_edit_step;  // per encoder detent
extern std::uint8_t param_edit_changed;
extern std::int16_t param_edit_opening_value; // the value when the editor opened
extern std::int16_t entry_counter;

void show_machine_data();        // 38, page 717
void show_settings_menu();       // 40, page 729
void show_settings_submenu();    // 69, page 729
void show_languages();           // 57, page 729
void show_versions();            // 39, page 724
void show_network(std::uint8_t focus);         // 108, page 719
void show_service_contact(std::uint8_t focus); // 109, page 722
void show_service_history(std::uint8_t focus); // 114, page 723
void show_configuration();       // 41, page 765
void show_haccp_menu();          // 75, page 720
void show_display_export_menu(); // 77, page 721
void show_brightness();          // 98, page 749

// The parameter lists on page 769: the full list (screen 16, title 37, every
// row) and the user list (screen 83, title 46, the DEC_USER_PARAM rows), with
// `row` selected (bounded to the list). focus is 0 or -1 (none).
void show_full_parameter_list(std::int16_t row, int focus = 0);
void show_user_parameter_list(std::int16_t row);
// The editor of list row `row` over the list shown (screens 16 and 83).
void open_parameter_editor(std::int16_t row);
// The user list's editor of row `row` after the level-3 password: the list
// with the row selected, then its editor.
void show_user_parameter_editor(std::int16_t row);

// The configuration page's shown gas and tray lines for its choices.
void show_configuration_gas();
void show_configuration_tray();
void show_configuration_washing();

// Row providers.
void language_row(std::int16_t row);
void parameter_row(std::int16_t row);
void machine_data_row(std::int16_t row);
