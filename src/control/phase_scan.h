// phase_scan.h - what the rest of the working recipe needs (steam, humidity,
// the core probe, an open end), the reached core-probe targets of a phase,
// and the phase count and holding values of a freshly loaded recipe.
//
// The scan writes two changes into the working recipe while maintenance
// blocks the boiler: steam and combi phases from the running one on become
// convection without humidity. Nothing else here writes the recipe.
#pragma once

#include <cstdint>

// 1 core probe, 2 multi-point probe, 0 none (from the remaining phases).
extern std::uint8_t core_probe_in_use;

void scan_phase_table();
// The superloop's scan: scan_phase_table when anything it reads changed since
// the last scan (the recipe, the running phase, the modes, parameters and
// flags it tests) or a flag or value it sets no longer holds what it left;
// otherwise the scan would write exactly what is there, and it is skipped.
void scan_phase_table_when_changed();
// Mask of the reached core targets of phase n: bits 0 and 1 the points,
// bit 7 all targets of the phase reached.
std::uint8_t phase_probe_targets(std::uint8_t n);
void count_recipe_phases();
