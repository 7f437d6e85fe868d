// page_vars.cpp - storage of the page variables of page_vars.def, all zero
// (empty texts) at start.
#include "screen/page_vars.h"

#define PAGE_VAR(type, name) page_var_##type name{};
#define PAGE_ARRAY(type, name, count) std::array<page_var_##type, count> name{};
#include "screen/page_vars.def"
#undef PAGE_VAR
#undef PAGE_ARRAY
