// language_tables.cpp - reading "/database/lingue.db".
//
// Each load opens the file read-only, runs its statements and closes it on
// every path. The string table is cleared once and then filled by INDICE, so
// a language that lacks a slot shows that slot empty and every other slot as
// stored. Codes are copied with a bound: a code longer than 5 characters is
// cut to 5.
#include "data/language_tables.h"

#include "data/db_support.h"
#include "data/param_store.h"
#include "frame/device_helpers.h"

#include <cstring>

// Fills the language list, the interface texts and the accents in memory from the language
// database. load_language_list has to come first, because the other loads take their language code
// from language_list through current_language_code. load_string_table reads the texts and then
// calls load_accent_table, whose result becomes current_charset. The loads share the one handle
// lingue_db, so they must not overlap. A failed statement is recorded by fail and ends the load
// early, leaving tables not yet reached as they were.
std::array<LanguageEntry, LANGUAGE_LIST_ENTRIES> language_list{};
std::uint8_t language_count = 0;
std::array<StringSlot, STRING_SLOTS> string_table{};
std::array<AccentEntry, ACCENT_KEYS> accent_table{};
std::uint8_t current_charset = 0;

sqlite3 *lingue_db = nullptr;
std::int16_t lingue_db_result = 0;
std::int16_t lingue_db_error = 0;
// Meaningful only with error 18 or 19: open_language_db clears lingue_db_error but not this, so an
// older step can remain.
std::uint8_t lingue_db_step = 0;
std::int16_t lingue_db_rows = 0;

namespace {

constexpr const char *kLinguaDbFile = "/database/lingue.db";

constexpr const char *kSchemaVersion = "PRAGMA schema_version;";
constexpr const char *kUserVersion = "PRAGMA user_version;";
// The columns are read by position, 1 for the code and 2 for the name, so the table's column order
// matters.
constexpr const char *kLanguageList = "SELECT * FROM LISTA_LINGUA ORDER BY INDICE;";
constexpr const char *kStrings = "SELECT STRINGA, INDICE FROM LINGUA WHERE LINGUA=:lingua ORDER BY INDICE;";
constexpr const char *kCharset = "SELECT CHARSET FROM LISTA_CHARSET WHERE LINGUA=:lingua;";
constexpr const char *kAccents = "SELECT * FROM CHARSET_ACCENTI WHERE CHARSET=:charset;";

void kick() { (void)watchdog_command(WATCHDOG_KICK); }

void fail(std::int16_t error, int rc, std::uint8_t step)
{
    lingue_db_result = static_cast<std::int16_t>(rc);
    lingue_db_error = error;
    lingue_db_step = step;
}

// Only a failed prepare counts as failure; a query without a row stores 0 and still returns true.
bool read_version(const char *text, std::size_t entry)
{
    Statement s;
    const int rc = db_prepare(lingue_db, text, s);
    if (rc != SQLITE_OK) {
        fail(LINGUE_DB_VERSION_FAILED, rc, 7);
        return false;
    }
    db_versions[entry] = 0;
    if (sqlite3_step(s.get()) == SQLITE_ROW)
        db_versions[entry] = static_cast<std::uint32_t>(sqlite3_column_int64(s.get(), 0));
    return true;
}

// Keeps the latest step result, so after a complete read lingue_db_result holds SQLITE_DONE, not
// SQLITE_OK.
int step(sqlite3_stmt *statement)
{
    const int rc = sqlite3_step(statement);
    lingue_db_result = static_cast<std::int16_t>(rc);
    return rc;
}

} // namespace

void open_language_db()
{
    lingue_db_error = 0;
    const int rc = db_open_installed(kLinguaDbFile, lingue_db, DbAccess::read_only);
    lingue_db_result = static_cast<std::int16_t>(rc);
    if (rc != SQLITE_OK)
        lingue_db_error = LINGUE_DB_OPEN_FAILED;
}

const char *current_language_code()
{
    // The index comes from the resume row and may not fit the list now loaded. Before any list is
    // loaded language_count is 0, so every index gives "".
    if (current_language >= language_count || current_language >= LANGUAGE_LIST_ENTRIES)
        return "";
    return language_list[current_language].code.data();
}

void load_language_list()
{
    open_language_db();
    DbCloser closer(lingue_db);
    if (!lingue_db)
        return;
    if (!read_version(kSchemaVersion, 4) || !read_version(kUserVersion, 5))
        return;
    Statement s;
    int rc = db_prepare(lingue_db, kLanguageList, s);
    if (rc != SQLITE_OK)
        return fail(LINGUE_DB_LIST_FAILED, rc, 1);
    rc = step(s.get());
    // The first row is fetched before anything is overwritten, so an empty table leaves the
    // previous list and count in place.
    if (rc != SQLITE_ROW)
        return fail(LINGUE_DB_LIST_FAILED, rc, 3);
    int n = 0;
    while (rc == SQLITE_ROW && n < LANGUAGE_LIST_ENTRIES) {
        kick();
        LanguageEntry &entry = language_list[static_cast<std::size_t>(n)];
        // Zeroing all 6 characters first guarantees the terminator, since strncpy adds none when
        // it copies its full 5. A null code stays empty.
        entry.code.fill('\0');
        if (const auto *code = reinterpret_cast<const char *>(sqlite3_column_text(s.get(), 1)))
            std::strncpy(entry.code.data(), code, LANGUAGE_CODE_CHARS);
        db_column_text16(s.get(), 2, entry.name.data(), WIDE_TEXT_UNITS);
        entry.name[WIDE_TEXT_UNITS] = 0;
        ++n;
        rc = step(s.get());
    }
    // Set only after the loop; entries past n may still hold an earlier list, so readers must stop
    // at this count.
    language_count = static_cast<std::uint8_t>(n);
    lingue_db_rows = static_cast<std::int16_t>(n);
}

void load_string_table()
{
    {
        // The enclosing block closes this connection before load_accent_table opens its own into
        // the same lingue_db.
        open_language_db();
        DbCloser closer(lingue_db);
        if (!lingue_db)
            return;
        Statement s;
        int rc = db_prepare(lingue_db, kStrings, s);
        if (rc != SQLITE_OK)
            return fail(LINGUE_DB_LIST_FAILED, rc, 1);
        rc = db_bind_text(s.get(), ":lingua", current_language_code());
        if (rc != SQLITE_OK)
            return fail(LINGUE_DB_LIST_FAILED, rc, 2);
        kick();
        rc = step(s.get());
        kick();
        if (rc != SQLITE_ROW)
            return fail(LINGUE_DB_LIST_FAILED, rc, 3);
        // Cleared only once a first row has arrived, so a language without any texts keeps the
        // previous ones on show.
        for (StringSlot &slot : string_table)
            slot.fill(0);
        int r = 0;
        while (rc == SQLITE_ROW && r < STRING_SLOTS) {
            // INDICE, not the row's position, picks the slot. Rows with INDICE 0, 2 and 700 fill
            // slots 0 and 2, leave slot 1 empty and count as 3 rows, the last being skipped as out
            // of range.
            const int index = sqlite3_column_int(s.get(), 1);
            if (index >= 0 && index < STRING_SLOTS)
                db_column_text16(s.get(), 0, string_table[static_cast<std::size_t>(index)].data(),
                                 STRING_SLOT_UNITS);
            ++r;
            kick();
            rc = step(s.get());
            kick();
        }
        lingue_db_rows = static_cast<std::int16_t>(r);
    }
    // Reached only after texts were loaded; the early returns above leave the previous charset and
    // accents standing.
    current_charset = 0;
    current_charset = load_accent_table();
}

// Works in two queries: the language code gives the charset number, and that number selects the
// accent rows. The number is returned only when at least one accent row was found; otherwise the
// result is 0 and accent_table is left untouched.
std::uint8_t load_accent_table()
{
    open_language_db();
    DbCloser closer(lingue_db);
    if (!lingue_db)
        return 0;
    std::uint8_t charset = 0;
    {
        Statement s;
        int rc = db_prepare(lingue_db, kCharset, s);
        if (rc != SQLITE_OK) {
            fail(LINGUE_DB_LIST_FAILED, rc, 1);
            return 0;
        }
        rc = db_bind_text(s.get(), ":lingua", current_language_code());
        if (rc != SQLITE_OK) {
            fail(LINGUE_DB_LIST_FAILED, rc, 2);
            return 0;
        }
        rc = step(s.get());
        if (rc != SQLITE_ROW) {
            fail(LINGUE_DB_LIST_FAILED, rc, 3);
            return 0;
        }
        // Only the low 8 bits are kept, so a stored 256 would become 0 and mean no accents.
        charset = static_cast<std::uint8_t>(sqlite3_column_int(s.get(), 0) & 0xff);
    }
    if (charset == 0)
        return 0;
    Statement s;
    int rc = db_prepare(lingue_db, kAccents, s);
    if (rc != SQLITE_OK) {
        fail(LINGUE_DB_LIST_FAILED, rc, 1);
        return 0;
    }
    rc = db_bind_int(s.get(), ":charset", charset);
    if (rc != SQLITE_OK) {
        fail(LINGUE_DB_LIST_FAILED, rc, 2);
        return 0;
    }
    rc = step(s.get());
    if (rc != SQLITE_ROW) {
        fail(LINGUE_DB_LIST_FAILED, rc, 3);
        return 0;
    }
    while (rc == SQLITE_ROW) {
        kick();
        const int key = sqlite3_column_int(s.get(), 1);
        // The key is the index into accent_table, so this test keeps a stray row from writing
        // outside it.
        if (key >= 0 && key < ACCENT_KEYS) {
            AccentEntry &entry = accent_table[static_cast<std::size_t>(key)];
            db_column_text16(s.get(), 2, entry.variants.data(), ACCENT_VARIANTS);
            // Counted anew for each row from the units that are not 0: two accented letters
            // followed by four zeros give 2.
            entry.count = 0;
            for (const char16_t unit : entry.variants)
                if (unit != 0)
                    ++entry.count;
        }
        rc = step(s.get());
    }
    return charset;
}
