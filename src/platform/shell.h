// shell.h - running the installation's shell commands.
//
// A command is a fixed text of the program with "{}" where an operand goes.
// Board paths in the fixed text are mapped under the root; every operand is
// quoted so that it is exactly one word whatever bytes it holds (a stick file
// name such as "a'b;rm -rf x $(id)" stays a file name). Operands that are board
// paths are mapped by the caller with board_path() before they are passed.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

// One shell word that the shell reads back as exactly `operand`.
std::string shell_quote(std::string_view operand);

// The command line that shell_run would hand to /bin/sh.
std::string shell_command(std::string_view fixed_text,
                          std::initializer_list<std::string_view> operands = {});

// Runs the command like system(3) and returns what system returns
// (a wait status; -1 when no shell could be started). With PANEL_ROOT unset
// and no operands the shell receives exactly `fixed_text`.
int shell_run(std::string_view fixed_text,
              std::initializer_list<std::string_view> operands = {});

// The exit code of a shell_run result: 0 to 255, or -1 when the command did
// not exit normally (killed by a signal, or no shell).
int shell_exit_code(int status);
