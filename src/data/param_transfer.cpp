// param_transfer.cpp - parameter export, import and the merge.
//
// The merge copies rows whole, each column bound as it came, so a name with a
// quote is stored as it is; it writes only into the target copy. Nothing here
// copies over the live database: the import installs its result with
// install_file after the serial number has been written into it, and only
// when every step before succeeded. The model code names the stick folder
// only when it is a plain file name. A file on the stick never carries this
// oven's serial number nor its access passwords: the export blanks the one
// and leaves the password table empty, the import keeps the oven's own
// passwords. Every copy is tested; a failed one is a failed transfer.
#include "data/param_transfer.h"

#include "data/db_support.h"
#include "data/job_files.h"
#include "data/language_tables.h"
#include "data/nameplate.h"
#include "data/usb_stick.h"
#include "frame/device_helpers.h"
#include "frame/wide_text.h"
#include "platform/board_path.h"
#include "platform/shell.h"
#include "screen/page_vars.h"
#include "screen/screen_kit.h"
#include "statemachine/job_pages.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char *kMaxParam = "SELECT MAX(NUMERO) FROM PARAMETRI;";
constexpr const char *kParamRows = "SELECT * FROM PARAMETRI WHERE NUMERO=:numero;";
// The values are positional with no column names, so the target table must have exactly eleven
// columns or the statement does not prepare. Columns standing in another order would be filled
// wrongly without an error.
constexpr const char *kInsertParam = "INSERT INTO PARAMETRI VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11);";
constexpr const char *kNameRows = "SELECT * FROM LINGUA_PARAMETRI WHERE NUMERO=:numero;";
constexpr const char *kInsertName = "INSERT INTO LINGUA_PARAMETRI VALUES(?1, ?2, ?3);";
constexpr const char *kDropParam = "DELETE FROM PARAMETRI WHERE NUMERO=?1;";
constexpr const char *kMaxOverride = "SELECT MAX(INDICE) FROM MOD_PARAMETRI;";
// Seven columns, in the order that kInsertOverride fills them. INDICE is the number the merge
// counts by, so it is also the key.
constexpr const char *kCreateOverrides =
    "CREATE TABLE MOD_PARAMETRI (INDICE int(5) NOT NULL default '0', BOILER int(5) default NULL, GAS int(5) default "
    "NULL, MODELLO int(5) default NULL, NUMEROPAR int(5) default NULL, VALORE int(5) default NULL, LAVAGGIO int(5) "
    "default 0, PRIMARY KEY (INDICE));)";
constexpr const char *kOverrideRows = "SELECT * FROM MOD_PARAMETRI WHERE INDICE=:numero;";
constexpr const char *kInsertOverride = "INSERT INTO MOD_PARAMETRI VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7);";

// Matches on the serial number itself, so a row that holds a different one keeps it. No match
// changes 0 rows, which the export accepts.
constexpr const char *kBlankSerial = "UPDATE DATI_TARGA SET MATRICOLA='' WHERE MATRICOLA=:matricola;";
constexpr const char *kDropPasswords = "DELETE FROM PASSWORD;";
// Picks the row by model. The count of changed rows tells the import whether the file has a plate
// for this oven at all.
constexpr const char *kSetSerial = "UPDATE DATI_TARGA SET MATRICOLA=:matricola WHERE MODELLO=:modello;";
constexpr const char *kPasswords = "SELECT NUMERO, PASSWD FROM PASSWORD;";
constexpr const char *kAddPassword = "INSERT INTO PASSWORD (NUMERO, PASSWD) VALUES (?1, ?2);";
constexpr mode_t kFolderMode = 0665;

void kick() { (void)watchdog_command(WATCHDOG_KICK); }
// Declared ahead because the two child functions call it before its definition further down.
bool open_work_db(const std::string &file, sqlite3 *&db);

std::string work_file(const char *folder, const char *name) { return std::string(folder) + "/" + name; }

// The stick folder of this model, or empty when the model code cannot name one.
std::string model_folder()
{
    const std::string model(model_code.data());
    if (!plain_file_name(model))
        return {};
    return std::string(USB_MOUNT_POINT) + "/" + model;
}

// For a transfer that cannot start: no child exists to wait for, so the screen goes straight to
// the job-done state instead of SCREEN_JOB_WAIT. The two arguments are entries of string_table;
// the third line of text is the same for every such message.
void show_param_message(int line1, int line2)
{
    previous_screen = SCREEN_USER_PARAMETERS;
    popup_offset_x = popup_offset_y = 0;
    previous_page = 769;
    wide_copy(text_slots[1], string_table[static_cast<std::size_t>(line1)].data());
    wide_copy(text_slots[2], string_table[static_cast<std::size_t>(line2)].data());
    wide_copy(text_slots[3], string_table[430].data());
    screen_code = SCREEN_JOB_DONE_PARAMETERS;
    show_message_box(746, 0, 1, 0);
}

// Runs one statement on a work database with the serial number bound as
// :matricola and `model` as :modello (when the statement has it); the rows
// it changed, or -1 when it failed.
int run_bound(sqlite3 *db, const char *text, const char *model = nullptr)
{
    Statement s;
    if (db_prepare(db, text, s) != SQLITE_OK)
        return -1;
    // The index is 0 when the text has no :matricola, as in the password delete, and the binding
    // is then skipped instead of failing.
    const int serial = sqlite3_bind_parameter_index(s.get(), ":matricola");
    if (serial > 0 && db_bind_text16(s.get(), ":matricola", serial_number.data(), wide_len(serial_number.data())) !=
                          SQLITE_OK)
        return -1;
    if (model && db_bind_text(s.get(), ":modello", model) != SQLITE_OK)
        return -1;
    // Only a statement that finishes in one step counts as done, so this helper suits UPDATE and
    // DELETE but not a query that returns rows.
    if (sqlite3_step(s.get()) != SQLITE_DONE)
        return -1;
    // An UPDATE counts the rows it matched, even when the new value equals the old one. So 0 means
    // that no row matched, which is distinct from the -1 of a failure.
    return sqlite3_changes(db);
}

// The oven's own passwords (from its installed copy) in place of the file's.
bool keep_own_passwords(sqlite3 *target, sqlite3 *own)
{
    // The file's rows go first, so that none of them survives beside the oven's own. There is no
    // transaction around the delete and the inserts: a failure in between leaves the target half
    // filled, and the caller must then give that copy up, as the import does.
    if (run_bound(target, kDropPasswords) < 0)
        return false;
    Statement rows;
    if (db_prepare(own, kPasswords, rows) != SQLITE_OK)
        return false;
    int rc;
    while ((rc = sqlite3_step(rows.get())) == SQLITE_ROW) {
        // Each row gets a fresh insert statement. Binding the column value directly keeps its
        // type, so a number, a text or a null arrives as it was stored.
        Statement put;
        if (db_prepare(target, kAddPassword, put) != SQLITE_OK ||
            sqlite3_bind_value(put.get(), 1, sqlite3_column_value(rows.get(), 0)) != SQLITE_OK ||
            sqlite3_bind_value(put.get(), 2, sqlite3_column_value(rows.get(), 1)) != SQLITE_OK ||
            sqlite3_step(put.get()) != SQLITE_DONE)
            return false;
    }
    // The loop also ends on a read error. Only SQLITE_DONE proves that every row was read.
    return rc == SQLITE_DONE;
}

// Runs only in the forked child. _exit skips the usual flushing of stdio, so both streams are
// flushed by hand before it.
[[noreturn]] void end_transfer(const char *folder, bool ok)
{
    // The marker file is how a failure outlives the child, whose exit code is 0 either way.
    if (!ok)
        (void)shell_run("touch {}", {board_path(PARAM_ERROR_MARKER)});
    job_folder_remove(folder);
    // An import has normally unmounted the stick already, right after its copy; for the export
    // this is the only unmount.
    unmount_usb();
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(0);
}

bool export_child_work()
{
    const char *folder = JOB_FOLDER_PARAM_EXPORT;
    const std::string copy = work_file(folder, "parametri.db");
    if (!job_folder_fresh(folder) || !snapshot_database(PARAM_DB_FILE, copy))
        return false;
    kick();
    {
        // The inner block closes the database before the file is copied to the stick, so the copy
        // is taken with both changes finished.
        sqlite3 *db = nullptr;
        if (!open_work_db(board_path(copy), db))
            return false;
        DbCloser closer(db);
        if (run_bound(db, kBlankSerial) < 0 || run_bound(db, kDropPasswords) < 0)
            return false;
    }
    kick();
    const std::string stick = model_folder();
    if (stick.empty()) {
        std::fprintf(stderr, "The model code names no folder: %s\n", model_code.data());
        return false;
    }
    // An existing folder is the normal case from the second export on, so EEXIST is no failure.
    if (mkdir(board_path(stick).c_str(), kFolderMode) != 0 && errno != EEXIST)
        return false;
    kick();
    // Written beside an earlier export and renamed over it only when whole.
    const std::string target = stick + "/parametri.db";
    if (job_copy_file(copy, target + ".new") != 0 ||
        std::rename(board_path(target + ".new").c_str(), board_path(target).c_str()) != 0) {
        (void)unlink(board_path(target + ".new").c_str());
        return false;
    }
    kick();
    return true;
}

bool import_child_work(const std::string &stick_file)
{
    const char *folder = JOB_FOLDER_PARAM_IMPORT;
    const std::string incoming = work_file(folder, "param_flash.db");
    const std::string own = work_file(folder, "param_copy.db");
    if (!job_folder_fresh(folder))
        return false;
    // The result is kept rather than tested at once, so that the stick is unmounted whether or not
    // the copy succeeded. Everything after this works on the job folder alone.
    const bool copied = job_copy_file(stick_file, incoming) == 0;
    kick();
    unmount_usb();
    kick();
    // The order matters: the incoming file is checked before anything is merged into it, and the
    // snapshot gives the merge and the passwords one unchanging source.
    if (!copied || !database_sound(incoming) || !snapshot_database(PARAM_DB_FILE, own))
        return false;
    // The merge finds its two databases by the fixed names param_flash.db and param_copy.db in
    // this folder, so the names above must stay the same as those it opens. It closes both before
    // it returns.
    if (merge_newer_params(folder) != 0)
        return false;
    kick();
    {
        // Both handles live in this block, so the file is closed before install_file takes it.
        sqlite3 *t = nullptr;
        sqlite3 *o = nullptr;
        if (!open_work_db(board_path(incoming), t))
            return false;
        DbCloser close_t(t);
        if (!open_work_db(board_path(own), o))
            return false;
        DbCloser close_o(o);
        const int rows = run_bound(t, kSetSerial, model_code.data());
        if (rows < 0)
            return false;
        if (rows == 0) {
            std::fprintf(stderr, "No rating plate for model %s in the file: not installed\n", model_code.data());
            return false;
        }
        if (!keep_own_passwords(t, o))
            return false;
    }
    kick();
    return install_file(incoming, PARAM_DB_FILE) == 0;
}

bool open_work_db(const std::string &file, sqlite3 *&db)
{
    db = nullptr;
    // Without the create flag a missing file is an error instead of a new empty database.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK)
        return true;
    std::fprintf(stderr, "Can't open database: %s\n", db ? sqlite3_errmsg(db) : "out of memory");
    // SQLite usually hands back a handle even when opening fails, and it must still be closed.
    // Closing a null one does nothing.
    sqlite3_close(db);
    db = nullptr;
    return false;
}

// The maximum of a one-column query (0 for an empty table); false when it fails.
bool max_of(sqlite3 *db, const char *text, long long &out)
{
    Statement s;
    if (db_prepare(db, text, s) != SQLITE_OK)
        return false;
    // MAX over an empty table still returns one row, holding NULL, which reads as 0.
    if (sqlite3_step(s.get()) != SQLITE_ROW)
        return false;
    out = sqlite3_column_int64(s.get(), 0);
    return true;
}

// Inserts every row of `select` (bound :numero = k) of the source into the
// target with `insert`, column by column; `columns` columns, missing ones 0.
bool copy_rows(sqlite3 *source, sqlite3 *target, const char *select, const char *insert, long long k, int columns)
{
    Statement rows;
    if (db_prepare(source, select, rows) != SQLITE_OK || db_bind_int(rows.get(), ":numero", k) != SQLITE_OK)
        return false;
    int rc;
    while ((rc = sqlite3_step(rows.get())) == SQLITE_ROW) {
        kick();
        Statement put;
        if (db_prepare(target, insert, put) != SQLITE_OK)
            return false;
        const int have = sqlite3_column_count(rows.get());
        for (int c = 0; c < columns; ++c) {
            // With seven columns asked for and a six-column source table, c = 6 is bound as 0,
            // which is also the default of LAVAGGIO. Source columns beyond the count are left out.
            const int bound = c < have ? sqlite3_bind_value(put.get(), c + 1, sqlite3_column_value(rows.get(), c))
                                       : sqlite3_bind_int(put.get(), c + 1, 0);
            if (bound != SQLITE_OK)
                return false;
        }
        if (sqlite3_step(put.get()) != SQLITE_DONE)
            return false;
    }
    return rc == SQLITE_DONE;
}

} // namespace

// Brings the incoming file (t) up to the numbering of the oven's copy (s). Only numbers above the
// highest in t are added; rows that t already has keep its values, even where s differs. Returns 0
// also when nothing was missing, and -1 may leave t partly merged.
std::int32_t merge_newer_params(const std::string &board_folder)
{
    sqlite3 *t = nullptr;
    sqlite3 *s = nullptr;
    if (!open_work_db(board_path(board_folder + "/param_flash.db"), t))
        return -1;
    DbCloser close_t(t);
    if (!open_work_db(board_path(board_folder + "/param_copy.db"), s))
        return -1;
    DbCloser close_s(s);

    long long n_t = 0, n_s = 0;
    if (!max_of(t, kMaxParam, n_t) || !max_of(s, kMaxParam, n_s))
        return -1;
    std::printf("Numero parametri %lld, copia %lld\n", n_t, n_s);
    if (n_t < n_s) {
        // With 300 in the file and 311 in the copy, parameters 301 to 311 are added.
        for (long long k = n_t + 1; k <= n_s; ++k)
            if (!copy_rows(s, t, kParamRows, kInsertParam, k, 11))
                return -1;
        for (long long k = n_t + 1; k <= n_s; ++k) {
            // One parameter may have several name rows, one per language, and all of them are
            // copied. If that fails, the parameter is removed again before the merge gives up.
            if (copy_rows(s, t, kNameRows, kInsertName, k, 3))
                continue;
            Statement drop;
            if (db_prepare(t, kDropParam, drop) == SQLITE_OK && sqlite3_bind_int64(drop.get(), 1, k) == SQLITE_OK)
                (void)sqlite3_step(drop.get());
            return -1;
        }
    } else {
        std::printf("Aggiornamento tecnici non necessario\n");
    }

    long long m_t = 0, m_s = 0;
    {
        Statement probe;
        // Preparing a query resolves its table, so this fails when MOD_PARAMETRI does not exist.
        // The new table is empty, its maximum reads as 0, and the overrides from INDICE 1 on are
        // then copied.
        if (db_prepare(t, kMaxOverride, probe) != SQLITE_OK) {
            Statement create;
            if (db_prepare(t, kCreateOverrides, create) != SQLITE_OK || sqlite3_step(create.get()) != SQLITE_DONE)
                return -1;
        }
    }
    if (!max_of(t, kMaxOverride, m_t)) {
        std::printf("step error\n");
        return -1;
    }
    if (!max_of(s, kMaxOverride, m_s))
        return -1;
    std::printf("Numero Modifica parametri %lld, copia %lld\n", m_t, m_s);
    if (m_t < m_s) {
        for (long long k = m_t + 1; k <= m_s; ++k)
            if (!copy_rows(s, t, kOverrideRows, kInsertOverride, k, 7))
                return -1;
    } else {
        std::printf("Aggiornamento Modifica non necessario\n");
    }
    if (n_t < n_s || m_t < m_s)
        std::printf("copia nuovi parametri\n");
    std::fflush(stdout);
    return 0;
}

void export_params_usb()
{
    job_code = JOB_EXPORT_PARAMETERS;
    kick();
    // Mounted before the fork, so that the parent can still show the message; after it the child
    // alone works with the stick and unmounts it.
    if (mount_usb() != 0) {
        show_param_message(360, 361);
        return;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("The fork failed!");
        return;
    }
    // The child first removes the marker of an earlier run, so that an old failure is not taken
    // for this one. end_transfer never returns, so the child cannot fall through into the parent's
    // lines below.
    if (pid == 0) {
        (void)shell_run("rm -f {}", {board_path(PARAM_ERROR_MARKER)});
        kick();
        end_transfer(JOB_FOLDER_PARAM_EXPORT, export_child_work());
    }
    job_pid = pid;
    screen_code = SCREEN_JOB_WAIT;
    kick();
}

void import_params_usb()
{
    job_code = JOB_IMPORT_PARAMETERS;
    kick();
    if (mount_usb() != 0) {
        show_param_message(360, 361);
        redraw_request = 1;
        return;
    }
    kick();
    const std::string folder = model_folder();
    // An unusable model code keeps the path empty and ends in the same message as a missing file,
    // instead of looking for a file at the root.
    const std::string file = folder.empty() ? std::string() : folder + "/parametri.db";
    if (file.empty() || !board_file_exists(file)) {
        show_param_message(453, 454);
        redraw_request = 1;
        return;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("The fork failed!");
        return;
    }
    if (pid == 0) {
        (void)shell_run("rm -f {}", {board_path(PARAM_ERROR_MARKER)});
        end_transfer(JOB_FOLDER_PARAM_IMPORT, import_child_work(file));
    }
    // Only the parent gets here; it records the child and switches to the wait screen without
    // blocking.
    job_pid = pid;
    screen_code = SCREEN_JOB_WAIT;
    kick();
}
