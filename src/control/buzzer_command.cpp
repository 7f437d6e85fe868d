// buzzer_command.cpp - update_buzzer_command, the last task of every pass.
//
// Requests are compared as whole values: a request holding two bits matches
// none of the rules. A standing silence command is never overwritten by an
// alarm or phase signal.
#include "control/buzzer_command.h"

#include "control/alarm_detect.h"
#include "control/cycle_access.h"
#include "control/cycle_state.h"
#include "control/tick_service.h"
#include "frame/program_frame.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"

std::uint8_t buzzer_repeat_count = 0;

void update_buzzer_command()
{
    // 1.
    if (operating_mode == 18 || operating_mode == 19)
        buzzer_request = 0;
    // 2. Alarm and phase signals; the phase signal is sent once.
    if (buzzer_command != BUZZER_SILENCE && (buzzer_request == BUZZER_ALARM || buzzer_request == BUZZER_PHASE)) {
        buzzer_command = buzzer_request;
        if (buzzer_request == BUZZER_PHASE)
            buzzer_request = 0;
    }
    // 3. Notice and warning on their events.
    if (buzzer_request == BUZZER_NOTICE && (tick_flags[0] & 0x10))
        buzzer_command = BUZZER_NOTICE;
    if (buzzer_request == BUZZER_WARNING && (tick_flags[0] & 0x20))
        buzzer_command = BUZZER_WARNING;
    // 4. The message signal and its repeats.
    if (buzzer_request == BUZZER_MESSAGE) {
        buzzer_command = BUZZER_MESSAGE;
        if (notice_repeat_count == 0)
            buzzer_request = 0;
    } else {
        notice_repeat_countdown = 0;
        tick_flags[1] &= static_cast<std::uint8_t>(~0x04);
        notice_repeat_count = 2;
    }
    // 5. The end signal and its repeats.
    if (buzzer_request == BUZZER_END) {
        if (param_at(237) > 99 && operating_mode <= 19 && screen_code != SCREEN_WASH_END)
            buzzer_repeat_count = 100;
        if (buzzer_repeat_count != 0) {
            if (tick_flags[1] & 0x02)
                buzzer_command = BUZZER_END;
        } else {
            buzzer_request = 0;
        }
    } else {
        end_repeat_countdown = 0;
        tick_flags[1] &= static_cast<std::uint8_t>(~0x02);
        buzzer_repeat_count = operating_mode > 20 ? 2 : static_cast<std::uint8_t>((param_at(237) & 0xff) + 1);
    }
}
