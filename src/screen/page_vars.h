// page_vars.h - the page variables that page scripts show, declared from the
// registry page_vars.def. The screens fill them before show_page or
// refresh_page; the engine only reads them through binding_table, which the
// page compiler generates from the same registry.
#pragma once

#include "frame/wide_text.h"

#include <array>
#include <cstdint>

using page_var_bool = std::uint8_t;
using page_var_u8 = std::uint8_t;
using page_var_s8 = std::int8_t;
using page_var_u16 = std::uint16_t;
using page_var_s16 = std::int16_t;
using page_var_u32 = std::uint32_t;
using page_var_s32 = std::int32_t;
using page_var_float = float;
using page_var_double = double;
using page_var_text = WideText;

#define PAGE_VAR(type, name) extern page_var_##type name;
#define PAGE_ARRAY(type, name, count) extern std::array<page_var_##type, count> name;
#include "screen/page_vars.def"
#undef PAGE_VAR
#undef PAGE_ARRAY
