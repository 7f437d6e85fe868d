// tools_screen_compiler.cpp - compiles the maintenance tools' screen sources
// into their script bytes.
//
//   tools_screen_compiler OUT.cpp VARIABLES.def IMAGES.txt SOURCE...
//
// Reads the variable table (src/tools/minigui/tools_variables.def), the image
// list (assets/tool_images/images.txt, for the images' sizes) and the screen
// sources (syntax in assets/tool_screens/README.md), and writes
// tools_screen_table (all 25 scripts back to back) and screen_case_values.
// Every binding must name the variable that the script's running counter
// reaches in the variable table. Whatever the engine could not draw as meant
// is refused with a message naming the file, the line and the screen; nothing
// is written then.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Screens are numbered from 0, so 25 allows 0 to 24. Several messages spell out 24, 39 and 40 as
// plain text and have to be edited along with kScreens and kVariables.
constexpr int kScreens = 25;
constexpr int kVariables = 40;
// The command count of a screen is stored in one byte of its script, which is where 255 comes
// from.
constexpr int kMaxCommands = 255;
// Compared with the length after escapes are resolved, without the closing zero byte that encode
// adds.
constexpr int kMaxText = 100;

// The place a message refers to. A screen of -1 means outside any screen, and fail then leaves the
// screen number out.
struct Where {
    std::string file;
    int line = 0;
    int screen = -1;
};

// Ends the program with status 1, so callers need no error path after it. Functions such as
// split_variable rely on noreturn to finish without a return value.
[[noreturn]] void fail(const Where &w, const std::string &why)
{
    std::string at = w.file + ":" + std::to_string(w.line) + ": ";
    if (w.screen >= 0)
        at += "screen " + std::to_string(w.screen) + ": ";
    std::fprintf(stderr, "tools_screen_compiler: %s%s\n", at.c_str(), why.c_str());
    std::exit(1);
}

std::string trim(const std::string &s)
{
    std::size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a])))
        ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1])))
        --b;
    return s.substr(a, b - a);
}

// --- The variable table and the image sizes.

struct Variable {
    std::string name;
    // One of the codes in kTypes.
    int type; // 1 u8, 3 u16, 9 text
};

// Type names as the sources and the variable table write them, with the codes that go into the
// scripts. Code 9 is the one that check_variable and coordinate treat apart; the others are
// numbers.
const std::map<std::string, int> kTypes = {{"bool", 0}, {"u8", 1}, {"s8", 2}, {"u16", 3},
                                           {"s16", 4},  {"u32", 5}, {"s32", 6}, {"text", 9}};

// The position of an entry in the returned vector is its variable index, and counter_ later
// indexes the vector directly. That is why the table must be complete and in order.
std::vector<Variable> read_variables(const std::string &path)
{
    std::ifstream in(path);
    if (!in)
        fail({path, 0}, "cannot read the variable table");
    std::vector<Variable> vars;
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        ++n;
        const std::string t = trim(line);
        // A comment has to take up a line of its own, starting with //.
        if (t.empty() || t.rfind("//", 0) == 0)
            continue;
        if (t.rfind("TOOLS_VAR(", 0) != 0 || t.back() != ')')
            fail({path, n}, "expected TOOLS_VAR(index, name, type)");
        // 10 is the length of "TOOLS_VAR(" and 11 adds the closing parenthesis. "TOOLS_VAR(0, a,
        // u8)" has 19 characters, so the 8 characters "0, a, u8" remain and are split at the
        // commas.
        std::stringstream ss(t.substr(10, t.size() - 11));
        std::string index, name, type;
        std::getline(ss, index, ',');
        std::getline(ss, name, ',');
        std::getline(ss, type, ',');
        // The written index must equal the number of entries read so far, so a gap, a repeat or a
        // swap stops the run at the line where it occurs.
        if (std::atoi(trim(index).c_str()) != static_cast<int>(vars.size()) || !kTypes.count(trim(type)))
            fail({path, n}, "entries must run from 0 in order, with a known type");
        vars.push_back({trim(name), kTypes.at(trim(type))});
    }
    if (vars.size() != kVariables)
        fail({path, n}, "the table must have 40 entries");
    return vars;
}

// Maps each image number to its width and height in pixels. If a number is listed twice, the later
// line wins.
std::map<int, std::pair<int, int>> read_image_sizes(const std::string &path)
{
    std::ifstream in(path);
    if (!in)
        fail({path, 0}, "cannot read the image list");
    std::map<int, std::pair<int, int>> sizes;
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        ++n;
        // A # starts a comment at the beginning of the line or after white space; one inside a
        // word, as in a#b, stays part of that word.
        const std::size_t hash = line.find('#');
        if (hash != std::string::npos && (hash == 0 || std::isspace(static_cast<unsigned char>(line[hash - 1]))))
            line = line.substr(0, hash);
        std::stringstream ss(line);
        int number;
        std::string name, file, size;
        // A line that does not begin with a number, such as a blank or comment line, is passed
        // over without a message.
        if (!(ss >> number))
            continue;
        ss >> name >> file >> size;
        int w = 0, h = 0;
        // Both numbers must be read: 240x160 gives w = 240 and h = 160, while a missing size
        // leaves the string empty and is refused.
        if (std::sscanf(size.c_str(), "%dx%d", &w, &h) != 2)
            fail({path, n}, "expected NUMBER NAME FILE WIDTHxHEIGHT");
        sizes[number] = {w, h};
    }
    return sizes;
}

// --- Words of a source line.

std::vector<std::string> split_words(const std::string &line, const Where &w)
{
    // Words are separated by white space outside quotes. The quotes and backslashes stay in the
    // word, so that parse_command can recognise a text by its first character and unquote can
    // resolve the escapes. The line text "a \" b" x=1 gives three words, the second with its
    // quotes.
    std::vector<std::string> words;
    std::string cur;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            cur += c;
            // The character after a backslash is copied along with it, so an escaped quote does
            // not close the text.
            if (c == '\\' && i + 1 < line.size())
                cur += line[++i];
            else if (c == '"')
                quoted = false;
        } else if (c == '"') {
            quoted = true;
            cur += c;
        } else if (c == '#' && cur.empty()) {
            // A # begins a comment only where a new word would start; within a word it is an
            // ordinary character.
            break;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            if (!cur.empty())
                words.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (quoted)
        fail(w, "a text is not closed");
    // The last word has no white space after it to push it, so it is added here.
    if (!cur.empty())
        words.push_back(cur);
    return words;
}

// Takes a quoted word from split_words and returns its content. The loop starts at 1 and stops
// before the last character, which leaves out the two quotes.
std::string unquote(const std::string &word, const Where &w)
{
    std::string out;
    for (std::size_t i = 1; i + 1 < word.size(); ++i) {
        char c = word[i];
        if (c == '\\' && i + 2 < word.size()) {
            const char e = word[++i];
            if (e == 'x' && i + 2 < word.size()) {
                // Exactly two hex digits are taken, so \x41 becomes the character A. With one
                // digit before the closing quote, the quote lands in hex, strtol stops at it and
                // the escape is refused. Zero is refused because encode ends a text with a zero
                // byte.
                const std::string hex = word.substr(i + 1, 2);
                char *end = nullptr;
                const long v = std::strtol(hex.c_str(), &end, 16);
                if (!end || *end || v == 0)
                    fail(w, "bad \\x escape in a text");
                out += static_cast<char>(v);
                // i stands on the x; two steps bring it to the last digit, and the loop's own step
                // moves past it.
                i += 2;
                continue;
            }
            if (e != '"' && e != '\\')
                fail(w, "unknown escape in a text");
            c = e;
        }
        out += c;
    }
    return out;
}

// --- A compiled command.

enum Coord { CX, CY, CX1, CY1 };

// One source line after parsing. parse_command fills it through attribute, coordinate and colour,
// and encode turns it into bytes. Fields of -1 mean "not given", which keeps an explicit 0
// distinct from an absent attribute.
struct Command {
    int type = -1;
    // The seven header bytes. h[0] is the type plus flags for registers and text box; h[1] holds
    // four two-bit anchors; h[2] marks stored coordinates (low half) and variable offsets (high
    // half); h[3] holds the fg and bg modes and the alignment; h[4] spacing and flags; h[5] the
    // ffg and fbg modes and the rtl flag; h[6] marks pad and key.
    std::array<std::uint8_t, 7> h{};
    std::string text;
    bool has_text = false;
    // 0xFF stands for keep, the value when no font is given.
    int font = 0xFF;
    int var_type = 0;
    int border = 0;
    int case_count = 0;
    int clip_flags = 0;
    std::array<std::uint8_t, 4> format{};
    // The screen of a sub, the first screen of a switch, or the image number, depending on type.
    int number = 0;
    std::array<std::optional<int>, 4> colours; // A C B D inline values
    int transparent = -1;
    // Each register byte serves two coordinates, x in the low half and y in the high half;
    // coordinate packs them.
    int position_regs = 0, size_regs = 0, box_adjust = 0;
    bool text_box = false;
    int box_width = 0, box_above = 0, box_below = 0;
    // This array and the three below are indexed by Coord.
    std::array<int, 4> coord{};
    // Marks a value that goes into the script. coordinate leaves it false for 0, whereas an
    // image's size sets it in every case.
    std::array<bool, 4> coord_given{};
    std::array<int, 4> offset_type{};
    std::array<std::string, 4> offset_var;
    int button = -1;
    int rtl = -1;
    int line_style = -1;
    // The variable read by a value or a switch, without the $; empty for other commands.
    std::string bound;
    int bound_type = -1;
};

bool in(int t, std::initializer_list<int> list) { return std::find(list.begin(), list.end(), t) != list.end(); }

// The numbers are the type codes written into the low bits of the first header byte.
const std::map<std::string, int> kKinds = {
    {"text", 0},   {"pixel", 1},  {"line", 2},     {"frame", 3},   {"rect", 4},     {"sub", 5},     {"switch", 6},
    {"clip", 7},   {"value", 8},  {"format", 9},   {"image", 10},  {"origin", 14},  {"circle", 16}, {"ellipse", 17},
    {"bgimage", 18}, {"fill", 19},
};

// Colours of 15 bits with five per channel, red lowest: red is 0x001F and blue 0x7C00. Black and
// white are absent because colour gives them modes of their own that need no inline value.
const std::map<std::string, int> kColours = {
    {"blue", 0x7C00},   {"red", 0x001F},    {"lightgrey", 0x6F7A}, {"orange", 0x1AFF}, {"magenta", 0x7C1F},
    {"yellow", 0x03FF}, {"violet", 0x641F}, {"darkgreen", 0x0962},
};

// Collects the screens of one or more sources, then writes them together. Call read_source for
// each file first and write last, since write checks the calls between screens and needs the full
// set.
class Compiler {
public:
    Compiler(std::vector<Variable> vars, std::map<int, std::pair<int, int>> images)
        : vars_(std::move(vars)), images_(std::move(images))
    {
    }

    void read_source(const std::string &path);
    void write(const std::string &out_path);

private:
    struct Screen {
        std::string name;
        int first_var = 0;
        // 0xFF is used if the source gives no case=. The value ends up in screen_case_values.
        int case_value = 0xFF;
        // The script: the first variable in two bytes, the number of commands in one, then the
        // encoded commands.
        std::vector<std::uint8_t> bytes;
        int commands = 0;
        std::vector<int> calls; // sub-screens and switch targets
        // The line of the screen statement, kept so that write can point to it when a screen runs
        // itself.
        Where where;
    };

    int number_of(const std::string &text, const Where &w) const;
    void coordinate(Command &c, int which, const std::string &expr, const Where &w);
    void colour(Command &c, int slot, const std::string &value, const Where &w);
    void attribute(Command &c, const std::string &key, const std::string &value, const Where &w);
    void bind(Command &c, const std::string &word, const Where &w);
    Command parse_command(const std::vector<std::string> &words, const Where &w);
    void check_variable(const std::string &name, int type, const Where &w);
    void encode(const Command &c, std::vector<std::uint8_t> &out);

    std::vector<Variable> vars_;
    std::map<int, std::pair<int, int>> images_;
    // Shared by the sources in the order they are read: a constant must be defined before its
    // first use, and a later file sees the ones from earlier files.
    std::map<std::string, int> consts_;
    // Keyed by screen number, so iteration yields the order of the output table.
    std::map<int, Screen> screens_;
    // Index of the variable that the next binding must name. read_source sets it from vars= at
    // each screen, and check_variable advances it.
    int counter_ = 0;
};

int Compiler::number_of(const std::string &text, const Where &w) const
{
    // Constants are looked up first, so a defined name takes precedence over reading the text as a
    // number.
    if (auto it = consts_.find(text); it != consts_.end())
        return it->second;
    char *end = nullptr;
    // Base 0 follows the C prefixes: 0x10 is 16 and 010 is 8. The whole text must be used up, so
    // 12px is refused.
    const long v = std::strtol(text.c_str(), &end, 0);
    if (text.empty() || !end || *end)
        fail(w, "not a number or constant: " + text);
    return static_cast<int>(v);
}

void Compiler::check_variable(const std::string &name, int type, const Where &w)
{
    // Tested before the index is used, as a screen near the end of the table can bind more
    // variables than are left.
    if (counter_ >= kVariables)
        fail(w, "binding " + name + " runs past the 40 variables");
    // The script stores types but no variable numbers, so the name in the source is checked
    // against the position. With vars=5, the first binding of the screen must name entry 5 and the
    // second entry 6.
    const Variable &v = vars_[static_cast<std::size_t>(counter_)];
    if (v.name != name)
        fail(w, "binding " + std::to_string(counter_) + " is " + v.name + " in the variable table, the source names " + name);
    // Number types may be mixed, so a u8 can be read as s16; only text against number is refused.
    const bool text_var = v.type == 9, text_read = type == 9;
    if (text_var != text_read)
        fail(w, name + " is read with the wrong type");
    ++counter_;
}

// A variable with its type: $name, or $name:type to read it as another type.
std::pair<std::string, int> split_variable(const std::string &word, const std::vector<Variable> &vars, const Where &w)
{
    std::string name = word.substr(1);
    int type = -1;
    // Without a suffix the type stays -1 and the one from the table is used. For $a:s16 the name
    // becomes a and the type 4.
    if (const std::size_t colon = name.find(':'); colon != std::string::npos) {
        const std::string t = name.substr(colon + 1);
        name = name.substr(0, colon);
        if (!kTypes.count(t))
            fail(w, "unknown variable type " + t);
        type = kTypes.at(t);
    }
    for (const Variable &v : vars)
        if (v.name == name)
            return {name, type < 0 ? v.type : type};
    fail(w, "unknown variable " + name);
}

void Compiler::coordinate(Command &c, int which, const std::string &expression, const Where &w)
{
    // Sums the terms of an expression and packs the result. For x=@right-8>r1 the suffix gives
    // save = 1, the terms give anchor = 3 and value = -8; then h[1] gets 3 in its lowest two bits
    // and position_regs gets 1 << 2 = 4.
    std::string expr = expression;
    int save = 0;
    if (const std::size_t gt = expr.find('>'); gt != std::string::npos) {
        const std::string reg = expr.substr(gt + 1);
        // Registers run from 1 to 3 because each field has two bits and 0 means none.
        if (reg.size() != 2 || reg[0] != 'r' || reg[1] < '1' || reg[1] > '3')
            fail(w, "a coordinate is saved as >r1, >r2 or >r3");
        save = reg[1] - '0';
        expr = expr.substr(0, gt);
    }
    int value = 0, anchor = 0, add_reg = 0;
    std::string variable;
    int var_type = 0;
    std::size_t i = 0;
    while (i < expr.size()) {
        int sign = 1;
        if (expr[i] == '+' || expr[i] == '-') {
            sign = expr[i] == '-' ? -1 : 1;
            ++i;
        }
        // A term reaches to the next sign, so two signs in a row, as in 5--3, leave an empty term
        // and are refused.
        std::size_t j = i;
        while (j < expr.size() && expr[j] != '+' && expr[j] != '-')
            ++j;
        const std::string term = expr.substr(i, j - i);
        i = j;
        if (term.empty())
            fail(w, "empty term in " + expression);
        if (term[0] == '@') {
            static const std::map<std::string, int> x_anchors = {{"@x", 1}, {"@left", 2}, {"@right", 3}};
            static const std::map<std::string, int> y_anchors = {{"@y", 1}, {"@top", 2}, {"@bottom", 3}};
            // Anchors depend on the axis: @left is not accepted for y, nor @top for x. The codes
            // start at 1, so a non-zero anchor also shows that one was already given.
            const auto &anchors = (which == CX || which == CX1) ? x_anchors : y_anchors;
            if (!anchors.count(term) || anchor || sign < 0)
                fail(w, "bad anchor " + term + " in " + expression);
            anchor = anchors.at(term);
        } else if (term[0] == '$') {
            if (!variable.empty() || sign < 0)
                fail(w, "at most one variable, added, in " + expression);
            auto [name, type] = split_variable(term, vars_, w);
            variable = name;
            var_type = type;
        } else if (term.size() == 2 && term[0] == 'r' && term[1] >= '1' && term[1] <= '3') {
            if (add_reg || sign < 0)
                fail(w, "at most one register, added, in " + expression);
            add_reg = term[1] - '0';
        } else {
            // Plain numbers and constants are added up here, so the script carries a single sum
            // for them.
            value += sign * number_of(term, w);
        }
    }
    // put16 keeps 16 bits, so a larger sum would silently wrap.
    if (value < -32768 || value > 32767)
        fail(w, "coordinate out of range: " + expression);
    c.coord[static_cast<std::size_t>(which)] = value;
    // A sum of 0 is not stored: its bit in h[2] stays clear and encode writes no value, which
    // saves two bytes.
    c.coord_given[static_cast<std::size_t>(which)] = value != 0;
    c.h[1] = static_cast<std::uint8_t>(c.h[1] | (anchor << (2 * which)));
    if (!variable.empty()) {
        if (var_type == 9)
            fail(w, "a text cannot be added to a coordinate");
        c.offset_var[static_cast<std::size_t>(which)] = variable;
        c.offset_type[static_cast<std::size_t>(which)] = var_type;
        // The upper half of h[2] flags a variable offset for x, y, x1 and y1 in turn. Its name is
        // checked later by parse_command, once all coordinates are known.
        c.h[2] = static_cast<std::uint8_t>(c.h[2] | (0x10 << which));
    }
    // In each half byte the lower two bits name the register to add and the upper two the one to
    // save to. y=r2>r3 gives 2 << 4 | 3 << 6 = 0xE0.
    int &regs = (which == CX || which == CY) ? c.position_regs : c.size_regs;
    const int shift = (which == CX || which == CX1) ? 0 : 4;
    regs |= add_reg << shift;
    regs |= save << (shift + 2);
}

// Colour slots: 0 A (fg), 1 C (ffg), 2 B (bg), 3 D (fbg).
void Compiler::colour(Command &c, int slot, const std::string &value, const Where &w)
{
    // Turns a colour word into a three-bit mode. Mode 3 is the one that carries an inline value,
    // and it is set together with c.colours, which encode depends on.
    int mode;
    if (value == "keep")
        mode = 0;
    else if (value == "black")
        mode = 1;
    else if (value == "white")
        mode = 2;
    else if (value == "swap")
        mode = 4;
    else if (value == "none") {
        // Slots 0 and 1 are the two foregrounds.
        if (slot < 2)
            fail(w, "only a background (bg, fbg) can be none");
        mode = 5;
    } else {
        int v;
        if (kColours.count(value))
            v = kColours.at(value);
        else
            v = number_of(value, w);
        if (v < 0 || v > 0x7FFF)
            fail(w, "a colour is 15 bits: " + value);
        mode = 3;
        c.colours[static_cast<std::size_t>(slot)] = v;
    }
    // Each case clears its three bits before setting them, so a repeated attribute replaces the
    // earlier one and the neighbouring fields survive. bg=red gives 3 << 3 = 0x18 in h[3] and
    // 0x001F in colours[2].
    switch (slot) {
    case 0:
        c.h[3] = static_cast<std::uint8_t>((c.h[3] & ~0x07) | mode);
        break;
    case 1:
        c.h[5] = static_cast<std::uint8_t>((c.h[5] & ~0x0E) | (mode << 1));
        break;
    case 2:
        c.h[3] = static_cast<std::uint8_t>((c.h[3] & ~0x38) | (mode << 3));
        break;
    default:
        c.h[5] = static_cast<std::uint8_t>((c.h[5] & ~0x70) | (mode << 4));
        break;
    }
}

void Compiler::attribute(Command &c, const std::string &key, const std::string &value, const Where &w)
{
    // Handles one key=value word: first whether the key fits the command type, then whether the
    // value is in range. Values are stored here, while the header flags that announce many of them
    // are set by parse_command after the last word.
    const int t = c.type;
    const bool texty = in(t, {0, 8});
    auto needs = [&](bool ok) {
        if (!ok)
            fail(w, "attribute " + key + " does not apply to this command");
    };
    if (key == "x" || key == "y" || key == "x2" || key == "y2" || key == "r" || key == "rx" || key == "ry") {
        // A radius uses the slots of the second corner: r and rx go to CX1, ry to CY1. It can
        // therefore take anchors, variables and registers like any coordinate.
        const int which = key == "x" ? CX : key == "y" ? CY : (key == "x2" || key == "r" || key == "rx") ? CX1 : CY1;
        needs(t != 9);
        if (key == "r")
            needs(t == 16);
        if (key == "rx" || key == "ry")
            needs(t == 17);
        coordinate(c, which, value, w);
    } else if (key == "font") {
        needs(in(t, {0, 5, 6, 8}));
        // -1 marks an unknown word, and is refused just below.
        c.font = value == "small" ? 0 : value == "large" ? 1 : value == "keep" ? 0xFF : -1;
        if (c.font < 0)
            fail(w, "font is small, large or keep");
    } else if (key == "fg" || key == "ffg") {
        needs(in(t, {0, 1, 2, 3, 4, 5, 6, 8, 16, 17}));
        colour(c, key == "fg" ? 0 : 1, value, w);
    } else if (key == "bg" || key == "fbg") {
        needs(in(t, {0, 3, 5, 6, 8, 16, 17, 19}));
        colour(c, key == "bg" ? 2 : 3, value, w);
    } else if (key == "align") {
        const int a = value == "keep" ? 0 : value == "left" ? 1 : value == "centre" ? 2 : value == "right" ? 3 : -1;
        if (a < 0)
            fail(w, "align is left, centre, right or keep");
        // The alignment sits in the top two bits of h[3]; the mask 0x3F keeps the colour modes
        // below it. For shapes this replaces the default of left.
        c.h[3] = static_cast<std::uint8_t>((c.h[3] & 0x3F) | (a << 6));
    } else if (key == "spacing") {
        needs(in(t, {0, 5, 6, 8}));
        const int l = value == "fixed" ? 1 : value == "kerned" ? 2 : value == "figures" ? 3 : -1;
        if (l < 0)
            fail(w, "spacing is fixed, kerned or figures");
        c.h[4] = static_cast<std::uint8_t>((c.h[4] & ~0x03) | l);
    } else if (key == "box") {
        needs(texty);
        std::stringstream ss(value);
        std::string part;
        std::vector<int> parts;
        // Each part goes through number_of, so constants work here too. box=100,2 gives width 100,
        // 2 above and 0 below.
        while (std::getline(ss, part, ','))
            parts.push_back(number_of(part, w));
        if (parts.empty() || parts.size() > 3 || parts[0] < 0 || parts[0] > 480 ||
            (parts.size() > 1 && (parts[1] < 0 || parts[1] > 255)) || (parts.size() > 2 && (parts[2] < 0 || parts[2] > 255)))
            fail(w, "box is WIDTH[,ABOVE,BELOW] (0-480, 0-255, 0-255)");
        c.text_box = true;
        c.box_width = parts[0];
        c.box_above = parts.size() > 1 ? parts[1] : 0;
        c.box_below = parts.size() > 2 ? parts[2] : 0;
    } else if (key == "pad") {
        needs(texty);
        for (char ch : value) {
            // The position of the letter is its bit: l is 1, r is 2, t is 4 and b is 8, so pad=lt
            // gives 5.
            const std::size_t at = std::string("lrtb").find(ch);
            if (at == std::string::npos)
                fail(w, "pad takes the letters l, r, t and b");
            c.box_adjust |= 1 << at;
        }
    } else if (key == "border") {
        needs(t == 3);
        c.border = number_of(value, w);
        if (c.border < 0 || c.border > 255)
            fail(w, "border is 0-255");
    } else if (key == "button") {
        needs(texty);
        c.button = number_of(value, w);
        if (c.button < 0 || c.button > 1)
            fail(w, "button is 0 or 1");
    } else if (key == "rtl") {
        needs(texty);
        // Any non-zero number counts as 1. An explicit 0 is still written to the script, since -1
        // is what marks the attribute as absent.
        c.rtl = number_of(value, w) ? 1 : 0;
    } else if (key == "dash") {
        needs(t == 2);
        c.line_style = number_of(value, w) & 0xFF;
    } else if (key == "key") {
        needs(in(t, {10, 18}));
        // Black and white are spelled out because kColours does not hold them and a transparent
        // colour has no mode field, just a 15-bit value.
        c.transparent = kColours.count(value) ? kColours.at(value) : value == "black" ? 0 : value == "white" ? 0x7FFF : number_of(value, w);
    } else if (key == "screens") {
        needs(t == 6);
        const std::size_t comma = value.find(',');
        if (comma == std::string::npos)
            fail(w, "screens is FIRST,COUNT");
        c.number = number_of(value.substr(0, comma), w);
        c.case_count = number_of(value.substr(comma + 1), w);
        // The range must end at screen 24 at the latest: 20,5 covers 20 to 24 and passes, 21,5
        // does not.
        if (c.number < 0 || c.case_count < 1 || c.number + c.case_count > kScreens)
            fail(w, "screens name screens 0 to 24");
    } else if (key == "mode" || key == "width" || key == "decimals") {
        needs(t == 9);
        const int v = number_of(value, w);
        const int limit = key == "mode" ? 9 : key == "width" ? 12 : 9;
        if (v < 0 || v > limit)
            fail(w, key + " is 0-" + std::to_string(limit));
        // The format bytes are mode, flags, width and decimals. Byte 1 is shared by the flag words
        // and fill.
        c.format[key == "mode" ? 0 : key == "width" ? 2 : 3] = static_cast<std::uint8_t>(v);
    } else if (key == "fill") {
        needs(t == 9);
        const int a = value == "left" ? 0 : value == "centre" ? 1 : value == "right" ? 2 : -1;
        if (a < 0)
            fail(w, "fill is left, centre or right");
        // fill takes bits 2 and 3, leaving the flags around it untouched: right gives 2 << 2 = 8.
        c.format[1] = static_cast<std::uint8_t>((c.format[1] & ~0x0C) | (a << 2));
    } else {
        fail(w, "unknown attribute " + key);
    }
}

Command Compiler::parse_command(const std::vector<std::string> &words, const Where &w)
{
    // Works in a fixed order: command word, positional argument, defaults, attributes, header
    // flags, and finally the variable checks, which move counter_. It must run once per command,
    // in script order, or later bindings no longer match.
    Command c;
    const auto kind = kKinds.find(words[0]);
    if (kind == kKinds.end())
        fail(w, "unknown command " + words[0]);
    c.type = kind->second;
    c.h[0] = static_cast<std::uint8_t>(c.type);
    std::size_t first = 1;
    // The positional argument.
    if (c.type == 0) {
        if (words.size() < 2 || words[1].front() != '"')
            fail(w, "text takes a quoted text");
        c.text = unquote(words[1], w);
        c.has_text = true;
        // Measured after unquote, so an escape such as \x41 counts as one character.
        if (c.text.size() > kMaxText)
            fail(w, "a text has at most 100 characters");
        first = 2;
    } else if (c.type == 8 || c.type == 6) {
        if (words.size() < 2 || words[1].front() != '$')
            fail(w, words[0] + " takes a $variable");
        auto [name, type] = split_variable(words[1], vars_, w);
        c.bound = name;
        c.bound_type = type;
        c.var_type = type;
        // A switch cannot read a text, not even a variable whose own type is text.
        if (c.type == 6 && type == 9)
            fail(w, "a switch reads a number");
        first = 2;
    } else if (in(c.type, {5, 10, 18})) {
        if (words.size() < 2)
            fail(w, words[0] + " takes a number");
        c.number = number_of(words[1], w);
        if (c.type == 5 && (c.number < 0 || c.number >= kScreens))
            fail(w, "sub names a screen 0 to 24");
        // The image has to be listed because its box is computed from the listed size further
        // down.
        if (c.type != 5 && !images_.count(c.number))
            fail(w, "image " + std::to_string(c.number) + " is not in the image list");
        first = 2;
    }
    // Shapes are placed from the left unless they say otherwise.
    if (in(c.type, {2, 3, 4, 7, 10, 14, 16, 17, 18, 19}))
        c.h[3] = static_cast<std::uint8_t>((c.h[3] & 0x3F) | (1 << 6));
    // Remember whether the line itself sets a size, which images do not allow.
    bool gave_x2 = false, gave_y2 = false;
    for (std::size_t i = first; i < words.size(); ++i) {
        const std::string &word = words[i];
        const std::size_t eq = word.find('=');
        // A word without = is a flag; the others go to attribute, split at the first =.
        if (eq == std::string::npos) {
            if (word == "keep")
                c.h[4] |= 0x20;
            else if (word == "underline" && in(c.type, {0, 8}))
                c.h[4] |= 0x10;
            else if (word == "keepbox" && in(c.type, {7, 14}))
                c.clip_flags |= 1;
            else if (word == "move" && c.type == 14)
                c.clip_flags |= 2;
            else if (c.type == 9 && (word == "plus" || word == "zerofill" || word == "keepzeros" || word == "thousands"))
                c.format[1] |= static_cast<std::uint8_t>(word == "plus" ? 1 : word == "zerofill" ? 2 : word == "keepzeros" ? 16 : 32);
            else
                fail(w, "unknown flag " + word);
            continue;
        }
        const std::string key = word.substr(0, eq);
        gave_x2 = gave_x2 || key == "x2" || key == "r" || key == "rx";
        gave_y2 = gave_y2 || key == "y2" || key == "ry";
        attribute(c, key, word.substr(eq + 1), w);
    }
    // For a line, bit 0x10 of h[4] announces the dash byte; for text and value the same bit means
    // underline.
    if (c.type == 2 && c.line_style >= 0)
        c.h[4] |= 0x10;
    // Checked after the loop so that zerofill and fill=right may come in either order.
    if ((c.format[1] & 0x02) && ((c.format[1] >> 2) & 3) != 2)
        fail(w, "zerofill needs fill=right");
    // An image's box is its size on the screen.
    if (in(c.type, {10, 18})) {
        if (gave_x2 || gave_y2)
            fail(w, "an image's size comes from the image list");
        // The second corner is inclusive and relative to the first, through anchor code 1 on both
        // axes: 240x160 gives 239 and 159. The given flags are set directly, so an image one pixel
        // wide still stores its 0.
        const auto [width, height] = images_.at(c.number);
        c.coord[CX1] = width - 1;
        c.coord[CY1] = height - 1;
        c.coord_given[CX1] = c.coord_given[CY1] = true;
        c.h[1] = static_cast<std::uint8_t>(c.h[1] | (1 << 4) | (1 << 6));
    }
    if (c.transparent >= 0)
        c.h[6] |= 0x02;
    if (c.box_adjust)
        c.h[6] |= 0x01;
    if (c.text_box)
        c.h[0] |= 0x80;
    // Tests against 0 rather than for non-zero, so button=0 is announced as well.
    if (c.button >= 0)
        c.h[4] |= 0x40;
    if (c.rtl >= 0)
        c.h[5] |= 0x80;
    if (c.position_regs)
        c.h[0] |= 0x20;
    if (c.size_regs)
        c.h[0] |= 0x40;
    for (int k = 0; k < 4; ++k)
        if (c.coord_given[static_cast<std::size_t>(k)])
            c.h[2] = static_cast<std::uint8_t>(c.h[2] | (1 << k));
    // The running variable counter: offsets of x, y, x1, y1, then the bound variable.
    for (int k = 0; k < 4; ++k)
        if (!c.offset_var[static_cast<std::size_t>(k)].empty())
            check_variable(c.offset_var[static_cast<std::size_t>(k)], c.offset_type[static_cast<std::size_t>(k)], w);
    // The check follows the script's order, not the order of words in the source. In value $v x=$o
    // the counter must reach o first and then v, although $v is written first.
    if (!c.bound.empty())
        check_variable(c.bound, c.bound_type, w);
    return c;
}

void put16(std::vector<std::uint8_t> &out, int v)
{
    // Low byte first, negative numbers in two's complement: -8 becomes 0xF8, 0xFF.
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

// The fields in the engine's fixed order.
void Compiler::encode(const Command &c, std::vector<std::uint8_t> &out)
{
    // The header and the type determine which fields follow, so every condition here has to agree
    // with the flags set in parse_command. The line sub 3 becomes ten bytes: 5 and six zeros for
    // the header, 255 for the font, then 3 and 0 for the screen.
    const int t = c.type;
    const std::uint8_t h3 = c.h[3], h5 = c.h[5];
    out.insert(out.end(), c.h.begin(), c.h.end());
    if (in(t, {0, 11})) {
        out.insert(out.end(), c.text.begin(), c.text.end());
        out.push_back(0);
    }
    if (in(t, {0, 5, 6, 8, 11, 13, 15}))
        out.push_back(static_cast<std::uint8_t>(c.font));
    if (in(t, {0, 8, 11, 13}))
        out.push_back(0xFF); // style
    if (in(t, {11, 13}))
        out.push_back(0);
    // Just the type of the bound variable is written; which variable it is follows from the
    // running counter.
    if (in(t, {6, 8, 13}))
        out.push_back(static_cast<std::uint8_t>(c.var_type));
    if (t == 3)
        out.push_back(static_cast<std::uint8_t>(c.border));
    if (t == 6)
        put16(out, c.case_count);
    if (in(t, {7, 14}))
        out.push_back(static_cast<std::uint8_t>(c.clip_flags));
    if (t == 9)
        out.insert(out.end(), c.format.begin(), c.format.end());
    if (in(t, {5, 6, 10, 18}))
        put16(out, c.number);
    const bool a_types = in(t, {0, 1, 2, 3, 4, 5, 6, 8, 11, 13, 15, 16, 17});
    const bool b_types = in(t, {0, 3, 5, 6, 8, 11, 13, 15, 16, 17, 19});
    // An inline colour follows only for mode 3, where colour has filled the optional, so reading
    // it is valid. The order is fg, ffg, bg, fbg.
    if (a_types && (h3 & 7) == 3)
        put16(out, *c.colours[0]);
    if (a_types && ((h5 >> 1) & 7) == 3)
        put16(out, *c.colours[1]);
    if (b_types && ((h3 >> 3) & 7) == 3)
        put16(out, *c.colours[2]);
    if (b_types && ((h5 >> 4) & 7) == 3)
        put16(out, *c.colours[3]);
    if (in(t, {10, 18}) && c.transparent >= 0)
        put16(out, c.transparent);
    if (c.h[0] & 0x20)
        out.push_back(static_cast<std::uint8_t>(c.position_regs));
    if (c.h[0] & 0x40)
        out.push_back(static_cast<std::uint8_t>(c.size_regs));
    if (c.h[6] & 0x01)
        out.push_back(static_cast<std::uint8_t>(c.box_adjust));
    if (c.h[0] & 0x80) {
        put16(out, c.box_width);
        out.push_back(static_cast<std::uint8_t>(c.box_above));
        out.push_back(static_cast<std::uint8_t>(c.box_below));
    }
    // Coordinates come first as a group, then the types of the variable offsets. A coordinate may
    // appear in either group, both or neither.
    for (int k = 0; k < 4; ++k)
        if (c.h[2] & (1 << k))
            put16(out, c.coord[static_cast<std::size_t>(k)]);
    for (int k = 0; k < 4; ++k)
        if (c.h[2] & (0x10 << k))
            out.push_back(static_cast<std::uint8_t>(c.offset_type[static_cast<std::size_t>(k)]));
    if (c.h[4] & 0x40)
        out.push_back(static_cast<std::uint8_t>(c.button));
    // rtl applies to texts and values, so the type is tested along with the flag.
    if (in(t, {0, 8, 11, 13}) && (h5 & 0x80))
        out.push_back(static_cast<std::uint8_t>(c.rtl));
    if (t == 2 && (c.h[4] & 0x10))
        out.push_back(static_cast<std::uint8_t>(c.line_style));
}

void Compiler::read_source(const std::string &path)
{
    std::ifstream in(path);
    if (!in)
        fail({path, 0}, "cannot read the source");
    std::string line;
    // Holds the current position for messages; its screen number is set while a screen is open.
    Where w{path, 0, -1};
    Screen *open = nullptr;
    int open_number = -1;
    while (std::getline(in, line)) {
        ++w.line;
        const std::vector<std::string> words = split_words(line, w);
        if (words.empty())
            continue;
        // Allowed inside a screen as well as outside. The value may be an earlier constant, and a
        // second definition replaces the first for the lines after it.
        if (words[0] == "const") {
            if (words.size() != 4 || words[2] != "=")
                fail(w, "expected: const NAME = NUMBER");
            consts_[words[1]] = number_of(words[3], w);
            continue;
        }
        if (words[0] == "screen") {
            if (open)
                fail(w, "screen " + std::to_string(open_number) + " has no end");
            if (words.size() < 3)
                fail(w, "expected: screen N NAME vars=FIRST [case=V] [\"what it is\"]");
            const int n = number_of(words[1], w);
            if (n < 0 || n >= kScreens)
                fail(w, "screens are 0 to 24");
            // Also catches a number used in an earlier source file, because screens_ is shared.
            if (screens_.count(n))
                fail(w, "screen " + std::to_string(n) + " is defined twice");
            Screen s;
            s.name = words[2];
            s.where = w;
            // The remaining words may come in any order; a quoted description is accepted and not
            // stored.
            for (std::size_t i = 3; i < words.size(); ++i) {
                if (words[i].rfind("vars=", 0) == 0)
                    s.first_var = number_of(words[i].substr(5), w);
                else if (words[i].rfind("case=", 0) == 0)
                    s.case_value = number_of(words[i].substr(5), w);
                else if (words[i].front() != '"')
                    fail(w, "unknown screen attribute " + words[i]);
            }
            if (s.first_var < 0 || s.first_var >= kVariables || s.case_value < 0 || s.case_value > 0xFF)
                fail(w, "vars is 0-39, case 0-255");
            open_number = n;
            // The pointer stays valid while further screens are added, since a map does not move
            // its elements.
            open = &(screens_[n] = s);
            counter_ = s.first_var;
            // The third byte holds the place of the command count, which is not known until the
            // end line fills it in.
            put16(open->bytes, s.first_var);
            open->bytes.push_back(0);
            w.screen = n;
            continue;
        }
        if (!open)
            fail(w, "a command outside a screen");
        if (words[0] == "end") {
            open->bytes[2] = static_cast<std::uint8_t>(open->commands);
            open = nullptr;
            w.screen = -1;
            continue;
        }
        const Command c = parse_command(words, w);
        // Checked before encoding, so the count still fits its single byte when end stores it.
        if (++open->commands > kMaxCommands)
            fail(w, "more than 255 commands");
        // A sub has a case_count of 0 and adds one call; a switch with screens=3,4 adds 3, 4, 5
        // and 6. write follows these lists to find loops.
        if (c.type == 5 || c.type == 6)
            for (int s = c.number; s < c.number + std::max(1, c.case_count); ++s)
                open->calls.push_back(s);
        encode(c, open->bytes);
    }
    if (open)
        fail(w, "screen " + std::to_string(open_number) + " has no end");
}

void Compiler::write(const std::string &out_path)
{
    // A screen must not run itself, directly or through others.
    for (const auto &[n, s] : screens_) {
        // Follows the calls of screen n to every screen it can reach. seen keeps each one from
        // being expanded twice, without which a loop that does not pass through n would never end.
        // Screens not defined are skipped here and reported by the next check.
        std::vector<int> stack = s.calls;
        std::set<int> seen;
        while (!stack.empty()) {
            const int m = stack.back();
            stack.pop_back();
            if (m == n)
                fail(s.where, "screen " + std::to_string(n) + " runs itself");
            if (seen.insert(m).second && screens_.count(m))
                stack.insert(stack.end(), screens_.at(m).calls.begin(), screens_.at(m).calls.end());
        }
    }
    // With numbers limited to 0 to 24, passing this means that the map holds each number once, so
    // position and screen number agree in the tables below.
    for (int n = 0; n < kScreens; ++n)
        if (!screens_.count(n))
            fail({out_path, 0}, "no source defines screen " + std::to_string(n));
    std::ostringstream c;
    c << "// Generated by tools_screen_compiler from assets/tool_screens.\n"
         "#include \"tools/minigui/tools_scripts.h\"\n\n";
    // Makes the build of the generated file fail if a screen's name in the sources does not match
    // its number in the header.
    for (const auto &[n, s] : screens_)
        c << "static_assert(" << s.name << " == " << n << ");\n";
    c << "\nnamespace {\n\nconst std::uint8_t script_bytes[] = {";
    std::vector<std::size_t> offsets;
    std::size_t at = 0, k = 0;
    for (const auto &[n, s] : screens_) {
        offsets.push_back(at);
        c << "\n    // " << n << " " << s.name;
        // Twenty numbers per line; k starts again at 0 for each screen so that every script begins
        // on a new line.
        for (std::uint8_t b : s.bytes)
            c << (k++ % 20 == 0 ? "\n    " : " ") << static_cast<int>(b) << ",";
        k = 0;
        at += s.bytes.size();
    }
    c << "\n};\n\n} // namespace\n\nconst std::array<std::span<const std::uint8_t>, TOOL_SCREEN_COUNT> tools_screen_table = {{\n";
    int i = 0;
    // Each table entry is a pointer into script_bytes and a length, taken from the offsets
    // gathered while writing the bytes.
    for (const auto &[n, s] : screens_)
        c << "    {script_bytes + " << offsets[static_cast<std::size_t>(i++)] << ", " << s.bytes.size() << "},\n";
    c << "}};\n\nconst std::array<std::uint8_t, TOOL_SCREEN_COUNT> screen_case_values = {";
    for (const auto &[n, s] : screens_)
        c << s.case_value << (n + 1 < kScreens ? ", " : "");
    c << "};\n";
    // Written to a temporary file first and renamed when complete, so a failed write does not
    // leave a truncated output under the final name.
    const std::string tmp = out_path + ".tmp";
    std::ofstream out(tmp, std::ios::trunc);
    out << c.str();
    // Closing before the test flushes the buffer, so that an error such as a full disk shows up in
    // good().
    out.close();
    if (!out.good() || std::rename(tmp.c_str(), out_path.c_str()) != 0)
        fail({out_path, 0}, "cannot write the output");
}

} // namespace

int main(int argc, char **argv)
{
    // At least one source is required. Wrong usage returns 2, while errors in the input end with 1
    // through fail.
    if (argc < 5) {
        std::fprintf(stderr, "usage: tools_screen_compiler OUT.cpp VARIABLES.def IMAGES.txt SOURCE...\n");
        return 2;
    }
    Compiler compiler(read_variables(argv[2]), read_image_sizes(argv[3]));
    // The order of the arguments matters for constants, but not for screens, which may call ones
    // defined in later files.
    for (int i = 4; i < argc; ++i)
        compiler.read_source(argv[i]);
    compiler.write(argv[1]);
    return 0;
}
