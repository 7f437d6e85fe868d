// job_pages.h - the pages of the user's background jobs: the confirmation
// (screen 71), the wait page that watches the job's child (73), the result
// pages (72, 74, 80, 85, 96, 102) and the update note of the start-up (86).
//
// A job is named by job_code; its starter (data/) forks the child, stores
// job_pid and shows the wait page. The wait page takes no input: it turns
// its spinner once a second until the child is gone, then runs the job's
// end, which reloads what the child changed and says how the job went. A
// job tells its failure through its marker file in "/var/tmp"; a result page
// never says that a job succeeded when its marker says it failed.
#pragma once

#include <cstdint>
#include <sys/types.h>

// The job confirmed, running or just ended (JOB_* of the job starters), and
// the pid of its child (-1: none), which the wait page collects.
extern std::uint8_t job_code;
extern pid_t job_pid;

// 100 ms ticks between two marks of the wait page's spinner (spinner_glyphs,
// data/recipe_copy_import.h).
inline constexpr std::uint8_t WAIT_SPINNER_TICKS = 10;

void handle_job_confirm(); // screen 71
void handle_job_wait();    // screen 73
void handle_job_result();  // screens 72, 74, 80, 85, 96, 102
void handle_update_note(); // screen 86

// The end of the job named by job_code, once its child is gone (the wait
// page's second step); open to the tests.
void end_job();
