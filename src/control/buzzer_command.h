// buzzer_command.h - the one-shot buzzer command of the next request, made
// from the standing buzzer_request with its end and notice repeats.
#pragma once

#include <cstdint>

// End signals still to repeat (100: until the request is taken away).
extern std::uint8_t buzzer_repeat_count;

void update_buzzer_command();
