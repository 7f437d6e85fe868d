// buzzer_command.h - the one-shot buzzer command of the next request, made
// from the standing buzzer_request with its end and notice repeats.
#pragma once

void update_buzzer_command();
