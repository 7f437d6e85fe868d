// recipe_transfer.cpp - recipe export, the import probe and the SQL import.
//
// The dump is read line by line (a line ends at its first CR, else its first
// LF). Lines of summaries (">", "<") are skipped, an empty line closes a
// recipe block, any other line must be one INSERT into a recipe table. The
// substitutions are made on the text (the language code, "'#nr'" by the
// recipe number) except the name: the text from the marker "#'" on becomes a
// bound value, cut to 30 UTF-16 units at most and never inside a character.
// The first recipe gets the number after the highest one stored.
#include "data/recipe_transfer.h"

#include "data/db_support.h"
#include "data/job_files.h"
#include "data/language_tables.h"
#include "data/machine_state.h"
#include "data/param_store.h"
#include "data/recipe_db.h"
#include "data/recipe_lists.h"
#include "data/recipe_write.h"
#include "data/usb_stick.h"
#include "frame/device_helpers.h"
#include "frame/program_frame.h"
#include "frame/wide_text.h"
#include "platform/board_path.h"
#include "platform/shell.h"
#include "screen/page_engine.h"
#include "screen/page_vars.h"
#include "screen/screen_kit.h"
#include "screens/recipe_lists.h"
#include "statemachine/job_pages.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unistd.h>

// Source bits still to be handled: an export zeroes them all, starting an SQL import clears only
// its own bit. probe_import_source returns its bits and does not store them here.
std::uint8_t usb_import_source = 0;
// Set by the parent process once a job runs: the marked recipes for an export, the recipes stored
// beforehand for an SQL import.
std::int32_t usb_job_count = 0;
// Number of the recipe block being read. It is set and raised in the forked import process, so the
// parent's copy does not follow.
std::int32_t import_next_id = 0;
std::uint16_t import_total = 0;

namespace {

// Used by both the text check and the authorizer. No name is the beginning of another, so the
// order does not matter for the prefix compare.
constexpr const char *kRecipeTables[] = {"RICETTA", "LINGUA_RICETTA", "FASE", "MULTISONDA", "LIVELLO", "LINGUA_LIVELLO"};
constexpr const char *kCopyFile = "/var/tmp/utente_copy.db";
constexpr const char *kCopyList = "/var/tmp/utente_copy.md5";
constexpr const char *kMaxRecipe = "SELECT MAX (ID_RICETTA) FROM RICETTA;";
constexpr int kNameUnits = 25;
constexpr int kSuffixUnits = 5;
// Highest count at which one more recipe may still be added: 399 stored lets one in, 400 refuses.
// That keeps the total within the 400 list rows.
constexpr int kRecipeLimit = 399;

void kick() { (void)watchdog_command(WATCHDOG_KICK); }

} // namespace

// Shows up to two result texts and always text 430 in the third slot. A text number of 0 leaves
// its line empty, so callers can report just one of two causes.
void show_recipe_job_result(int line1, int line2)
{
    previous_screen = SCREEN_RECIPE_MANAGEMENT;
    popup_offset_x = popup_offset_y = 0;
    previous_page = 721;
    const int texts[] = {line1, line2, 430};
    for (std::size_t slot = 1; slot <= 3; ++slot) {
        const int t = texts[slot - 1];
        if (t > 0)
            wide_copy(text_slots[slot], string_table[static_cast<std::size_t>(t)].data());
        else
            text_slots[slot][0] = 0;
    }
    screen_code = SCREEN_JOB_DONE_RECIPES;
    show_message_box(746, 0, 1, 0);
    redraw_request = 1;
}

namespace {

// Uses the same box as the result, but leaves screen_code and the job variables to the caller.
void show_wait_page()
{
    popup_offset_x = popup_offset_y = 0;
    wide_copy(text_slots[1], string_table[269].data());
    text_slots[2][0] = 0;
    text_slots[3][0] = 0;
    show_message_box(746, -1, 1, 0);
    refresh_page();
}

bool table_allowed(const char *table)
{
    // The name is compared whole and without regard to case, as SQLite treats table names.
    if (!table)
        return false;
    for (const char *t : kRecipeTables)
        if (sqlite3_stricmp(t, table) == 0)
            return true;
    return false;
}

// Inserts into the recipe tables and nothing else.
int dump_authorizer(void *, int action, const char *a, const char *, const char *database, const char *)
{
    // For an insert SQLite passes the table name first and the database name third, so a table of
    // the same name in a temporary or attached database is refused.
    if (action == SQLITE_INSERT && table_allowed(a) && (!database || std::strcmp(database, "main") == 0))
        return SQLITE_OK;
    // Denying makes the prepare itself fail. A subquery or a function call inside VALUES raises
    // its own action code and ends here too.
    return SQLITE_DENY;
}

// The statement must begin INSERT INTO <recipe table> (quoted or not) VALUES.
bool looks_like_recipe_insert(std::string_view line)
{
    constexpr std::string_view head = "INSERT INTO ";
    // The length is tested first so that the compare stays inside the line. Exactly one space is
    // accepted between the words and after INTO.
    if (line.size() < head.size() || sqlite3_strnicmp(line.data(), head.data(), static_cast<int>(head.size())) != 0)
        return false;
    line.remove_prefix(head.size());
    const bool quoted = !line.empty() && line.front() == '"';
    if (quoted)
        line.remove_prefix(1);
    for (const char *t : kRecipeTables) {
        const std::size_t n = std::strlen(t);
        // Only a prefix match. The test for VALUES below rejects longer names: RICETTA_X leaves
        // "_X VALUES" and fails.
        if (line.size() < n || sqlite3_strnicmp(line.data(), t, static_cast<int>(n)) != 0)
            continue;
        // Works on a copy, so that the next table name is again compared from the start of the
        // line.
        std::string_view rest = line.substr(n);
        if (quoted) {
            if (rest.empty() || rest.front() != '"')
                continue;
            rest.remove_prefix(1);
        }
        while (!rest.empty() && rest.front() == ' ')
            rest.remove_prefix(1);
        // A column list is refused, because "(" then stands where VALUES must be.
        if (rest.size() >= 6 && sqlite3_strnicmp(rest.data(), "VALUES", 6) == 0)
            return true;
    }
    return false;
}

// UTF-8 into UTF-16 units (a bad sequence becomes U+FFFD).
std::u16string widen_utf8(std::string_view s)
{
    std::u16string out;
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The default covers a stray byte and a sequence cut off by the end of the text: one
        // replacement character, one byte consumed, then decoding goes on.
        unsigned cp = 0xFFFD;
        std::size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c >> 5) == 6 && i + 1 < s.size()) {
            // Example: C3 A8 gives (3 << 6) | 0x28 = 0xE8, the letter è.
            cp = ((c & 0x1F) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3F);
            len = 2;
        } else if ((c >> 4) == 14 && i + 2 < s.size()) {
            cp = ((c & 0x0F) << 12) | ((static_cast<unsigned char>(s[i + 1]) & 0x3F) << 6) |
                 (static_cast<unsigned char>(s[i + 2]) & 0x3F);
            len = 3;
        } else if ((c >> 3) == 30 && i + 3 < s.size()) {
            cp = ((c & 0x07) << 18) | ((static_cast<unsigned char>(s[i + 1]) & 0x3F) << 12) |
                 ((static_cast<unsigned char>(s[i + 2]) & 0x3F) << 6) | (static_cast<unsigned char>(s[i + 3]) & 0x3F);
            len = 4;
        }
        // Above 0xFFFF a character needs two units. Example: U+1F600 less 0x10000 is 0xF600, which
        // gives 0xD83D and 0xDE00.
        if (cp >= 0x10000 && cp <= 0x10FFFF) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            // A value above 0xFFFF here lies beyond U+10FFFF, which a four-byte sequence can
            // encode but UTF-16 cannot.
            out += static_cast<char16_t>(cp > 0xFFFF ? 0xFFFD : cp);
        }
        i += len;
    }
    return out;
}

// At most `units` units, never half of a surrogate pair.
std::u16string cut_units(const std::u16string &s, std::size_t units)
{
    if (s.size() <= units)
        return s;
    std::size_t n = units;
    // If the last unit kept is the first half of a pair, it goes too: with a limit of 30 and such
    // a unit at index 29, 29 units are returned.
    if (n > 0 && s[n - 1] >= 0xD800 && s[n - 1] <= 0xDBFF)
        --n;
    return s.substr(0, n);
}

// Runs one statement line under the authorizer; the name, when given, is
// bound to the one parameter the line then carries.
bool run_statement(const std::string &sql, const std::u16string *name)
{
    // Stays set until the step is done, since SQLite may prepare a statement again while stepping
    // it.
    sqlite3_set_authorizer(user_db, dump_authorizer, nullptr);
    Statement s;
    const char *tail = nullptr;
    sqlite3_stmt *raw = nullptr;
    const int rc = sqlite3_prepare_v2(user_db, sql.c_str(), static_cast<int>(sql.size()), &raw, &tail);
    s.reset(raw);
    // SQLite reports success with no statement for text that holds only blanks or a comment, so
    // both are tested.
    bool ok = rc == SQLITE_OK && raw != nullptr;
    // One statement a line: anything after it is refused.
    for (const char *p = tail; ok && p && *p; ++p)
        ok = *p == ' ' || *p == '\t' || *p == '\n';
    // A parameter left unbound would be stored as NULL, so a line without a name may contain none.
    if (ok)
        ok = sqlite3_bind_parameter_count(raw) == (name ? 1 : 0);
    // The length is in bytes, two for each unit. SQLite takes its own copy of the text.
    if (ok && name)
        ok = sqlite3_bind_text16(raw, 1, name->data(), static_cast<int>(name->size() * 2), SQLITE_TRANSIENT) == SQLITE_OK;
    if (ok)
        ok = sqlite3_step(raw) == SQLITE_DONE;
    if (!ok)
        std::fprintf(stderr, "import: statement refused or failed: %s\n", sqlite3_errmsg(user_db));
    s.reset();
    // Must be cleared before returning: the authorizer would also deny the BEGIN, COMMIT and
    // ROLLBACK that run_sql_dump sends through run_plain.
    sqlite3_set_authorizer(user_db, nullptr, nullptr);
    return ok;
}

// For the transaction commands, which run without the authorizer. The error text is freed unread;
// freeing null is harmless.
bool run_plain(const char *sql)
{
    char *message = nullptr;
    const int rc = sqlite3_exec(user_db, sql, nullptr, nullptr, &message);
    sqlite3_free(message);
    return rc == SQLITE_OK;
}

// The language code's first two characters, when they are letters.
bool language_pair(char out[2])
{
    // Both bounds are needed: the number of languages in use and the size of the array.
    if (current_language >= language_count || current_language >= LANGUAGE_LIST_ENTRIES)
        return false;
    const char *code = language_list[current_language].code.data();
    for (int i = 0; i < 2; ++i) {
        // The two characters are written straight into SQL text, so a quote, a digit or the end of
        // a short code must not get through.
        const char c = code[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            return false;
        out[i] = c;
    }
    return true;
}

// A statement line with its substitutions; false when the line is refused.
bool prepare_line(std::string &line, std::u16string &name, bool &named)
{
    if (!looks_like_recipe_insert(line))
        return false;
    char code[2];
    // Example: with the current language "it", VALUES ('en' becomes VALUES ('it'. The characters
    // are overwritten in place, so the line keeps its length.
    for (const char *marker : {"\"LINGUA_RICETTA\" VALUES ('", "\"LINGUA_LIVELLO\" VALUES ('"}) {
        const std::size_t at = line.find(marker);
        if (at == std::string::npos)
            continue;
        const std::size_t p = at + std::strlen(marker);
        if (p + 2 > line.size() || !language_pair(code))
            return false;
        line[p] = code[0];
        line[p + 1] = code[1];
        break;
    }
    // A line without the placeholder is refused, since it would not be tied to the recipe of its
    // block.
    const std::size_t nr = line.find("'#nr'");
    if (nr == std::string::npos)
        return false;
    char digits[16];
    std::snprintf(digits, sizeof digits, "%05d", import_next_id);
    // Numbers above 99999 need six digits and are refused. Number 42 is written as 00042, which
    // SQL reads as 42.
    if (std::strlen(digits) != 5)
        return false;
    line.replace(nr, 5, digits);
    named = false;
    const std::size_t mark = line.find("#'");
    if (mark == std::string::npos)
        return true;
    // This text never becomes part of the SQL, so quotes inside a name need no doubling.
    std::string raw = line.substr(mark + 2);
    // A name written with its closing "');" keeps only the name.
    if (raw.size() >= 3 && raw.compare(raw.size() - 3, 3, "');") == 0)
        raw.resize(raw.size() - 3);
    // Made unique as it will be stored: at most 30 units.
    std::u16string wide = cut_units(widen_utf8(raw), kNameUnits + kSuffixUnits);
    // Starts zeroed, so the name copied in ends with a zero unit.
    WideText unique{};
    for (std::size_t i = 0; i < wide.size(); ++i)
        unique[i] = wide[i];
    recipe_name_arg = unique.data();
    const int rc = make_unique_recipe_name();
    // Put back before any return, because the pointer would otherwise refer to a local buffer that
    // is gone.
    recipe_name_arg = recipe_name_work.data();
    if (rc != 0)
        return false;
    const std::u16string made(unique.data(), static_cast<std::size_t>(wide_len(unique.data())));
    // Cut once more, since making the name unique can change its length.
    name = cut_units(made, kNameUnits + kSuffixUnits);
    // Example: VALUES ('it',00042,#'Pane'); becomes VALUES ('it',00042,?); and Pane is bound to
    // the parameter.
    line = line.substr(0, mark) + "?);";
    named = true;
    return true;
}

} // namespace

// Returns the number of named lines imported, or -1 on failure. Blocks are committed one by one,
// so those already closed stay stored when a later one fails. The caller must have opened user_db
// and set import_next_id.
int run_sql_dump(const std::string &board_dump, int before)
{
    std::FILE *in = std::fopen(board_path(board_dump).c_str(), "rb");
    if (!in)
        return -1;
    int imported = 0;
    bool open_transaction = false;
    bool failed = false;
    std::string line;
    bool too_long = false;
    int c = 0;
    bool ended = false;
    while (!ended && !failed) {
        kick();
        line.clear();
        too_long = false;
        // One line: up to its CR or LF; a CR LF pair ends one line.
        while ((c = std::fgetc(in)) != EOF && c != '\n' && c != '\r') {
            // An overlong line is still read to its end but no longer stored, so memory stays
            // bounded; it is refused below.
            if (line.size() < DUMP_LINE_MAX)
                line += static_cast<char>(c);
            else
                too_long = true;
        }
        if (c == '\r') {
            const int next = std::fgetc(in);
            // The byte after a lone CR belongs to the next line and is put back.
            if (next != '\n' && next != EOF)
                std::ungetc(next, in);
        }
        if (c == EOF && line.empty())
            break;
        // A last line without a line end is still run; the loop stops after it.
        ended = c == EOF;
        // SQLite stops reading at a zero byte, so the rest of such a line would go unnoticed.
        if (too_long || line.find('\0') != std::string::npos) {
            failed = true;
            break;
        }
        if (!line.empty() && (line.front() == '>' || line.front() == '<'))
            continue;
        if (line.empty()) {
            if (open_transaction && !run_plain("COMMIT;")) {
                failed = true;
                break;
            }
            open_transaction = false;
            // Checked only between blocks. With 398 stored, the second imported recipe makes 400
            // and reading stops; this counts as success and later recipes are left out.
            if (imported + before > kRecipeLimit)
                break;
            // Each empty line raises the number, so two in a row leave a gap in the numbering.
            ++import_next_id;
            continue;
        }
        std::u16string name;
        bool named = false;
        if (!prepare_line(line, name, named)) {
            std::fprintf(stderr, "import: line refused\n");
            failed = true;
            break;
        }
        if (named) {
            ++imported;
            // The first named line of a block opens the transaction, before its own insert runs.
            if (!open_transaction) {
                if (!run_plain("BEGIN TRANSACTION;")) {
                    failed = true;
                    break;
                }
                open_transaction = true;
            }
        }
        if (!run_statement(line, named ? &name : nullptr))
            failed = true;
    }
    std::fclose(in);
    // Reached with an open transaction when the file ends without a closing empty line, or after
    // an error; a rollback undoes only the block under way.
    if (open_transaction) {
        if (failed)
            (void)run_plain("ROLLBACK;");
        else if (!run_plain("COMMIT;"))
            failed = true;
    }
    if (!failed && imported > 0)
        flag_copia_db |= BACKUP_USER_RECIPES;
    return failed ? -1 : imported;
}

// The parent counts, mounts and shows the wait page; a forked child trims a copy of the database
// and writes it to the stick. The child reports through its exit code and the error marker file.
void export_recipes_usb()
{
    job_code = JOB_EXPORT_RECIPES;
    count_user_recipes();
    // Kept in locals because reading the list in the child also sets db_row_count.
    const std::int32_t count = db_row_count;
    const int marked = marked_count;
    usb_import_source = 0;
    if (mount_usb() != 0) {
        show_recipe_job_result(360, 361);
        return;
    }
    if (marked == 0) {
        unmount_usb();
        show_recipe_job_result(419, 420);
        return;
    }
    // Text still buffered at the fork would be printed by both processes.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("The fork failed!");
        return;
    }
    if (pid == 0) {
        bool ok = true;
        (void)shell_run("rm -f {}", {board_path(RECIPE_ERROR_MARKER)});
        std::printf("Ricette da copiare totali %d selezionate %d\n", count, marked);
        ok = snapshot_database("/database/utente.db", kCopyFile);
        // The rows the user marked on: the list as the page shows it.
        read_recipe_db(RECIPE_OP_LIST_USER);
        const int rows = recipe_db_error == 0 ? db_row_count : 0;
        const bool hidden_levels = param(184) != 0;
        // The copy goes out untrimmed only if every listed row is marked, the list shows as many
        // recipes as were counted, and none are hidden.
        if (ok && marked >= rows && rows == count && !hidden_levels) {
            std::printf("all ricette\n");
        } else if (ok) {
            for (int i = 0; i < rows && i < static_cast<int>(recipe_marks.size()); ++i) {
                kick();
                // A nonzero mark keeps the recipe; the others are deleted from the copy, not from
                // the user database.
                if (recipe_marks[static_cast<std::size_t>(i)] != 0)
                    continue;
                recipe_list_row = static_cast<std::uint16_t>(i);
                delete_recipes(RECIPE_OP_DELETE_IN_COPY);
                ok = ok && recipe_db_error == 0;
            }
            if (hidden_levels) {
                // Recipes the list does not show were never chosen: they stay home.
                sqlite3 *db = nullptr;
                // RICETTA is emptied last, because the deletes before it look up the recipe
                // numbers there.
                ok = ok && sqlite3_open_v2(board_path(kCopyFile).c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                     sqlite3_exec(db,
                                  "DELETE FROM LINGUA_LIVELLO WHERE RICETTA IN (SELECT ID_RICETTA FROM RICETTA WHERE "
                                  "CATEGORIA IN (20, 21));"
                                  "DELETE FROM LIVELLO WHERE RICETTA IN (SELECT ID_RICETTA FROM RICETTA WHERE "
                                  "CATEGORIA IN (20, 21));"
                                  "DELETE FROM FASE WHERE RICETTA IN (SELECT ID_RICETTA FROM RICETTA WHERE CATEGORIA "
                                  "IN (20, 21));"
                                  "DELETE FROM MULTISONDA WHERE RICETTA IN (SELECT ID_RICETTA FROM RICETTA WHERE "
                                  "CATEGORIA IN (20, 21));"
                                  "DELETE FROM LINGUA_RICETTA WHERE RICETTA IN (SELECT ID_RICETTA FROM RICETTA WHERE "
                                  "CATEGORIA IN (20, 21));"
                                  "DELETE FROM RICETTA WHERE CATEGORIA IN (20, 21);",
                                  nullptr, nullptr, nullptr) == SQLITE_OK;
                // Needed even after a failed open, which can still leave a handle; closing null
                // does nothing.
                sqlite3_close(db);
            }
        }
        // Runs after the deletions, so that the checksum fits the file as it is exported.
        if (ok && md5create_ok != 0)
            ok = shell_run("md5create {} {}", {board_path(kCopyFile), board_path(kCopyList)}) == 0;
        for (const char *name : {"utente_copy.db", "utente_copy.md5"}) {
            const std::string from = std::string("/var/tmp/") + name;
            if (!ok || !board_file_exists(from))
                continue;
            const std::string target = std::string(USB_MOUNT_POINT) + "/" + name;
            // Copied under a temporary name and then renamed, so an earlier export on the stick is
            // not replaced until the new copy is complete.
            ok = job_copy_file(from, target + ".new") == 0 &&
                 std::rename(board_path(target + ".new").c_str(), board_path(target).c_str()) == 0;
            if (!ok)
                (void)unlink(board_path(target + ".new").c_str());
        }
        (void)shell_run("rm -f /var/tmp/utente_copy.db /var/tmp/utente_copy.md5");
        unmount_usb();
        if (!ok)
            (void)shell_run("touch {}", {board_path(RECIPE_ERROR_MARKER)});
        std::printf("fine export\n");
        std::fflush(stdout);
        // Leaves without the exit handlers inherited from the parent, and so without flushing;
        // hence the explicit flush before it.
        _exit(ok ? 0 : 1);
    }
    job_pid = pid;
    show_wait_page();
    screen_code = SCREEN_JOB_WAIT;
    usb_job_count = marked;
    kick();
}

// Both bits can be set together; 0 means a stick with neither file. Without a stick, import_total
// keeps its old value.
std::uint8_t probe_import_source()
{
    kick();
    if (mount_usb() != 0)
        return IMPORT_SOURCE_NO_STICK;
    std::uint8_t bits = 0;
    kick();
    if (board_file_exists(std::string(USB_MOUNT_POINT) + "/utexport.sql"))
        bits |= IMPORT_SOURCE_SQL;
    kick();
    if (board_file_exists(std::string(USB_MOUNT_POINT) + "/utente_copy.db"))
        bits |= IMPORT_SOURCE_COPY;
    count_user_recipes();
    import_total = static_cast<std::uint16_t>(db_row_count);
    return bits;
}

// Works from a local copy of the dump, checked before a child process imports it. As with the
// export, the child's result is its exit code and the marker file.
void import_recipes_sql()
{
    count_user_recipes();
    const std::int32_t before = db_row_count;
    if (before > kRecipeLimit) {
        recipe_db_error = RDB_USER_FULL;
        return;
    }
    // Raised while the stick is copied and the import runs. The early returns below put 10 back; a
    // started job leaves it at 15.
    watchdog_timeout = 15;
    if (mount_usb() != 0) {
        watchdog_timeout = 10;
        show_recipe_job_result(360, 361);
        return;
    }
    const char *folder = JOB_FOLDER_RECIPE_IMPORT;
    const std::string dump = std::string(folder) + "/utexport.sql";
    const std::string list = std::string(folder) + "/utexport.md5";
    bool copied = job_folder_fresh(folder) &&
                  job_copy_file(std::string(USB_MOUNT_POINT) + "/utexport.sql", dump) == 0;
    if (md5create_ok != 0)
        copied = copied && job_copy_file(std::string(USB_MOUNT_POINT) + "/utexport.md5", list) == 0;
    // From here on only the local copies are read, so the stick is no longer needed.
    unmount_usb();
    // A failed copy counts as matching, so that only its own text is shown: 379 for the copy, 378
    // for a checksum that differs.
    const bool matches = !copied || md5_list_matches(list);
    if (!copied || !matches) {
        watchdog_timeout = 10;
        show_recipe_job_result(matches ? 0 : 378, copied ? 0 : 379);
        job_folder_remove(folder);
        return;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("The fork failed!");
        watchdog_timeout = 10;
        job_folder_remove(folder);
        return;
    }
    if (pid == 0) {
        kick();
        (void)shell_run("rm -f {}", {board_path(RECIPE_ERROR_MARKER)});
        bool ok = false;
        // Opened in the child, because an SQLite connection must not be carried across a fork.
        open_user_db();
        if (user_db) {
            Statement s;
            if (db_prepare(user_db, kMaxRecipe, s) == SQLITE_OK && sqlite3_step(s.get()) == SQLITE_ROW) {
                // The maximum of an empty table is NULL, which reads as 0, so the first recipe
                // gets number 1; with 41 as the highest it gets 42.
                import_next_id = sqlite3_column_int(s.get(), 0) + 1;
                s.reset();
                // A dump without any recipe returns 0 and counts as success.
                ok = run_sql_dump(dump, before) >= 0;
            } else {
                recipe_db_error = RDB_SQL_IMPORT_FAILED;
            }
            // SQLite refuses to close a connection that still has a statement open.
            s.reset();
            sqlite3_close(user_db);
            user_db = nullptr;
        }
        // Left to the child once the job has started, since the child reads the dump from this
        // folder.
        job_folder_remove(folder);
        if (!ok)
            (void)shell_run("touch {}", {board_path(RECIPE_ERROR_MARKER)});
        std::fflush(stdout);
        _exit(ok ? 0 : 1);
    }
    job_pid = pid;
    // The SQL source is used up; the bit for a database copy stays as it was.
    usb_import_source &= static_cast<std::uint8_t>(~IMPORT_SOURCE_SQL);
    screen_code = SCREEN_JOB_WAIT;
    usb_job_count = before;
    kick();
}
