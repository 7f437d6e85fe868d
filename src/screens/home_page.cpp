// home_page.cpp - the home page: ten icons, five captions and the preheat state.
//
// The page variables written here are the home page's own; the icon states
// follow the panel lock (P141), the washing system and the maintenance
// requests. Building the page never presents it.
#include "screens/home_page.h"

#include "control/board_status.h"
#include "control/cycle_state.h"
#include "control/heating.h"
#include "control/maintenance_requests.h"
#include "control/tick_service.h"
#include "control/tray_timers.h"
#include "data/machine_state.h"
#include "data/param_store.h"
#include "data/recipe_lists.h"
#include "frame/wide_text.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screens/maintenance_banners.h"
#include "screens/ui_text.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"

namespace {

constexpr std::uint8_t kDescaleRequests = MAINT_DESCALE_HOURS | MAINT_DESCALE_HOURS_SOON; // 0x12
constexpr std::uint8_t kHomeBannerDrawn = 0x01; // cycle_flags byte 7
constexpr std::uint32_t kBannerDelayTicks = 10;


// The preheat state of the automatic step 6 with its two lines. Without a
// set-point (the automatic step is not loaded) or without a chamber reading
// there is nothing to compare: the tile says "preheat" and claims no state,
// so that it never tells a cook to cool a cold oven.
void set_preheat_state()
{
    const int v = auto_steps[6].value;
    const int t = chamber_temp;
    int mark = 0;
    int first = 286;
    int second = 287;
    if (v == 0 || t == PROBE_MISSING) {
        second = 0;
    } else if (param(217) != 0 && t >= v + v * param(217) / 100) {
        mark = 2;
        first = 500;
        second = 501;
    } else if (t >= v && preheat_hold != 0) {
        mark = 1;
        first = 204;
        second = 430;
    }
    preheat_mark = static_cast<std::uint8_t>(mark);
    set_language_text(text_slots[10], first);
    if (second != 0)
        set_language_text(preheat_line_2, second);
    else
        clear_text(preheat_line_2);
}

} // namespace

std::uint8_t home_wash_icon_state(std::int16_t washing_system, bool descaling_request)
{
    if (washing_system == 1)
        return descaling_request ? 4 : 2;
    if (washing_system == 2)
        return descaling_request ? 6 : 5;
    return descaling_request ? 3 : 0;
}

void show_home_page(std::int16_t pressed)
{
    const std::int16_t locked = param(141);
    home_demo_mark = static_cast<std::uint8_t>(param(142));
    auto_step_index = 6;
    status_bar_kind = 10;
    constexpr int kCaptions[5] = {18, 111, 19, 20, 21};
    for (int i = 0; i < 5; ++i)
        set_language_text(text_slots[static_cast<std::size_t>(i + 1)], kCaptions[i]);

    if (locked != 0 && pressed != HOME_ICON_LOCKED && screen_code != SCREEN_HELP_LEGEND)
        pressed = HOME_ICON_LOCKED;

    set_preheat_state();

    home_restricted = static_cast<std::uint8_t>(locked);
    config_p168 = static_cast<std::uint8_t>(param(168));
    cooking_page_reshow = static_cast<std::uint8_t>(locked * 2);
    list_page_mode = screen_code == SCREEN_HELP_LEGEND ? 1 : 0;
    home_info_icon = static_cast<std::uint8_t>(locked * 2);
    if (locked == 0 && service_time_left == 0)
        home_info_icon = 1;

    const bool descaling_request = (maint_requests & kDescaleRequests) != 0 && param(249) != 0;
    wash_icon_state = home_wash_icon_state(param(218), descaling_request);

    switch (pressed) {
    case HOME_ICON_WASHING:
        wash_icon_state = 1;
        break;
    case HOME_ICON_CLOCK:
        cooking_page_reshow = 1;
        break;
    case HOME_ICON_MACHINE_DATA:
        home_info_icon = 1;
        break;
    case HOME_ICON_HELP:
        list_page_mode = 1;
        break;
    default:
        break;
    }

    if (maint_requests & kDescaleRequests)
        home_demo_mark = 0;

    // The clock inside the page stands at its tile: the popup offsets that a
    // caller has already set for the popup it opens next apply to that popup.
    const std::int16_t offset_x = popup_offset_x, offset_y = popup_offset_y;
    popup_offset_x = popup_offset_y = 0;
    show_page(PAGE_HOME, -1, 1);
    popup_offset_x = offset_x;
    popup_offset_y = offset_y;
    if (screen_code != SCREEN_HELP_LEGEND)
        screen_code = SCREEN_HOME;

    burner_test_hold_ignition = 0;
    burner_test_low_fire = 0;
    cycle_flags[7] &= static_cast<std::uint8_t>(~kHomeBannerDrawn);
    home_reminder_ticks = kBannerDelayTicks;
    redraw_request = 1;
}

void bare_row(std::int16_t row) { list_row_index = static_cast<std::int16_t>(row); }

void help_line_row(std::int16_t row)
{
    list_row_index = static_cast<std::int16_t>(row);
    if (row >= 0 && static_cast<std::size_t>(row) < help_lines.size())
        wide_copy(text_slots[6], help_lines[static_cast<std::size_t>(row)].data());
    else
        clear_text(text_slots[6]);
}
