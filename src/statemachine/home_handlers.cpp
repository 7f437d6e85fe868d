// home_handlers.cpp - the home page's handler.
//
// The clock is drawn again over the page when it changed, and a banner comes
// over the page when a descaling by hours (or its warning) is due, or when
// the service interval has run out, at most once per banner countdown. A
// touch is taken only once the set-up is complete (zone 5 before), and with
// the panel lock only the tiles the lock leaves open count.
#include "statemachine/home_handlers.h"

#include "control/alarm_detect.h"
#include "control/cycle_state.h"
#include "control/maintenance_requests.h"
#include "data/machine_state.h"
#include "data/param_store.h"
#include "data/recipe_db.h"
#include "frame/pending_parts.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screens/cooking_page.h"
#include "screens/home_page.h"
#include "screens/maintenance_banners.h"
#include "screens/ui_text.h"
#include "statemachine/handler_idiom.h"
#include "statemachine/password_entry.h"
#include "statemachine/screen_machine.h"

namespace {

constexpr std::uint8_t kHomeBannerDrawn = 0x01; // cycle_flags byte 7
constexpr std::uint32_t kBannerHoldTicks = 10;
constexpr std::int16_t kZoneMachineData = 5;
constexpr std::int16_t kZoneManualCooking = 8;

void home_banners()
{
    if (home_reminder_ticks != 0 || (cycle_flags[7] & kHomeBannerDrawn))
        return;
    if (maint_requests & (MAINT_DESCALE_HOURS | MAINT_DESCALE_HOURS_SOON)) {
        cycle_flags[7] |= kHomeBannerDrawn;
        draw_maintenance_banner(1);
        home_reminder_ticks = kBannerHoldTicks;
    } else if (service_time_left == 0) {
        cycle_flags[7] |= kHomeBannerDrawn;
        draw_service_due_banner(1);
        home_reminder_ticks = kBannerHoldTicks;
    }
}

void open_manual_cooking()
{
    screen_code = SCREEN_MANUAL_COOKING;
    reset_manual_page();
    set_language_text(name_text, 17);
    title_is_long = text_length(name_text) > 20 ? 1 : 0;
    show_page(PAGE_COOKING, -1, 1);
    recipe_stored = 0;
    new_recipe_naming = 0;
    save_as_new = 1;
    operating_mode = 0;
    redraw_request = 3;
}

} // namespace

void handle_home_screen()
{
    status_bar_kind = 10;
    auto_step_index = 6;
    category_group = 0;
    current_category = 0;
    keyboard_password_mode = 0;
    alarm_reset_request = 0;
    if (setup_state == 3 && redraw_clock(home_clock_page(), CLOCK_HOME_X, CLOCK_HOME_Y, PAGE_HOME))
        redraw_request = 100;

    if (touch_pressed()) {
        home_zone = static_cast<std::int16_t>(button_code);
        touch_latch = 1;
        if (setup_state == 0 && home_zone != kZoneMachineData)
            touch_latch = 0;
        else if (param(141) != 0 && home_zone != 1 && home_zone != 3 && home_zone != 6 && home_zone != 9)
            touch_latch = 2;
        ui_activity = 1;
    }
    home_banners();
    clear_consumed();

    if ((confirm_key() || touch_latch == 1) && home_zone == kZoneManualCooking) {
        consume_touch();
        list_page_mode = 0;
        open_manual_cooking();
    }
}
