// install_settings.h - the settings of one installation that are not
// parameters: the default password of each access level and the retired
// level-4 password.
//
// They are kept in "/etc/panel_settings", one "name=value" a line (blank
// lines and lines starting with '#' are skipped, blanks around the name and
// the value are not part of them). The program holds none of these values
// itself: a missing file or name gives an empty text.
#pragma once

#include <string>
#include <string_view>

inline constexpr const char *INSTALL_SETTINGS_FILE = "/etc/panel_settings";

// The value of `name`, or an empty text when the file or the name is missing.
std::string install_setting(std::string_view name);
