// page_compiler.cpp - compiles the page sources into the engine's byte code.
//
//   page_compiler OUT.cpp PAGE_VARS.def IMAGES.txt PAGE_SOURCE...
//
// Reads the page-variable registry, the image list and the page sources (the
// syntax is described in assets/pages/README.md) and writes page_table,
// page_select_values and binding_table. Binding entries are allocated here, in
// script order, so every binding designates the variable its source names.
// Whatever the engine could not draw safely is refused with a message that
// names the file, the line, the page and the object: nothing is written then.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Limits checked while parsing. Pages run 0-922, images 0-240, zones 0-54 and focus numbers 0-14.
// The write step emits one table row for each page number below kPages into arrays sized by the
// engine's PAGE_COUNT, so the two must be changed together.
constexpr int kPages = 923;
constexpr int kMaxZone = 54;
constexpr int kMaxFocus = 14;
// Counted in UTF-16 units after the escapes are decoded, so a written \n costs one unit, not two.
constexpr int kMaxTextUnits = 100;
// The object count is stored in one byte of the page script, so this cannot grow without changing
// the format.
constexpr int kMaxObjects = 255;
constexpr int kImages = 241;

// The source position that messages are built from. read_source keeps one running copy per file
// and stores a snapshot for each object, so checks made after parsing can still point at the right
// line.
struct Where {
    std::string file;
    int line = 0;
    // -1 means outside a page. Page 0 is valid, so zero cannot serve as the empty mark.
    int page = -1;
    int object = 0; // 1-based; 0: not inside an object
    std::string kind;
};

Where at_line(const std::string &file, int line)
{
    Where w;
    w.file = file;
    w.line = line;
    return w;
}

// Prints one message and ends the process with status 1, so the first error stops the run and no
// caller has to unwind. Being noreturn lets a function such as colour_of end with it and have no
// return after it.
[[noreturn]] void fail(const Where &w, const std::string &why)
{
    std::string at = w.file + ":" + std::to_string(w.line) + ": ";
    if (w.page >= 0)
        at += "page " + std::to_string(w.page) + ", ";
    if (w.object > 0)
        at += "object " + std::to_string(w.object) + " (" + w.kind + "), ";
    std::fprintf(stderr, "page_compiler: %s%s\n", at.c_str(), why.c_str());
    std::exit(1);
}

// --- The registry of page variables.

struct Variable {
    // Holds a code from kVarTypes. The same number goes into the byte code as the type byte of a
    // binding.
    int type; // 0-9
    int count; // 0: a single variable, else an array of count
};

// The codes are written into the scripts as they are, so renumbering them changes the byte code.
// Code 9, text, is tested by number in variable_of.
const std::map<std::string, int> kVarTypes = {
    {"bool", 0}, {"u8", 1}, {"s8", 2}, {"u16", 3}, {"s16", 4},
    {"u32", 5}, {"s32", 6}, {"float", 7}, {"double", 8}, {"text", 9},
};

// Narrows a half-open range from both ends. A blank or empty string ends with a == b and gives an
// empty result. The casts matter because isspace is undefined for negative char values, which
// UTF-8 bytes can be.
std::string trim(const std::string &s)
{
    std::size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a])))
        ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1])))
        --b;
    return s.substr(a, b - a);
}

// Reads the registry line by line as plain text instead of through a preprocessor, so an entry has
// to fit on one line and start with its macro name. Blank lines and lines starting with // are
// skipped; other text is refused.
std::map<std::string, Variable> read_registry(const std::string &path)
{
    std::ifstream in(path);
    if (!in)
        fail(at_line(path, 0), "cannot read the page-variable registry");
    std::map<std::string, Variable> vars;
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        ++n;
        const std::string t = trim(line);
        if (t.empty() || t.rfind("//", 0) == 0)
            continue;
        // rfind with position 0 can match only at the start of the string, so it works as a
        // starts-with test.
        const bool array = t.rfind("PAGE_ARRAY(", 0) == 0;
        if (!array && t.rfind("PAGE_VAR(", 0) != 0)
            fail(at_line(path, n), "expected PAGE_VAR(type, name) or PAGE_ARRAY(type, name, count)");
        const std::size_t open = t.find('('), close = t.find(')');
        if (close == std::string::npos)
            fail(at_line(path, n), "missing )");
        std::vector<std::string> parts;
        std::stringstream ss(t.substr(open + 1, close - open - 1));
        std::string part;
        while (std::getline(ss, part, ','))
            parts.push_back(trim(part));
        // The size is tested first, which guarantees that parts[0], and for an array parts[2],
        // exist when they are read.
        if (parts.size() != (array ? 3u : 2u) || !kVarTypes.count(parts[0]))
            fail(at_line(path, n), "bad registry entry");
        // A count of 0 marks a single variable. That is why an array must have a count above 0:
        // otherwise variable_of would take it for a single variable.
        Variable v{kVarTypes.at(parts[0]), array ? std::atoi(parts[2].c_str()) : 0};
        if (array && v.count <= 0)
            fail(at_line(path, n), "an array needs a count above 0");
        if (vars.count(parts[1]))
            fail(at_line(path, n), "variable " + parts[1] + " is registered twice");
        vars[parts[1]] = v;
    }
    return vars;
}

// A comment starts with '#' at the start of a line or after a blank ("#RRGGBB" is a colour).
std::string without_comment(const std::string &line)
{
    // Looking at the character before '#' keeps a value such as fg=#FF0000 whole while still
    // cutting "12 logo # note" after the blank.
    for (std::size_t i = 0; i < line.size(); ++i)
        if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t'))
            return line.substr(0, i);
    return line;
}

// Maps image names to numbers. A list that cannot be opened gives an empty map instead of an
// error, and pages can then still name images by number. Only the first two fields of a line are
// read; if a name occurs twice the later number wins.
std::map<std::string, int> read_images(const std::string &path)
{
    std::map<std::string, int> images;
    std::ifstream in(path);
    if (!in)
        return images;
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        ++n;
        const std::string t = trim(without_comment(line));
        if (t.empty())
            continue;
        std::stringstream ss(t);
        int number = -1;
        std::string name;
        // If the first field is not a number, the stream stores 0 in number and stops, leaving
        // name empty. The name test below is therefore what catches such a line, not the range
        // test.
        ss >> number >> name;
        if (number < 0 || number >= kImages || name.empty())
            fail(at_line(path, n), "expected: NUMBER NAME FILE");
        images[name] = number;
    }
    return images;
}

// --- Lines and tokens.

struct Token {
    std::string text;
    // Lets the parser tell a text from a bare word, so a quoted "x=5" is not taken for an
    // attribute.
    bool quoted = false;
};

// Splits a line at blanks. A quoted text becomes one token without its quotes, and its escapes are
// left in place for utf16_of to decode. A line holding only blanks or a comment gives an empty
// list, which read_source skips.
std::vector<Token> tokenize(const std::string &line, const Where &w)
{
    std::vector<Token> out;
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        // Reached only where a token would begin, so a '#' inside a bare word or a quoted text
        // does not start a comment.
        if (c == '#')
            break;
        Token t;
        if (c == '"') {
            t.quoted = true;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                // Copies the backslash and the character after it as a pair, so an escaped quote
                // does not end the text and an escaped backslash does not escape the closing
                // quote.
                if (line[i] == '\\' && i + 1 < line.size()) {
                    t.text += line[i];
                    t.text += line[i + 1];
                    i += 2;
                    continue;
                }
                if (line[i] == '"') {
                    closed = true;
                    ++i;
                    break;
                }
                t.text += line[i++];
            }
            if (!closed)
                fail(w, "a text without its closing quote");
        } else {
            // A bare word runs to the next blank, so attributes and coordinate expressions must be
            // written without spaces: x=@left+4, not x=@left + 4.
            while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])))
                t.text += line[i++];
        }
        out.push_back(t);
    }
    return out;
}

// UTF-8 with the escapes \uXXXX, \n, \", \\ into UTF-16 units.
std::vector<std::uint16_t> utf16_of(const std::string &s, const Where &w)
{
    // Each character accepted below fits in one unit, so no surrogate pairs are built and the size
    // of the result is also the character count that the length limit uses.
    std::vector<std::uint16_t> units;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        std::uint32_t cp = 0;
        if (c == '\\' && i + 1 < s.size()) {
            const char e = s[i + 1];
            if (e == 'n') {
                cp = 10;
                i += 2;
            } else if (e == 'u' && i + 5 < s.size() + 0 && i + 6 <= s.size()) {
                cp = static_cast<std::uint32_t>(std::strtoul(s.substr(i + 2, 4).c_str(), nullptr, 16));
                i += 6;
            } else {
                // Handles the escaped quote and backslash: the character after the backslash
                // stands for itself.
                cp = static_cast<unsigned char>(e);
                i += 2;
            }
        } else if (c < 0x80) {
            cp = c;
            ++i;
        } else {
            // The lead byte tells how many bytes follow: 0xC3 has one, 0xE2 has two, 0xF0 has
            // three.
            int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
            // The mask keeps the payload bits of the lead byte, and the loop adds six bits per
            // following byte. For C3 A9, 0xC3 & 0x1F is 3, then (3 << 6) | 0x29 gives 0xE9.
            cp = c & (0x3F >> extra);
            for (int k = 1; k <= extra; ++k) {
                // Checked before each read, so a text cut off in the middle of a character is
                // refused instead of read past its end.
                if (i + static_cast<std::size_t>(k) >= s.size())
                    fail(w, "a text that is not UTF-8");
                cp = (cp << 6) | (static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0x3F);
            }
            i += static_cast<std::size_t>(extra) + 1;
        }
        // Zero must be refused because encode ends each text with a zero unit; one inside the text
        // would end it early.
        if (cp == 0 || cp > 0xFFFF)
            fail(w, "a character the fonts cannot hold (U+0000 or above U+FFFF)");
        units.push_back(static_cast<std::uint16_t>(cp));
    }
    return units;
}

// --- Objects.

enum Kind {
    // These values go into the low five bits of an object's first byte, and they are repeated as
    // bare numbers in kKinds and in the type lists of object_of and encode. A new kind needs all
    // of these places updated, and renumbering changes the byte code.
    K_TEXT = 0, K_PIXEL, K_LINE, K_FRAME, K_RECT, K_SUBPAGE, K_SELECT, K_TEXTCLIP, K_VALUE, K_FORMAT,
    K_IMAGE, K_WRAP, K_ZONE, K_WRAPVALUE, K_VIEWPORT, K_STYLE, K_CIRCLE, K_ELLIPSE, K_BGIMAGE, K_BGRECT,
};

// Source keyword to Kind value. read_source checks a keyword here before it calls object_of, which
// looks it up with at() and relies on that check.
const std::map<std::string, int> kKinds = {
    {"text", 0}, {"pixel", 1}, {"line", 2}, {"frame", 3}, {"rect", 4}, {"subpage", 5}, {"select", 6},
    {"textclip", 7}, {"value", 8}, {"format", 9}, {"image", 10}, {"wrap", 11}, {"zone", 12},
    {"wrapvalue", 13}, {"viewport", 14}, {"style", 15}, {"circle", 16}, {"ellipse", 17},
    {"bgimage", 18}, {"bgrect", 19},
};

// Membership test for the type lists below. The bare numbers in those lists are Kind values, for
// example 5 is K_SUBPAGE and 13 is K_WRAPVALUE.
bool in(int type, std::initializer_list<int> types) { return std::find(types.begin(), types.end(), type) != types.end(); }

// One future entry of binding_table. The target is pasted into the generated C++ as text, and the
// type goes into the page script.
struct Binding {
    std::string target; // a C++ address expression
    int type = 0;
};

// One coordinate as a sum of optional parts: a base, a constant, one variable and one register,
// with an optional register that receives the result. encode writes only the parts that are
// present.
struct Coord {
    // True only for a constant other than zero, since coord_of clears it for a sum of 0 and encode
    // then spends no bytes on it.
    bool stored = false;
    int value = 0;
    // 0 for no base, otherwise 1-3 from the table in coord_of. What a number stands for depends on
    // which coordinate it is in.
    int mode = 0;
    std::optional<Binding> binding;
    // Registers are 1-3 and 0 means none, so each fits in two bits.
    int add_register = 0;
    int store_register = 0;
};

// Only mode 3 uses value; the other modes fit in the object header and add no colour bytes to the
// script.
struct Colour {
    int mode = 0; // 0 keep, 1 black, 2 white, 3 stored, 4 swap, 5 transparent
    int value = 0;
};

// The parsed form of one source line, shared by the various kinds. Fields for which 0 is a real
// setting start at -1, so encode and the final checks can tell "not given" from "given as 0".
struct Object {
    int type = 0;
    std::vector<std::uint16_t> text;
    // In the order x, y, x2, y2. A circle's r and an ellipse's rx use slot 2, and ry uses slot 3.
    std::array<Coord, 4> coords;
    Colour fg, bg, ffg, fbg;
    int font = -1; // -1 keep
    int align = 0;
    int spacing = 0;
    bool underline = false, live = false, layered = false, rtl = false;
    int dash = -1;
    int focus = -1;
    // A bit set of sides: l is 1, r is 2, t is 4, b is 8. -1 means no pad attribute, while
    // pad=none gives 0, which is still written out.
    int pad = -1;
    bool box = false;
    int box_width = 0, top_extent = 0, bottom_extent = 0;
    int border = 1;
    int list_part = 0;
    int row_height = -1;
    int key = -1;
    // Holds the page of a subpage, the first page of a select group or the image number, depending
    // on the type.
    int number = 0;
    int page_count = 0;
    int clip = 0;
    int kind = 0, flags = 0, width = 0, decimals = 0;
    int halign = 1, valign = 1, pitch = 0, addline = -1;
    int zone = 0;
    std::optional<Binding> variable;
};

struct Page {
    int number = -1;
    // The value by which a select object picks this page out of its group. It defaults to 0, so
    // two group members that leave it out collide in check_includes.
    int select_value = 0;
    std::vector<Object> objects;
    // Runs parallel to objects: entry i is the source position of object i, and check_includes
    // indexes it that way.
    std::vector<Where> where;
    // The line with the page keyword, used when a message concerns the page as a whole.
    Where opened;
};

// Holds the state shared by the passes. The calls must come in this order: read_source for each
// file, then check_includes, then write. check_includes needs the complete set of pages, and write
// relies on the included_ set it fills.
class Compiler {
public:
    Compiler(std::map<std::string, Variable> vars, std::map<std::string, int> images)
        : vars_(std::move(vars)), images_(std::move(images))
    {
    }

    void read_source(const std::string &path);
    void check_includes();
    void write(const std::string &out_path);

private:
    int number_of(const std::string &s, const Where &w);
    Binding variable_of(const std::string &s, const Where &w, bool text_allowed);
    Coord coord_of(const std::string &s, int index, const Where &w);
    Colour colour_of(const std::string &s, bool background, const Where &w);
    Object object_of(const std::vector<Token> &tokens, const Where &w);
    void encode(const Page &page, std::vector<std::uint8_t> &bytes, std::vector<Binding> &bindings);

    std::map<std::string, Variable> vars_;
    std::map<std::string, int> images_;
    // Shared across source files: a const is visible on later lines of its own file and in files
    // read afterwards.
    std::map<std::string, int> constants_;
    std::map<int, Page> pages_;
    // Filled by check_includes and read by encode, which makes the objects of these pages write
    // their own box and padding.
    std::set<int> included_; // pages drawn inside other pages
};

// Resolves a constant first and parses digits only if there is none of that name. Base 0 makes
// strtol accept 0x for hexadecimal, and also read a leading 0 as octal, so 010 is 8. Text left
// over after the digits is refused.
int Compiler::number_of(const std::string &s, const Where &w)
{
    if (s.empty())
        fail(w, "a number is missing");
    if (auto it = constants_.find(s); it != constants_.end())
        return it->second;
    char *end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 0);
    if (*end != 0)
        fail(w, "'" + s + "' is not a number or a known constant");
    return static_cast<int>(v);
}

// Parses $name, $name[index] and either form followed by :type. The suffix is removed from the
// right, type first and then index, and what remains must be a registry name. The type suffix
// replaces the registered type in the script; without it the registered one is used.
Binding Compiler::variable_of(const std::string &spec, const Where &w, bool text_allowed)
{
    std::string s = spec;
    if (s.empty() || s[0] != '$')
        fail(w, "expected a page variable ($name), found '" + spec + "'");
    s = s.substr(1);
    int type = -1;
    if (const std::size_t colon = s.find(':'); colon != std::string::npos) {
        const std::string t = s.substr(colon + 1);
        if (!kVarTypes.count(t) || t == "text")
            fail(w, "unknown variable type '" + t + "'");
        type = kVarTypes.at(t);
        s = s.substr(0, colon);
    }
    int index = -1;
    if (const std::size_t open = s.find('['); open != std::string::npos) {
        if (s.back() != ']')
            fail(w, "bad index in '" + spec + "'");
        // Uses number_of, so an index may be a named constant as well as a number.
        index = number_of(s.substr(open + 1, s.size() - open - 2), w);
        s = s.substr(0, open);
    }
    auto it = vars_.find(s);
    if (it == vars_.end())
        fail(w, "no page variable '" + s + "' in the registry");
    const Variable &v = it->second;
    if (v.count == 0 && index >= 0)
        fail(w, "'" + s + "' is not an array");
    // An array must be given with an index and a single variable without one, so a binding
    // designates exactly one element. With a count of 8, indexes 0 to 7 pass.
    if (v.count > 0 && (index < 0 || index >= v.count))
        fail(w, "'" + s + "' needs an index 0.." + std::to_string(v.count - 1));
    if (type < 0)
        type = v.type;
    if (v.type == 9 && type != 9)
        fail(w, "a text variable cannot be read as a number");
    if (type != 9 && v.type == 9)
        fail(w, "a text variable cannot be read as a number");
    if (type == 9 && !text_allowed)
        fail(w, "a text variable cannot be bound here");
    Binding b;
    b.type = type;
    // Gives C++ text for the output file: $speed becomes &speed, and $temps[3] becomes
    // temps.data() + 3.
    b.target = index >= 0 ? s + ".data() + " + std::to_string(index) : "&" + s;
    return b;
}

// Turns one expression into a Coord. For x, @left+$dx-4>r2 first loses >r2, which sets
// store_register to 2, and then splits into +@left, +$dx and -4. The result has mode 2, a binding
// for dx and the constant -4.
Coord Compiler::coord_of(const std::string &spec, int index, const Where &w)
{
    // Indexed by coordinate. The second pair can start from the first, x2 from @x and y2 from @y,
    // but x and y have no such base.
    static const std::array<std::map<std::string, int>, 4> bases = {{
        {{"@anchor", 1}, {"@left", 2}, {"@right", 3}},
        {{"@anchor", 1}, {"@top", 2}, {"@bottom", 3}},
        {{"@x", 1}, {"@left", 2}, {"@right", 3}},
        {{"@y", 1}, {"@top", 2}, {"@bottom", 3}},
    }};
    Coord c;
    std::string s = spec;
    if (const std::size_t gt = s.find('>'); gt != std::string::npos) {
        const std::string r = s.substr(gt + 1);
        if (r != "r1" && r != "r2" && r != "r3")
            fail(w, "a register is r1, r2 or r3");
        c.store_register = r[1] - '0';
        s = s.substr(0, gt);
    }
    // Split into signed terms.
    std::vector<std::pair<int, std::string>> terms;
    // Holds the sign for the term being collected. It has to be set again at each separator, after
    // the finished term has been stored with its own sign.
    int sign = 1;
    std::string cur;
    // Runs one step past the end so that the last term is stored by the same branch as the others.
    for (std::size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || ((s[i] == '+' || s[i] == '-') && !cur.empty())) {
            if (!cur.empty())
                terms.emplace_back(sign, cur);
            cur.clear();
            if (i < s.size())
                sign = s[i] == '-' ? -1 : 1;
            continue;
        }
        // A sign with no term before it combines with the pending one, so 10+-3 gives the terms
        // +10 and -3.
        if ((s[i] == '+' || s[i] == '-') && cur.empty()) {
            sign = s[i] == '-' ? -sign : sign;
            continue;
        }
        cur += s[i];
    }
    if (terms.empty())
        fail(w, "an empty coordinate");
    for (const auto &[sgn, term] : terms) {
        if (term[0] == '@') {
            // Bases, variables and registers can only be added, and each at most once, because the
            // format has one slot for each per coordinate. Constants may repeat and take either
            // sign; they are summed here.
            auto it = bases[static_cast<std::size_t>(index)].find(term);
            if (it == bases[static_cast<std::size_t>(index)].end() || c.mode != 0 || sgn < 0)
                fail(w, "'" + term + "' is not a base of this coordinate (or given twice)");
            c.mode = it->second;
        } else if (term[0] == '$') {
            if (c.binding || sgn < 0)
                fail(w, "one variable at most is added to a coordinate");
            c.binding = variable_of(term, w, false);
        } else if (term == "r1" || term == "r2" || term == "r3") {
            if (c.add_register || sgn < 0)
                fail(w, "one register at most is added to a coordinate");
            c.add_register = term[1] - '0';
        } else {
            c.value += sgn * number_of(term, w);
            c.stored = true;
        }
    }
    // Checked on the total, not on each term, so 40000-10000 passes as 30000.
    if (c.value < -32768 || c.value > 32767)
        fail(w, "a coordinate out of the 16-bit range");
    // A constant of zero adds nothing to the sum, so it is dropped and its header bit stays clear.
    c.stored = c.stored && c.value != 0;
    return c;
}

// Packs a colour into 15 bits with red lowest, dropping the low three bits of each channel. For
// orange, 255, 140, 0 becomes 31, 17, 0, and 31 | (17 << 5) is 575.
int rgb555(int r, int g, int b) { return (r >> 3) | ((g >> 3) << 5) | ((b >> 3) << 10); }

// Names that act as modes come first, then named colours, then #RRGGBB and 0x values, all of which
// end up as mode 3 with a pixel value. Black and white have modes of their own, so they need no
// colour bytes.
Colour Compiler::colour_of(const std::string &s, bool background, const Where &w)
{
    static const std::map<std::string, int> named = {
        {"red", rgb555(220, 0, 0)},         {"green", rgb555(0, 160, 0)},        {"blue", rgb555(0, 64, 200)},
        {"yellow", rgb555(255, 220, 0)},    {"orange", rgb555(255, 140, 0)},     {"grey", rgb555(128, 128, 128)},
        {"lightgrey", rgb555(208, 208, 208)}, {"darkgrey", rgb555(72, 72, 72)},  {"darkblue", rgb555(0, 40, 100)},
        {"lightblue", rgb555(168, 200, 240)}, {"darkgreen", rgb555(0, 100, 0)}, {"darkred", rgb555(140, 0, 0)},
    };
    if (s == "keep")
        return {0, 0};
    if (s == "black")
        return {1, 0};
    if (s == "white")
        return {2, 0};
    if (s == "swap")
        return {4, 0};
    if (s == "none") {
        if (!background)
            fail(w, "only a background can be none");
        return {5, 0};
    }
    if (auto it = named.find(s); it != named.end())
        return {3, it->second};
    if (s.size() == 7 && s[0] == '#') {
        const long v = std::strtol(s.c_str() + 1, nullptr, 16);
        return {3, rgb555(static_cast<int>((v >> 16) & 255), static_cast<int>((v >> 8) & 255), static_cast<int>(v & 255))};
    }
    if (s.rfind("0x", 0) == 0) {
        const int v = number_of(s, w);
        if (v < 0 || v > 0xFFFF)
            fail(w, "a pixel value is 0x0000-0xFFFF");
        // A 0x value is taken as a finished pixel value and does not pass through rgb555, unlike
        // #RRGGBB.
        return {3, v};
    }
    fail(w, "unknown colour '" + s + "'");
}

// Builds an Object from one line: first the positional argument its kind requires, then the
// attributes in free order. Each attribute checks that it applies to the kind, and rules that
// involve several attributes wait until the loop has ended, so their order on the line does not
// matter.
Object Compiler::object_of(const std::vector<Token> &tokens, const Where &w)
{
    Object o;
    o.type = kKinds.at(tokens[0].text);
    const int t = o.type;
    std::size_t next = 1;
    // Takes the next token as the required argument. A bare word containing '=' is an attribute,
    // so it counts as the argument being absent; a quoted text may contain '='.
    auto positional = [&](const char *what) -> const Token & {
        if (next >= tokens.size() || (!tokens[next].quoted && tokens[next].text.find('=') != std::string::npos))
            fail(w, std::string("missing ") + what);
        return tokens[next++];
    };
    if (t == K_TEXT || t == K_WRAP) {
        const Token &tk = positional("the text");
        if (!tk.quoted)
            fail(w, "the text must be in double quotes");
        o.text = utf16_of(tk.text, w);
        // Measured after decoding, so escapes and multi-byte characters count as the units that
        // are actually stored.
        if (o.text.size() > kMaxTextUnits)
            fail(w, "a text of " + std::to_string(o.text.size()) + " units (100 at most)");
    } else if (t == K_VALUE || t == K_WRAPVALUE) {
        o.variable = variable_of(positional("the variable").text, w, true);
    } else if (t == K_SELECT) {
        o.variable = variable_of(positional("the variable").text, w, false);
    } else if (t == K_SUBPAGE) {
        o.number = number_of(positional("the page number").text, w);
        if (o.number < 0 || o.number >= kPages)
            fail(w, "page " + std::to_string(o.number) + " does not exist");
    } else if (t == K_IMAGE || t == K_BGIMAGE) {
        const std::string name = positional("the image").text;
        // A name in the image list wins; otherwise the word must be a number or a constant.
        if (auto it = images_.find(name); it != images_.end())
            o.number = it->second;
        else
            o.number = number_of(name, w);
        if (o.number < 0 || o.number >= kImages)
            fail(w, "image " + std::to_string(o.number) + " does not exist");
    } else if (t == K_ZONE) {
        o.zone = number_of(positional("the zone number").text, w);
        if (o.zone < 0 || o.zone > kMaxZone)
            fail(w, "zone " + std::to_string(o.zone) + " is above 54");
    }

    // These lists decide which attributes a kind accepts. encode has its own lists for fonts and
    // colours, and the two must agree: an attribute accepted here but not written there would have
    // no effect.
    const bool box_type = in(t, {2, 3, 4, 7, 10, 11, 12, 13, 14, 18, 19});
    const bool has_fg = in(t, {0, 1, 2, 3, 4, 5, 6, 8, 11, 13, 15, 16, 17});
    const bool has_bg = in(t, {0, 3, 5, 6, 8, 11, 13, 15, 16, 17, 19});
    const bool text_type = in(t, {0, 5, 6, 8, 11, 13});
    std::set<std::string> seen;
    for (; next < tokens.size(); ++next) {
        const std::string &tk = tokens[next].text;
        const std::size_t eq = tk.find('=');
        const std::string key = tk.substr(0, eq);
        const std::string val = eq == std::string::npos ? "" : tk.substr(eq + 1);
        if (tokens[next].quoted)
            fail(w, "a text where an attribute was expected");
        // Catches the same key twice. Different keys that share a slot, such as x2 and rx, are
        // kept apart by the kind checks, since no kind accepts both.
        if (!seen.insert(key).second)
            fail(w, "'" + key + "' given twice");
        // Refuses the attribute for this kind. The later branches call it before they parse or
        // store the value, so a misplaced attribute is reported as such and not as a bad value.
        auto need = [&](bool ok) {
            if (!ok)
                fail(w, "'" + key + "' does not apply to a " + tokens[0].text);
        };
        auto need_value = [&] {
            if (eq == std::string::npos || val.empty())
                fail(w, "'" + key + "' needs a value");
        };
        const std::map<std::string, int> coord_keys = {{"x", 0}, {"y", 1}, {"x2", 2}, {"y2", 3},
                                                       {"r", 2}, {"rx", 2}, {"ry", 3}};
        if (auto ck = coord_keys.find(key); ck != coord_keys.end()) {
            need_value();
            const int i = ck->second;
            need(t != K_FORMAT);
            if (key == "r")
                need(t == K_CIRCLE);
            else if (key == "rx" || key == "ry")
                need(t == K_ELLIPSE);
            else if (i >= 2)
                need(box_type);
            o.coords[static_cast<std::size_t>(i)] = coord_of(val, i, w);
        } else if (key == "fg" || key == "ffg") {
            need_value();
            need(has_fg);
            (key == "fg" ? o.fg : o.ffg) = colour_of(val, false, w);
        } else if (key == "bg" || key == "fbg") {
            need_value();
            need(has_bg);
            (key == "bg" ? o.bg : o.fbg) = colour_of(val, true, w);
        } else if (key == "font") {
            need_value();
            need(in(t, {0, 5, 6, 8, 11, 13, 15}));
            o.font = val == "keep" ? -1 : number_of(val, w);
            if (o.font < -1 || o.font > 9)
                fail(w, "fonts are 0-9");
        } else if (key == "align") {
            need_value();
            need(t != K_PIXEL && t != K_FORMAT);
            const std::map<std::string, int> a = {{"keep", 0}, {"left", 1}, {"centre", 2}, {"center", 2}, {"right", 3}};
            if (!a.count(val))
                fail(w, "align is left, centre or right");
            o.align = a.at(val);
        } else if (key == "spacing") {
            need_value();
            need(text_type);
            const std::map<std::string, int> a = {{"keep", 0}, {"fixed", 1}, {"kerned", 2}, {"figures", 3}};
            if (!a.count(val))
                fail(w, "spacing is fixed, kerned or figures");
            o.spacing = a.at(val);
        } else if (key == "underline") {
            need(text_type);
            o.underline = true;
        } else if (key == "dash") {
            need_value();
            need(t == K_LINE);
            // Cut to one byte, which also keeps it at 0 or above, so a given dash cannot be
            // mistaken for the -1 that means absent.
            o.dash = number_of(val, w) & 0xFF;
        } else if (key == "live") {
            need(in(t, {0, 1, 2, 3, 4, 5, 6, 8, 10, 11, 13, 16, 17, 18}));
            o.live = true;
        } else if (key == "layered") {
            need(t == K_TEXT || t == K_WRAP);
            o.layered = true;
        } else if (key == "rtl") {
            need(in(t, {0, 8, 11, 13}));
            o.rtl = true;
        } else if (key == "focus") {
            need_value();
            need(in(t, {0, 1, 2, 3, 4, 5, 6, 8, 11, 13, 16, 17}));
            o.focus = number_of(val, w);
            if (o.focus < 0 || o.focus > kMaxFocus)
                fail(w, "focus number " + std::to_string(o.focus) + " is above 14");
        } else if (key == "pad") {
            need_value();
            need(text_type);
            // Moves from -1 to 0 before bits are added, so pad=none ends as an explicit empty set.
            // pad=lt gives 1 | 4 = 5, and pad=all gives 15.
            o.pad = 0;
            const std::string sides = val == "all" ? "lrtb" : val == "none" ? "" : val;
            for (char c : sides) {
                const std::size_t bit = std::string("lrtb").find(c);
                if (bit == std::string::npos)
                    fail(w, "pad takes the letters l r t b");
                o.pad |= 1 << bit;
            }
        } else if (key == "box") {
            need_value();
            need(in(t, {0, 5, 6, 8}));
            std::stringstream ss(val);
            std::string part;
            std::vector<int> v;
            while (std::getline(ss, part, ','))
                v.push_back(number_of(part, w));
            if (v.empty() || v.size() > 3 || v[0] < 0 || v[0] > 32767)
                fail(w, "box is WIDTH[,TOP,BOTTOM]");
            o.box = true;
            o.box_width = v[0];
            // Extents left out become 0: box=120 means width 120 with top and bottom 0.
            o.top_extent = v.size() > 1 ? v[1] : 0;
            o.bottom_extent = v.size() > 2 ? v[2] : 0;
            if (o.top_extent < 0 || o.top_extent > 255 || o.bottom_extent < 0 || o.bottom_extent > 255)
                fail(w, "box extents are 0-255");
        } else if (key == "border") {
            need_value();
            need(t == K_FRAME);
            o.border = number_of(val, w);
            if (o.border < 1 || o.border > 255)
                fail(w, "border is 1-255");
        } else if (key == "list") {
            need_value();
            const std::map<std::string, int> a = {{"box", 1}, {"scrollbar", 2}, {"row", 3}};
            if (!a.count(val))
                fail(w, "list is box, scrollbar or row");
            o.list_part = a.at(val);
            if (o.list_part != 3)
                need(in(t, {3, 4, 5, 6, 7, 10, 16, 17, 18}));
        } else if (key == "rowh") {
            need_value();
            o.row_height = number_of(val, w);
        } else if (key == "key") {
            need_value();
            need(t == K_IMAGE || t == K_BGIMAGE);
            // A key has to be a plain pixel value, but black and white come back as modes without
            // one, so they are turned into 0 and 0x7FFF here.
            o.key = colour_of(val, false, w).mode == 1 ? 0 : colour_of(val, false, w).mode == 2 ? 0x7FFF
                                                                                          : colour_of(val, false, w).value;
        } else if (key == "pages") {
            need_value();
            need(t == K_SELECT);
            const std::size_t comma = val.find(',');
            if (comma == std::string::npos)
                fail(w, "pages is FIRST,COUNT");
            o.number = number_of(val.substr(0, comma), w);
            o.page_count = number_of(val.substr(comma + 1), w);
            // The count includes the first page: pages=920,3 covers 920 to 922 and passes, while
            // 920,4 does not.
            if (o.number < 0 || o.page_count < 1 || o.number + o.page_count > kPages)
                fail(w, "the group of pages lies outside 0-922");
        } else if (key == "clip" || key == "origin") {
            need(key == "clip" ? (t == K_TEXTCLIP || t == K_VIEWPORT) : t == K_VIEWPORT);
            // Two independent bits, 1 for clip and 2 for origin, so a viewport can have both.
            o.clip |= key == "clip" ? 1 : 2;
        } else if (key == "kind") {
            need_value();
            need(t == K_FORMAT);
            const std::map<std::string, int> a = {{"decimal", 0}, {"exponent", 1}, {"hex", 2}};
            o.kind = a.count(val) ? a.at(val) : number_of(val, w);
            if (o.kind < 0 || o.kind > 9)
                fail(w, "kind is decimal, exponent, hex or 3-9");
        } else if (key == "decimals" || key == "width") {
            need_value();
            need(t == K_FORMAT);
            const int v = number_of(val, w);
            if (v < 0 || v > 12)
                fail(w, key + " is 0-12");
            (key == "decimals" ? o.decimals : o.width) = v;
        } else if (key == "fill") {
            need_value();
            need(t == K_FORMAT);
            const std::map<std::string, int> a = {{"after", 0}, {"centre", 1}, {"center", 1}, {"before", 2}};
            if (!a.count(val))
                fail(w, "fill is after, centre or before");
            // The fill choice takes bits 2 and 3, which the switches below leave free. With plus,
            // thousands and fill=before the flags are 1 | 0x20 | 8 = 0x29.
            o.flags = (o.flags & ~0x0C) | (a.at(val) << 2);
        } else if (key == "plus" || key == "zeros" || key == "keepzeros" || key == "thousands") {
            need(t == K_FORMAT);
            const std::map<std::string, int> a = {{"plus", 1}, {"zeros", 2}, {"keepzeros", 0x10}, {"thousands", 0x20}};
            o.flags |= a.at(key);
        } else if (key == "halign" || key == "valign") {
            need_value();
            need(t == K_WRAP || t == K_WRAPVALUE);
            const std::map<std::string, int> a = {{"left", 1}, {"top", 1}, {"centre", 2}, {"center", 2},
                                                  {"right", 3}, {"bottom", 3}};
            if (!a.count(val))
                fail(w, key + " is left/top, centre or right/bottom");
            (key == "halign" ? o.halign : o.valign) = a.at(val);
        } else if (key == "pitch") {
            need_value();
            need(t == K_WRAP || t == K_WRAPVALUE);
            o.pitch = number_of(val, w);
            if (o.pitch < -128 || o.pitch > 127)
                fail(w, "pitch is -128..127");
        } else if (key == "addline") {
            need(t == K_WRAP || t == K_WRAPVALUE);
            o.addline = 1;
        } else {
            fail(w, "unknown attribute '" + key + "'");
        }
    }
    // Checked after the loop because rowh= may stand before or after list=row. The height must be
    // 1-255: it is stored in one byte, and a height of 0 is refused.
    if (o.list_part == 3) {
        if (o.row_height < 0)
            fail(w, "a row template needs rowh=");
        if (o.row_height == 0)
            fail(w, "a row height of 0");
        if (o.row_height > 255)
            fail(w, "a row height above 255");
    } else if (o.row_height >= 0) {
        fail(w, "rowh= belongs to a row template (list=row)");
    }
    // When addline is not given, it is off if a pitch was stated and on otherwise.
    if ((t == K_WRAP || t == K_WRAPVALUE) && o.addline < 0)
        o.addline = seen.count("pitch") ? 0 : 1;
    for (const Colour *c : {&o.fg, &o.ffg})
        if (c->mode == 5)
            fail(w, "a foreground cannot be none");
    if (o.align == 0 && (box_type || t == K_CIRCLE || t == K_ELLIPSE))
        o.align = 1; // geometry never inherits an alignment
    return o;
}

// Reads one file line by line with the open page as its only state. Lines are const, page, end or
// an object, and objects are allowed only between page and end. Constants take effect in reading
// order, so a name must be defined before the line that uses it.
void Compiler::read_source(const std::string &path)
{
    std::ifstream in(path);
    if (!in)
        fail(at_line(path, 0), "cannot read the page source");
    Where w = at_line(path, 0);
    // Points into pages_. Elements of a std::map do not move when others are added, so it stays
    // valid while the page is filled.
    Page *page = nullptr;
    std::string line;
    while (std::getline(in, line)) {
        ++w.line;
        // Cleared for each line so that messages about page, end or const lines do not name the
        // object read before.
        w.object = 0;
        const std::vector<Token> tokens = tokenize(line, w);
        if (tokens.empty())
            continue;
        const std::string &head = tokens[0].text;
        if (head == "const") {
            if (tokens.size() != 4 || tokens[2].text != "=")
                fail(w, "expected: const NAME = NUMBER");
            // Defining a name again replaces its value for the lines that follow; objects already
            // read keep the numbers they were built with.
            constants_[tokens[1].text] = number_of(tokens[3].text, w);
            continue;
        }
        if (head == "page") {
            if (page)
                fail(w, "page " + std::to_string(page->number) + " has no end");
            if (tokens.size() < 2)
                fail(w, "expected: page NUMBER [\"what it is\"] [value=V]");
            const int number = number_of(tokens[1].text, w);
            if (number < 0 || number >= kPages)
                fail(w, "page " + std::to_string(number) + " does not exist (0-922)");
            // pages_ spans the source files, so this also catches a page defined in two of them,
            // and the message gives the first place.
            if (pages_.count(number))
                fail(w, "page " + std::to_string(number) + " is defined twice (first at " +
                            pages_[number].opened.file + ":" + std::to_string(pages_[number].opened.line) + ")");
            page = &pages_[number];
            page->number = number;
            page->opened = w;
            w.page = number;
            for (std::size_t i = 2; i < tokens.size(); ++i) {
                // A quoted text on the page line is only a description for the reader and is not
                // stored.
                if (tokens[i].quoted)
                    continue;
                if (tokens[i].text.rfind("value=", 0) != 0)
                    fail(w, "unknown page attribute '" + tokens[i].text + "'");
                page->select_value = number_of(tokens[i].text.substr(6), w);
                if (page->select_value < 0 || page->select_value > 65535)
                    fail(w, "a selector value is 0-65535");
            }
            continue;
        }
        if (head == "end") {
            if (!page)
                fail(w, "end without page");
            page = nullptr;
            w.page = -1;
            continue;
        }
        if (!page)
            fail(w, "'" + head + "' outside a page");
        if (!kKinds.count(head))
            fail(w, "unknown object kind '" + head + "'");
        // Numbered from 1 as people count them, while the index into objects and where starts at
        // 0.
        w.object = static_cast<int>(page->objects.size()) + 1;
        w.kind = head;
        if (w.object > kMaxObjects)
            fail(w, "more than 255 objects");
        // object_of ends the process on an error, so both vectors grow together and stay the same
        // length.
        page->objects.push_back(object_of(tokens, w));
        page->where.push_back(w);
    }
    // A page cannot continue in the next file: it has to be closed before this one ends.
    if (page)
        fail(w, "page " + std::to_string(page->number) + " has no end");
}

// Collects which pages draw which others, records those in included_, and then searches
// depth-first for a page that contains itself. Such a loop would make drawing recurse without end.
void Compiler::check_includes()
{
    // Every page a page can draw inside itself: its sub-pages and its groups.
    std::map<int, std::vector<std::pair<int, std::size_t>>> edges;
    for (const auto &[number, page] : pages_)
        for (std::size_t i = 0; i < page.objects.size(); ++i) {
            const Object &o = page.objects[i];
            if (o.type == K_SUBPAGE)
                edges[number].emplace_back(o.number, i);
            if (o.type == K_SELECT) {
                // A variable picks the first page of its group with its
                // value: a second page of that value would never be drawn.
                std::map<int, int> by_value;
                for (int k = 0; k < o.page_count; ++k) {
                    // Each page of a group counts as drawn, whatever its select value, because the
                    // variable's value is not known at compile time.
                    edges[number].emplace_back(o.number + k, i);
                    const auto member = pages_.find(o.number + k);
                    // A page without a source gets an empty script in write and has no select
                    // value to compare here.
                    if (member == pages_.end())
                        continue;
                    // emplace leaves an existing entry alone and returns it, so on a clash it
                    // gives the earlier page and the shared value for the message.
                    const auto [at, fresh] = by_value.emplace(member->second.select_value, member->first);
                    if (!fresh)
                        fail(page.where[i], "pages " + std::to_string(at->second) + " and " +
                                                std::to_string(member->first) + " of the group share the value " +
                                                std::to_string(at->first));
                }
            }
        }
    // Must be complete before encoding starts. Pages are encoded in number order, so a low page
    // drawn by a higher one would otherwise be encoded before that was known.
    for (const auto &[from, targets] : edges)
        for (const auto &[to, object] : targets)
            included_.insert(to);
    // A page not yet seen reads as 0. Finding a 1 means the page is still on the current path,
    // which is a loop; a 2 means it was reached earlier by another route, which is allowed and not
    // searched again.
    std::map<int, int> state; // 1 on the path, 2 done
    std::vector<int> path;
    std::function<void(int)> visit = [&](int p) {
        state[p] = 1;
        path.push_back(p);
        // edges[p] may add an empty list for a page that draws nothing. Adding entries to a
        // std::map during the recursion leaves the list being walked here valid.
        for (const auto &[to, object] : edges[p]) {
            if (state[to] == 1) {
                std::string chain;
                // Starts the chain at the repeated page, so pages that merely lead into the loop
                // are left out: for a path 3, 5, 9 that returns to 5, it prints 5 -> 9 -> 5.
                for (auto it = std::find(path.begin(), path.end(), to); it != path.end(); ++it)
                    chain += std::to_string(*it) + " -> ";
                chain += std::to_string(to);
                fail(pages_[p].where[object], "page " + std::to_string(to) + " includes itself (" + chain + ")");
            }
            if (state[to] == 0)
                visit(to);
        }
        path.pop_back();
        state[p] = 2;
    };
    for (const auto &[number, page] : pages_)
        if (state[number] == 0)
            visit(number);
}

// Writes the low byte first. Negative values come out in two's complement: -4 becomes FC FF.
void put16(std::vector<std::uint8_t> &b, int v)
{
    b.push_back(static_cast<std::uint8_t>(v & 0xFF));
    b.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

// Writes one page: a binding index, an object count, then for each object a seven-byte header and
// its optional fields. The fields carry no tags, so their order and the conditions that include
// them are the format itself. Moving or adding one changes the layout for whatever reads the
// script.
void Compiler::encode(const Page &page, std::vector<std::uint8_t> &b, std::vector<Binding> &bindings)
{
    // Remembers where this page's bindings begin. Only that index is stored in the script, so
    // later entries are found by counting.
    const std::size_t first = bindings.size();
    b.clear();
    put16(b, 0); // the first binding index, set below
    b.push_back(static_cast<std::uint8_t>(page.objects.size()));
    // A box and padding are inherited by the next object that uses them: once
    // an object names one, and after a sub-page (whose last object is not known
    // here), every later text-type object writes its own. A page drawn inside
    // others inherits from whatever drew it, so its objects always write them.
    bool box_named = included_.count(page.number) != 0, pad_named = box_named;
    for (const Object &o : page.objects) {
        const int t = o.type;
        const bool text_type = in(t, {0, 5, 6, 8, 11, 13});
        // A text-type object without its own box= still writes one here, with zeros, when an
        // earlier object could have left a different box behind.
        const bool emit_box = o.box || (box_named && in(t, {0, 5, 6, 8}));
        const bool emit_pad = o.pad >= 0 || (pad_named && text_type);
        // Updated after the two decisions above, so an object affects those that follow it and not
        // itself.
        box_named |= o.box || t == K_SUBPAGE || t == K_SELECT;
        pad_named |= o.pad >= 0 || t == K_SUBPAGE || t == K_SELECT;
        int regs_a = 0, regs_b = 0;
        for (int i = 0; i < 4; ++i) {
            const Coord &c = o.coords[static_cast<std::size_t>(i)];
            // Four bits per coordinate: the register to add in the low two, the one to store in
            // the high two. Adding r1 and storing to r2 gives 1 | (2 << 2) = 9. x and y share one
            // byte, x2 and y2 the other.
            const int bits = c.add_register | (c.store_register << 2);
            if (i < 2)
                regs_a |= bits << (4 * i);
            else
                regs_b |= bits << (4 * (i - 2));
        }
        std::uint8_t h[7] = {};
        // The kind fills the low five bits, so kinds up to 31 fit. The upper three announce the
        // two register bytes and the box, which come later only if their bit is set.
        h[0] = static_cast<std::uint8_t>(t | (regs_a ? 0x20 : 0) | (regs_b ? 0x40 : 0) | (emit_box ? 0x80 : 0));
        for (int i = 0; i < 4; ++i) {
            const Coord &c = o.coords[static_cast<std::size_t>(i)];
            // Two bits of base per coordinate in byte 1. In byte 2 the low four bits mark stored
            // constants and the high four mark variables.
            h[1] |= static_cast<std::uint8_t>(c.mode << (2 * i));
            if (c.stored)
                h[2] |= static_cast<std::uint8_t>(1 << i);
            if (c.binding)
                h[2] |= static_cast<std::uint8_t>(0x10 << i);
        }
        // Three bits for each colour mode and two for the alignment. White text, a stored
        // background and right alignment give 2 | (3 << 3) | (3 << 6) = 0xDA.
        h[3] = static_cast<std::uint8_t>(o.fg.mode | (o.bg.mode << 3) | (o.align << 6));
        // Underline and dash can share bit 0x10 because underline is accepted only on text kinds
        // and dash only on lines.
        h[4] = static_cast<std::uint8_t>(o.spacing | (o.list_part << 2) | ((o.underline || o.dash >= 0) ? 0x10 : 0) |
                                         (o.live ? 0x20 : 0) | (o.focus >= 0 ? 0x40 : 0) | (o.layered ? 0x80 : 0));
        h[5] = static_cast<std::uint8_t>((o.ffg.mode << 1) | (o.fbg.mode << 4) | (o.rtl ? 0x80 : 0));
        h[6] = static_cast<std::uint8_t>((emit_pad ? 1 : 0) | (o.key >= 0 ? 2 : 0));
        b.insert(b.end(), h, h + 7);
        if (t == K_TEXT || t == K_WRAP) {
            for (std::uint16_t u : o.text)
                put16(b, u);
            // The text has no length field; this zero unit marks its end, which is why utf16_of
            // refuses U+0000.
            put16(b, 0);
        }
        if (in(t, {0, 5, 6, 8, 11, 13, 15}))
            b.push_back(static_cast<std::uint8_t>(o.font < 0 ? 255 : o.font == 0 ? 4 : o.font - 1));
        if (t == K_WRAP || t == K_WRAPVALUE)
            b.push_back(0);
        // Only the type is written here; the variable itself joins the bindings further down,
        // after those of the coordinates.
        if (in(t, {6, 8, 13}))
            b.push_back(static_cast<std::uint8_t>(o.variable->type));
        if (t == K_FRAME)
            b.push_back(static_cast<std::uint8_t>(o.border));
        if (t == K_SELECT)
            put16(b, o.page_count);
        if (t == K_TEXTCLIP || t == K_VIEWPORT)
            b.push_back(static_cast<std::uint8_t>(o.clip));
        if (t == K_FORMAT) {
            b.push_back(static_cast<std::uint8_t>(o.kind));
            b.push_back(static_cast<std::uint8_t>(o.flags));
            b.push_back(static_cast<std::uint8_t>(o.width));
            b.push_back(static_cast<std::uint8_t>(o.decimals));
        }
        if (in(t, {5, 6, 10, 18}))
            put16(b, o.number);
        if (t == K_WRAP || t == K_WRAPVALUE) {
            b.push_back(static_cast<std::uint8_t>(o.halign));
            b.push_back(static_cast<std::uint8_t>(o.valign));
            b.push_back(static_cast<std::uint8_t>(o.pitch & 0xFF));
            b.push_back(static_cast<std::uint8_t>(o.addline));
        }
        if (t == K_ZONE)
            b.push_back(static_cast<std::uint8_t>(o.zone));
        if (in(t, {0, 1, 2, 3, 4, 5, 6, 8, 11, 13, 15, 16, 17})) {
            // A colour value is written only for mode 3. The order is fg, ffg, bg, fbg, and the
            // modes in the header tell which of them are there.
            if (o.fg.mode == 3)
                put16(b, o.fg.value);
            if (o.ffg.mode == 3)
                put16(b, o.ffg.value);
        }
        if (in(t, {0, 3, 5, 6, 8, 11, 13, 15, 16, 17, 19})) {
            if (o.bg.mode == 3)
                put16(b, o.bg.value);
            if (o.fbg.mode == 3)
                put16(b, o.fbg.value);
        }
        if (o.key >= 0)
            put16(b, o.key);
        if (regs_a)
            b.push_back(static_cast<std::uint8_t>(regs_a));
        if (regs_b)
            b.push_back(static_cast<std::uint8_t>(regs_b));
        if (emit_pad)
            b.push_back(static_cast<std::uint8_t>(std::max(o.pad, 0)));
        if (emit_box) {
            put16(b, o.box_width);
            b.push_back(static_cast<std::uint8_t>(o.top_extent));
            b.push_back(static_cast<std::uint8_t>(o.bottom_extent));
        }
        // Constants and variables go in two separate passes, so the constants of the object come
        // first and then the type bytes of its variables.
        for (const Coord &c : o.coords)
            if (c.stored)
                put16(b, c.value);
        for (const Coord &c : o.coords)
            if (c.binding) {
                b.push_back(static_cast<std::uint8_t>(c.binding->type));
                // Entries must be added in the same order as the type bytes are written. The
                // script stores no index per object, so a change in order would attach a
                // coordinate to the wrong variable.
                bindings.push_back(*c.binding);
            }
        if (o.variable)
            bindings.push_back(*o.variable);
        if (o.focus >= 0)
            b.push_back(static_cast<std::uint8_t>(o.focus));
        if (o.list_part == 3)
            b.push_back(static_cast<std::uint8_t>(o.row_height));
        if (o.rtl)
            b.push_back(1);
        if (o.dash >= 0)
            b.push_back(static_cast<std::uint8_t>(o.dash));
    }
    // A page without bindings stores 0, the entry that designates nothing. Entry 0 is reserved, so
    // pages with bindings start at 1 or above: if the first such page has three, the next begins
    // at 4.
    const std::size_t first_index = bindings.size() > first ? first : 0;
    if (first_index > 0xFFFF)
        fail(page.opened, "more than 65,535 bindings");
    // Fills in the two bytes reserved at the start, since the index is settled only after the
    // objects have been walked.
    b[0] = static_cast<std::uint8_t>(first_index & 0xFF);
    b[1] = static_cast<std::uint8_t>(first_index >> 8);
}

// Encodes the pages in number order with one binding list shared between them, builds the whole
// output in memory and only then opens a file. An error during encoding therefore ends the run
// before anything is written.
void Compiler::write(const std::string &out_path)
{
    std::vector<Binding> bindings(1); // entry 0 designates nothing
    std::ostringstream scripts, table, values;
    for (int p = 0; p < kPages; ++p) {
        // The script of a page that has no source: binding index 0 and no objects. encode clears
        // it before writing a real page.
        std::vector<std::uint8_t> bytes = {0, 0, 0};
        int select = 0;
        if (auto it = pages_.find(p); it != pages_.end()) {
            encode(it->second, bytes, bindings);
            select = it->second.select_value;
        }
        scripts << "constexpr std::uint8_t page_" << p << "[] = {";
        for (std::size_t i = 0; i < bytes.size(); ++i)
            scripts << (i % 24 == 0 ? "\n" : "") << static_cast<int>(bytes[i]) << ",";
        scripts << "\n};\n";
        // Rows are matched to pages by position alone, so a row is written for undefined pages
        // too; skipping one would shift the pages after it.
        table << "    PageScript{page_" << p << "},\n";
        values << select << (p % 16 == 15 ? ",\n" : ",");
    }
    std::ostringstream c;
    c << "// Generated by page_compiler from assets/pages: the page scripts and their bindings.\n"
         "#include \"screen/page_format.h\"\n#include \"screen/page_vars.h\"\n\nnamespace {\n"
      << scripts.str() << "void *const bindings[] = {\n";
    for (const Binding &b : bindings)
        c << "    " << (b.target.empty() ? "nullptr" : b.target) << ",\n";
    c << "};\n} // namespace\n\nconst std::array<PageScript, PAGE_COUNT> page_table = {\n" << table.str()
      << "};\nconst std::array<std::uint16_t, PAGE_COUNT> page_select_values = {\n" << values.str()
      << "};\nconst std::span<void *const> binding_table{bindings};\n";
    // Written beside the target and renamed into place, so a write that fails midway leaves the
    // existing output as it was.
    const std::string tmp = out_path + ".tmp";
    std::ofstream out(tmp, std::ios::trunc);
    out << c.str();
    // Closed before the test because closing flushes the last data; an error such as a full disk
    // may show only then. The rename is tried only if the stream is still good.
    out.close();
    if (!out.good() || std::rename(tmp.c_str(), out_path.c_str()) != 0)
        fail(at_line(out_path, 0), "cannot write the output");
    std::fprintf(stderr, "page_compiler: %zu pages from sources, %zu binding entries\n", pages_.size(), bindings.size());
}

} // namespace

int main(int argc, char **argv)
{
    // Page sources may be left out: the output then holds an empty script for each page. A usage
    // error returns 2, while errors in the input files exit with 1 through fail.
    if (argc < 4) {
        std::fprintf(stderr, "usage: page_compiler OUT.cpp PAGE_VARS.def IMAGES.txt PAGE_SOURCE...\n");
        return 2;
    }
    Compiler compiler(read_registry(argv[2]), read_images(argv[3]));
    std::vector<std::string> sources(argv + 4, argv + argc);
    // Sorting makes the reading order, and with it which constants are already known, independent
    // of the order on the command line. A file of shared constants must therefore sort before the
    // files that use it.
    std::sort(sources.begin(), sources.end());
    for (const std::string &s : sources)
        compiler.read_source(s);
    // Runs after the last source is read, since a page may draw one defined in a later file, and
    // before write, which needs the set of included pages.
    compiler.check_includes();
    compiler.write(argv[1]);
    return 0;
}
