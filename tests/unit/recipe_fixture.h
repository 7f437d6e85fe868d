// recipe_fixture.h - the recipe modules against real recipe databases in a
// temporary root, and the SQL that makes the cases.
//
// RecipeWorld is a fresh copy of the default installation with the languages,
// the English texts and the parameters loaded and every recipe record at its
// start value. The helpers write rows with plain SQL and read them back the
// same way, never through the code under test.
#pragma once

#include "data_test_support.h"

#include "control/cycle_state.h"
#include "control/pending_edits.h"
#include "control/tray_timers.h"
#include "data/recipe_db.h"
#include "data/recipe_lists.h"
#include "data/recipe_write.h"
#include "data/working_recipe_copy.h"
#include "screen/page_vars.h"
#include "screen/screen_kit.h"
#include "screens/recipe_lists.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <string>
#include <sys/wait.h>
#include <vector>

inline constexpr const char *kUserDb = "/database/utente.db";
inline constexpr const char *kBuilderDb = "/database/morvel.db";
inline constexpr const char *kStateDb = "/database/stati_macchina.db";

struct TestPhase {
    int mode, chamber, core, humidity, timer, fan, vent;
};

inline std::u16string u16(const std::string &utf8)
{
    std::u16string out;
    for (std::size_t i = 0; i < utf8.size();) {
        unsigned c = static_cast<unsigned char>(utf8[i]);
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        unsigned code = extra == 0 ? c : c & (0x3Fu >> extra);
        for (int k = 1; k <= extra && i + k < utf8.size(); ++k)
            code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3Fu);
        i += static_cast<std::size_t>(extra) + 1;
        if (code > 0xFFFF) {
            code -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (code >> 10));
            out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        } else {
            out += static_cast<char16_t>(code);
        }
    }
    return out;
}

inline std::string utf8(const char16_t *text)
{
    std::string out;
    for (int i = 0; i < 40 && text[i] != 0; ++i) {
        const unsigned c = text[i];
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

template <std::size_t N> inline void put_text(std::array<char16_t, N> &into, const std::string &text)
{
    into.fill(0);
    const std::u16string t = u16(text);
    for (std::size_t i = 0; i < t.size() && i < N; ++i)
        into[i] = t[i];
}

inline std::string sql_quote(const std::string &text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

// Every recipe record of the data modules at its start value.
inline void reset_recipe_records()
{
    working_recipe = RecipeBlock{};
    recipe_snapshot = RecipeBlock{};
    recipe_probe_setpoints = {};
    recipe_probe_snapshot = {};
    level_records = {};
    level_snapshot = {};
    dish_levels = {};
    recipe_id = 0;
    recipe_from_builder = level_mode = recipe_phase_count = recipe_has_delta_t = 0;
    shown_phase_count = 0;
    stored_recipe_name = {};
    chamber_setpoint_memory = 0;
    active_level_mask = 0;
    level_core_target_max = 0;
    level_core_target_min = 255;
    level_longest_time = 0;
    recipe_db_error = recipe_db_rc = db_row_count = found_recipe_id = 0;
    recipe_name_work = {};
    recipe_name_arg = recipe_name_work.data();
    recipe_list_row = 0;
    current_category = category_group = 0;
    category_index = 0;
    recipe_category_flags = {};
    user_db_full = 0;
    recipe_list_count = 0;
    special_offsets = {};
    special_offsets_blocked = 0;
    list_row_texts = {};
    list_row_values = {};
    list_row_icons = {};
    help_lines = {};
    clear_recent_recipes();
    clear_pending_edits();
    pending_edit_count = 0;
    pending_change_bits = 0;
    auto_steps = {};
    auto_step_index = 0;
    cycle_flags.fill(0);
    name_text = {};
    recipe_marks.fill(0);
    marked_count = 0;
    flag_copia_db = 0;
    phase_list_state = 0;
    paged_list_clear();
    // The level page of a ten-tray oven: the tray timers take their level
    // count from its rows while parameter 235 is at most 200.
    paged_list.count = 10;
}

struct RecipeWorld : DataRoot {
    RecipeWorld()
    {
        load_language_list();
        current_language = 0; // English
        load_string_table();
        load_parameters();
        reset_recipe_records();
    }
    ~RecipeWorld()
    {
        // No save child outlives its test.
        if (save_child_pid > 0) {
            int status = 0;
            waitpid(save_child_pid, &status, 0);
            save_child_pid = 0;
        }
        save_child_start_hook = nullptr;
        reset_recipe_records();
    }

    void sql(const char *db, const std::string &text) const { db_exec(root, db, text); }
    long long count(const char *db, const std::string &query) const { return db_int(root, db, query); }
    std::string text(const char *db, const std::string &query) const { return db_text(root, db, query); }

    // A user recipe with its names (language code, name) and phases, and a
    // multi-probe row per phase unless `probe_rows` is false.
    void add_user_recipe(int id, const std::vector<std::pair<std::string, std::string>> &names,
                         const std::vector<TestPhase> &phases, int category = 9, bool probe_rows = true) const
    {
        std::string s = "INSERT INTO RICETTA VALUES(" + std::to_string(id) + ", " + std::to_string(category) + ", 0, 'N');";
        for (const auto &[code, name] : names)
            s += "INSERT INTO LINGUA_RICETTA VALUES('" + code + "', " + std::to_string(id) + ", " + sql_quote(name) + ");";
        for (std::size_t k = 0; k < phases.size(); ++k) {
            const TestPhase &p = phases[k];
            s += "INSERT INTO FASE VALUES(" + std::to_string(id) + ", " + std::to_string(k + 1) + ", " +
                 std::to_string(p.mode) + ", " + std::to_string(p.chamber) + ", " + std::to_string(p.core) + ", " +
                 std::to_string(p.humidity) + ", " + std::to_string(p.timer) + ", " + std::to_string(p.fan) + ", " +
                 std::to_string(p.vent) + ");";
            if (probe_rows)
                s += "INSERT INTO MULTISONDA VALUES(" + std::to_string(id) + ", " + std::to_string(k + 1) + ", 0, 0, 0, 0);";
        }
        sql(kUserDb, s);
    }

    // The name that the next operation acts on.
    void set_name_arg(const std::string &name)
    {
        put_text(recipe_name_work, name);
        recipe_name_arg = recipe_name_work.data();
    }
    // List row `row` (slot row + 1) with `value`.
    void set_list_row(std::uint16_t row, const std::string &name, std::int32_t value)
    {
        put_text(list_row_texts[static_cast<std::size_t>(row) + 1], name);
        list_row_values[row] = value;
        recipe_list_row = row;
    }
    // The working recipe: a name and its phases.
    void set_working(const std::string &name, const std::vector<TestPhase> &phases)
    {
        working_recipe = RecipeBlock{};
        put_text(working_recipe.recipe_name, name);
        for (std::size_t k = 0; k < phases.size(); ++k) {
            PhaseSlot &slot = working_recipe.recipe_phases[k];
            const TestPhase &p = phases[k];
            slot = {static_cast<std::uint16_t>(p.mode), static_cast<std::int16_t>(p.humidity),
                    static_cast<std::int16_t>(p.chamber), static_cast<std::int16_t>(p.core),
                    static_cast<std::int16_t>(p.timer), static_cast<std::int16_t>(p.fan),
                    static_cast<std::int16_t>(p.vent), 0};
        }
        shown_phase_count = static_cast<std::uint16_t>(phases.size());
        recipe_phase_count = static_cast<std::uint8_t>(phases.size());
    }
    static void set_param(int number, int value)
    {
        param_values[static_cast<std::size_t>(number - 1)] = static_cast<std::int16_t>(value);
    }
};

// Holds a write lock on a database of the root until it goes out of scope.
class DbLock {
public:
    DbLock(const TempRoot &root, const char *board_db)
    {
        sqlite3_open_v2(root.host(board_db).c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
        EXPECT_EQ(sqlite3_exec(db_, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    ~DbLock()
    {
        sqlite3_exec(db_, "COMMIT;", nullptr, nullptr, nullptr);
        sqlite3_close(db_);
    }
    DbLock(const DbLock &) = delete;
    DbLock &operator=(const DbLock &) = delete;

private:
    sqlite3 *db_ = nullptr;
};
