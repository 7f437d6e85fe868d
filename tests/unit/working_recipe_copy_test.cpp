// The working-recipe copy in a real state database: the differential save in
// its child (counted by triggers on the copy's tables, so every write of the
// child process is seen), a child that fails and is written again, a child
// that hangs, the load with its skipped rows, and the multi-probe table.
#include "recipe_fixture.h"

#include "platform/clock.h"

#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace {

constexpr int CONVECTION = 1, COMBI = 2;

// Every UPDATE of the copy's tables lands in WRITES (table, row).
void trace_writes(const RecipeWorld &w)
{
    std::string s = "CREATE TABLE WRITES (TABELLA TEXT, RIGA INT);";
    const char *tables[][2] = {{"FASE", "NEW.N_FASE"},      {"MULTISONDA", "NEW.FASE"},
                               {"RICETTA", "NEW.ID_RICETTA"}, {"LINGUA_RICETTA", "NEW.RICETTA"},
                               {"LINGUA_CATEGORIA", "NEW.CATEGORIA"}, {"LIVELLO", "NEW.ID_LIVELLO"},
                               {"LINGUA_LIVELLO", "NEW.LIVELLO"}};
    for (const auto &t : tables)
        s += std::string("CREATE TRIGGER trace_") + t[0] + " AFTER UPDATE ON " + t[0] +
             " BEGIN INSERT INTO WRITES VALUES('" + t[0] + "', " + t[1] + "); END;";
    w.sql(kStateDb, s);
}

std::string writes(const RecipeWorld &w)
{
    return w.text(kStateDb, "SELECT IFNULL(group_concat(W, ' '), '') FROM (SELECT TABELLA || ':' || RIGA AS W FROM "
                            "WRITES ORDER BY ROWID)");
}

void clear_writes(const RecipeWorld &w) { w.sql(kStateDb, "DELETE FROM WRITES;"); }

// Waits (without a time limit of its own; ctest bounds the test) until the save child is collected.
void finish_save()
{
    while (reap_save_child() == 0) {
    }
}

// The copy as loaded at start-up, with a three-phase recipe.
void start_with_copy(RecipeWorld &w)
{
    ensure_state_multiprobe_table();
    w.set_working("Copy", {{CONVECTION, 180, 0, 0, 10, 4, 0}, {COMBI, 160, 0, 60, 20, 3, 0}, {CONVECTION, 200, 0, 0, 30, 5, 0}});
    ASSERT_GE(save_working_recipe(), 0);
    finish_save();
    working_recipe = RecipeBlock{};
    recipe_snapshot = RecipeBlock{};
    load_working_recipe();
    ASSERT_EQ(state_db_error, 0);
}

class TimeScale {
public:
    explicit TimeScale(const char *scale)
    {
        setenv("PANEL_TIME_SCALE", scale, 1);
        clock_reload();
    }
    ~TimeScale()
    {
        unsetenv("PANEL_TIME_SCALE");
        clock_reload();
    }
};

} // namespace

TEST(WorkingRecipeCopy, SaveWritesOnlyWhatChanged)
{
    RecipeWorld w;
    start_with_copy(w);
    EXPECT_EQ(utf8(working_recipe.recipe_name.data()), "Copy");
    EXPECT_EQ(phase_table[2].SET_UMIDITA, 60);
    trace_writes(w);

    // Only SET_TIMER of phase 3: exactly one FASE row.
    phase_table[3].SET_TIMER = 45;
    ASSERT_GE(save_working_recipe(), 0);
    finish_save();
    EXPECT_EQ(writes(w), "FASE:3");
    EXPECT_EQ(w.count(kStateDb, "SELECT SET_TIMER FROM FASE WHERE RICETTA=1 AND N_FASE=3"), 45);

    // Again without a change, and with only the dirt value changed: nothing.
    clear_writes(w);
    ASSERT_GE(save_working_recipe(), 0);
    finish_save();
    phase_table[1].SPORCO = 7;
    ASSERT_GE(save_working_recipe(), 0);
    finish_save();
    EXPECT_EQ(writes(w), "");

    // The name, and the multi-probe targets of phase 2.
    put_text(working_recipe.recipe_name, "Copy edited");
    recipe_probe_setpoints[1] = {70, 72, 0, 0};
    ASSERT_GE(save_working_recipe(), 0);
    finish_save();
    EXPECT_EQ(writes(w), "LINGUA_RICETTA:1 RICETTA:1 LINGUA_CATEGORIA:1 MULTISONDA:2");
    EXPECT_EQ(w.text(kStateDb, "SELECT NOME FROM LINGUA_RICETTA WHERE RICETTA=1"), "Copy edited");
    EXPECT_EQ(w.count(kStateDb, "SELECT SP2 FROM MULTISONDA WHERE RICETTA=1 AND FASE=2"), 72);
    EXPECT_EQ(reap_save_child(), 1) << "no child left";
}

TEST(WorkingRecipeCopy, FailedWriteIsWrittenAgain)
{
    RecipeWorld w;
    start_with_copy(w);
    // Phase 2's row is gone: its write fails, and the child says so.
    w.sql(kStateDb, "DELETE FROM FASE WHERE RICETTA=1 AND N_FASE=2;");
    phase_table[2].SET_CAMERA = 150;
    ASSERT_GE(save_working_recipe(), 0);
    finish_save();
    EXPECT_EQ(state_db_error, STATE_DB_STATEMENT_FAILED);
    EXPECT_EQ(recipe_snapshot.recipe_phases[1].SET_CAMERA, 160) << "the snapshot still says what the file holds";

    // The row is back: the next save writes it, with no change since.
    w.sql(kStateDb, "INSERT INTO FASE VALUES(1, 2, 2, 160, 0, 60, 20, 3, 0);");
    trace_writes(w);
    ASSERT_GE(save_working_recipe(), 0);
    finish_save();
    EXPECT_EQ(writes(w), "FASE:2");
    EXPECT_EQ(w.count(kStateDb, "SELECT SET_CAMERA FROM FASE WHERE RICETTA=1 AND N_FASE=2"), 150);
    EXPECT_EQ(recipe_snapshot.recipe_phases[1].SET_CAMERA, 150);
}

TEST(WorkingRecipeCopy, HangingChildIsStoppedAndItsWorkDoneAgain)
{
    RecipeWorld w;
    start_with_copy(w);
    TimeScale fast("100"); // the 15 s wait is 0.15 s of real time

    save_child_start_hook = [] {
        for (;;)
            pause();
    };
    phase_table[1].SET_CAMERA = 190;
    ASSERT_GE(save_working_recipe(), 0);
    const pid_t hanging = save_child_pid;
    ASSERT_GT(hanging, 0);
    EXPECT_EQ(reap_save_child(), 0) << "still running";

    save_child_start_hook = nullptr;
    phase_table[3].SET_TIMER = 12;
    ASSERT_GE(save_working_recipe(), 0);
    EXPECT_NE(save_child_pid, hanging);
    EXPECT_EQ(kill(hanging, 0), -1) << "the hanging child no longer exists";
    finish_save();
    EXPECT_EQ(w.count(kStateDb, "SELECT SET_CAMERA FROM FASE WHERE RICETTA=1 AND N_FASE=1"), 190)
        << "what the hanging child never wrote";
    EXPECT_EQ(w.count(kStateDb, "SELECT SET_TIMER FROM FASE WHERE RICETTA=1 AND N_FASE=3"), 12);
    EXPECT_TRUE(bytes_equal(&working_recipe, &recipe_snapshot, sizeof working_recipe));
}

TEST(WorkingRecipeCopy, LoadSkipsStrayRowsAndReadsLevels)
{
    RecipeWorld w;
    ensure_state_multiprobe_table();
    w.sql(kStateDb, "UPDATE FASE SET MODO_COT=1, SET_CAMERA=170, SET_TIMER=20 WHERE RICETTA=1 AND N_FASE=1;"
                    "UPDATE FASE SET MODO_COT=2, SET_CAMERA=150, SET_UMIDITA=70, SET_TIMER=10 WHERE RICETTA=1 AND N_FASE=2;"
                    "INSERT INTO FASE VALUES(1, 0, 4, 99, 0, 0, 1, 1, 0), (1, 16, 4, 99, 0, 0, 1, 1, 0);"
                    "UPDATE LINGUA_RICETTA SET NOME='Resumed' WHERE RICETTA=1;"
                    "UPDATE LINGUA_CATEGORIA SET NOME='Tray timer program' WHERE CATEGORIA=1;"
                    "UPDATE RICETTA SET FINITURE=33 WHERE ID_RICETTA=1;"
                    "UPDATE MULTISONDA SET SP1=65 WHERE RICETTA=1 AND FASE=2;"
                    "UPDATE LIVELLO SET VALORE=ID_LIVELLO * 3, TIPO=2 WHERE RICETTA=1;"
                    "UPDATE LIVELLO SET VALORE=0, TIPO=2 WHERE RICETTA=1 AND ID_LIVELLO=4;"
                    "UPDATE LINGUA_LIVELLO SET NOME='Shelf ' || LIVELLO WHERE RICETTA=1;");
    level_mode = 1;
    RecipeWorld::set_param(235, 101);
    load_working_recipe();
    ASSERT_EQ(state_db_error, 0);
    EXPECT_EQ(phase_table[1].MODO_COT, 1) << "N_FASE 0 is not a phase";
    EXPECT_EQ(phase_table[1].SET_CAMERA, 170);
    EXPECT_EQ(phase_table[2].SET_UMIDITA, 70);
    EXPECT_EQ(phase_table[15].MODO_COT, 0) << "N_FASE 16 is not a phase";
    EXPECT_EQ(utf8(working_recipe.recipe_name.data()), "Resumed");
    EXPECT_EQ(utf8(working_recipe.recipe_category_name.data()), "Tray timer program");
    EXPECT_EQ(working_recipe.recipe_finishes, 33);
    EXPECT_EQ(recipe_probe_setpoints[1][0], 65);
    EXPECT_EQ(utf8(level_records[2].name.data()), "Shelf 3");
    EXPECT_EQ(level_records[2].target, 9);
    EXPECT_EQ(level_records[2].remaining, 9);
    EXPECT_EQ(level_records[3].flags, LEVEL_FREE) << "a level without a value is not in use";
    EXPECT_EQ(level_records[10].target, 0) << "ten trays of this oven are read";
    EXPECT_FALSE(cycle_flag(CF_LEVELS_WITHOUT_VALUES));
    EXPECT_TRUE(bytes_equal(&working_recipe.recipe_phases[0], &recipe_snapshot.recipe_phases[0], sizeof(PhaseSlot)));
    EXPECT_TRUE(bytes_equal(&level_records[2], &level_snapshot[2], sizeof(LevelRecord)));

    // A level stored from the copy keeps only the stored flag bits.
    trace_writes(w);
    level_records[2].flags = 0x00FF;
    ASSERT_GE(save_working_recipe(), 0);
    finish_save();
    EXPECT_EQ(writes(w), "LIVELLO:3");
    EXPECT_EQ(w.count(kStateDb, "SELECT TIPO FROM LIVELLO WHERE RICETTA=1 AND ID_LIVELLO=3"), 0x0027);
}

TEST(WorkingRecipeCopy, MultiProbeTableIsCreatedWithItsRows)
{
    RecipeWorld w;
    EXPECT_EQ(w.count(kStateDb, "SELECT COUNT(*) FROM sqlite_master WHERE name='MULTISONDA'"), 0)
        << "the installed state database has none";
    ensure_state_multiprobe_table();
    EXPECT_EQ(state_db_error, 0);
    EXPECT_EQ(w.count(kStateDb, "SELECT COUNT(*) FROM MULTISONDA WHERE RICETTA=1 AND SP1=0 AND SP4=0"), 15);
    ensure_state_multiprobe_table();
    EXPECT_EQ(w.count(kStateDb, "SELECT COUNT(*) FROM MULTISONDA"), 15) << "made once";

    // The user book: created in an older one that lacks it.
    w.sql(kUserDb, "DROP TABLE MULTISONDA;");
    ensure_user_multiprobe_table();
    EXPECT_EQ(recipe_db_error, RDB_OK);
    EXPECT_EQ(w.count(kUserDb, "SELECT COUNT(*) FROM sqlite_master WHERE name='MULTISONDA'"), 1);
}
