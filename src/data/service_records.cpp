// service_records.cpp - service contact, service calls, serial numbers and
// the inverter registers with their download.
//
// The histories keep the 20 newest rows in memory and trim the tables before
// each insert, so each settles at 21 rows. Names are stored as UTF-16 and
// bound, never pasted into a statement. The download prepares requests and
// reads replies through the relay link's tunnel globals only (the link sends
// a type-7 request while cycle_flags byte 4 bit 4 is set and its parser sets
// bit 5 when the answer has come); it never waits inside a call. Each
// register is read, written when it differs and read back, at most four
// writes and four failed reads per register and inverter: a register that
// never answers, or never takes its value, ends the download as failed
// instead of keeping it busy for ever.
#include "data/service_records.h"

#include "control/board_status.h"
#include "control/cycle_state.h"
#include "control/relay_link.h"
#include "data/db_support.h"
#include "data/machine_state.h"
#include "data/param_store.h"
#include "frame/device_helpers.h"
#include "frame/wide_text.h"
#include "screen/page_vars.h"
#include "statemachine/screen_codes.h"
#include "statemachine/screen_machine.h"

#include <cstdio>

// Keeps the service contact, two dated histories and the inverter registers in the parameter
// database, and brings the registers into one or two inverters. The contact and history functions
// open the database, do one job and close it again, passing data through service_info and
// history_entries and errors through the param_db variables. The download is a state machine that
// advances one state per call of step_inverter_download: it walks the stored registers, and for
// each one reads, compares, writes if needed and reads again. Its position lives in the variables
// below and in an open list statement, so it needs repeated calls until it reaches done or failed.
ServiceInfo service_info{};
// 1 only while service_info holds a stored contact with a phone number; an empty number counts as
// no contact.
std::uint8_t service_info_present = 0;
// Shared by both histories: loading one replaces the other. Entry 0 is the newest after a load,
// and it is also the entry that the add functions store, so fill it after any load and before the
// add.
std::array<HistoryEntry, HISTORY_ENTRIES> history_entries{};
// Set by clear_serial_history and stored as SPECIAL with the next serial number. Loading the
// history also resets it, so a load between the clear and the add loses the mark.
std::uint8_t serial_special_next = 0;
// Holds the register the download is working on, and read_inverter_param fills the same variable.
// Reading another register during a download would change the ID that the next request is sent
// for.
InverterParam inverter_param{};
std::uint8_t inverter_dl_state = INVERTER_DL_IDLE;
// Counts the reads sent to the current inverter for this register, answered ones included; reads
// made while the register settles are taken off again. Read-backs after several writes therefore
// have fewer repeats left.
std::uint8_t inverter_dl_retries = 0;
std::uint8_t inverter_write_retries = 0;
// While this is not 0, replies are thrown away and the register is read again. The state machine
// here sets and tests it but does not count it down.
std::uint8_t inverter_dl_delay = 0;
std::int32_t inverter_target_value = 0;
std::uint8_t inverter_slave = 1;
std::int32_t inverter_dl_count = 0;

namespace {

constexpr const char *kCreateServiceInfo =
    "CREATE TABLE SERVICE_INFO (ID INT(1) NOT NULL, NUM_TEL VARCHAR(20), GG INT(2), MM INT(2), AA INT(2), EMAIL "
    "VARCHAR(30), NOME VARCHAR(30), PRIMARY KEY (ID));";
// The loader expects row 0 to exist, so a newly created table gets an empty one at once.
constexpr const char *kServiceInfoRow0 = "INSERT INTO SERVICE_INFO VALUES (0, '', 0, 0, 0, '', '');";
constexpr const char *kCreateServiceCall = "CREATE TABLE SERVICE_CALL (ID INT(1) NOT NULL, TEC_CODE INT(3), GG INT(2), "
                                           "MM INT(2), AA INT(2), NOME VARCHAR(30), PRIMARY KEY (ID));";
constexpr const char *kCreateSerials = "CREATE TABLE MATR_NUMBERS (ID INT(1) NOT NULL, GG INT(2), MM INT(2), AA INT(2), "
                                       "NOME VARCHAR(30), SPECIAL INT(2) , PRIMARY KEY (ID));";
constexpr const char *kCreateInverter =
    "CREATE TABLE PARAM_INVERTER (ID INT(4) NOT NULL, TIPO INT(2) NOT NULL, SET_VALUE INT(4), MIN_VALUE INT(4), "
    "MAX_VALUE INT(4), DEF_VALUE INT(4), NOME VARCHAR(30), PRIMARY KEY (ID, TIPO));";

constexpr const char *kLoadServiceInfo = "SELECT * FROM SERVICE_INFO WHERE ID=:id;";
constexpr const char *kSaveServiceInfo = "UPDATE SERVICE_INFO SET NUM_TEL=:numtel, GG=:gg, MM=:mm, AA=:aa WHERE ID=:id;";
constexpr const char *kAddServiceInfo =
    "INSERT INTO SERVICE_INFO VALUES (:id, :numtel, :gg, :mm, :aa, '', '');";

// The statements of one history table.
struct HistoryTable {
    const char *create;
    const char *list;
    const char *insert; // bound: :id, :tec (calls only), :gg, :mm, :aa, :nome, :special (serials only)
    const char *count;
    const char *min;
    const char *max;
    const char *remove;
};
constexpr HistoryTable kCalls{kCreateServiceCall,
                              "SELECT * FROM SERVICE_CALL ORDER BY ID DESC;",
                              "INSERT INTO SERVICE_CALL VALUES(:id, :tec, :gg, :mm, :aa, :nome);",
                              "SELECT COUNT (*) FROM SERVICE_CALL;",
                              "SELECT MIN (ID) FROM SERVICE_CALL;",
                              "SELECT MAX (ID) FROM SERVICE_CALL;",
                              "DELETE FROM SERVICE_CALL WHERE ID=:id;"};
constexpr HistoryTable kSerials{kCreateSerials,
                                "SELECT * FROM MATR_NUMBERS ORDER BY ID DESC;",
                                "INSERT INTO MATR_NUMBERS VALUES(:id, :gg, :mm, :aa, :nome, :special);",
                                "SELECT COUNT (*) FROM MATR_NUMBERS;",
                                "SELECT MIN (ID) FROM MATR_NUMBERS;",
                                "SELECT MAX (ID) FROM MATR_NUMBERS;",
                                "DELETE FROM MATR_NUMBERS WHERE ID=:id;"};
constexpr const char *kClearSerials = "DELETE FROM MATR_NUMBERS;";

constexpr const char *kInverterRow = "SELECT * FROM PARAM_INVERTER WHERE ID=:id AND TIPO=:tipo;";
constexpr const char *kInverterSet = "UPDATE PARAM_INVERTER SET SET_VALUE=:valore WHERE ID=:id AND TIPO=:tipo;";
constexpr const char *kInverterCount = "SELECT COUNT (*) FROM PARAM_INVERTER WHERE TIPO=:tipo;";
constexpr const char *kInverterList = "SELECT * FROM PARAM_INVERTER WHERE TIPO=:tipo ORDER BY ID;";

// Compared with ">": a table of 20 rows is left alone and grows to 21 with the insert; from then
// on each insert is preceded by one removal.
constexpr int kHistoryKept = 20;
constexpr int kPageLines = 10;
constexpr std::uint8_t kReadReplies = 50;
constexpr std::uint8_t kWriteReplies = 30;
// Tested with ">" after the counter has been raised, so it allows four attempts: with the counter
// at 3 the request is repeated, at 4 the download fails.
constexpr std::uint8_t kMostAttempts = 3;
constexpr std::uint8_t kSettleTicks = 3;
constexpr std::uint8_t kModbusRead = 3;
constexpr std::uint8_t kModbusWrite = 6;
// In an error reply Modbus sets the top bit of the function code, so a refused read comes back as
// 0x83 and a refused write as 0x86.
constexpr std::uint8_t kModbusException = 0x80;

void kick() { (void)watchdog_command(WATCHDOG_KICK); }

// Returns nothing, so that void callers can write "return fail(...)" and leave in one statement.
void fail(int rc, std::uint8_t step)
{
    param_db_result = static_cast<std::int16_t>(rc);
    param_db_error = PARAM_DB_STATEMENT_FAILED;
    param_db_step = step;
}

// Prepares `text`; when it cannot be (the table is missing), creates the table
// with `create` (and runs `after_create`) and prepares it again. Error 19,
// step 26 on any failure.
bool prepare_creating(sqlite3 *db, const char *text, const char *create, Statement &s,
                      const char *after_create = nullptr)
{
    if (db_prepare(db, text, s) == SQLITE_OK)
        return true;
    for (const char *make : {create, after_create}) {
        if (!make)
            continue;
        char *message = nullptr;
        const int rc = sqlite3_exec(db, make, nullptr, nullptr, &message);
        sqlite3_free(message);
        if (rc != SQLITE_OK) {
            fail(rc, 26);
            return false;
        }
    }
    const int rc = db_prepare(db, text, s);
    if (rc != SQLITE_OK) {
        fail(rc, 26);
        return false;
    }
    return true;
}

// Column 0 of a one-row query; `empty` for no row or NULL; false on failure.
bool single_int(sqlite3 *db, const char *text, std::int64_t &out, std::int64_t empty = 0)
{
    Statement s;
    const int rc = db_prepare(db, text, s);
    if (rc != SQLITE_OK) {
        fail(rc, 26);
        return false;
    }
    const int step = sqlite3_step(s.get());
    if (step != SQLITE_ROW && step != SQLITE_DONE) {
        fail(step, 26);
        return false;
    }
    out = step == SQLITE_ROW && sqlite3_column_type(s.get(), 0) != SQLITE_NULL ? sqlite3_column_int64(s.get(), 0)
                                                                                 : empty;
    return true;
}

// When the table holds more than 20 rows, the row with the smallest ID goes.
void trim(const HistoryTable &table)
{
    open_param_db();
    // Declared before the statements, so it is destroyed after them: they are finalized first and
    // the connection can then close.
    DbCloser closer(parameter_db);
    if (!parameter_db)
        return;
    std::int64_t count = 0;
    std::int64_t smallest = 0;
    {
        Statement probe;
        if (!prepare_creating(parameter_db, table.count, table.create, probe))
            return;
    }
    // One row is removed per call. A failed count leaves the table untouched.
    if (!single_int(parameter_db, table.count, count) || count <= kHistoryKept)
        return;
    if (!single_int(parameter_db, table.min, smallest))
        return;
    Statement s;
    int rc = db_prepare(parameter_db, table.remove, s);
    if (rc == SQLITE_OK)
        rc = db_bind_int(s.get(), ":id", smallest);
    if (rc == SQLITE_OK)
        rc = sqlite3_step(s.get());
    if (rc != SQLITE_DONE)
        return fail(rc, 26);
    flag_copia_db |= BACKUP_PARAMS;
}

// Appends entry 0 with the next ID; true when the row was stored.
bool append(const HistoryTable &table, bool with_code, std::uint8_t special)
{
    open_param_db();
    DbCloser closer(parameter_db);
    if (!parameter_db)
        return false;
    {
        Statement probe;
        if (!prepare_creating(parameter_db, table.max, table.create, probe))
            return false;
    }
    std::int64_t last = 0;
    if (!single_int(parameter_db, table.max, last))
        return false;
    const HistoryEntry &e = history_entries[0];
    Statement s;
    int rc = db_prepare(parameter_db, table.insert, s);
    // The first row of an empty table gets ID 1, because MAX then yields 0. Trimming takes the
    // smallest ID, so the largest stays, IDs keep rising, and their order is the order of entry
    // that the lists and the trim depend on.
    if (rc == SQLITE_OK)
        rc = db_bind_int(s.get(), ":id", last + 1);
    // Only the service call insert has :tec and only the serial insert has :special, so each is
    // bound for its own table alone.
    if (rc == SQLITE_OK && with_code)
        rc = db_bind_int(s.get(), ":tec", e.TEC_CODE);
    if (rc == SQLITE_OK)
        rc = db_bind_int(s.get(), ":gg", e.GG);
    if (rc == SQLITE_OK)
        rc = db_bind_int(s.get(), ":mm", e.MM);
    if (rc == SQLITE_OK)
        rc = db_bind_int(s.get(), ":aa", e.AA);
    if (rc == SQLITE_OK)
        rc = db_bind_text16(s.get(), ":nome", e.name.data(), wide_len(e.name.data()));
    if (rc == SQLITE_OK && !with_code)
        rc = db_bind_int(s.get(), ":special", special);
    if (rc == SQLITE_OK)
        rc = sqlite3_step(s.get());
    if (rc != SQLITE_DONE) {
        fail(rc, 26);
        return false;
    }
    return true;
}

void set_line(int line, const char *text)
{
    if (line < kPageLines - 1)
        wide_copy(text_slots[static_cast<std::size_t>(line + 1)], to_wide(text));
    else
        wide_copy(text_line_extra, to_wide(text));
}

// --- the download

sqlite3 *inverter_db = nullptr;
Statement inverter_list;

// The statement is finalized before the connection, since sqlite3_close refuses with SQLITE_BUSY
// while one is open. Repeated calls do no harm, which the failed state needs because it calls this
// on each pass.
void close_download()
{
    inverter_list.reset();
    if (inverter_db) {
        sqlite3_close(inverter_db);
        inverter_db = nullptr;
    }
}

void clear_tunnel_flags() { cycle_flags[4] &= static_cast<std::uint8_t>(~(CF4_INVERTER_REQUEST | CF4_INVERTER_REPLY)); }

// Builds a six-byte Modbus request: slave, function, register and value, the last two with the
// high byte first. A value of 500 goes out as 0x01, 0xF4. For a read the value is the number of
// registers wanted. The old reply flag is cleared here, or an answer to the previous request would
// pass for this one.
void send_request(std::uint8_t function, std::uint8_t replies, std::int32_t value)
{
    const auto id = static_cast<std::uint16_t>(inverter_param.ID);
    const auto v = static_cast<std::uint16_t>(value);
    inverter_reply_skip = 0;
    cycle_flags[4] &= static_cast<std::uint8_t>(~CF4_INVERTER_REPLY);
    cycle_flags[4] |= CF4_INVERTER_REQUEST;
    reply_countdown = replies;
    inverter_request.fill(0);
    inverter_request[0] = inverter_slave;
    inverter_request[1] = function;
    inverter_request[2] = static_cast<std::uint8_t>(id >> 8);
    inverter_request[3] = static_cast<std::uint8_t>(id & 0xff);
    inverter_request[4] = static_cast<std::uint8_t>(v >> 8);
    inverter_request[5] = static_cast<std::uint8_t>(v & 0xff);
    inverter_request_length = 6;
}

bool second_inverter() { return (param(171) & 0x0C) != 0; }

// States 5 and 7: the state after this pass's look at the exchange.
std::uint8_t wait_for_reply(bool reading)
{
    const bool requested = (cycle_flags[4] & CF4_INVERTER_REQUEST) != 0;
    const bool answered = (cycle_flags[4] & CF4_INVERTER_REPLY) != 0;
    if (!requested || (!answered && reply_countdown != 0)) {
        if (reply_countdown == 0)
            return INVERTER_DL_FAILED;
        return inverter_dl_state;
    }
    clear_tunnel_flags();
    // During the settling time the answer is not looked at. After a write this leads straight to
    // reading back, where a value that was not taken shows up and causes the next write.
    if (inverter_dl_delay != 0) {
        // A read while the register settles does not count as an attempt.
        if (reading && inverter_dl_retries > 0)
            --inverter_dl_retries;
        return INVERTER_DL_READ;
    }
    // A countdown at 0 counts as no answer even if a reply arrived on the same pass. A missing
    // answer and a Modbus error reply use up the same attempts.
    if (reply_countdown == 0 || (inverter_reply[1] & kModbusException)) {
        const std::uint8_t attempts = reading ? inverter_dl_retries : inverter_write_retries;
        if (attempts > kMostAttempts)
            return INVERTER_DL_FAILED;
        return reading ? INVERTER_DL_READ : INVERTER_DL_WRITE;
    }
    const bool write_request = inverter_request[1] == kModbusWrite;
    if (!answered || write_request == reading)
        return INVERTER_DL_FAILED;
    if (!reading) {
        // The write was answered after the settling time had run out, so the very next read is
        // allowed to count.
        inverter_dl_delay = 0;
        return INVERTER_DL_READ; // read back to verify
    }
    // Set before the comparison so that it covers both ways on: a read-back after a write, and the
    // first reads from the second inverter.
    inverter_dl_delay = kSettleTicks;
    // In a Modbus read reply, bytes 0 to 2 are slave, function and byte count, and the value
    // follows with its high byte first: 0x01, 0xF4 is 500. The target is cut to 16 bits as well,
    // so a stored -5 equals a reply of 0xFFFB.
    const auto value = static_cast<std::uint16_t>((inverter_reply[3] << 8) | inverter_reply[4]);
    if (value == static_cast<std::uint16_t>(inverter_target_value)) {
        // The second inverter gets the same register and target with fresh attempt counts before
        // the list moves on. After it the slave goes back to 1, so each register starts with the
        // first inverter.
        if (second_inverter() && inverter_slave == 1) {
            inverter_slave = 2;
            inverter_dl_retries = 0;
            inverter_write_retries = 0;
            return INVERTER_DL_READ;
        }
        inverter_slave = 1;
        return INVERTER_DL_NEXT;
    }
    // A register that has been written four times and still reads back
    // otherwise does not take its value.
    return inverter_write_retries > kMostAttempts ? INVERTER_DL_FAILED : INVERTER_DL_WRITE;
}

// Reads by column position, so the order must match the column order in kCreateInverter. The name
// in column 6 is not taken over.
void fill_inverter_param(sqlite3_stmt *s)
{
    inverter_param.ID = static_cast<std::int16_t>(sqlite3_column_int(s, 0));
    inverter_param.TIPO = static_cast<std::uint8_t>(sqlite3_column_int(s, 1));
    inverter_param.SET_VALUE = static_cast<std::int16_t>(sqlite3_column_int(s, 2));
    inverter_param.MIN_VALUE = static_cast<std::int16_t>(sqlite3_column_int(s, 3));
    inverter_param.MAX_VALUE = static_cast<std::int16_t>(sqlite3_column_int(s, 4));
    inverter_param.DEF_VALUE = static_cast<std::int16_t>(sqlite3_column_int(s, 5));
}

} // namespace

// Clears the contact before opening the database, so every failure leaves an empty one marked as
// absent. A table that exists without row 0 is reported as an error at step 28; save_service_info
// can add that row.
void load_service_info()
{
    service_info = ServiceInfo{};
    service_info_present = 0;
    open_param_db();
    DbCloser closer(parameter_db);
    if (!parameter_db)
        return;
    Statement s;
    if (!prepare_creating(parameter_db, kLoadServiceInfo, kCreateServiceInfo, s, kServiceInfoRow0))
        return;
    int rc = db_bind_int(s.get(), ":id", 0);
    if (rc != SQLITE_OK)
        return fail(rc, 26);
    rc = sqlite3_step(s.get());
    param_db_result = static_cast<std::int16_t>(rc);
    if (rc != SQLITE_ROW)
        return fail(rc, 28);
    db_column_text16(s.get(), 1, service_info.phone.data(), SERVICE_PHONE_UNITS);
    service_info.GG = static_cast<std::uint8_t>(sqlite3_column_int(s.get(), 2));
    service_info.MM = static_cast<std::uint8_t>(sqlite3_column_int(s.get(), 3));
    service_info.AA = static_cast<std::uint8_t>(sqlite3_column_int(s.get(), 4));
    service_info_present = 1;
    // The row made with a new table has an empty phone number. It is treated as no contact, and
    // its date is cleared as well.
    if (service_info.phone[0] == 0) {
        service_info_present = 0;
        service_info.GG = service_info.MM = service_info.AA = 0;
    }
}

// Expects the table to exist already, as it does after load_service_info has succeeded; it does
// not create one.
void save_service_info()
{
    open_param_db();
    DbCloser closer(parameter_db);
    if (!parameter_db)
        return;
    // The terminator goes at index SERVICE_PHONE_UNITS, so the array must have one unit more than
    // that. wide_len relies on it when the number fills the field.
    service_info.phone[SERVICE_PHONE_UNITS] = 0;
    const int units = wide_len(service_info.phone.data());
    // Row 0 is changed, or added when the table has lost it.
    for (const char *text : {kSaveServiceInfo, kAddServiceInfo}) {
        Statement s;
        int rc = db_prepare(parameter_db, text, s);
        if (rc == SQLITE_OK)
            rc = db_bind_text16(s.get(), ":numtel", service_info.phone.data(), units);
        if (rc == SQLITE_OK)
            rc = db_bind_int(s.get(), ":gg", service_info.GG);
        if (rc == SQLITE_OK)
            rc = db_bind_int(s.get(), ":mm", service_info.MM);
        if (rc == SQLITE_OK)
            rc = db_bind_int(s.get(), ":aa", service_info.AA);
        if (rc == SQLITE_OK)
            rc = db_bind_int(s.get(), ":id", 0);
        if (rc == SQLITE_OK)
            rc = sqlite3_step(s.get());
        param_db_result = static_cast<std::int16_t>(rc);
        if (rc != SQLITE_DONE)
            return fail(rc, 28);
        // An UPDATE that matches no row also ends with SQLITE_DONE. The count of changed rows
        // tells the difference, and 0 sends the loop on to the INSERT. The UPDATE leaves EMAIL and
        // NOME as they are; the INSERT stores them empty.
        if (sqlite3_changes(parameter_db) > 0) {
            service_info_present = 1;
            flag_copia_db |= BACKUP_PARAMS;
            return;
        }
    }
    fail(SQLITE_DONE, 28);
}

void load_service_calls()
{
    // The lines are blanked before the database is opened, so a failed load shows an empty page
    // and not the previous text.
    for (int line = 0; line < kPageLines; ++line)
        set_line(line, "");
    history_entries.fill(HistoryEntry{});
    open_param_db();
    DbCloser closer(parameter_db);
    if (!parameter_db)
        return;
    Statement s;
    if (!prepare_creating(parameter_db, kCalls.list, kCalls.create, s))
        return;
    for (int r = 0; sqlite3_step(s.get()) == SQLITE_ROW; ++r) {
        kick();
        // The table can hold 21 rows. Those beyond the array are stepped over, and since the list
        // is sorted newest first, they are the oldest.
        if (r >= HISTORY_ENTRIES)
            continue;
        HistoryEntry &e = history_entries[static_cast<std::size_t>(r)];
        e.TEC_CODE = sqlite3_column_int(s.get(), 1);
        e.GG = static_cast<std::uint8_t>(sqlite3_column_int(s.get(), 2));
        e.MM = static_cast<std::uint8_t>(sqlite3_column_int(s.get(), 3));
        e.AA = static_cast<std::uint8_t>(sqlite3_column_int(s.get(), 4));
        db_column_text16(s.get(), 5, e.name.data(), HISTORY_NAME_UNITS);
        if (r < kPageLines) {
            char line[48];
            std::snprintf(line, sizeof line, "%02d: Tec#%03d - %02d/%02d/%02d", r + 1, static_cast<int>(e.TEC_CODE),
                          e.GG, e.MM, e.AA);
            set_line(r, line);
        }
    }
}

// The time since the last call restarts only when the row was stored; a failed insert keeps the
// counter running.
void add_service_call()
{
    trim_service_calls();
    if (!append(kCalls, true, 0))
        return;
    machine_state.service_counters[SERVICE_TIME_SINCE_CALL] = 0;
    save_counters();
    flag_copia_db |= BACKUP_PARAMS;
}

void trim_service_calls() { trim(kCalls); }
void trim_serial_history() { trim(kSerials); }

// Leaves TEC_CODE alone, since the serial table has no such column; after loading service calls,
// the old codes are still in the entries.
void load_serial_history()
{
    for (HistoryEntry &e : history_entries) {
        e.name.fill(0);
        e.GG = e.MM = e.AA = e.SPECIAL = 0;
    }
    serial_special_next = 0;
    open_param_db();
    DbCloser closer(parameter_db);
    if (!parameter_db)
        return;
    Statement s;
    if (!prepare_creating(parameter_db, kSerials.list, kSerials.create, s))
        return;
    for (int r = 0; sqlite3_step(s.get()) == SQLITE_ROW; ++r) {
        kick();
        if (r >= HISTORY_ENTRIES)
            continue;
        HistoryEntry &e = history_entries[static_cast<std::size_t>(r)];
        e.GG = static_cast<std::uint8_t>(sqlite3_column_int(s.get(), 1));
        e.MM = static_cast<std::uint8_t>(sqlite3_column_int(s.get(), 2));
        e.AA = static_cast<std::uint8_t>(sqlite3_column_int(s.get(), 3));
        db_column_text16(s.get(), 4, e.name.data(), HISTORY_NAME_UNITS);
        e.SPECIAL = static_cast<std::uint8_t>(sqlite3_column_int(s.get(), 5));
    }
}

void add_serial_history()
{
    trim_serial_history();
    (void)append(kSerials, false, serial_special_next);
    flag_copia_db |= BACKUP_PARAMS;
    serial_special_next = 0;
}

// Empties the whole table, so the next serial number is stored with ID 1 again. The mark for that
// entry is set only once the delete has succeeded.
void clear_serial_history()
{
    open_param_db();
    DbCloser closer(parameter_db);
    if (!parameter_db)
        return;
    Statement s;
    if (!prepare_creating(parameter_db, kClearSerials, kSerials.create, s))
        return;
    const int rc = sqlite3_step(s.get());
    if (rc != SQLITE_DONE)
        return fail(rc, 26);
    serial_special_next = 1;
    flag_copia_db |= BACKUP_PARAMS;
}

// Opens its own read-only connection and leaves parameter_db alone. Every failure gives 0, which
// the download treats as a failed check.
std::int32_t count_inverter_params(std::uint8_t type)
{
    sqlite3 *db = nullptr;
    if (db_open_installed("/database/parametri.db", db, DbAccess::read_only) != SQLITE_OK)
        return 0;
    DbCloser closer(db);
    Statement s;
    if (db_prepare(db, kInverterCount, s) != SQLITE_OK || db_bind_int(s.get(), ":tipo", type) != SQLITE_OK ||
        sqlite3_step(s.get()) != SQLITE_ROW)
        return 0;
    return sqlite3_column_int(s.get(), 0);
}

// ID and TIPO form the primary key, so the result is 1 or 0. A 0 stands for no such register as
// well as for a failure, and when no row was read inverter_param keeps its former contents.
std::uint8_t read_inverter_param(std::int32_t id, std::int32_t type)
{
    open_param_db();
    DbCloser closer(parameter_db);
    if (!parameter_db)
        return 0;
    Statement s;
    if (!prepare_creating(parameter_db, kInverterRow, kCreateInverter, s))
        return 0;
    int rc = db_bind_int(s.get(), ":id", id);
    if (rc == SQLITE_OK)
        rc = db_bind_int(s.get(), ":tipo", type);
    if (rc != SQLITE_OK) {
        fail(rc, 26);
        return 0;
    }
    std::uint8_t rows = 0;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        fill_inverter_param(s.get());
        ++rows;
    }
    if (rc != SQLITE_DONE) {
        fail(rc, 26);
        return 0;
    }
    return rows;
}

// Returns 1 when the value was stored, else 0. Only the database changes here; the inverters get
// the value with the next download.
std::int32_t set_inverter_param(std::int32_t id, std::int32_t type, std::int32_t value)
{
    open_param_db();
    DbCloser closer(parameter_db);
    if (!parameter_db)
        return 0;
    Statement s;
    int rc = db_prepare(parameter_db, kInverterSet, s);
    if (rc == SQLITE_OK)
        rc = db_bind_int(s.get(), ":valore", value);
    if (rc == SQLITE_OK)
        rc = db_bind_int(s.get(), ":id", id);
    if (rc == SQLITE_OK)
        rc = db_bind_int(s.get(), ":tipo", type);
    if (rc == SQLITE_OK)
        rc = sqlite3_step(s.get());
    param_db_result = static_cast<std::int16_t>(rc);
    if (rc != SQLITE_DONE) {
        fail(rc, 26);
        return 0;
    }
    // An UPDATE that found no such register has stored nothing.
    if (sqlite3_changes(parameter_db) == 0)
        return 0;
    flag_copia_db |= BACKUP_PARAMS;
    return 1;
}

// Does one step and returns the new state without waiting, so it has to be called again and again.
// A non-zero restart drops a running download first; keeping it set would hold the machine at its
// beginning. The type is used again for the check at the end of the list, so it must stay the same
// throughout a download.
std::uint8_t step_inverter_download(std::uint8_t type, std::uint8_t restart)
{
    if (restart != 0) {
        close_download();
        clear_tunnel_flags();
        inverter_slave = 1;
        inverter_dl_state = INVERTER_DL_IDLE;
    }
    switch (inverter_dl_state) {
    case INVERTER_DL_IDLE:
        // A finished download sets setup_reply_seen, so a new one cannot start until that is back
        // at 0.
        if (screen_code == SCREEN_INVERTER_DOWNLOAD && send_fan_setup == 0 && setup_reply_seen == 0)
            inverter_dl_state = INVERTER_DL_OPEN;
        break;
    case INVERTER_DL_OPEN:
        param_db_error = 0;
        if (db_open_installed("/database/parametri.db", inverter_db, DbAccess::read_only) != SQLITE_OK) {
            param_db_error = PARAM_DB_OPEN_FAILED;
            inverter_dl_state = INVERTER_DL_FAILED;
            break;
        }
        inverter_dl_state = INVERTER_DL_LIST;
        break;
    case INVERTER_DL_LIST: {
        // This statement stays open across many calls and serves as the position in the list, so
        // the connection must stay open with it.
        int rc = db_prepare(inverter_db, kInverterList, inverter_list);
        if (rc == SQLITE_OK)
            rc = db_bind_int(inverter_list.get(), ":tipo", type);
        if (rc != SQLITE_OK) {
            fail(rc, 26);
            close_download();
            inverter_dl_state = INVERTER_DL_FAILED;
            break;
        }
        inverter_dl_count = 0;
        inverter_dl_state = INVERTER_DL_NEXT;
        break;
    }
    case INVERTER_DL_NEXT:
        // A read error also lands here as the end of the list; the comparison of counts in the end
        // state is what uncovers it.
        if (sqlite3_step(inverter_list.get()) != SQLITE_ROW) {
            inverter_dl_state = INVERTER_DL_END_OF_LIST;
            break;
        }
        kick();
        fill_inverter_param(inverter_list.get());
        inverter_reply_marker = static_cast<std::uint16_t>(inverter_param.ID);
        inverter_target_value = inverter_param.SET_VALUE;
        ++inverter_dl_count;
        inverter_dl_retries = 0;
        inverter_write_retries = 0;
        // The first answers for a new register are discarded in the same way as those after a
        // write.
        inverter_dl_delay = kSettleTicks;
        inverter_dl_state = INVERTER_DL_READ;
        break;
    case INVERTER_DL_READ:
        ++inverter_dl_retries;
        send_request(kModbusRead, kReadReplies, 1);
        inverter_dl_state = INVERTER_DL_WAIT_READ;
        break;
    case INVERTER_DL_WAIT_READ:
        inverter_dl_state = wait_for_reply(true);
        break;
    case INVERTER_DL_WRITE:
        ++inverter_write_retries;
        send_request(kModbusWrite, kWriteReplies, inverter_target_value);
        inverter_dl_state = INVERTER_DL_WAIT_WRITE;
        break;
    case INVERTER_DL_WAIT_WRITE:
        inverter_dl_state = wait_for_reply(false);
        break;
    case INVERTER_DL_END_OF_LIST: {
        clear_tunnel_flags();
        const std::int32_t stored = count_inverter_params(type);
        // The download succeeds only if as many registers were taken from the list as are stored
        // for the type. An empty list fails too, as does a list cut short by an error: 12 stored
        // and 9 taken gives failed.
        inverter_dl_state = stored != 0 && stored == inverter_dl_count ? INVERTER_DL_CLOSE : INVERTER_DL_FAILED;
        break;
    }
    case INVERTER_DL_FAILED:
        close_download();
        clear_tunnel_flags();
        inverter_slave = 1;
        // The failed state holds for as long as the download screen is shown, so the result stays
        // visible and the download does not start over by itself.
        if (screen_code != SCREEN_INVERTER_DOWNLOAD)
            inverter_dl_state = INVERTER_DL_IDLE;
        break;
    case INVERTER_DL_CLOSE:
        close_download();
        inverter_dl_state = INVERTER_DL_DONE;
        [[fallthrough]];
    case INVERTER_DL_DONE:
        // Repeated on each pass while the screen stays, as the state does not change until the
        // user leaves.
        setup_reply_seen = 1;
        inverter_slave = 1;
        if (screen_code != SCREEN_INVERTER_DOWNLOAD)
            inverter_dl_state = INVERTER_DL_IDLE;
        break;
    default:
        // A state value outside the known ones ends in the failed state, which closes the database
        // and clears the request flags on the next call.
        inverter_dl_state = INVERTER_DL_FAILED;
        break;
    }
    return inverter_dl_state;
}
