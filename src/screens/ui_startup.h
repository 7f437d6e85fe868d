// ui_startup.h - the start of the user interface, once before the superloop:
// the screens prepared, the data they show loaded, and the first page chosen
// by the machine's state.
//
// The first page is the machine-data notice while the oven has no rating
// plate; otherwise the page of a cooking cycle or a washing or descaling
// program that a power failure interrupted, rebuilt from the resume row
// (CONF_MACCHINA row 0) and the working recipe of the state database; or the
// home page. A resumption that cannot reload its recipe is cancelled whole:
// the resume row cleared and an empty manual recipe in memory, never half of
// the interrupted one.
#pragma once

#include "control/cycle_state.h"

#include <cstdint>

// Set while the page shown is a resumed cycle's (it has no list to go back
// to: its back key leads home); the home page clears it.
inline constexpr CycleFlag CF_RESUMED_PAGE{6, 0x01};
// Set when the resumed cycle's shown phase is a delta-T phase.
inline constexpr CycleFlag CF_RESUMED_DELTA_T{1, 0x01};

void start_user_interface();

// The machine-data notice over the home page, shown while there is no
// rating plate (the home page then takes only its machine-data tile).
void show_machine_data_notice();

// Where a resumed boiler descaling (mode 26) starts again: the beginning of
// the section the saved phase lies in.
std::uint8_t descaling_restart_phase(std::uint16_t saved_phase);
