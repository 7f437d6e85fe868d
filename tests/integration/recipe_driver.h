// recipe_driver.h - a recipe to cook, opened as a cook opens it: a user
// recipe of the user book, marked as the only favourite, chosen from the
// favourites on the home page. Scenarios that are about the cycle (the
// control, the logs, the alarms) start it this way, then press START.
#pragma once

#include "panel_fixture.h"

#include <string>
#include <vector>

struct CookPhase {
    int mode, chamber, core, humidity, timer, fan;
};

// The user recipe `name` (in the language of `language_code`) with these
// phases and finishing options, the only favourite of both books.
void add_only_favourite(TempRoot &root, const std::string &name, const std::vector<CookPhase> &phases,
                        int finishes = 0, const std::string &language_code = "EN");
// One more favourite user recipe, number `id` (not 900, the first's).
void add_favourite(TempRoot &root, int id, const std::string &name, const std::vector<CookPhase> &phases,
                   int finishes = 0, const std::string &language_code = "EN");

// From the home page: the favourites (zone 1), the first row opened (its
// open button). True
// once its cooking page shows (711 for one phase, the running overview 712
// for more). The run must trace its screens (PanelOptions::trace_screens).
bool open_first_favourite(PanelRun &run);
