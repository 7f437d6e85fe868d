// The machine state store against real state and counter databases in a
// temporary root: load and save round trips, the backup bits, the guarded
// counter save, the descaling check and the safety copy of the state database.
#include "data_test_support.h"
#include "frame/program_frame.h"
#include "statemachine/dialog_handlers.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace {

// Paths as the board sees them; `d.root.host()` turns one into the real path below the temporary
// root. In the state database, row NUMERO 0 of CONF_MACCHINA is the resume row and row 1 the
// configuration row.
constexpr const char *kState = "/database/stati_macchina.db";
constexpr const char *kConf = "/database/conf_macchina.db";

// Parameters are numbered from 1 but stored from index 0, so parameter 264 goes to
// `param_values[263]`. The number must be at least 1, as 0 would wrap to a huge index.
void set_param(int number, std::int16_t value) { param_values[static_cast<std::size_t>(number - 1)] = value; }

} // namespace

// Runs the loaders one after another on an untouched installation, so a column or row that the
// shipped databases lack shows up here first. On failure the printed step tells which database
// operation went wrong.
TEST(MachineState, DefaultInstallationLoadsWithoutError)
{
    DataRoot d;
    load_machine_conf();
    EXPECT_EQ(state_db_error, 0);
    EXPECT_EQ(backlight_percent, 100);
    load_delayed_start();
    load_boiler_counters();
    load_counters();
    load_boiler_drain_and_hours();
    load_max_probes();
    EXPECT_EQ(state_db_error, 0) << "step " << int(state_db_step);
    EXPECT_EQ(counters_loaded, 1);
    EXPECT_EQ(counters_load_failed, 0);
    EXPECT_EQ(boiler_state, BOILER_DAILY_CHECK);
    EXPECT_EQ(maint_requests, 0) << "no drain pending on a new oven";
}

TEST(MachineState, ConfigurationRowsRoundTrip)
{
    DataRoot d;
    // A reference into `machine_state`. It stays valid when the whole record is assigned anew
    // below, because the assignment overwrites the object in place.
    ConfRow &resume = machine_state.resume_row;
    // The values follow the field order NUM_F, STATI, STATO, COPIA_STRUCT, MORVEL, NUM_P,
    // SOTTOSTATO, TIMER, LINGUA. 123456 does not fit in 16 bits and -1 needs a signed column, so
    // narrowing or a lost sign would be noticed.
    resume = {3, 7, 123456, 702, 1, 42, 5, -1, 1};
    save_resume_state();
    ConfRow &config = machine_state.config_row;
    // NUM_F carries the backup bits and STATI the brightness. The last three values (9, 17, 1) are
    // non-zero on purpose: the save must store them as 0.
    config = {BACKUP_PARAMS | BACKUP_CONF, 80, 240315, 240401, 2, 1, 9, 17, 1};
    save_machine_conf();
    ASSERT_EQ(state_db_error, 0);
    // The configuration row keeps its last three columns at 0.
    EXPECT_EQ(db_int(d.root, kState, "SELECT SOTTOSTATO + TIMER + LINGUA FROM CONF_MACCHINA WHERE NUMERO=1"), 0);

    // Wiped so that the values checked next can only have come from the database.
    machine_state = MachineStateRecord{};
    load_machine_conf();
    EXPECT_EQ(resume.NUM_F, 3);
    EXPECT_EQ(resume.STATI, 7);
    EXPECT_EQ(resume.STATO, 123456u);
    EXPECT_EQ(resume.COPIA_STRUCT, 702u);
    EXPECT_EQ(resume.MORVEL, 1);
    EXPECT_EQ(resume.NUM_P, 42);
    EXPECT_EQ(resume.SOTTOSTATO, 5);
    EXPECT_EQ(resume.TIMER, -1);
    EXPECT_EQ(resume.LINGUA, 1);
    EXPECT_EQ(current_language, 1) << "the current language is the resume row's LINGUA";
    EXPECT_EQ(flag_copia_db, BACKUP_PARAMS | BACKUP_CONF);
    EXPECT_EQ(backlight_percent, 80);
    EXPECT_EQ(config.STATO, 240315u);
    EXPECT_EQ(config.COPIA_STRUCT, 240401u);
    EXPECT_EQ(config.MORVEL, 2);
    EXPECT_EQ(config.NUM_P, 1);
    EXPECT_EQ(config.SOTTOSTATO + config.TIMER + config.LINGUA, 0);

    // The order is day, month, year, minute, hour: 24 December 25 at 06:30, with the minute before
    // the hour.
    delayed_start = {24, 12, 25, 30, 6, 0};
    save_delayed_start();
    delayed_start = {};
    load_delayed_start();
    EXPECT_EQ(delayed_start.day, 24);
    EXPECT_EQ(delayed_start.month, 12);
    EXPECT_EQ(delayed_start.year, 25);
    EXPECT_EQ(delayed_start.minute, 30);
    EXPECT_EQ(delayed_start.hour, 6);
    clear_delayed_start();
    // One sum covers the five columns of the single row, NUMERO 0.
    EXPECT_EQ(db_int(d.root, kState, "SELECT GIORNO + MESE + ANNO + MINUTI + ORA FROM BUF_DATA WHERE NUMERO=0"), 0);
    EXPECT_EQ(state_db_error, 0);
}

TEST(MachineState, BrightnessOutOfRangeIsCorrectedAndSavedOnTheNextPass)
{
    DataRoot d;
    // 30 is outside the accepted brightness range. The load replaces it by 100 in memory only, and
    // the file keeps 30 until a save pass runs.
    db_exec(d.root, kState, "UPDATE CONF_MACCHINA SET STATI=30 WHERE NUMERO=1");
    load_machine_conf();
    EXPECT_EQ(backlight_percent, 100);
    EXPECT_EQ(db_int(d.root, kState, "SELECT STATI FROM CONF_MACCHINA WHERE NUMERO=1"), 30);
    // The correction made at load counts as a change, so this pass writes it although nobody else
    // touched the row.
    save_machine_conf_if_changed();
    EXPECT_EQ(db_int(d.root, kState, "SELECT STATI FROM CONF_MACCHINA WHERE NUMERO=1"), 100);

    // Unchanged: nothing is written (a change behind the program's back stays).
    db_exec(d.root, kState, "UPDATE CONF_MACCHINA SET MORVEL=77 WHERE NUMERO=1");
    // The pass compares the row in memory with what it last knew, not with the file, so the 77
    // goes unnoticed and survives.
    save_machine_conf_if_changed();
    EXPECT_EQ(db_int(d.root, kState, "SELECT MORVEL FROM CONF_MACCHINA WHERE NUMERO=1"), 77);
    // A changed byte is written on the next pass.
    machine_state.config_row.NUM_P = 1;
    save_machine_conf_if_changed();
    // A single changed field rewrites the whole row: the 77 gives way to the 0 still held in
    // memory.
    EXPECT_EQ(db_int(d.root, kState, "SELECT MORVEL FROM CONF_MACCHINA WHERE NUMERO=1"), 0);
    EXPECT_EQ(db_int(d.root, kState, "SELECT NUM_P FROM CONF_MACCHINA WHERE NUMERO=1"), 1);
}

TEST(MachineState, FailedSaveIsRetriedOnTheNextPass)
{
    DataRoot d;
    load_machine_conf();
    machine_state.config_row.STATI = 60;
    // Renaming the table makes the save's statement fail while the database itself stays readable,
    // so the error is a failed statement and not a failed open.
    db_exec(d.root, kState, "ALTER TABLE CONF_MACCHINA RENAME TO CONF_OLD");
    save_machine_conf_if_changed();
    EXPECT_EQ(state_db_error, STATE_DB_STATEMENT_FAILED);
    EXPECT_EQ(state_db_step, 26);
    db_exec(d.root, kState, "ALTER TABLE CONF_OLD RENAME TO CONF_MACCHINA");
    // Nothing in memory has changed since the failed pass. This writes only because a failed save
    // does not mark the row as saved; if it did, the 60 would be lost.
    save_machine_conf_if_changed();
    EXPECT_EQ(state_db_error, 0);
    EXPECT_EQ(db_int(d.root, kState, "SELECT STATI FROM CONF_MACCHINA WHERE NUMERO=1"), 60);
}

TEST(MachineState, ClearResumeState)
{
    DataRoot d;
    ConfRow &resume = machine_state.resume_row;
    resume = {};
    // Both bytes of LINGUA are set, so it can be seen below which of them survives the clearing.
    resume.LINGUA = 0x0101;
    // A 9 that differs from the value in memory: any save of the resume row would overwrite it and
    // be noticed.
    db_exec(d.root, kState, "UPDATE CONF_MACCHINA SET LINGUA=9 WHERE NUMERO=0");
    clear_resume_state();
    EXPECT_EQ(resume.LINGUA, 0x0101) << "only LINGUA set: nothing to clear";
    EXPECT_EQ(db_int(d.root, kState, "SELECT LINGUA FROM CONF_MACCHINA WHERE NUMERO=0"), 9) << "and nothing saved";

    // One field other than LINGUA is enough to make the row count as in use. The clearing then
    // zeroes it, cuts LINGUA from 0x0101 to 0x01, and saves the row.
    resume.TIMER = -1;
    clear_resume_state();
    EXPECT_EQ(resume.TIMER, 0);
    EXPECT_EQ(resume.LINGUA, 0x01) << "the low byte of LINGUA stays";
    EXPECT_EQ(db_int(d.root, kState, "SELECT TIMER FROM CONF_MACCHINA WHERE NUMERO=0"), 0);
    EXPECT_EQ(db_int(d.root, kState, "SELECT LINGUA FROM CONF_MACCHINA WHERE NUMERO=0"), 1);
}

TEST(MachineState, MissingStateDatabaseIsRestoredFromItsSafetyCopy)
{
    DataRoot d;
    // 70 is written to the safety copy alone, so reading it back proves where the restored row
    // came from.
    db_exec(d.root, "/database/SAFE_stati_macchina.db", "UPDATE CONF_MACCHINA SET STATI=70 WHERE NUMERO=1");
    ASSERT_EQ(run_command("rm '" + d.root.host(kState) + "'"), 0);
    load_machine_conf();
    EXPECT_EQ(state_db_error, 0);
    EXPECT_TRUE(d.root.exists(kState));
    EXPECT_EQ(backlight_percent, 70);

    // Without either file: error 4, and no empty database is left behind.
    ASSERT_EQ(run_command("rm '" + d.root.host(kState) + "' '" + d.root.host("/database/SAFE_stati_macchina.db") + "'"), 0);
    // A non-zero value left in memory, to show that a failed load does not leave old settings in
    // place.
    machine_state.config_row.STATI = 55;
    load_machine_conf_row();
    EXPECT_EQ(state_db_error, STATE_DB_OPEN_FAILED);
    EXPECT_EQ(machine_state.config_row.STATI, 0) << "the row is cleared before the read";
    EXPECT_FALSE(d.root.exists(kState));
}

// A state database that is not one, or that fails its integrity check (a torn
// page), is replaced by the safety copy before it is used, and the log says so.
TEST(MachineState, DamagedStateDatabaseIsRestoredFromItsSafetyCopy)
{
    // Each case names a kind of damage and does it to the state database of a fresh root.
    struct Case {
        const char *what;
        std::function<void(const TempRoot &)> damage;
    };
    const Case cases[] = {
        {"not a database", [](const TempRoot &r) { r.write_file(kState, "resume row: nothing\n"); }},
        {"a torn page",
         [](const TempRoot &r) {
             // The second page holds CONF_MACCHINA; a write cut short left garbage in it.
             std::string bytes = r.read_file(kState);
             // Two pages of 4096 bytes must be there before the second is overwritten. A failed
             // ASSERT leaves only this lambda, not the test.
             ASSERT_GT(bytes.size(), 8192u);
             // Bytes 4096 to 8191 are the second page. The first page, with the SQLite header,
             // stays intact, so the file still looks like a database and only the integrity check
             // can find the damage.
             for (std::size_t i = 4096; i < 8192; ++i)
                 bytes[i] = static_cast<char>(0x5a ^ (i & 0xff));
             r.write_file(kState, bytes);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new root for each case, so that a file restored in one cannot help the next.
        DataRoot d;
        db_exec(d.root, "/database/SAFE_stati_macchina.db", "UPDATE CONF_MACCHINA SET STATI=70 WHERE NUMERO=1");
        c.damage(d.root);
        // Started after the damage is done, so the captured text comes from the load alone.
        // GetCapturedStderr ends the capture, which must happen before another one starts.
        testing::internal::CaptureStderr();
        load_machine_conf();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(state_db_error, 0) << "step " << int(state_db_step) << ": " << log;
        EXPECT_EQ(backlight_percent, 70) << "the configuration row comes from the safety copy";
        EXPECT_NE(log.find("restored from /database/SAFE_stati_macchina.db"), std::string::npos) << log;
        // Read from the live path: the damaged file itself has been replaced, rather than the copy
        // being read in its place.
        EXPECT_EQ(db_text(d.root, kState, "PRAGMA integrity_check"), "ok");

        // Later saves reach the restored file.
        machine_state.config_row.STATI = 90;
        // Shows that the store goes on working with the file now at the live path after the
        // replacement.
        save_machine_conf();
        EXPECT_EQ(state_db_error, 0);
        EXPECT_EQ(db_int(d.root, kState, "SELECT STATI FROM CONF_MACCHINA WHERE NUMERO=1"), 90);
    }

    // Without a safety copy the damaged file cannot be used: error 4, told once.
    DataRoot d;
    ASSERT_EQ(run_command("rm '" + d.root.host("/database/SAFE_stati_macchina.db") + "'"), 0);
    d.root.write_file(kState, "resume row: nothing\n");
    testing::internal::CaptureStderr();
    load_machine_conf(); // two operations: the resume row, then the configuration row
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(state_db_error, STATE_DB_OPEN_FAILED);
    const auto told = log.find("cannot replace it");
    ASSERT_NE(told, std::string::npos) << log;
    // Searches on from just past the first hit. Both operations meet the same damaged file, yet
    // the message may appear only once.
    EXPECT_EQ(log.find("cannot replace it", told + 1), std::string::npos) << log;
}

// A sound file is used as it is: no copy, nothing in the log.
TEST(MachineState, SoundStateDatabaseIsKept)
{
    DataRoot d;
    // 80 differs from the default of 100, so the check below shows that the row was really read
    // from this file.
    db_exec(d.root, kState, "UPDATE CONF_MACCHINA SET STATI=80 WHERE NUMERO=1");
    testing::internal::CaptureStderr();
    load_machine_conf();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(backlight_percent, 80);
}

TEST(MachineState, CountersRoundTripAndSetTheBackupBit)
{
    DataRoot d;
    set_param(264, 100);
    set_param(299, 500);
    // A load must succeed first, because `save_counters` refuses to write counters that were never
    // loaded.
    load_counters();
    ASSERT_EQ(counters_loaded, 1);
    // A different value in each slot, 1000 + i here and 2000 + i for the service counters, so two
    // exchanged columns cannot pass unnoticed.
    for (int i = 0; i < USAGE_COUNTERS; ++i)
        machine_state.usage_counters[static_cast<std::size_t>(i)] = 1000u + static_cast<std::uint32_t>(i);
    for (int i = 0; i < SERVICE_COUNTERS; ++i)
        machine_state.service_counters[static_cast<std::size_t>(i)] = 2000u + static_cast<std::uint32_t>(i);
    // The order is ORE_BOILER_ON, ORE_BOILER, GIORNI_DISINCRO, SCARICO_BOILER. 70000 is above
    // 65535 and would come back as 4464 if it were cut to 16 bits.
    machine_state.boiler_counters = {70000, 600, 20250101, 2};
    flag_copia_db = 0;
    save_counters();
    EXPECT_EQ(state_db_error, 0);
    EXPECT_EQ(flag_copia_db, BACKUP_CONF);
    EXPECT_FALSE(d.root.exists("/var/tmp/contatori_locked")) << "the lock marker is removed after the save";
    EXPECT_EQ(counters_save_countdown, 9);
    // Row 1 stores its last four columns as 0.
    EXPECT_EQ(db_int(d.root, kConf, "SELECT ON_LAVAGGIO_CAMERA + CONTA_LAV_HARD + CONTA_LAV_SOFT + CONTA_ALLARMI_ON "
                                    "FROM CONTATORI WHERE NUMERO=1"),
              0);
    // Row 0 holds the usage counters, and this column holds slot 15: 1000 + 15.
    EXPECT_EQ(db_int(d.root, kConf, "SELECT CONTA_ALLARMI_ON FROM CONTATORI WHERE NUMERO=0"), 1015);

    machine_state = MachineStateRecord{};
    load_counters();
    load_boiler_counters();
    for (int i = 0; i < USAGE_COUNTERS; ++i)
        EXPECT_EQ(machine_state.usage_counters[static_cast<std::size_t>(i)], 1000u + static_cast<std::uint32_t>(i));
    for (int i = 0; i < SERVICE_COUNTERS; ++i)
        EXPECT_EQ(machine_state.service_counters[static_cast<std::size_t>(i)], 2000u + static_cast<std::uint32_t>(i));
    EXPECT_EQ(machine_state.boiler_counters.ORE_BOILER_ON, 70000u);
    EXPECT_EQ(machine_state.boiler_counters.ORE_BOILER, 600u);
    EXPECT_EQ(machine_state.boiler_counters.GIORNI_DISINCRO, 20250101u);
    // The time left is parameter 299 times 6 less the time since the last call, here slot 11 with
    // 2000 + 11: 3000 - 2011 = 989.
    EXPECT_EQ(service_time_left, 500 * 6 - 2011);

    // The boiler writers of their own.
    machine_state.boiler_counters.SCARICO_BOILER = 4;
    machine_state.boiler_counters_row1.ORE_BOILER = 1;
    // Cleared again so that the bit checked below comes from these two writers and not from the
    // earlier `save_counters`.
    flag_copia_db = 0;
    save_drain_count();
    save_boiler_hours_row1();
    EXPECT_EQ(flag_copia_db, BACKUP_CONF);
    machine_state = MachineStateRecord{};
    set_param(46, 0);
    // The request is derived from the stored count: 4 is not zero, so the load raises the drain
    // bit.
    load_boiler_drain_and_hours();
    EXPECT_EQ(machine_state.boiler_counters.SCARICO_BOILER, 4u);
    EXPECT_EQ(machine_state.boiler_counters_row1.ORE_BOILER, 1u);
    EXPECT_EQ(maint_requests & MAINT_DRAIN, MAINT_DRAIN) << "a pending drain is requested at start-up";
    clear_boiler_hours_row1();
    // Clears both the stored count and the request bit. Were the count left in the database, the
    // next start-up would ask for the drain again.
    clear_drain_count();
    EXPECT_EQ(maint_requests & MAINT_DRAIN, 0);
    EXPECT_EQ(db_int(d.root, kConf, "SELECT ORE_BOILER FROM CONTATORI_BOILER WHERE NUMERO=1"), 0);
    EXPECT_EQ(db_int(d.root, kConf, "SELECT SCARICO_BOILER FROM CONTATORI_BOILER WHERE NUMERO=0"), 0);
}

TEST(MachineState, ServiceCounterCorrectionsAtLoad)
{
    // The two parameters, the two counters as stored, and what the load must make of them.
    struct Case {
        std::int16_t p264, p299;
        long long dirty, since_call;
        std::uint32_t want_dirty, want_since_call;
        std::int32_t want_left;
    };
    // Parameter 299 counts in steps of 6, so 10 allows 60. With 299 at 0 the time left is the
    // fixed 5994, which is 999 times 6.
    const Case cases[] = {
        {0, 0, 55, 70, 0, 0, 5994},     // both off: cleared, "N/A"
        {100, 10, 55, 70, 55, 70, 0},   // 60 - 70 floors at 0
        {100, 10, 55, 20, 55, 20, 40},  // 60 - 20
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.p299);
        DataRoot d;
        // In row 1 these two columns hold the dirty-oven counter and the time since the last call.
        db_exec(d.root, kConf,
                "UPDATE CONTATORI SET CONTA_MODO_VAP=" + std::to_string(c.dirty) +
                    ", ON_DETERGENTE=" + std::to_string(c.since_call) + " WHERE NUMERO=1");
        // Set before the load, as the corrections are made while loading and depend on both
        // parameters.
        set_param(264, c.p264);
        set_param(299, c.p299);
        load_service_counters();
        EXPECT_EQ(machine_state.service_counters[SERVICE_DIRTY_OVEN_INDEX], c.want_dirty);
        EXPECT_EQ(machine_state.service_counters[SERVICE_TIME_SINCE_CALL], c.want_since_call);
        EXPECT_EQ(service_time_left, c.want_left);
    }
}

TEST(MachineState, CounterSaveIsHeldBackAndGuarded)
{
    DataRoot d;
    load_counters();
    // Slot 0 is the column SCHEDA_ON of row 0. The test follows this one value through each reason
    // for holding a save back.
    machine_state.usage_counters[0] = 5;

    backup_running = 1;
    // A long wait that the held-back save must shorten to 9, so that the counters are not left
    // unsaved until the 40 has run down.
    counters_save_countdown = 40;
    save_counters();
    EXPECT_EQ(counters_save_countdown, 9) << "retried soon";
    EXPECT_EQ(db_int(d.root, kConf, "SELECT SCHEDA_ON FROM CONTATORI WHERE NUMERO=0"), 0);
    backup_running = 0;

    // The backup flag is down again, so the silenced buzzer alone stops this save.
    buzzer_silenced = 1;
    save_counters();
    EXPECT_EQ(db_int(d.root, kConf, "SELECT SCHEDA_ON FROM CONTATORI WHERE NUMERO=0"), 0);
    // The final save of the shutdown is not held back by a silenced buzzer.
    shutting_down = 1;
    save_counters();
    shutting_down = 0;
    buzzer_silenced = 0;
    EXPECT_EQ(db_int(d.root, kConf, "SELECT SCHEDA_ON FROM CONTATORI WHERE NUMERO=0"), 5);

    // A lock left behind holds every save.
    machine_state.usage_counters[0] = 6;
    d.root.write_file("/var/tmp/contatori_locked", "");
    // The marker is an empty file: its presence is what counts, not its content.
    EXPECT_EQ(counters_locked("/var/tmp/contatori_locked"), 1);
    save_counters();
    EXPECT_EQ(db_int(d.root, kConf, "SELECT SCHEDA_ON FROM CONTATORI WHERE NUMERO=0"), 5);

    // Counters that never loaded are never saved.
    ASSERT_EQ(run_command("rm '" + d.root.host("/var/tmp/contatori_locked") + "'"), 0);
    // The lock had to go first, or it would hold the save and hide the rule tested here. Without
    // row 1 the load fails, and the 7 set below must not reach row 0.
    db_exec(d.root, kConf, "DELETE FROM CONTATORI WHERE NUMERO=1");
    load_counters();
    EXPECT_EQ(counters_loaded, 0);
    EXPECT_EQ(counters_load_failed, 1);
    EXPECT_EQ(state_db_step, 6);
    machine_state.usage_counters[0] = 7;
    save_counters();
    EXPECT_EQ(db_int(d.root, kConf, "SELECT SCHEDA_ON FROM CONTATORI WHERE NUMERO=0"), 5);
}

TEST(MachineState, ProbeMaxima)
{
    DataRoot d;
    // Marked slots go out with the usage counters, slot k as INDICE k + 1.
    load_counters();
    // Each pair is MAX_REL, then MAX_ASS.
    machine_state.probe_maxima[PROBE_SLOT_BOARD] = {61, 75};
    machine_state.probe_maxima[PROBE_SLOT_CHAMBER] = {250, 280};
    machine_state.probe_maxima[3] = {9, 9};
    // One bit for each slot. Slot 3 is marked too, though the counter save does not write it.
    max_probe_dirty = (1u << PROBE_SLOT_BOARD) | (1u << PROBE_SLOT_CHAMBER) | (1u << 3);
    counters_reset_pending = 1;
    save_usage_counters();
    // The whole mask is cleared, slot 3 included, even though its row still holds 0. A slot other
    // than board and chamber therefore cannot rely on its mark to be saved.
    EXPECT_EQ(max_probe_dirty, 0u);
    EXPECT_EQ(counters_reset_pending, 0);
    EXPECT_EQ(db_int(d.root, kConf, "SELECT MAX_REL FROM MAX_SONDE WHERE INDICE=16"), 61);
    EXPECT_EQ(db_int(d.root, kConf, "SELECT MAX_ASS FROM MAX_SONDE WHERE INDICE=1"), 280);
    EXPECT_EQ(db_int(d.root, kConf, "SELECT MAX_REL FROM MAX_SONDE WHERE INDICE=4"), 0)
        << "other slots are saved only by their own save";
    // Writes the slot it is given without needing its bit, which the save above has already
    // cleared.
    save_max_probe(3);
    EXPECT_EQ(db_int(d.root, kConf, "SELECT MAX_REL FROM MAX_SONDE WHERE INDICE=4"), 9);

    // -1 in each slot shows up any that the load fails to fill.
    machine_state.probe_maxima.fill({-1, -1});
    load_max_probes();
    EXPECT_EQ(machine_state.probe_maxima[PROBE_SLOT_BOARD].MAX_ASS, 75);
    EXPECT_EQ(machine_state.probe_maxima[3].MAX_REL, 9);

    // A shorter table leaves no stale values in the slots it lacks.
    db_exec(d.root, kConf, "DELETE FROM MAX_SONDE WHERE INDICE > 20");
    machine_state.probe_maxima.fill({-1, -1});
    // Rows 1 to 20 remain and fill slots 0 to 19. Slots 20 to 29 have no row and must be set to 0
    // instead of keeping the -1.
    load_max_probes();
    EXPECT_EQ(machine_state.probe_maxima[19].MAX_REL, 0);
    EXPECT_EQ(machine_state.probe_maxima[25].MAX_REL, 0);
    EXPECT_EQ(machine_state.probe_maxima[29].MAX_ASS, 0);

    db_exec(d.root, kConf, "DELETE FROM MAX_SONDE");
    // A shorter table is accepted, but one with no rows at all is reported as a failed statement.
    load_max_probes();
    EXPECT_EQ(state_db_error, STATE_DB_STATEMENT_FAILED);
    EXPECT_EQ(state_db_step, 65);
}

TEST(MachineState, DescalingDue)
{
    // The base and the present boiler hours, the two parameters, and the result: 0 not due, 1 due
    // soon, 2 due.
    struct Case {
        std::uint32_t base, hours;
        std::int16_t p249, p257;
        std::uint8_t want;
    };
    // What counts is the distance between hours and base. With parameter 257 at 100, 593 gives 0,
    // 594 gives 1 and 600 gives 2. The last two cases repeat the limit with counters above 65535.
    const Case cases[] = {
        {100, 100 + 593, 1, 100, 0},
        {100, 100 + 594, 1, 100, 1},
        {100, 100 + 600, 1, 100, 2},
        {100, 100 + 900, 0, 100, 0},        // monitoring off
        {10, 10 + 70000, 1, 100, 2},        // more than 65535 apart
        {70000, 70000 + 593, 1, 100, 0},
        {70000, 70000 + 594, 1, 100, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hours - c.base);
        DataRoot d;
        // The base is kept in ORE_BOILER_ON of row 1, while the running hours are ORE_BOILER of
        // row 0.
        machine_state.boiler_counters_row1.ORE_BOILER_ON = c.base;
        machine_state.boiler_counters.ORE_BOILER = c.hours;
        set_param(249, c.p249);
        set_param(257, c.p257);
        EXPECT_EQ(check_descaling_due(), c.want);
    }

    // No base yet: the counter becomes the base (1 when it is 0), and it is stored.
    DataRoot d;
    set_param(249, 1);
    set_param(257, 100);
    // Both hour requests are set beforehand, to show that taking a new base withdraws them.
    maint_requests = MAINT_DESCALE_HOURS | MAINT_DESCALE_HOURS_SOON;
    flag_copia_db = 0;
    EXPECT_EQ(check_descaling_due(), 0);
    // A base of 0 means that there is none, so a counter at 0 is raised to 1 along with the base.
    // Otherwise each later check would find no base again.
    EXPECT_EQ(machine_state.boiler_counters.ORE_BOILER, 1u);
    EXPECT_EQ(machine_state.boiler_counters_row1.ORE_BOILER_ON, 1u);
    EXPECT_EQ(maint_requests, 0);
    EXPECT_EQ(flag_copia_db, BACKUP_CONF);
    EXPECT_EQ(db_int(d.root, kConf, "SELECT ORE_BOILER_ON FROM CONTATORI_BOILER WHERE NUMERO=1"), 1);

    // Hours below the base after a counter reset rebase too.
    machine_state.boiler_counters_row1.ORE_BOILER_ON = 500;
    // An unsigned 20 - 500 would wrap to 4294966816 and look long overdue, so hours below the base
    // must be caught before the subtraction.
    machine_state.boiler_counters.ORE_BOILER = 20;
    EXPECT_EQ(check_descaling_due(), 0);
    EXPECT_EQ(machine_state.boiler_counters_row1.ORE_BOILER_ON, 20u);
}

TEST(MachineState, ResetAfterDescaling)
{
    DataRoot d;
    load_counters();
    set_param(249, 1);
    machine_state.boiler_counters = {900, 700, 20250301, 0};
    machine_state.config_row.NUM_P = 1;
    machine_state.service_counters[SERVICE_DESCALER_RUNS_LATE] = 3;
    machine_state.service_counters[SERVICE_DESCALER_HOURS_LATE] = 8;
    // The drain bit has nothing to do with descaling and must outlive the reset; the two date bits
    // must not.
    maint_requests = MAINT_DESCALE_DATE | MAINT_DESCALE_DATE_SOON | MAINT_DRAIN;
    reset_after_descaling();
    EXPECT_EQ(maint_requests, MAINT_DRAIN);
    EXPECT_EQ(machine_state.config_row.NUM_P, 0);
    EXPECT_EQ(machine_state.boiler_counters_row1.ORE_BOILER_ON, 1u) << "the new base";
    // The 700 hours start again at 1, equal to the new base, so the distance between them begins
    // at 0.
    EXPECT_EQ(db_int(d.root, kConf, "SELECT ORE_BOILER FROM CONTATORI_BOILER WHERE NUMERO=0"), 1);
    EXPECT_EQ(db_int(d.root, kConf, "SELECT GIORNI_DISINCRO FROM CONTATORI_BOILER WHERE NUMERO=0"), 0);
    EXPECT_EQ(db_int(d.root, kConf, "SELECT ORE_BOILER_ON FROM CONTATORI_BOILER WHERE NUMERO=1"), 1);
    // The columns of the two late-descaling counters set to 3 and 8 above.
    EXPECT_EQ(db_int(d.root, kConf, "SELECT CONTA_MODO_MISTO_ON + CONTA_RAFF_PORTAPERTA FROM CONTATORI WHERE NUMERO=1"),
              0);
}

TEST(MachineState, MissingCounterDatabaseIsNotCreated)
{
    DataRoot d;
    ASSERT_EQ(run_command("rm '" + d.root.host(kConf) + "'"), 0);
    load_counters();
    EXPECT_EQ(state_db_error, STATE_DB_OPEN_FAILED);
    EXPECT_EQ(counters_load_failed, 1);
    // SQLite's plain open creates a missing file. Neither the load nor this save may do so, or an
    // empty database would take the place of the missing one.
    save_boiler_counters();
    EXPECT_FALSE(d.root.exists(kConf));
}
