// board_path.h - the one place where a path of the board becomes a path of this machine.
//
// On the board PANEL_ROOT is unset and every path comes back as it was given.
// On a PC the whole board lives in the directory PANEL_ROOT names, and every
// absolute board path ("/database/...", "/var/tmp/...", "/dev/...") is put
// under it. No other module builds a board path by hand.
#pragma once

#include <string>
#include <string_view>

// The directory the board lives in, without a trailing slash; empty on the board.
const std::string &panel_root();

// A board path ("/database/parametri.db") as this machine must open it.
// Relative paths and an unset root leave the path unchanged.
std::string board_path(std::string_view path);

// The same mapping for every absolute path that stands as a word of a fixed
// command text ("cp /var/tmp/a /database/b"): a '/' at the start of the text or
// after a blank, '>', '<', '=' or ';', outside single quotes. The root goes in
// single-quoted ("'/home/x/My projects'/database/b"), so a fixed text must not
// hold such a path inside double quotes. Used by the shell helper only.
std::string map_board_paths(std::string_view command_text);

// Re-reads PANEL_ROOT; tests that change the variable call this.
void board_path_reload();
// Counts the reloads, so that what was made from a root can tell it is still current.
unsigned board_path_generation();
