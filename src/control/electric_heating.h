// electric_heating.h - the element stages of an electric oven: time
// proportioning of the PID output on stage B, stage A added at high output,
// or fixed stages when the PID channel does not run.
#pragma once

void select_pid_channels();
void electric_heating();
