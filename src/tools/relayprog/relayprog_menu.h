// relayprog_menu.h - the technician's menu of relayprog ("-m"): one command a
// line on standard input, each a step of the dialogue with the relay board.
#pragma once

// Prints the commands and the prompt.
void print_menu_help();
// Runs the menu until 'x' or the end of the input; the exit status (0).
int run_relayprog_menu(const char *file, int port);
