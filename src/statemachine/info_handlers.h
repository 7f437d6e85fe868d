// info_handlers.h - the handlers of the pages that the settings menus open
// for information and configuration: the software versions (39) with the
// network settings (108), the service contact (109) and the service history
// (114), the machine configuration (41), the HACCP menu (75), the display and
// export menu (77) and the brightness slider (98).
//
// The configuration page edits copies and stores nothing until it is saved;
// the network page writes its script and runs ifconfig only when an address
// or netmask byte changed, each byte a number 0 to 255 (a typed number above
// 255 is held at 255, never wrapped), so that nothing but the eight numbers
// reaches the command.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr const char *NETWORK_SCRIPT = "/etc/eth/Rete";

void handle_versions();        // 39
void handle_network();         // 108
void handle_service_contact(); // 109 and 114
void handle_configuration();   // 41
void handle_haccp_menu();      // 75
void handle_display_export();  // 77
void handle_brightness();      // 98

// The network script's command for the eight octet fields.
void network_command(char *out, std::size_t size);
// The relay-board page opened from the versions page: the inverter is asked
// for its identification, then the page is shown.
void open_relay_board();
