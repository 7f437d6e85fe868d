// Service contact, service calls, serial numbers and inverter registers in
// parametri.db, with and without their tables.
#include "data_test_support.h"

#include "data/nameplate.h"
#include "data/service_records.h"
#include "screen/page_vars.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Path below the test's root; db_exec, db_int and db_text take it together with d.root, so the
// checks read the file itself and not what the loaders left in memory.
constexpr const char *kParams = "/database/parametri.db";

// Stops at the terminating zero, so the leftover characters of a fixed-size buffer do not enter
// the comparison.
std::u16string text_of(const char16_t *t) { return std::u16string(t, static_cast<std::size_t>(wide_len(t))); }

} // namespace

TEST(ServiceRecords, TablesAreCreatedWhenMissing)
{
    DataRoot d;
    // The tables go before the first load, so each load or read below has to create its own.
    db_exec(d.root, kParams, "DROP TABLE SERVICE_INFO; DROP TABLE SERVICE_CALL; DROP TABLE MATR_NUMBERS; DROP TABLE "
                             "PARAM_INVERTER;");
    load_service_info();
    EXPECT_EQ(param_db_error, 0);
    EXPECT_EQ(service_info_present, 0);
    EXPECT_EQ(db_int(d.root, kParams, "SELECT COUNT(*) FROM SERVICE_INFO WHERE ID=0"), 1);
    load_service_calls();
    load_serial_history();
    EXPECT_EQ(param_db_error, 0);
    EXPECT_EQ(history_entries[0].name[0], 0);
    // A missing register gives 0 without setting param_db_error; the count that follows also
    // proves that the table exists again, with no rows.
    EXPECT_EQ(read_inverter_param(2000, 0), 0);
    EXPECT_EQ(param_db_error, 0);
    EXPECT_EQ(db_int(d.root, kParams, "SELECT COUNT(*) FROM PARAM_INVERTER"), 0);

    // The contact: stored, marked for the backup, read back cut to 11 characters.
    wide_copy(service_info.phone.data(), u"0123456789");
    service_info.GG = 1;
    service_info.MM = 2;
    service_info.AA = 26;
    // Cleared first, so the backup bit checked below can only come from this save.
    flag_copia_db = 0;
    save_service_info();
    EXPECT_EQ(service_info_present, 1);
    EXPECT_EQ(flag_copia_db & BACKUP_PARAMS, BACKUP_PARAMS);
    // Written past save_service_info, because only the load is tested here: of these 16 characters
    // the first 11 come back, "+39 0123 45". The date columns are untouched, so MM is still 2.
    db_exec(d.root, kParams, "UPDATE SERVICE_INFO SET NUM_TEL='+39 0123 456 789'");
    load_service_info();
    EXPECT_EQ(text_of(service_info.phone.data()), u"+39 0123 45");
    EXPECT_EQ(service_info.MM, 2);
    // A table that lost its row 0 gets it back on the next save.
    db_exec(d.root, kParams, "DELETE FROM SERVICE_INFO");
    // An UPDATE alone would change nothing here, as no row has ID 0 any more; the save has to
    // insert it.
    save_service_info();
    EXPECT_EQ(param_db_error, 0);
    EXPECT_EQ(db_int(d.root, kParams, "SELECT COUNT(*) FROM SERVICE_INFO WHERE ID=0"), 1);
    // An empty phone number: not present, no date.
    db_exec(d.root, kParams, "UPDATE SERVICE_INFO SET NUM_TEL='', GG=5");
    load_service_info();
    EXPECT_EQ(service_info_present, 0);
    EXPECT_EQ(service_info.GG, 0);
}

TEST(ServiceRecords, HistoriesKeepTheNewestTwenty)
{
    DataRoot d;
    std::string sql;
    // Row i has ID i, technician code 100 + i and day i, so the newest of the 25 is code 125 and
    // the twentieth newest is 125 - 19 = 106.
    for (int i = 1; i <= 25; ++i)
        sql += "INSERT INTO SERVICE_CALL VALUES (" + std::to_string(i) + ", " + std::to_string(100 + i) + ", " +
               std::to_string(i) + ", 3, 26, 'T" + std::to_string(i) + "');";
    db_exec(d.root, kParams, sql);
    load_service_calls();
    EXPECT_EQ(history_entries[0].TEC_CODE, 125);
    EXPECT_EQ(history_entries[19].TEC_CODE, 106);
    EXPECT_EQ(text_of(text_slots[1].data()), u"01: Tec#125 - 25/03/26");
    EXPECT_EQ(text_of(text_slots[9].data()), u"09: Tec#117 - 17/03/26");
    // The tenth line has its own buffer outside text_slots; it shows 125 - 9 = 116.
    EXPECT_EQ(text_of(text_line_extra.data()), u"10: Tec#116 - 16/03/26");

    // A value other than zero, so that the reset by add_service_call can be seen.
    machine_state.service_counters[SERVICE_TIME_SINCE_CALL] = 500;
    history_entries[0] = HistoryEntry{};
    history_entries[0].TEC_CODE = 7;
    history_entries[0].GG = 9;
    // The apostrophe would end a quoted SQL string early; the name must come back from the table
    // unchanged.
    wide_copy(history_entries[0].name.data(), u"O'Brien; DROP TABLE X");
    // One call takes out ID 1 and adds ID 26, so the count stays at 25: a table that is too long
    // is not cut down to twenty at once.
    add_service_call();
    EXPECT_EQ(db_int(d.root, kParams, "SELECT COUNT(*) FROM SERVICE_CALL"), 25) << "the oldest went first";
    EXPECT_EQ(db_int(d.root, kParams, "SELECT MIN(ID) FROM SERVICE_CALL"), 2);
    EXPECT_EQ(db_text(d.root, kParams, "SELECT NOME FROM SERVICE_CALL WHERE ID=26"), "O'Brien; DROP TABLE X");
    EXPECT_EQ(machine_state.service_counters[SERVICE_TIME_SINCE_CALL], 0u);
    add_service_call();
    EXPECT_EQ(db_int(d.root, kParams, "SELECT MIN(ID) FROM SERVICE_CALL"), 3) << "one row out per call";

    // The serial history: a cleared history marks its next entry.
    clear_serial_history();
    EXPECT_EQ(serial_special_next, 1);
    // Both histories share history_entries, so the service call left in entry 0 is wiped before a
    // serial number goes in.
    history_entries[0] = HistoryEntry{};
    wide_copy(history_entries[0].name.data(), u"NEW 1");
    add_serial_history();
    wide_copy(history_entries[0].name.data(), u"NEW 2");
    add_serial_history();
    load_serial_history();
    EXPECT_EQ(text_of(history_entries[0].name.data()), u"NEW 2");
    EXPECT_EQ(history_entries[0].SPECIAL, 0);
    // Newest first: entry 1 is "NEW 1", the first one added after the clearing, and it used up the
    // mark.
    EXPECT_EQ(history_entries[1].SPECIAL, 1);
    for (int i = 0; i < 30; ++i)
        add_serial_history();
    // One more than the twenty entries that a load shows; from there on each add takes out as many
    // rows as it puts in.
    EXPECT_EQ(db_int(d.root, kParams, "SELECT COUNT(*) FROM MATR_NUMBERS"), 21) << "settles at 21 rows";
}

TEST(ServiceRecords, InverterRegisters)
{
    DataRoot d;
    EXPECT_EQ(count_inverter_params(0), 5);
    // The second argument is the TIPO column, part of the key along with the ID. ASSERT, because
    // the next two checks read inverter_param, which this call fills.
    ASSERT_EQ(read_inverter_param(2004, 1), 1);
    EXPECT_EQ(inverter_param.SET_VALUE, 52);
    EXPECT_EQ(inverter_param.MAX_VALUE, 100);
    flag_copia_db = 0;
    EXPECT_EQ(set_inverter_param(2004, 1, 60), 1);
    EXPECT_EQ(flag_copia_db & BACKUP_PARAMS, BACKUP_PARAMS);
    EXPECT_EQ(db_int(d.root, kParams, "SELECT SET_VALUE FROM PARAM_INVERTER WHERE ID=2004 AND TIPO=1"), 60);
    // Cleared again, so the refused write can be shown to ask for no backup.
    flag_copia_db = 0;
    EXPECT_EQ(set_inverter_param(2999, 1, 60), 0) << "no such register: nothing stored";
    EXPECT_EQ(flag_copia_db, 0);
    EXPECT_EQ(count_inverter_params(9), 0);
}
