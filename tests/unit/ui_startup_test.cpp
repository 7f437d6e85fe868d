// The start of the user interface against the default installation in a
// temporary root: the first page for each state the resume row and the
// working-recipe copy can leave behind after a power failure, and the
// cancelled resumption when the copy cannot be read.
#include "recipe_fixture.h"

#include "control/control_timers.h"
#include "control/descaling.h"
#include "data/nameplate.h"
#include "screen/page_engine.h"
#include "screens/cooking_page.h"
#include "screens/ui_startup.h"
#include "screens/ui_text.h"
#include "screens/washing_pages.h"
#include "statemachine/job_pages.h"
#include "statemachine/recipe_book_handlers.h"
#include "statemachine/screen_machine.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

namespace {

// The fields stand in the order in which the test cases fill them by position. A default row is
// all zero, with neither a phase in num_f nor a mode in stati; resumable rows set one or both.
struct Resume {
    int num_f = 0, stati = 0, stato = 0, morvel = 0, num_p = 0, sottostato = 0, timer = 0;
};

// Gives a test the two things a power failure leaves behind, the resume row and the recipe copy,
// and then runs the start on them. resume_row() and copy() write to the database, so they have to
// come before start(). The start works on global variables that outlive the object, which is why
// the destructor puts them back for the next test.
struct StartWorld : RecipeWorld {
    // Overwrites seven columns of row 0 together, so a default Resume also clears whatever an
    // earlier call or the start itself wrote there.
    void resume_row(const Resume &r)
    {
        sql(kStateDb, "UPDATE CONF_MACCHINA SET NUM_F=" + std::to_string(r.num_f) + ", STATI=" + std::to_string(r.stati) +
                          ", STATO=" + std::to_string(r.stato) + ", MORVEL=" + std::to_string(r.morvel) +
                          ", NUM_P=" + std::to_string(r.num_p) + ", SOTTOSTATO=" + std::to_string(r.sottostato) +
                          ", TIMER=" + std::to_string(r.timer) + " WHERE NUMERO=0;");
    }
    // Recipe 1 of the state database: its name and phases.
    void copy(const std::string &name, const std::vector<TestPhase> &phases)
    {
        // The statements are collected in one string and run by a single sql() call at the end.
        std::string s = "UPDATE LINGUA_RICETTA SET NOME=" + sql_quote(name) + " WHERE RICETTA=1;";
        // Fifteen phases are rewritten even for a shorter recipe, so nothing of the earlier
        // contents stays behind. With one phase given, N_FASE 1 takes its values and 2 to 15
        // become zero.
        for (int n = 1; n <= 15; ++n) {
            // N_FASE counts from 1 and the vector from 0, hence n - 1.
            const TestPhase p = n <= static_cast<int>(phases.size()) ? phases[static_cast<std::size_t>(n - 1)]
                                                                      : TestPhase{0, 0, 0, 0, 0, 0, 0};
            // UPDATE changes existing rows and inserts none, so the phase rows of recipe 1 must
            // already be there. Six of the seven TestPhase values are written; the last one has no
            // column here.
            s += "UPDATE FASE SET MODO_COT=" + std::to_string(p.mode) + ", SET_CAMERA=" + std::to_string(p.chamber) +
                 ", SET_SPILLONE=" + std::to_string(p.core) + ", SET_UMIDITA=" + std::to_string(p.humidity) +
                 ", SET_TIMER=" + std::to_string(p.timer) + ", SET_VENTOLE=" + std::to_string(p.fan) +
                 " WHERE RICETTA=1 AND N_FASE=" + std::to_string(n) + ";";
        }
        sql(kStateDb, s);
    }
    // The start, then the machine state as the start left it in memory.
    void start()
    {
        // What a fresh program holds before the start.
        setup_state = 0;
        // These globals keep their values from an earlier test in the same process, so they are
        // set by hand to what a new process would hold.
        recipe_stored = save_as_new = 0;
        // Not the ready state on purpose: a later BOILER_READY can then come from the start alone.
        boiler_state = BOILER_DAILY_CHECK;
        load_machine_conf();
        ensure_state_multiprobe_table();
        start_user_interface();
    }
    // The start-up's HACCP space check runs as a job: its child collected,
    // the wait page ends it.
    void finish_space_check()
    {
        // A failed ASSERT leaves this helper but not the calling test, which then goes on to its
        // own checks.
        ASSERT_EQ(screen_code, SCREEN_JOB_WAIT);
        int status = 0;
        // Blocks until the child has ended, so that the single pass of handle_job_wait() below
        // finds the job over and can leave the wait page.
        ASSERT_EQ(waitpid(job_pid, &status, 0), job_pid);
        handle_job_wait();
    }
    // Tests that end while the space check still runs come here with a live child. It is collected
    // before the globals are reset, so no job reaches into the next test.
    ~StartWorld()
    {
        // The test for a positive number matters: waitpid() with -1 would wait for whichever child
        // ends first, and with 0 for one of the process group.
        if (job_pid > 0)
            waitpid(job_pid, nullptr, 0);
        // No job is running from here on, and a later destructor will not wait for this number
        // again.
        job_pid = -1;
        // A resumed cycle leaves flags, a mode and a run state set. Without the reset the next
        // test could take them for the result of its own start.
        cycle_flags.fill(0);
        operating_mode = 0;
        operating_substate = 0;
        run_state = 0;
        screen_code = SCREEN_HOME;
    }
};

// Gives a language text in the encoding of the recipe names, for comparison with them. Text 17 is
// the name the tests expect on an empty manual recipe.
std::string slot_name(int n) { return utf8(language_text(n)); }

// The values are mode, chamber, core, humidity, minutes and fan, followed by the one that copy()
// leaves out.
const std::vector<TestPhase> kOnePhase = {{1, 180, 0, 0, 30, 3, 0}};
// Chamber temperature and minutes differ from phase to phase, so a mix-up of phases would show in
// the values.
const std::vector<TestPhase> kThreePhases = {{1, 180, 0, 0, 10, 3, 0}, {2, 160, 0, 50, 20, 4, 0}, {1, 200, 0, 0, 5, 3, 0}};

} // namespace

// Runs one start per saved row. STATO selects the screen, MORVEL the kind of recipe and TIMER the
// minutes left, and the checks follow each of these into the globals.
TEST(UiStartup, ResumedCookingCycleShowsThePageOfItsRecipe)
{
    struct Case {
        const char *what;
        // In column order: {1, 0, 6, 0, 0, 0, 17} is phase 1, no special mode, screen 6, a user
        // recipe and 17 minutes left.
        Resume row;
        std::vector<TestPhase> phases;
        int screen;
        int page;
        // Equals the saved TIMER except for a phase whose own time is -1: there the row says 40,
        // but a phase without limit has no minutes to count down, so 0 is expected.
        int minutes_left;
    };
    const Case cases[] = {
        {"a one-phase user recipe: the cooking page", {1, 0, 6, 0, 0, 0, 17}, kOnePhase, 6, 711, 17},
        {"three phases: the running overview", {2, 0, 6, 0, 0, 0, 12}, kThreePhases, 94, 712, 12},
        {"a maker's recipe: its phase list", {1, 0, 13, 1, 101, 0, 9}, kOnePhase, 13, 705, 9},
        {"a levels recipe: the level page", {1, 0, 59, 2, 0, 0, 4}, kOnePhase, 59, 768, 4},
        {"a phase without time limit resumes with no minutes", {1, 0, 6, 0, 0, 0, 40},
         {{1, 180, 0, 0, -1, 3, 0}}, 6, 711, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new world per case: its destructor resets the globals at the end of each round, so no
        // case inherits the resumed cycle of the one before.
        StartWorld w;
        w.copy("Roast", c.phases);
        w.resume_row(c.row);
        w.start();
        EXPECT_EQ(screen_code, c.screen);
        EXPECT_EQ(current_page, c.page);
        EXPECT_TRUE(power_fail_resume()) << "the cycle supervisor starts the cycle again";
        EXPECT_TRUE(cycle_flag(CF_RESUMED_PAGE));
        EXPECT_EQ(shown_phase, c.row.num_f);
        EXPECT_EQ(current_phase, c.row.num_f);
        EXPECT_EQ(phase_minutes_left, c.minutes_left);
        // MORVEL carries two facts. The value 1 means a maker's recipe, and a value above 1 is a
        // level mode stored one higher, so 2 gives level_mode 1 and 0 gives neither.
        EXPECT_EQ(recipe_from_builder, c.row.morvel == 1 ? 1 : 0);
        EXPECT_EQ(level_mode, c.row.morvel > 1 ? c.row.morvel - 1 : 0);
        EXPECT_EQ(recipe_phase_count, c.phases.size());
        EXPECT_EQ(utf8(working_recipe.recipe_name.data()), "Roast");
        EXPECT_EQ(boiler_state, BOILER_READY);
        EXPECT_EQ(setup_state, SETUP_COMPLETE);
        EXPECT_EQ(recipe_stored, c.row.morvel == 1 ? 0 : 1) << "a user recipe is stored already";
        // phase_table counts its phases from 1, the vector of the case from 0, so both sides are
        // the first phase.
        EXPECT_EQ(phase_table[1].SET_CAMERA, c.phases[0].chamber) << "the recipe as the copy holds it";
        // For a maker's recipe the start must also restore the list and page it was opened from,
        // as memory holds no trace of them after a power failure.
        if (c.row.morvel == 1) {
            EXPECT_EQ(recipe_origin_list, SCREEN_RECIPE_PAGES);
            EXPECT_EQ(recipe_origin_page, 732);
        }
    }
}

TEST(UiStartup, CorePhaseAndDefaultNames)
{
    StartWorld w;
    // The copy combines two special cases: the default name of a manual recipe, and a phase with
    // both a core target of 70 and a time of 25 minutes.
    w.copy(slot_name(17), {{1, 180, 70, 0, 25, 3, 0}});
    w.resume_row({1, 0, 6, 0, 0, 0, 25});
    w.start();
    EXPECT_TRUE(core_phase()) << "the running phase's time cannot be edited";
    // The copy holds 25 minutes and the row 25 left, yet the loaded phase must have 0, as the core
    // target decides its end.
    EXPECT_EQ(phase_table[1].SET_TIMER, 0) << "a core-probe phase ends by its target only";
    EXPECT_EQ(save_as_new, 1) << "a manual recipe by its default name is saved as a new one";
    EXPECT_EQ(recipe_stored, 0);
}

TEST(UiStartup, ProgrammedStartIsProgrammedAgainWithItsNotice)
{
    StartWorld w;
    w.copy("Bread", kOnePhase);
    // STATI carries the programmed start. STATO still names the cooking screen, which must lie
    // behind the notice as previous_screen.
    w.resume_row({1, MODE_DELAYED_START, 6, 0, 0, 0, 30});
    w.start();
    EXPECT_EQ(screen_code, SCREEN_DELAYED_START_NOTE);
    EXPECT_EQ(previous_screen, SCREEN_MANUAL_COOKING);
    EXPECT_EQ(operating_mode, MODE_DELAYED_START);
    EXPECT_TRUE(power_fail_resume());
    EXPECT_EQ(cooking_page_reshow, 1) << "the clock icon of a programmed start";
    w.resume_row({}); // the save child of the start may still write; nothing is left to check there
}

TEST(UiStartup, UnreadableCopyCancelsTheResumption)
{
    StartWorld w;
    w.copy("Roast", kThreePhases);
    // The name row stays and the phases go, so the copy can be found but not loaded as a recipe.
    w.sql(kStateDb, "DELETE FROM FASE WHERE RICETTA=1;");
    // Phase 2 and a MORVEL of 2 are chosen so that leftovers would show: shown_phase has to fall
    // back to 1 and level_mode to 0.
    w.resume_row({2, 0, 6, 2, 0, 0, 12});
    w.start();
    EXPECT_FALSE(power_fail_resume());
    EXPECT_FALSE(cycle_flag(CF_RESUMED_PAGE));
    EXPECT_EQ(level_mode, 0) << "no levels recipe left half loaded";
    EXPECT_EQ(recipe_id, 0);
    EXPECT_EQ(shown_phase, 1);
    EXPECT_EQ(phase_table[1].MODO_COT, 0) << "an empty manual recipe";
    EXPECT_EQ(utf8(name_text.data()), slot_name(17));
    EXPECT_EQ(machine_state.resume_row.NUM_F, 0) << "nothing left to resume";
    // The row in the database has to be cleared as well as the one in memory, or the next start
    // would try the same resumption again.
    EXPECT_EQ(w.count(kStateDb, "SELECT NUM_F FROM CONF_MACCHINA WHERE NUMERO=0"), 0);
    w.finish_space_check();
    EXPECT_EQ(screen_code, SCREEN_HOME);
    EXPECT_EQ(current_page, 789);
}

TEST(UiStartup, NothingToResumeStartsOnTheHomePageAfterTheSpaceCheck)
{
    StartWorld w;
    // No resume row is written here, so the test relies on the default installation having nothing
    // to resume. The copy holds a phase of mode 1, which makes the 0 below proof that it was not
    // loaded.
    w.copy("Roast", kOnePhase);
    w.start();
    EXPECT_FALSE(power_fail_resume());
    EXPECT_EQ(phase_table[1].MODO_COT, 0) << "the manual recipe, not the last copy";
    EXPECT_EQ(setup_state, SETUP_COMPLETE);
    EXPECT_EQ(current_page, 746) << "the space check's wait page over the home page";
    w.finish_space_check();
    EXPECT_EQ(screen_code, SCREEN_HOME);
    EXPECT_EQ(current_page, 789);
}

TEST(UiStartup, NoRatingPlateShowsTheMachineDataNoticeWithOneButton)
{
    StartWorld w;
    w.sql("/database/parametri.db", "DELETE FROM DATI_TARGA;");
    // Row and copy are good enough to resume a cycle, so a refusal can come from the missing
    // rating plate alone.
    w.resume_row({1, 0, 6, 0, 0, 0, 30});
    w.copy("Roast", kOnePhase);
    w.start();
    EXPECT_EQ(screen_code, SCREEN_MACHINE_NOTE);
    EXPECT_EQ(current_page, 748);
    EXPECT_EQ(msgbox_type, 1) << "the one-button bar";
    EXPECT_EQ(utf8(text_slots[1].data()), utf8(language_text(114)));
    EXPECT_EQ(utf8(text_slots[2].data()), utf8(language_text(115)));
    EXPECT_EQ(utf8(text_slots[3].data()), utf8(language_text(430)));
    // Checks the completion bits and not the whole value, since other bits of setup_state may be
    // set at this point.
    EXPECT_EQ(setup_state & SETUP_COMPLETE, 0);
    EXPECT_FALSE(power_fail_resume()) << "nothing resumes without a rating plate";
    EXPECT_EQ(boiler_state, BOILER_READY);
}

// STATI names the program and SOTTOSTATO the step reached. Washing programs go on by
// operating_substate, the boiler programs also by wash_phase, and the time left follows from the
// step that is restarted.
TEST(UiStartup, WashingAndDescalingProgramsResumeByTheirStep)
{
    struct Case {
        const char *what;
        int mode;
        int saved;
        int substate;   // operating_substate after the start
        // The value -1 marks the washing programs, for which wash_phase is not checked.
        int phase;      // wash_phase after the start (boiler programs)
        bool no_time;   // a later washing step keeps no time
    };
    const Case cases[] = {
        {"a washing stopped in its first twelve steps starts again", MODE_SOFT_CLEAN, 7, 0, -1, false},
        {"a later washing step goes on", MODE_SOFT_CLEAN, 13, 13, -1, true},
        {"the rinse before step 12", MODE_CL_CLEAN, 3, 0, -1, false},
        {"descaling: from the start of the heated section", MODE_DE_CLEAN, 14, 14, 11, false},
        {"descaling early: from phase 0", MODE_DE_CLEAN, 5, 5, 0, false},
        {"automatic descaling: from the saved phase, not from 0", MODE_PURVEL, 20, 20, 20, false},
        {"drain clean: from the saved phase", MODE_DRN_CLEAN, 4, 4, 4, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        StartWorld w;
        // Marks other than zero: where the case expects no time, a 0 afterwards shows that the
        // start cleared the counters.
        program_ticks_left = 12345;
        wash_step_timer = 678;
        // The phase number is 0, so it is the mode in STATI that gives the start something to
        // resume.
        w.resume_row({0, c.mode, SCREEN_WASHING, 0, 0, c.saved, 0});
        w.start();
        EXPECT_EQ(screen_code, SCREEN_WASHING);
        EXPECT_EQ(current_page, PAGE_WASHING);
        EXPECT_EQ(operating_mode, c.mode);
        EXPECT_EQ(operating_substate, c.substate);
        EXPECT_TRUE(power_fail_resume());
        EXPECT_EQ(utf8(title_text.data()), utf8(language_text(116)));
        if (c.phase >= 0) {
            EXPECT_EQ(wash_phase, c.phase);
        }
        if (c.no_time) {
            EXPECT_EQ(program_ticks_left, 0u);
            EXPECT_EQ(wash_step_timer, 0u);
        }
        // The time is counted from the phase restarted, not from the step saved: a saved 14
        // restarts at phase 11, so the duration from phase 11 on is expected.
        if (c.mode == MODE_DE_CLEAN) {
            EXPECT_EQ(program_ticks_left, descaling_duration(wash_phase)) << "the time left from the restart phase";
        }
        EXPECT_EQ(boiler_state, BOILER_READY);
        // Has to be an ASSERT, because the next two lines use info_focus as an index.
        ASSERT_LT(info_focus, wash_programs.size());
        EXPECT_EQ(wash_programs[info_focus].mode, c.mode) << "the washing page names the program that runs";
        EXPECT_EQ(shown_phase_count, wash_programs[info_focus].steps);
    }
}

TEST(UiStartup, DescalingRestartPhases)
{
    // The restart points are 0, 9, 11 and 18, and a saved phase falls back to the nearest one not
    // above it: 10 gives 9, 17 gives 11 and 28 gives 18. Each pair is the saved phase and the
    // expected one.
    const std::pair<int, int> cases[] = {{0, 0}, {8, 0}, {9, 9}, {10, 9}, {11, 11}, {17, 11}, {18, 18}, {28, 18}};
    for (const auto &[saved, phase] : cases)
        EXPECT_EQ(descaling_restart_phase(static_cast<std::uint16_t>(saved)), phase) << saved;
}
