// tools_scripts.cpp - the screen-script engine of the tools.
//
// Limits hold whatever a script says: a command that would read past the end
// of its script ends the script and is not drawn; variable indexes past the
// 40 entries read as absent (0, an empty text); sub-screen numbers past the
// table draw nothing, and a sub-screen that is already running (a screen that
// includes itself, directly or through others) or that would nest deeper than
// eight draws nothing; a font number past the table keeps the font; texts are
// cut to their line (40 bytes) and to 100 characters. So no script can read
// or write outside its tables or recurse without end.
#include "tools/minigui/tools_scripts.h"

#include "tools/minigui/tools_devices.h"
#include "tools/minigui/tools_screens.h"
#include "tools/minigui/tools_text.h"

#include <algorithm>
#include <cstring>

// Interprets the byte scripts that describe screens: each command is decoded into decoded_command,
// placed, bound to its variable and drawn. The record doubles as drawing state, so font, colours,
// alignment, layout, registers and the previous box pass from one command to the next, and into
// and out of sub-screens. Variables come from tools_variable_table through a running counter,
// which makes the order in which a command consumes them part of the script format. There is one
// global cursor and one global record, so nested runs and text lookups must save what they have to
// put back.
ScreenCommand decoded_command{};
ScreenTextLines screen_text_lines{};
// A second name for the sample_count byte, not a copy: a write through either one changes both.
std::uint8_t &relay_progress_percent = screen_text_lines.sample_count;

// Filled in the order of the .def lines, so a line's position is the index that a script's counter
// reaches. An entry carries no type; the command that reads it names one.
const std::array<const void *, TOOLS_VARIABLE_COUNT> tools_variable_table = {
#define TOOLS_VAR(index, name, type) static_cast<const void *>(&screen_text_lines.name),
#include "tools/minigui/tools_variables.def"
#undef TOOLS_VAR
};

namespace {

constexpr int kIndexes[] = {
#define TOOLS_VAR(index, name, type) index,
#include "tools/minigui/tools_variables.def"
#undef TOOLS_VAR
};
constexpr bool indexes_in_order()
{
    // A list that is too short makes this loop read past the array, which a constant expression
    // may not do, so it does not compile either. The size test after the loop catches a list that
    // is too long.
    for (int i = 0; i < TOOLS_VARIABLE_COUNT; ++i)
        if (kIndexes[i] != i)
            return false;
    return sizeof kIndexes / sizeof kIndexes[0] == TOOLS_VARIABLE_COUNT;
}
static_assert(indexes_in_order(), "tools_variables.def must list indexes 0 to 39 in order");

// Also the size of running, so run_sub_screen refuses a screen before depth could index past that
// array.
constexpr int kMaxDepth = 8;

// Gives each widget type one bit, so membership is a single shift and mask: types({0, 11}) is
// 0x801.
constexpr std::uint32_t types(std::initializer_list<int> list)
{
    std::uint32_t m = 0;
    for (int t : list)
        m |= 1u << t;
    return m;
}

// Sets like this one decide which optional fields decode_screen_command takes. Adding or removing
// a type shifts every later field of that type's commands, so the sets and the scripts must change
// together.
constexpr std::uint32_t kTextTypes = types({0, 11});
constexpr std::uint32_t kFontTypes = types({0, 5, 6, 8, 11, 13, 15, 29});
constexpr std::uint32_t kStyleTypes = types({0, 8, 11, 13});
constexpr std::uint32_t kReservedTypes = types({11, 13});
constexpr std::uint32_t kVarTypeTypes = types({6, 8, 13});
constexpr std::uint32_t kClipTypes = types({7, 14});
constexpr std::uint32_t kNumberTypes = types({5, 6, 10, 18});
constexpr std::uint32_t kColourATypes = types({0, 1, 2, 3, 4, 5, 6, 8, 11, 13, 15, 16, 17, 29});
constexpr std::uint32_t kColourBTypes = types({0, 3, 5, 6, 8, 11, 13, 15, 16, 17, 19, 29});
constexpr std::uint32_t kTransparentTypes = types({10, 18});
constexpr std::uint32_t kLayoutTypes = types({0, 5, 6, 8, 11, 13});
constexpr std::uint32_t kUnpositioned = types({9, 12, 15});
// Types with a second corner or a radius; for the others resolve_position stops after x and y.
constexpr std::uint32_t kSized = types({2, 3, 4, 7, 10, 11, 13, 14, 16, 17, 18, 19, 0, 8});
constexpr std::uint32_t kShapes = types({2, 3, 4, 7, 10, 11, 13, 14, 18, 19}); // shifted by the alignment
constexpr std::uint32_t kBound = types({6, 8, 13});

// The range test comes first because shifting a 32-bit value by 32 or more is undefined.
bool has(std::uint32_t set, int type) { return type < 32 && (set >> type) & 1u; }

// The script being decoded.
struct Cursor {
    const std::uint8_t *at = nullptr;
    const std::uint8_t *end = nullptr;
    // Once false it stays false for this script: later reads give 0 and move nothing, so the
    // decoder can take many fields in a row and test once after them.
    bool ok = true;
};
Cursor cursor;

std::array<int, kMaxDepth> running{};
int depth = 0;

std::uint8_t take_u8()
{
    if (!cursor.ok || cursor.at >= cursor.end) {
        cursor.ok = false;
        return 0;
    }
    return *cursor.at++;
}

std::uint16_t take_u16()
{
    // Low byte first, so 0x34 then 0x12 gives 0x1234. Two statements fix the order of the reads,
    // which the operands of a single expression would not.
    const std::uint8_t lo = take_u8();
    const std::uint8_t hi = take_u8();
    return static_cast<std::uint16_t>(lo | (hi << 8));
}

std::int16_t take_s16() { return static_cast<std::int16_t>(take_u16()); }

// A NUL-terminated text inside the script; nullptr when it runs past the end.
const char *take_text()
{
    // The result points into the script itself, so there is nothing to free, and it is handed out
    // only when the closing NUL lies before the script's end.
    const std::uint8_t *start = cursor.at;
    while (cursor.ok && cursor.at < cursor.end && *cursor.at != 0)
        ++cursor.at;
    if (!cursor.ok || cursor.at >= cursor.end) {
        cursor.ok = false;
        return nullptr;
    }
    ++cursor.at;
    return reinterpret_cast<const char *>(start);
}

std::uint32_t colour_for(int mode, std::uint32_t current, std::uint32_t inline_value, std::uint32_t copy_of,
                         bool background)
{
    // COLOUR_NONE depends on the role: a background becomes NO_COLOUR and is not painted, a
    // foreground keeps its current colour. Modes not listed also keep the current colour.
    switch (mode) {
    case COLOUR_BLACK:
        return TOOLS_BLACK;
    case COLOUR_WHITE:
        return TOOLS_WHITE;
    case COLOUR_INLINE:
        return inline_value;
    case COLOUR_COPY:
        return copy_of;
    case COLOUR_NONE:
        return background ? NO_COLOUR : current;
    default:
        return current;
    }
}

// Clamps instead of wrapping, so 40000 becomes 32767 and not a negative coordinate.
std::int16_t narrow(int v) { return static_cast<std::int16_t>(std::clamp(v, -32768, 32767)); }

const void *next_variable(int &counter)
{
    // The counter moves on even when the index is outside the table; the caller then gets nullptr,
    // which read_variable turns into 0.
    const int index = counter++;
    return index >= 0 && index < TOOLS_VARIABLE_COUNT ? tools_variable_table[static_cast<std::size_t>(index)] : nullptr;
}

// Register n (1-3) named by two bits at `shift` of a register byte; 0 none.
int register_at(std::uint8_t regs, int shift) { return (regs >> shift) & 3; }

// One coordinate: the inline value, a variable, a saved register and the anchor.
int resolve(int inline_value, bool with_variable, int var_type, int &counter, std::array<std::int16_t, 4> &registers,
            std::uint8_t regs, int add_shift, int save_shift, int anchor)
{
    // The parts simply add up: inline 10, a variable of 5, a register holding 20 and an anchor of
    // 100 give 135.
    int v = inline_value;
    if (with_variable)
        v += static_cast<int>(read_variable(next_variable(counter), var_type));
    if (const int r = register_at(regs, add_shift))
        v += registers[static_cast<std::size_t>(r)];
    v += anchor;
    // Saving comes last, so the register receives the finished coordinate with its anchor, and one
    // command can add a register and then overwrite the same one.
    if (const int r = register_at(regs, save_shift))
        registers[static_cast<std::size_t>(r)] = narrow(v);
    return v;
}

int anchor_x(int mode, int own)
{
    // For a first corner `own` is the previous command's x, for a second corner it is this
    // command's x. With ANCHOR_PREVIOUS a second corner is therefore a distance: x 10 with inline
    // 99 ends at 109.
    const ScreenCommand &d = decoded_command;
    switch (mode) {
    case ANCHOR_PREVIOUS:
        return own;
    case ANCHOR_LEFT:
        return d.previous_box.left;
    case ANCHOR_RIGHT:
        return d.previous_box.right;
    default:
        return 0;
    }
}

int anchor_y(int mode, int own)
{
    const ScreenCommand &d = decoded_command;
    switch (mode) {
    case ANCHOR_PREVIOUS:
        return own;
    case ANCHOR_LEFT:
        return d.previous_box.top;
    case ANCHOR_RIGHT:
        // A box's right is one past its last pixel, but its bottom is the last pixel itself. Hence
        // the 1 here and none in anchor_x: both give the first free coordinate beside the box.
        return d.previous_box.bottom + 1;
    default:
        return 0;
    }
}

void resolve_position(int &counter)
{
    // The order x, y, x1, y1 must stay, because each coordinate with a variable takes the next one
    // from the counter, and x1 and y1 may add a register that x or y has just saved.
    ScreenCommand &d = decoded_command;
    const std::uint8_t h1 = d.header[1], h2 = d.header[2];
    const int x = resolve(d.in_x, h2 & H2_X_VAR, d.offset_types[0], counter, d.x_registers, d.position_regs, 0, 2,
                          anchor_x(h1 & 3, d.previous_x));
    const int y = resolve(d.in_y, h2 & H2_Y_VAR, d.offset_types[1], counter, d.y_registers, d.position_regs, 4, 6,
                          anchor_y((h1 >> 2) & 3, d.previous_y));
    d.x = narrow(x);
    d.y = narrow(y);
    // Saved before the alignment shift below, so the next command's ANCHOR_PREVIOUS counts from
    // the scripted point and not from the shifted edge.
    d.previous_x = d.x;
    d.previous_y = d.y;
    if (!has(kSized, d.type))
        return;
    d.x1 = narrow(resolve(d.in_x1, h2 & H2_X1_VAR, d.offset_types[2], counter, d.x_registers, d.size_regs, 0, 2,
                          anchor_x((h1 >> 4) & 3, d.x)));
    // A circle's only radius is in x1, so it consumes no variable for y1, and y1 keeps its earlier
    // value.
    if (d.type != WIDGET_CIRCLE)
        d.y1 = narrow(resolve(d.in_y1, h2 & H2_Y1_VAR, d.offset_types[3], counter, d.y_registers, d.size_regs, 4,
                              6, anchor_y((h1 >> 6) & 3, d.y)));
    if (has(kShapes, d.type)) {
        // For x 100 and x1 199 the width is 100. Centring shifts both by 49 to 51-150, around the
        // scripted x; right alignment makes the scripted x the last column and gives 1-100.
        const int width = d.x1 - d.x + 1;
        if (d.alignment == ALIGN_CENTRE) {
            const int shift = (width - 1) / 2;
            d.x = narrow(d.x - shift);
            d.x1 = narrow(d.x1 - shift);
        } else if (d.alignment == ALIGN_RIGHT) {
            d.x1 = d.x;
            d.x = narrow(d.x - (width - 1));
        }
    } else if (d.type == WIDGET_CIRCLE || d.type == WIDGET_ELLIPSE) {
        // x has to end up as the centre. With x 100 and radius 20, left alignment takes 100 as the
        // left edge and gives 120, right alignment gives 80, and centre alignment leaves it at
        // 100.
        if (d.alignment == ALIGN_LEFT)
            d.x = narrow(d.x + d.x1);
        else if (d.alignment == ALIGN_RIGHT)
            d.x = narrow(d.x - d.x1);
    }
}

void update_previous_box()
{
    ScreenCommand &d = decoded_command;
    switch (d.type) {
    case WIDGET_TEXT:
    case WIDGET_VALUE:
        // Text and values use d.box as it stands after drawing, because their extent does not
        // follow from x and y alone.
        d.previous_box = d.box;
        break;
    case WIDGET_PIXEL:
        d.previous_box = {d.x, d.y, narrow(d.x + 1), d.y};
        break;
    case WIDGET_CIRCLE:
        // Right is stored one past the last column: centre (50, 60) with radius 10 gives left 40,
        // top 50, right 61 and bottom 70.
        d.previous_box = {narrow(d.x - d.x1), narrow(d.y - d.x1), narrow(d.x + d.x1 + 1), narrow(d.y + d.x1)};
        break;
    case WIDGET_ELLIPSE:
        d.previous_box = {narrow(d.x - d.x1), narrow(d.y - d.y1), narrow(d.x + d.x1 + 1), narrow(d.y + d.y1)};
        break;
    default:
        // A type without a size leaves the previous box alone, so anchors go on referring to the
        // widget before it.
        if (has(kSized, d.type))
            d.previous_box = {d.x, d.y, narrow(d.x1 + 1), d.y1};
        break;
    }
    // redraw_widget_background reads d.box from the kept record, so the other types need it filled
    // as well.
    if (d.type != WIDGET_TEXT && d.type != WIDGET_VALUE)
        d.box = d.previous_box;
}

bool is_running(int screen)
{
    // Lists only screens entered through run_sub_screen; a script that is started directly with
    // run_screen_script has no entry here.
    for (int i = 0; i < depth; ++i)
        if (running[static_cast<std::size_t>(i)] == screen)
            return true;
    return false;
}

void run_sub_screen(int screen, int mode)
{
    if (screen < 0 || screen >= TOOL_SCREEN_COUNT || depth >= kMaxDepth || is_running(screen))
        return;
    // The nested run points the cursor at its own script, so the caller's place is put back
    // afterwards. The decode record is not put back: colours, font and registers set by the
    // sub-screen stay in force for the caller.
    const Cursor saved = cursor;
    running[static_cast<std::size_t>(depth++)] = screen;
    run_screen_script(tools_screen_table[static_cast<std::size_t>(screen)], mode);
    --depth;
    cursor = saved;
}

bool drawn_focused(int mode)
{
    const ScreenCommand &d = decoded_command;
    if (mode == DRAW_FOCUSED)
        return true;
    if (mode == DRAW_NORMAL)
        return false;
    // In the remaining mode the live focus decides, and a command without a button is drawn plain.
    return d.button >= 0 && focus_enabled && d.button == focused_button;
}

std::size_t text_length(const char *t, std::size_t limit) { return t ? strnlen(t, limit) : 0; }

// A bound text is read no further than its line, nor past screen_text_lines.
std::size_t bound_text_length(const char *t)
{
    const char *first = reinterpret_cast<const char *>(&screen_text_lines);
    const char *end = first + sizeof screen_text_lines;
    // A pointer outside screen_text_lines counts as an empty text. Near the end of the struct the
    // limit shrinks: with 10 bytes left at most 10 are read, not 40.
    if (!t || t < first || t >= end)
        return 0;
    return text_length(t, std::min<std::size_t>(SCREEN_TEXT_BYTES, static_cast<std::size_t>(end - t)));
}

} // namespace

void set_text_line(char (&line)[SCREEN_TEXT_BYTES], const char *text)
{
    // One byte is left for the NUL, so at most 39 are copied and a longer text is cut. A null text
    // gives an empty line; memcpy then gets "" because it must not be given a null pointer even
    // for a length of 0.
    const std::size_t n = text ? strnlen(text, SCREEN_TEXT_BYTES - 1) : 0;
    std::memcpy(line, text ? text : "", n);
    line[n] = '\0';
}

std::int64_t read_variable(const void *variable, int type)
{
    if (!variable)
        return 0;
    // 64 bits hold the full unsigned 32-bit range as well as negative values. The wider types go
    // through memcpy because an untyped address promises no alignment. VAR_TEXT has no case and
    // reads as 0.
    switch (type) {
    case VAR_BOOL:
        return *static_cast<const std::uint8_t *>(variable) != 0 ? 1 : 0;
    case VAR_U8:
        return *static_cast<const std::uint8_t *>(variable);
    case VAR_S8:
        return *static_cast<const std::int8_t *>(variable);
    case VAR_U16: {
        std::uint16_t v;
        std::memcpy(&v, variable, sizeof v);
        return v;
    }
    case VAR_S16: {
        std::int16_t v;
        std::memcpy(&v, variable, sizeof v);
        return v;
    }
    case VAR_U32: {
        std::uint32_t v;
        std::memcpy(&v, variable, sizeof v);
        return v;
    }
    case VAR_S32: {
        std::int32_t v;
        std::memcpy(&v, variable, sizeof v);
        return v;
    }
    default:
        return 0;
    }
}

int decode_screen_command(int text_index)
{
    ScreenCommand &d = decoded_command;
    for (std::uint8_t &h : d.header)
        h = take_u8();
    if (!cursor.ok)
        return 0;
    const std::uint8_t h0 = d.header[0], h2 = d.header[2], h3 = d.header[3], h4 = d.header[4];
    const std::uint8_t h5 = d.header[5], h6 = d.header[6];
    const int t = h0 & H0_TYPE;
    d.type = static_cast<std::uint8_t>(t);
    // The record still holds the last command, so the fields that belong to one command are reset
    // here. Font, colours, alignment, layout, registers and previous box are left alone, since
    // they carry over.
    d.text = nullptr;
    d.button = -1;
    d.rtl = 0;
    d.box_width = 0;
    d.box_above = d.box_below = 0;
    d.box_adjust = 0;
    d.position_regs = d.size_regs = 0;
    d.in_x = d.in_y = d.in_x1 = d.in_y1 = 0;
    d.offset_types = {0, 0, 0, 0};
    d.bound = nullptr;

    if (has(kTextTypes, t)) {
        if (h4 & H4_TEXT_LIST) {
            // Texts back to back, ended by an empty one; the index picks one.
            const char *chosen = "";
            // Reads on after the chosen text is found, because the cursor must end up behind the
            // whole list for the next field to be read correctly. An index past the list leaves
            // the empty text.
            for (int i = 0;; ++i) {
                const char *s = take_text();
                if (!s || *s == '\0')
                    break;
                if (i == text_index)
                    chosen = s;
            }
            d.text = chosen;
        } else {
            d.text = take_text();
        }
    }
    // 0xFF means no font change. Other values are one below the font index, so a field of 0
    // selects font 1.
    d.font_field = has(kFontTypes, t) ? take_u8() : 0xFF;
    d.style = has(kStyleTypes, t) ? take_u8() : 0xFF;
    if (has(kReservedTypes, t))
        (void)take_u8();
    d.var_type = has(kVarTypeTypes, t) ? take_u8() : 0;
    d.border = t == WIDGET_FRAME ? take_u8() : 0;
    d.case_count = t == WIDGET_SWITCH ? take_u16() : 0;
    d.clip_flags = has(kClipTypes, t) ? take_u8() : 0;
    if (t == WIDGET_FORMAT)
        for (std::uint8_t &b : d.format)
            b = take_u8();
    d.number = has(kNumberTypes, t) ? take_u16() : 0;
    // Each colour mode has three bits: a and b in bits 0-2 and 3-5 of header byte 3, whose top two
    // bits hold the alignment, c and d in bits 1-3 and 4-6 of header byte 5.
    const int mode_a = h3 & 7, mode_b = (h3 >> 3) & 7, mode_c = (h5 >> 1) & 7, mode_d = (h5 >> 4) & 7;
    const bool a_types = has(kColourATypes, t), b_types = has(kColourBTypes, t);
    // Inline colours lie in the script in the order a, c, b, d. These four lines must keep that
    // order, or the colours are swapped.
    const std::uint32_t in_a = a_types && mode_a == COLOUR_INLINE ? take_u16() : 0;
    const std::uint32_t in_c = a_types && mode_c == COLOUR_INLINE ? take_u16() : 0;
    const std::uint32_t in_b = b_types && mode_b == COLOUR_INLINE ? take_u16() : 0;
    const std::uint32_t in_d = b_types && mode_d == COLOUR_INLINE ? take_u16() : 0;
    d.transparent = has(kTransparentTypes, t) && (h6 & H6_TRANSPARENT) ? take_u16() : 0;
    if (h0 & H0_POSITION_REGS)
        d.position_regs = take_u8();
    if (h0 & H0_SIZE_REGS)
        d.size_regs = take_u8();
    if (h6 & H6_BOX_ADJUST)
        d.box_adjust = take_u8();
    if (h0 & H0_TEXT_BOX) {
        d.box_width = take_u16();
        d.box_above = take_u8();
        d.box_below = take_u8();
    }
    if (h2 & H2_X)
        d.in_x = take_s16();
    if (h2 & H2_Y)
        d.in_y = take_s16();
    if (h2 & H2_X1)
        d.in_x1 = take_s16();
    if (h2 & H2_Y1)
        d.in_y1 = take_s16();
    // The flags for x, y, x1 and y1 are neighbouring bits starting at H2_X_VAR, and each set bit
    // adds one type byte in that order.
    for (int i = 0; i < 4; ++i)
        if (h2 & (H2_X_VAR << i))
            d.offset_types[static_cast<std::size_t>(i)] = take_u8();
    // Read as signed, so the byte 0xFF becomes -1, which means no button.
    if (h4 & H4_BUTTON)
        d.button = static_cast<std::int8_t>(take_u8());
    if (has(kStyleTypes, t) && (h5 & H5_RTL))
        d.rtl = take_u8();
    d.line_style = t == WIDGET_LINE && (h4 & H4_UNDERLINE) ? take_u8() : 0xFF;
    // Tested before any drawing state changes, so a command cut off by the end of its script
    // leaves font and colours as they were.
    if (!cursor.ok)
        return 0;

    // The drawing state this command changes.
    if (has(kFontTypes, t) && d.font_field != 0xFF && d.font_field + 1 < TOOLS_FONT_COUNT)
        d.font = static_cast<std::uint8_t>(d.font_field + 1);
    if (a_types) {
        // Both old values are needed because a and b may copy each other: with COLOUR_COPY in both
        // modes they swap. c and d, in contrast, copy the new b and the new a.
        const std::uint32_t old_a = d.colour_a, old_b = d.colour_b;
        d.colour_a = colour_for(mode_a, old_a, in_a, old_b, false);
        if (b_types)
            d.colour_b = colour_for(mode_b, old_b, in_b, old_a, true);
        d.colour_c = colour_for(mode_c, d.colour_c, in_c, d.colour_b, false);
        if (b_types)
            d.colour_d = colour_for(mode_d, d.colour_d, in_d, d.colour_a, true);
    } else if (b_types) {
        d.colour_b = colour_for(mode_b, d.colour_b, in_b, d.colour_a, true);
        d.colour_d = colour_for(mode_d, d.colour_d, in_d, d.colour_a, true);
    }
    // An alignment of 0 means no change, so the one in force stays.
    if (const int align = (h3 >> 6) & 3)
        d.alignment = static_cast<std::uint8_t>(align);
    if (has(kLayoutTypes, t) && (h4 & H4_LAYOUT))
        d.layout = h4 & H4_LAYOUT;
    if (d.button > 1)
        d.button = -1;
    return 1;
}

void render_widget(int mode)
{
    ScreenCommand &d = decoded_command;
    const bool focused = drawn_focused(mode);
    // Colours a and b are the plain pair, c and d the focused pair, so a focus change needs no
    // other script.
    const std::uint32_t fg = focused ? d.colour_c : d.colour_a;
    const std::uint32_t bg = focused ? d.colour_d : d.colour_b;
    const bool fg_none = (fg & NO_COLOUR) != 0, bg_none = (bg & NO_COLOUR) != 0;
    const auto fg16 = static_cast<std::uint16_t>(fg), bg16 = static_cast<std::uint16_t>(bg);
    switch (d.type) {
    case WIDGET_TEXT:
        render_text(d.text, static_cast<int>(text_length(d.text, TOOLS_TEXT_MAX)), fg, bg, bg_none);
        break;
    case WIDGET_VALUE: {
        char number[NUMBER_WIDTH_MAX + 24];
        const char *t = "";
        if (d.var_type == VAR_TEXT) {
            t = d.bound ? static_cast<const char *>(d.bound) : "";
        } else {
            (void)format_number_text(read_variable(d.bound, d.var_type), d.var_type, number, sizeof number);
            t = number;
        }
        // A formatted number lies in the local buffer, outside screen_text_lines, where
        // bound_text_length would give 0; it is NUL-terminated text and is measured with strlen
        // instead.
        render_text(t, static_cast<int>(d.var_type == VAR_TEXT ? bound_text_length(t) : std::strlen(t)), fg, bg, bg_none);
        break;
    }
    case WIDGET_PIXEL:
        if (!fg_none)
            put_pixel(d.x, d.y, fg16);
        break;
    case WIDGET_LINE:
        if (fg_none)
            break;
        if (d.header[4] & H4_UNDERLINE)
            plot_dashed_line(d.x, d.y, d.x1, d.y1, d.line_style, fg16);
        else
            plot_line(d.x, d.y, d.x1, d.y1, fg16);
        break;
    case WIDGET_FRAME: {
        // A border of 0 is drawn one pixel wide. The inside is filled only when something is left
        // between the borders: columns 0-9 with width 2 fill 2-7.
        const int w = d.border ? d.border : 1;
        const int left = std::min(d.x, d.x1), right = std::max(d.x, d.x1);
        const int top = std::min(d.y, d.y1), bottom = std::max(d.y, d.y1);
        if (!bg_none && right - left >= 2 * w && bottom - top >= 2 * w)
            plot_filled_rect(left + w, top + w, right - w, bottom - w, bg16);
        if (!fg_none) {
            // The min and max keep each bar inside the frame when the border is wider than the
            // frame itself.
            plot_filled_rect(left, top, right, std::min(bottom, top + w - 1), fg16);
            plot_filled_rect(left, std::max(top, bottom - w + 1), right, bottom, fg16);
            plot_filled_rect(left, top, std::min(right, left + w - 1), bottom, fg16);
            plot_filled_rect(std::max(left, right - w + 1), top, right, bottom, fg16);
        }
        break;
    }
    case WIDGET_RECT:
        if (!fg_none)
            plot_filled_rect(d.x, d.y, d.x1, d.y1, fg16);
        break;
    case WIDGET_FILL:
        if (!bg_none)
            plot_filled_rect(d.x, d.y, d.x1, d.y1, bg16);
        break;
    case WIDGET_SUBSCREEN:
        run_sub_screen(d.number, mode);
        break;
    case WIDGET_SWITCH: {
        const std::int64_t value = read_variable(d.bound, d.var_type);
        const int first = d.number, count = d.case_count;
        // Case screens are consecutive: number 20 with a count of 3 tests screens 20, 21 and 22.
        // The first whose case value equals the variable runs; without a match nothing is drawn.
        for (int s = first; s < first + count && s < TOOL_SCREEN_COUNT; ++s) {
            if (screen_case_values[static_cast<std::size_t>(s)] == value) {
                run_sub_screen(s, mode);
                break;
            }
        }
        break;
    }
    case WIDGET_FORMAT:
        number_format = d.format;
        break;
    case WIDGET_IMAGE:
    case WIDGET_BACKGROUND: {
        const int transparent = (d.header[6] & H6_TRANSPARENT) ? d.transparent : -1;
        if (d.number < TOOLS_IMAGE_COUNT)
            render_bitmap(tools_image_table[d.number], d.x, d.y, nullptr, transparent, 0);
        // Registered even when the number has no image, which is why redraw_widget_background
        // tests the number again.
        if (d.type == WIDGET_BACKGROUND)
            register_background_image(transparent);
        break;
    }
    case WIDGET_ORIGIN:
        if (d.clip_flags & CLIP_MOVE_ORIGIN) {
            // The move is relative and adds to earlier ones. It stays in force after this command,
            // so the widgets that follow are kept with the moved origin.
            ui_origin_x = narrow(ui_origin_x + d.x);
            ui_origin_y = narrow(ui_origin_y + d.y);
        }
        break;
    case WIDGET_CIRCLE:
        plot_ellipse(d.x, d.y, d.x1, d.x1, fg, bg);
        break;
    case WIDGET_ELLIPSE:
        plot_ellipse(d.x, d.y, d.x1, d.y1, fg, bg);
        break;
    default:
        break; // 7 (clip, set before), 11 and 13 (not drawn), 12 and 15
    }
    // After a sub-screen or switch the box of its last nested command stays the anchor for what
    // follows.
    if (d.type != WIDGET_SUBSCREEN && d.type != WIDGET_SWITCH && !has(kUnpositioned, d.type))
        update_previous_box();
}

void run_screen_script(std::span<const std::uint8_t> script, int mode)
{
    if (script.size() < SCRIPT_HEADER_BYTES)
        return;
    // The first two bytes, low byte first, are the index of the script's first variable and the
    // third is the number of commands. A sub-screen thus counts its variables from its own start,
    // independently of its caller.
    int counter = script[0] | (script[1] << 8);
    const int commands = script[2];
    cursor = {script.data() + SCRIPT_HEADER_BYTES, script.data() + script.size(), true};
    for (int i = 0; i < commands; ++i) {
        (void)watchdog_ioctl(0);
        if (!decode_screen_command(0))
            return;
        ScreenCommand &d = decoded_command;
        if (!has(kUnpositioned, d.type))
            resolve_position(counter);
        // Taken after the position, so a command's coordinate variables come before its shown
        // value in the table.
        if (has(kBound, d.type))
            d.bound = next_variable(counter);
        // The clip is set before drawing, so it already holds for this command, and it stays until
        // another command changes it.
        if (has(kClipTypes, d.type)) {
            if (d.clip_flags & CLIP_KEEP_BOX)
                set_clip_rect(d.x, d.y, d.x1, d.y1);
            else
                clip_full_screen();
        }
        // A sub-screen leaves the decode record as its last command left
        // it; the slot and the button keep this command's own record.
        const ScreenCommand self = d;
        const Cursor here = cursor;
        render_widget(mode);
        cursor = here;
        // For other types the record is taken after drawing, because only then does it contain the
        // box that a redraw needs.
        ScreenCommand stored = (self.type == WIDGET_SUBSCREEN || self.type == WIDGET_SWITCH) ? self : decoded_command;
        if (stored.header[4] & H4_KEEP) {
            // keep_decoded_widget reads the global record, so the command's own record is swapped
            // in for the call. The current one is put back so that the next command continues from
            // the right drawing state.
            const ScreenCommand now = decoded_command;
            decoded_command = stored;
            keep_decoded_widget();
            decoded_command = now;
        }
        if (stored.button >= 0) {
            const ScreenCommand now = decoded_command;
            decoded_command = stored;
            register_button();
            decoded_command = now;
        }
    }
}

void redraw_widget_background()
{
    const ScreenCommand &d = decoded_command;
    if (background_count == 0)
        return;
    // The widget's box in panel coordinates.
    const int r0 = d.box.left + ui_origin_x, r1 = d.box.right - 1 + ui_origin_x;
    // User-interface y runs against the panel's columns, so bottom gives the smaller one. A box
    // with left 10, right 110, top 20 and bottom 39 at origin 0 becomes rows 10-109 and columns
    // 760-779.
    const int c0 = PANEL_COLUMNS - 1 - ui_origin_y - d.box.bottom, c1 = PANEL_COLUMNS - 1 - ui_origin_y - d.box.top;
    const PanelRect window{narrow(std::min(c0, c1)), narrow(std::max(c0, c1)), narrow(std::min(r0, r1)),
                           narrow(std::max(r0, r1))};
    // Images are painted in the order they were registered, so where they overlap the later one
    // covers the earlier, as on the first drawing.
    for (int i = 0; i < background_count && i < BACKGROUND_IMAGES; ++i) {
        const BackgroundImage &b = background_images[static_cast<std::size_t>(i)];
        if (b.number < TOOLS_IMAGE_COUNT)
            render_bitmap(tools_image_table[b.number], b.x, b.y, &window, b.transparent, 1);
    }
}

const char *screen_text_at(int screen, int n)
{
    if (screen < 0 || screen >= TOOL_SCREEN_COUNT || n < 0)
        return nullptr;
    const std::span<const std::uint8_t> script = tools_screen_table[static_cast<std::size_t>(screen)];
    if (script.size() < SCRIPT_HEADER_BYTES)
        return nullptr;
    // Decoding overwrites the cursor and the drawing state, so both are saved; a lookup then
    // leaves a running script undisturbed.
    const Cursor saved = cursor;
    const ScreenCommand record = decoded_command;
    cursor = {script.data() + SCRIPT_HEADER_BYTES, script.data() + script.size(), true};
    const char *found = nullptr;
    int seen = 0;
    // Commands are only decoded, not drawn, so texts inside sub-screens are not counted.
    for (int i = 0; i < script[2] && !found; ++i) {
        if (!decode_screen_command(0))
            break;
        // A text list counts as one text and yields its first entry, since the index given to the
        // decoder is 0.
        if (has(kTextTypes, decoded_command.type) && seen++ == n)
            found = decoded_command.text;
    }
    cursor = saved;
    decoded_command = record;
    return found;
}

const char *screen_text_at_alt(int screen, int n)
{
    const char *t = screen_text_at(screen, n);
    return t ? t : "";
}

int lookup_screen_text(int screen, int n, char *out, std::size_t size)
{
    if (!out || size == 0)
        return -1;
    const char *t = screen_text_at(screen, n);
    if (!t) {
        out[0] = '\0';
        return -1;
    }
    // A text that is too long is cut to leave room for the NUL: a size of 8 holds 7 characters,
    // and the return value is the copied length, not the full one.
    const std::size_t len = std::min(std::strlen(t), size - 1);
    std::memcpy(out, t, len);
    out[len] = '\0';
    return static_cast<int>(len);
}
