// import_handlers.h - the handler of the screens 126 to 129, under which the
// recipe import child runs its copy of the main loop.
//
// The import's steps are run_recipe_import's (data/recipe_copy_import), which
// the preamble calls; this handler only keeps the child harmless on every
// pass: demo mode (P142, in memory only), so the control pass switches no
// output and raises no alarm, no heating requested, and the alarms reset.
#pragma once

void handle_import_child();
