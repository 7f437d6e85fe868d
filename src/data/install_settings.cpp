// install_settings.cpp - reading "/etc/panel_settings".
//
// The file is read anew on every call (it is small and read seldom), so a
// changed installation takes effect without a restart. A line longer than
// the buffer is ignored whole, never split into a name and a value.
#include "data/install_settings.h"

#include "platform/board_path.h"

#include <cstdio>
#include <cstring>

namespace {

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

} // namespace

std::string install_setting(std::string_view name)
{
    const std::string file = board_path(INSTALL_SETTINGS_FILE);
    std::FILE *in = std::fopen(file.c_str(), "r");
    if (!in)
        return {};
    std::string value;
    char line[256];
    bool skipping = false; // the rest of a line too long for the buffer
    while (std::fgets(line, sizeof line, in)) {
        const bool whole = std::strchr(line, '\n') != nullptr || std::feof(in);
        const bool skip = skipping || !whole;
        skipping = !whole;
        if (skip)
            continue;
        const std::string_view text = trimmed(line);
        if (text.empty() || text.front() == '#')
            continue;
        const std::size_t eq = text.find('=');
        if (eq == std::string_view::npos || trimmed(text.substr(0, eq)) != name)
            continue;
        value = std::string(trimmed(text.substr(eq + 1)));
        break;
    }
    std::fclose(in);
    return value;
}
