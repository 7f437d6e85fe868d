// maintenance_requests.h - the maintenance request bits (drain, descaling by
// hours or date, and their early warnings), the temporary parameter
// overrides that block the boiler while a blocking request stands, the
// descaling interval from the water data and the boiler hour count.
#pragma once

#include <cstdint>

inline constexpr std::uint8_t MAINT_DRAIN = 0x01;
inline constexpr std::uint8_t MAINT_DESCALE_HOURS = 0x02;
inline constexpr std::uint8_t MAINT_DESCALE_DATE = 0x04;
inline constexpr std::uint8_t MAINT_DESCALE_HOURS_SOON = 0x10;
inline constexpr std::uint8_t MAINT_DESCALE_DATE_SOON = 0x20;
inline constexpr std::uint8_t MAINT_ANY = 0x40;

extern std::uint8_t maint_requests;
extern std::uint32_t descaling_interval; // hours

// The bits that block the boiler: 0x07 (0x05 with parameter 286), plus MAINT_ANY with parameter 308.
std::uint8_t maint_blocking_mask();
void service_request_set(std::uint8_t bits);
void service_request_clear(std::uint8_t bits);
void compute_descaling_interval();
void count_boiler_hours();
