// board_path.cpp - PANEL_ROOT prefixing of board paths.
//
// The root is read once from the environment (or again on board_path_reload);
// a path already under the root is never prefixed twice. In command texts the
// root is quoted, so whatever its path holds it stays one word.
#include "platform/board_path.h"

#include "platform/shell.h"

#include <cstdlib>

namespace {

std::string read_root()
{
    const char *env = std::getenv("PANEL_ROOT");
    std::string root = env ? env : "";
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    if (root == "/")
        root.clear();
    return root;
}

std::string &root_storage()
{
    static std::string root = read_root();
    return root;
}

unsigned root_generation = 0;

} // namespace

const std::string &panel_root() { return root_storage(); }

void board_path_reload()
{
    root_storage() = read_root();
    ++root_generation;
}

unsigned board_path_generation() { return root_generation; }

std::string board_path(std::string_view path)
{
    const std::string &root = panel_root();
    if (root.empty() || path.empty() || path.front() != '/')
        return std::string(path);
    if (path.substr(0, root.size()) == root &&
        (path.size() == root.size() || path[root.size()] == '/'))
        return std::string(path);
    std::string out = root;
    out += path;
    return out;
}

std::string map_board_paths(std::string_view text)
{
    if (panel_root().empty())
        return std::string(text);
    // The root is a path of this machine ("/home/x/My projects"): it goes in
    // as one quoted word, like any operand from outside, so that blanks,
    // quotes or ';' in it can neither split the path nor start a command.
    const std::string root = shell_quote(panel_root());
    std::string out;
    out.reserve(text.size() + 64);
    bool in_single_quotes = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\'')
            in_single_quotes = !in_single_quotes;
        const bool word_start =
            i == 0 || text[i - 1] == ' ' || text[i - 1] == '\t' || text[i - 1] == '>' ||
            text[i - 1] == '<' || text[i - 1] == '=' || text[i - 1] == ';';
        if (c == '/' && word_start && !in_single_quotes)
            out += root;
        out += c;
    }
    return out;
}
