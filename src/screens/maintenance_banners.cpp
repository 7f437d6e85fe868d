// maintenance_banners.cpp - banners over the home page and the reminders.
//
// The banners keep the page beneath current and only draw over it; their
// width comes from the text in the current language, so a longer text moves
// the service banner left. The maintenance reminder chooses its lines by the
// first matching request (a drain before a descaling by hours, before one by
// date, before the early warnings); it opens only on the pages where a cook
// can read it, and it never records a message page as the page to return to.
// The washing reminder empties the working recipe, so it opens only while no
// cycle, no programmed start and no program runs.
#include "screens/maintenance_banners.h"

#include "control/cycle_state.h"
#include "control/maintenance_requests.h"
#include "data/machine_state.h"
#include "data/param_store.h"
#include "data/recipe_db.h"
#include "data/working_recipe.h"
#include "frame/device_helpers.h"
#include "frame/wide_text.h"
#include "screen/fonts.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screen/screen_kit.h"
#include "screen/text_draw.h"
#include "screens/clock_fields.h"
#include "screens/cooking_page.h"
#include "screens/page_overlays.h"
#include "screens/ui_text.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"

#include <cstdio>

std::int16_t reminder_countdown = 0;
std::uint32_t home_reminder_ticks = 0;

namespace {

constexpr std::uint8_t kHomeBannerDrawn = 0x01; // cycle_flags byte 7
constexpr std::uint32_t kBannerHoldTicks = 10;
constexpr std::int16_t kReminderSeconds = 300;
constexpr int kBannerFont = 3;
constexpr int kBannerSpacing = 2;
constexpr std::int16_t kBannerY = 425;
constexpr std::int16_t kMaintenanceBannerX = 120;
constexpr std::int16_t kServiceBannerRight = 665;
constexpr std::int16_t kIconX = 685;
constexpr std::int16_t kIconY = 368;
constexpr int kEmpty = -1;
constexpr int kKeep = -2;

// Days since 1 March of year 0 of a civil date (proleptic Gregorian).
long day_number(long y, long m, long d)
{
    y -= m <= 2 ? 1 : 0;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe;
}

bool valid_date(long y, long m, long d) { return y > 0 && m >= 1 && m <= 12 && d >= 1 && d <= 31; }

void put(std::size_t slot, int text)
{
    if (text == kKeep)
        return;
    if (text == kEmpty)
        clear_text(text_slots[slot]);
    else
        set_language_text(text_slots[slot], text);
}

// Text slots 1, 2, 5, 6 and 7 in that order (kKeep leaves a slot as it is).
void put_lines(int s1, int s2, int s5, int s6, int s7)
{
    put(1, s1);
    put(2, s2);
    put(5, s5);
    put(6, s6);
    put(7, s7);
}

// Text 338 with the days left to the descaling deadline ("%02d").
void put_days_left(std::size_t slot)
{
    char days[16];
    std::snprintf(days, sizeof days, "%02d", days_until(machine_state.boiler_counters.GIORNI_DISINCRO));
    WideText caption{};
    set_language_text(caption, 338);
    wide_copy(text_slots[slot], wide_join_space(caption.data(), to_wide(days)));
}

bool phase1_has_mode() { return (phase_table[1].MODO_COT & PHASE_MODE_MASK) != 0; }

bool reminder_may_open(std::uint8_t context)
{
    const bool running = run_state != RUN_IDLE;
    switch (screen_code) {
    case SCREEN_HOME:
    case SCREEN_RUNNING_PHASES:
    case SCREEN_PHASE_LIST_EDITED:
    case SCREEN_PHASE_LIST:
        return true;
    case SCREEN_MANUAL_COOKING:
    case SCREEN_RECIPE_COOKING:
        return phase1_has_mode() || context == REMINDER_AFTER_ALARM;
    case SCREEN_LEVEL_COOKING:
        return (phase1_has_mode() && running) || context == REMINDER_AFTER_ALARM;
    case SCREEN_LEVELS:
        return running || context == REMINDER_AFTER_ALARM;
    default:
        return context == REMINDER_AFTER_ALARM;
    }
}

// The lines of a descaling request by hours (rows 7 to 9) or of its early
// warning (row 10, with its own two lines).
void descaling_hours_lines(std::uint8_t context, int first, int second)
{
    const bool running = run_state != RUN_IDLE;
    const bool blocking = (maint_requests & MAINT_ANY) && param(308) != 0;
    if (running && context == REMINDER_COOKING_START) {
        put_lines(first, second, 124, 271, kKeep);
    } else if (context == REMINDER_COOKING_END) {
        put(1, category_group != 0 ? 506 : 327);
        if (blocking)
            put_lines(kKeep, 629, 630, 631, 632);
        else
            put_lines(kKeep, first, second, kEmpty, kKeep);
    } else if (blocking) {
        put_lines(629, 630, 631, 632, 633);
    } else {
        put_lines(first, second, kEmpty, kEmpty, kKeep);
    }
}

void reminder_lines(std::uint8_t context)
{
    const std::uint8_t bits = maint_requests;
    const bool long_texts = param(308) != 0;
    const bool hours_block = param(286) == 0;
    const bool running = run_state != RUN_IDLE;
    if (bits & MAINT_DRAIN) {
        if (long_texts)
            put_lines(629, 630, 631, 643, 644);
        else
            put_lines(567, 568, 571, 572, kKeep);
    } else if ((bits & MAINT_DESCALE_HOURS) && hours_block) {
        if (long_texts)
            put_lines(629, 630, 631, 632, 633);
        else
            put_lines(567, 569, 571, 572, kKeep);
    } else if (bits & MAINT_DESCALE_DATE) {
        if (long_texts)
            put_lines(629, 630, 631, 634, 635);
        else
            put_lines(567, 570, 571, 572, kKeep);
    } else if (bits & MAINT_DESCALE_HOURS) {
        descaling_hours_lines(context, 555, 556);
    } else if (bits & MAINT_DESCALE_HOURS_SOON) {
        descaling_hours_lines(context, 574, 575);
    } else if (bits & MAINT_DESCALE_DATE_SOON) {
        if (running && context == REMINDER_COOKING_START) {
            // The warning and its advice, as the other contexts show them (the
            // same line twice would say nothing more).
            put_lines(336, 337, 124, 271, kKeep);
        } else if (context == REMINDER_COOKING_END) {
            put_lines(category_group != 0 ? 506 : 327, 336, 337, kKeep, kKeep);
            put_days_left(6);
        } else {
            put_lines(336, 337, kKeep, kEmpty, kKeep);
            put_days_left(5);
        }
    } else if (bits & MAINT_ANY) {
        put_lines(629, 630, 631, kEmpty, kEmpty);
    }
}

void draw_banner(std::int16_t text, bool service, std::uint8_t full)
{
    set_language_text(text_slots[1], text);
    saved_page = current_page;
    const std::int16_t beneath = current_page;
    const int width = text_width(text_slots[1].data(), font_table[kBannerFont], kBannerSpacing);
    dial_angle[0] = static_cast<std::int16_t>(service ? width : width + 5);
    subpage_origin_x = static_cast<std::int16_t>(service ? kServiceBannerRight - width : kMaintenanceBannerX);
    subpage_origin_y = kBannerY;
    show_page(full == 1 ? (service ? PAGE_SERVICE_BANNER : PAGE_MAINTENANCE_BANNER) : PAGE_SHORT_BANNER, -1, 1);
    subpage_origin_x = kIconX;
    subpage_origin_y = kIconY;
    show_page(service_time_left <= 0 ? PAGE_BANNER_ICON_EXPIRED : PAGE_BANNER_ICON_RUNNING, -1, 1);
    // The status bar is placed absolutely: drawn at the origin 0, 0.
    subpage_origin_x = 0;
    subpage_origin_y = 0;
    show_page(static_cast<std::int16_t>(PAGE_STATUS_BAR_FIRST + status_bar_kind), -1, 1);
    current_page = beneath;
    saved_page = beneath;
    redraw_request = 1;
}

} // namespace

int days_until(std::uint32_t yyyymmdd)
{
    const long y = static_cast<long>(yyyymmdd / 10000);
    const long m = static_cast<long>(yyyymmdd / 100 % 100);
    const long d = static_cast<long>(yyyymmdd % 100);
    const long ty = 2000 + clock_now[CLOCK_NOW_YEAR];
    const long tm = clock_now[CLOCK_NOW_MONTH];
    const long td = clock_now[CLOCK_NOW_DAY];
    if (!valid_date(y, m, d) || !valid_date(ty, tm, td))
        return 0;
    return static_cast<int>(day_number(y, m, d) - day_number(ty, tm, td));
}

void draw_maintenance_banner(std::uint8_t full) { draw_banner(580, false, full); }

void draw_service_due_banner(std::uint8_t full) { draw_banner(619, true, full); }

void show_maintenance_reminder(std::uint8_t context)
{
    popup_offset_x = 0;
    popup_offset_y = 0;
    (void)watchdog_command(WATCHDOG_KICK);
    if (reminder_may_open(context)) {
        if ((cycle_flags[7] & kHomeBannerDrawn) && screen_code == SCREEN_HOME && home_demo_mark == 0) {
            cycle_flags[7] &= static_cast<std::uint8_t>(~kHomeBannerDrawn);
            home_reminder_ticks = kBannerHoldTicks;
            draw_maintenance_banner(0);
        }
        if (context != REMINDER_AFTER_ALARM && !message_page_shown()) {
            previous_screen = screen_code;
            previous_page = current_page;
        }
        reminder_lines(context);
        std::uint8_t value = 1;
        if (run_state != RUN_IDLE && context == REMINDER_COOKING_START) {
            set_language_text(text_slots[3], 541);
            value = 0;
        } else if (context == REMINDER_COOKING_END) {
            set_language_text(text_slots[3], 430);
            value = 0;
        } else {
            set_language_text(text_slots[3], 431);
        }
        const std::uint16_t page = (maint_requests & MAINT_ANY) ? MSGBOX_PAGE_FIVE_LINES : MSGBOX_PAGE_FOUR_LINES;
        show_message_box(page, 0, 1, value);
        screen_code = SCREEN_REMINDER;
        redraw_request = 1;
    }
    reminder_countdown =
        ((maint_requests & MAINT_DESCALE_HOURS) && param(286) != 0) ? param(286) : kReminderSeconds;
}

void show_washing_reminder()
{
    if (run_state != RUN_IDLE || operating_mode >= MODE_DELAYED_START)
        return;
    popup_offset_x = 0;
    popup_offset_y = 0;
    (void)watchdog_command(WATCHDOG_KICK);
    reset_manual_recipe();
    const bool rinse = param(218) == 1;
    set_language_text(text_slots[1], rinse ? 587 : 582);
    set_language_text(text_slots[2], rinse ? 588 : 583);
    set_language_text(text_slots[3], 430);
    show_message_box(MSGBOX_PAGE_TWO_LINES, 0, 1, 0);
    screen_code = SCREEN_WASH_REMINDER;
    redraw_request = 1;
}
