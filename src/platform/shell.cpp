// shell.cpp - system(3) with board-path mapping and quoted operands.
#include "platform/shell.h"

#include "platform/board_path.h"

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>

std::string shell_quote(std::string_view operand)
{
    std::string out = "'";
    for (char c : operand) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    out += '\'';
    return out;
}

std::string shell_command(std::string_view fixed_text,
                          std::initializer_list<std::string_view> operands)
{
    // Board paths of the fixed text are mapped first, with the holes still in
    // place; the operands go in afterwards and are never looked at.
    const std::string mapped = map_board_paths(fixed_text);
    std::string out;
    auto next = operands.begin();
    std::size_t pos = 0;
    while (true) {
        const std::size_t hole = mapped.find("{}", pos);
        out.append(mapped, pos, hole == std::string::npos ? std::string::npos : hole - pos);
        if (hole == std::string::npos)
            break;
        out += next != operands.end() ? shell_quote(*next++) : std::string("''");
        pos = hole + 2;
    }
    return out;
}

int shell_run(std::string_view fixed_text, std::initializer_list<std::string_view> operands)
{
    const std::string command = shell_command(fixed_text, operands);
    std::fflush(stdout);
    std::fflush(stderr);
    return std::system(command.c_str());
}

int shell_exit_code(int status)
{
    if (status == -1 || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}
