// The shell helper: board paths mapped under the root, outside operands kept one word.
#include "platform/board_path.h"
#include "platform/shell.h"
#include "temp_root.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

// Checks that command text and paths are mapped under the directory named by PANEL_ROOT, that an
// operand put in for {} stays one shell word, and that an exit status is decoded. The root is
// process-wide state, so each setenv or unsetenv here is followed by board_path_reload(). The
// tests that set a root take it away again at their end, or later tests would run under it.
TEST(ShellHelper, CommandTextStandsAsGivenOnTheBoard)
{
    unsetenv("PANEL_ROOT");
    board_path_reload();
    EXPECT_EQ(shell_command("mkdir -p /database/log/haccp"), "mkdir -p /database/log/haccp");
    EXPECT_EQ(shell_command("md5create > /var/tmp/empty"), "md5create > /var/tmp/empty");
    EXPECT_EQ(board_path("/database/parametri.db"), "/database/parametri.db");
}

TEST(ShellHelper, BoardPathsGoUnderTheRoot)
{
    setenv("PANEL_ROOT", "/tmp/r", 1);
    board_path_reload();
    struct Case {
        const char *text;
        const char *want;
    };
    // The root is quoted and the rest of the path is left bare; the shell joins the two into one
    // word. A path right after '>' is mapped too, while the slash inside a/b starts no board path.
    const Case cases[] = {
        {"mkdir -p /database/log/haccp", "mkdir -p '/tmp/r'/database/log/haccp"},
        {"md5create > /var/tmp/empty", "md5create > '/tmp/r'/var/tmp/empty"},
        {"ls /var/tmp/flasherror >/var/tmp/empty", "ls '/tmp/r'/var/tmp/flasherror >'/tmp/r'/var/tmp/empty"},
        {"cp a/b c", "cp a/b c"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(shell_command(c.text), c.want) << c.text;
    // board_path() serves file calls, where quotes would become part of the name, so none are
    // added.
    EXPECT_EQ(board_path("/dev/ttyAM0"), "/tmp/r/dev/ttyAM0");
    // A path already under the root comes back unchanged, so mapping twice does not double the
    // prefix.
    EXPECT_EQ(board_path("/tmp/r/dev/ttyAM0"), "/tmp/r/dev/ttyAM0");
    EXPECT_EQ(board_path("relative/x"), "relative/x");
    unsetenv("PANEL_ROOT");
    board_path_reload();
}

TEST(ShellHelper, OutsideOperandIsExactlyOneWord)
{
    TempRoot root;
    root.use_in_process();
    const char *hostile[] = {
        "a'b;rm -rf x $(id)", "x\"; touch /var/tmp/pwned; \"", "`touch /var/tmp/pwned`", "-rf", "two words", "",
    };
    for (const char *name : hostile) {
        SCOPED_TRACE(name);
        // The operand reaches the command as one argument, byte for byte, and nothing else runs.
        const int status = shell_run("printf '%s' {} > /var/tmp/operand; [ $# -eq 0 ]", {name});
        EXPECT_EQ(shell_exit_code(status), 0);
        EXPECT_EQ(root.read_file("/var/tmp/operand"), name);
        EXPECT_FALSE(root.exists("/var/tmp/pwned"));
        EXPECT_FALSE(root.exists("/x"));
    }
    // Counting words: the hostile name is one.
    EXPECT_EQ(shell_exit_code(shell_run("set -- {}; [ $# -eq 1 ]", {"a'b;rm -rf x $(id)"})), 0);
    unsetenv("PANEL_ROOT");
    board_path_reload();
}

TEST(ShellHelper, ExitStatusLikeSystem)
{
    EXPECT_EQ(shell_exit_code(shell_run("exit 3")), 3);
    EXPECT_EQ(shell_exit_code(shell_run("true")), 0);
    // The shell kills itself here, so there is no exit code to extract and -1 stands for that.
    EXPECT_EQ(shell_exit_code(shell_run("kill -9 $$")), -1);
}

// A root whose path holds blanks, a quote and ';' (a checkout under "My
// projects") is one word of every command: nothing else runs.
TEST(ShellHelper, RootWithBlanksAndSemicolonsStaysOneWord)
{
    TempRoot base;
    const std::string root = base.path() + "/My projects;touch injected;it's";
    // The target directory must exist before the touch and the redirections below.
    ASSERT_EQ(run_command("mkdir -p \"" + root + "/var/tmp\""), 0);
    char here[4096];
    // chdir() changes the whole process, so the old directory is kept and restored for later
    // tests.
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(base.path().c_str()), 0); // where an injected "touch injected" would leave its file
    setenv("PANEL_ROOT", root.c_str(), 1);
    board_path_reload();
    EXPECT_EQ(shell_exit_code(shell_run("mkdir -p /database/log/haccp")), 0);
    EXPECT_EQ(shell_exit_code(shell_run("touch /var/tmp/marker")), 0);
    EXPECT_EQ(shell_exit_code(shell_run("ls /var/tmp/marker >/var/tmp/empty")), 0);
    EXPECT_NE(shell_exit_code(shell_run("ls /var/tmp/missing >/var/tmp/empty 2>&1")), 0);
    EXPECT_EQ(chdir(here), 0);
    unsetenv("PANEL_ROOT");
    board_path_reload();
    struct stat st {};
    // stat() gets the real path without a shell or the helper, so it proves independently where
    // the commands wrote.
    EXPECT_EQ(stat((root + "/database/log/haccp").c_str(), &st), 0);
    EXPECT_EQ(stat((root + "/var/tmp/marker").c_str(), &st), 0);
    EXPECT_EQ(stat((root + "/var/tmp/empty").c_str(), &st), 0);
    EXPECT_FALSE(base.exists("/injected")) << "a command ran from inside the root's path";
    EXPECT_FALSE(base.exists("/My")) << "the root was split at its blank";
}
