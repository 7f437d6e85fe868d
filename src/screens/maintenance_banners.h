// maintenance_banners.h - the banners over the home page and the reminder
// popups that ask for a descaling, a drain, a service or a washing.
//
// The banners draw over the page shown and leave it current; the reminders
// open a message popup (screens 105 and 106) that the popup answers handle.
// reminder_countdown paces the maintenance reminder: every call reloads it.
#pragma once

#include <cstdint>

inline constexpr std::int16_t PAGE_MAINTENANCE_BANNER = 750;
inline constexpr std::int16_t PAGE_SHORT_BANNER = 751;
inline constexpr std::int16_t PAGE_SERVICE_BANNER = 753;
inline constexpr std::int16_t PAGE_BANNER_ICON_RUNNING = 164;
inline constexpr std::int16_t PAGE_BANNER_ICON_EXPIRED = 165;

// Contexts of show_maintenance_reminder.
inline constexpr std::uint8_t REMINDER_PERIODIC = 0;
inline constexpr std::uint8_t REMINDER_COOKING_END = 1;
inline constexpr std::uint8_t REMINDER_AFTER_ALARM = 2;
inline constexpr std::uint8_t REMINDER_COOKING_START = 3;

// Seconds until the maintenance reminder is shown again (counted down once a
// second by the tick service).
extern std::int16_t reminder_countdown;
// Ticks until the home page may draw its next banner (the banner countdown;
// counted down every tick by the tick service).
extern std::uint32_t home_reminder_ticks;

// Banners: full != 1 draws the short banner 751 in place of 750 or 753.
void draw_maintenance_banner(std::uint8_t full);
void draw_service_due_banner(std::uint8_t full);

// The maintenance reminder for the bits of maint_requests (screen 105), where
// the screen allows it; reloads reminder_countdown in every case.
void show_maintenance_reminder(std::uint8_t context);
// The washing reminder (screen 106); the working recipe becomes an empty
// manual recipe first.
void show_washing_reminder();

// Calendar days from clock_now's date to a yyyymmdd date (negative when it has
// passed; 0 for a date that is not a valid day).
int days_until(std::uint32_t yyyymmdd);
