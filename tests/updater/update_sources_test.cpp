// What an update consists of, in-process on a temporary root whose stick is
// a plain folder: the trigger files and their rules, the update package made
// by scripts/make_update and every way it can be unusable, and the database
// installers of both editions.
#include "updater_test_support.h"

#include "platform/process.h"
#include "tools/updater/update_flow.h"
#include "tools/updater/update_sources.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The tests fill a stick folder, then follow the order of a real update: the scan turns file names
// into a word of steps, the unpacking replaces that word by the steps found inside a package, and
// the installers put databases in place. The steps share globals for the edition, the package
// mode, the error and the kernel build, which the fixture sets to known values first. A refused
// package must leave no member in "/var/tmp", since files there count as parts of the update.
class UpdateSources : public ::testing::Test {
protected:
    void SetUp() override
    {
        root.use_in_process();
        platform_init();
        package_mode = 0;
        edition_flag = 0;
        error = 0;
        // A build that allows flash erasing, which needs at least 8; the cases about that limit
        // set their own.
        kernel_build = 85;
        ASSERT_EQ(chdir(root.path().c_str()), 0);
    }
    void on_stick(const std::string &name, const std::string &content = "x") const
    {
        // For the scan the name alone matters, so one letter is enough as the default content.
        root.write_file("/var/tmp/mnt/usb/" + name, content);
    }
    // The star stands outside the quotes so that the shell expands it; the folder itself stays.
    void clear_stick() const { ASSERT_EQ(run_command("rm -rf '" + stick() + "'/*"), 0); }
    std::string stick() const { return root.host("/var/tmp/mnt/usb"); }

    TempRoot root;
};

} // namespace

TEST_F(UpdateSources, TriggerFilesMakeTheStepWord)
{
    struct Case {
        const char *what;
        std::vector<const char *> files;
        int build;
        int word;
        int edition;
    };
    // The calibration step is dropped when a kernel or the other loose updates come with it, which
    // is why UPD_TOUCH_CAL is missing from the first word; HACCP deletion alone does not displace
    // it. A package hides all loose files. The recipe copy is no database of the update, so it
    // neither sets UPD_DATABASES nor prevents another file from setting it.
    const Case cases[] = {
        {"every loose trigger",
         {"zImage", "lingue.db", "maintgz.tar.gz", "basekelvra.bin", "FW0102.BIN", "relayprog", "shutdown.tar.gz",
          "upd_p_db.sql", "dFsAuTo0x01", "BfxWjSRK0x49", "CleanHaccpLog", "CleanCounters.sql"},
         8,
         UPD_KERNEL | UPD_DATABASES | UPD_MAIN | UPD_RELAY_FW | UPD_RELAY_FW_NEW | UPD_RELAY_PROG | UPD_SHUTDOWN |
             UPD_PARAM_SQL | UPD_ERASE_FLASH | UPD_CLEAN_HACCP | UPD_CLEAN_COUNTERS,
         0},
        {"the erase marker on kernel build 7", {"dFsAuTo0x01"}, 7, 0, 0},
        {"the erase marker on kernel build 8", {"dFsAuTo0x01"}, 8, UPD_ERASE_FLASH, 0},
        {"the calibration marker alone", {"BfxWjSRK0x49"}, 85, UPD_TOUCH_CAL, 0},
        {"the calibration marker with a kernel", {"BfxWjSRK0x49", "zImage"}, 85, UPD_KERNEL, 0},
        {"calibration and HACCP deletion", {"BfxWjSRK0x49", "CleanHaccpLog"}, 85, UPD_TOUCH_CAL | UPD_CLEAN_HACCP, 0},
        {"main's recipe copy alone", {"utente_copy.db", "utexport.sql"}, 85, 0, 0},
        {"a parameter database beside the recipe copy", {"utente_copy.db", "parametri.db"}, 85, UPD_DATABASES, 0},
        {"a package with loose files", {"KelvraUpdate_X1.tar.gz", "zImage", "lingue.db"}, 85, UPD_PACKAGE, 0},
        {"the Tarnel edition", {"TARNEL.txt", "lingue_a.db"}, 85, UPD_DATABASES, 1},
        {"an empty stick", {}, 85, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        clear_stick();
        for (const char *f : c.files)
            on_stick(f);
        kernel_build = c.build;
        // The loop does not reset edition_flag, so the empty stick after the Tarnel case also
        // shows that the scan itself returns it to 0.
        EXPECT_EQ(scan_stick_for_updates(), c.word);
        EXPECT_EQ(edition_flag, c.edition);
    }
}

TEST_F(UpdateSources, APackageIsUnpackedOnlyWhenItsListAndMembersHold)
{
    // The process id keeps test processes that run at the same time out of each other's folders.
    const std::string work = std::string(PANEL_BUILD_DIR) + "/updater-test-files/package-" + std::to_string(getpid());
    ASSERT_EQ(run_command("rm -rf '" + work + "' && mkdir -p '" + work + "'"), 0);
    make_update(work + "/good", "--database " + root.host("/database/lingue.db") + " --main-program " +
                                    test_file("main", "#!/bin/sh\n", true) + " --marker Clienti.txt --package T1 --crlf");
    struct Case {
        const char *what;
        std::string prepare; // shell text run in the stick folder after the good package is copied in
        int word;
    };
    // The list names the package KelvraUpdate.tar.gz, without the suffix it has on the stick, so
    // the cases that make a new list first copy the archive to that name. Their checksum then
    // holds, and the refusal has to come from the archive: cut short, a member in a folder, or a
    // member whose path leads upwards. The list for other.bin is correct for that file but says
    // nothing about the package.
    const Case cases[] = {
        {"a good package with a CR LF list and loose files beside it", "touch zImage basekelvra.bin",
         UPD_DATABASES | UPD_MAIN},
        {"a list that does not match", "sed -i 's/^[0-9a-f]\\{32\\}/00000000000000000000000000000000/' KelvraUpdate_T1.md5", 0},
        {"a list of another file that matches",
         "echo x > '" + root.host("/var/tmp/other.bin") + "' && echo \"$(echo x | md5sum | cut -c1-32)  other.bin\" > "
         "KelvraUpdate_T1.md5",
         0},
        {"an empty list", ": > KelvraUpdate_T1.md5", 0},
        {"a truncated package with a list made for it",
         "head -c 2000 KelvraUpdate_T1.tar.gz > t && cp t KelvraUpdate.tar.gz && md5sum KelvraUpdate.tar.gz > "
         "KelvraUpdate_T1.md5 && mv t KelvraUpdate_T1.tar.gz && rm KelvraUpdate.tar.gz",
         0},
        {"a member in a folder",
         "mkdir -p d/sub && echo x > d/sub/lingue.db && tar czf KelvraUpdate_T1.tar.gz -C d sub/lingue.db && cp "
         "KelvraUpdate_T1.tar.gz KelvraUpdate.tar.gz && md5sum KelvraUpdate.tar.gz > KelvraUpdate_T1.md5 && rm -r d "
         "KelvraUpdate.tar.gz",
         0},
        {"a member that climbs out",
         "mkdir -p d && echo x > d/x.db && tar czf KelvraUpdate_T1.tar.gz -C d --transform 's|^|../|' x.db && cp "
         "KelvraUpdate_T1.tar.gz KelvraUpdate.tar.gz && md5sum KelvraUpdate.tar.gz > KelvraUpdate_T1.md5 && rm -r d "
         "KelvraUpdate.tar.gz",
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        clear_stick();
        // Without this, lingue.db from the good package would still be there and make the refused
        // ones look used.
        ASSERT_EQ(run_command("rm -f '" + root.host("/var/tmp") + "'/*.db '" + root.host("/var/tmp") + "'/*.tar.gz"), 0);
        // The parts are joined so that a preparation that fails stops the test, and no case runs
        // on a half-made stick.
        ASSERT_EQ(run_command("cp '" + work + "/good/'* '" + stick() + "/' && cd '" + stick() + "' && " + c.prepare), 0);
        error = 0;
        // The scan goes by the package's name, so even an unusable one is reported; only the
        // unpacking judges its content.
        EXPECT_EQ(scan_stick_for_updates(), UPD_PACKAGE);
        EXPECT_EQ(unpack_update_package(), c.word);
        // The good case leaves package_mode at 1, and the loop does not clear it, so a refusal has
        // to bring it back to 0.
        EXPECT_EQ(package_mode, c.word ? 1 : 0);
        EXPECT_EQ(error, c.word ? 0u : static_cast<std::uint32_t>(UPD_ERR_PACKAGE));
        EXPECT_EQ(root.exists("/var/tmp/lingue.db"), c.word != 0) << "nothing of a refused package is used";
        EXPECT_FALSE(root.exists("/var/tmp/zImage")) << "loose files beside a package do not count";
        EXPECT_FALSE(root.exists("/var/tmp/KelvraUpdate.tar.gz"));
        EXPECT_FALSE(root.exists("/x.db"));
        // From "/var/tmp" the member "../x.db" would land here.
        EXPECT_FALSE(root.exists("/var/x.db"));
        if (c.word) {
            EXPECT_TRUE(root.exists("/var/tmp/Clienti.txt"));
        }
    }

    // A full "/var/tmp": the package cannot be copied, or copied but not unpacked.
    struct stat archive {};
    ASSERT_EQ(stat((work + "/good/KelvraUpdate_T1.tar.gz").c_str(), &archive), 0);
    // Half the archive's size stops the copy. The size plus 200 bytes lets the copy in but leaves
    // no room for the members, so the second failure comes a step later and must clean up just the
    // same.
    for (const std::int32_t room : {static_cast<std::int32_t>(archive.st_size / 2), static_cast<std::int32_t>(archive.st_size + 200)}) {
        SCOPED_TRACE(room);
        clear_stick();
        ASSERT_EQ(run_command("rm -f '" + root.host("/var/tmp") + "'/*.db"), 0);
        ASSERT_EQ(run_command("cp '" + work + "/good/'* '" + stick() + "/'"), 0);
        DeviceStandin *disk = root.device("/dev/rootfs");
        disk->space_total = 1 << 20;
        disk->space_free = room;
        disk->mode = STORAGE_LIMITED;
        error = 0;
        EXPECT_EQ(unpack_update_package(), 0);
        EXPECT_EQ(error, static_cast<std::uint32_t>(UPD_ERR_PACKAGE));
        EXPECT_FALSE(root.exists("/var/tmp/lingue.db"));
        disk->mode = STORAGE_ROOMY;
    }
    (void)run_command("rm -rf '" + work + "'");
}

TEST_F(UpdateSources, WhatAnEarlierPackageLeftInVarTmpIsNoPartOfTheNext)
{
    // An earlier package (cut short, or with steps that leave their files)
    // left its triggers and markers in "/var/tmp"; the package now on the
    // stick carries one database and nothing else.
    const std::string work = std::string(PANEL_BUILD_DIR) + "/updater-test-files/leftovers-" + std::to_string(getpid());
    ASSERT_EQ(run_command("rm -rf '" + work + "' && mkdir -p '" + work + "'"), 0);
    make_update(work, "--database " + root.host("/database/lingue.db") + " --package T2");
    ASSERT_EQ(run_command("cp '" + work + "/'* '" + stick() + "/'"), 0);
    // Each name is a trigger, a marker or a checksum file that an update can act on. Left in
    // place, CleanHaccpLog would add a deletion to the steps and TARNEL.txt would select edition
    // 1.
    const char *leftovers[] = {"CleanHaccpLog", "TARNEL.txt",   "tarnel",         "zImage",       "zImage.md5",
                               "BfxWjSRK0x49",  "dFsAuTo0x01",  "relayprog",      "basekelvra.bin", "FW0100.BIN",
                               "Clienti.txt",   "Clienti",      "IgnoraApplicaMod", "EliminaFlagUSA", "ResetUM_EU",
                               "maintgz.md5",   "shutdown.md5"};
    for (const char *name : leftovers)
        root.write_file(std::string("/var/tmp/") + name, "left over");
    EXPECT_EQ(scan_stick_for_updates(), UPD_PACKAGE);
    EXPECT_EQ(unpack_update_package(), UPD_DATABASES) << "no HACCP deletion, kernel or firmware of the earlier one";
    EXPECT_EQ(edition_flag, 0) << "the edition of this package";
    for (const char *name : leftovers)
        EXPECT_FALSE(root.exists(std::string("/var/tmp/") + name)) << name;
    // The clearing must not take the member that the new package has just brought.
    EXPECT_TRUE(root.exists("/var/tmp/lingue.db"));
    (void)run_command("rm -rf '" + work + "'");
}

TEST_F(UpdateSources, DatabasesOfAnEditionAreInstalled)
{
    // Takes a board path, like the other file helpers of root.
    auto bytes = [&](const std::string &board) { return root.read_file(board); };
    // Edition 0: ricette.db is the maker's recipe book and wins over morvel.db;
    // a state database without its copy gets one made from it.
    on_stick("morvel.db", "morvel");
    on_stick("ricette.db", "ricette");
    on_stick("stati_macchina.db", "state");
    on_stick("lingue.db", "texts");
    root.write_file("/database/lingue_a.db", "edition 1");
    // The result is the number of files that could not be installed, so 0 means all went in.
    EXPECT_EQ(install_databases_from_stick(0), 0);
    EXPECT_EQ(bytes("/database/morvel.db"), "ricette");
    EXPECT_EQ(bytes("/database/stati_macchina.db"), "state");
    // The stick carried no SAFE_ file, so this one can only have been made from the state
    // database.
    EXPECT_EQ(bytes("/database/SAFE_stati_macchina.db"), "state");
    EXPECT_EQ(bytes("/database/lingue.db"), "texts");
    EXPECT_FALSE(root.exists("/database/lingue_a.db"));
    // A file is first written under the ".part" name; none may remain once it is in place.
    EXPECT_FALSE(root.exists("/database/morvel.db.part"));

    // Edition 1 from the stick: the "_a" files go in, the edition-0 files of their kind go.
    clear_stick();
    on_stick("lingue_a.db", "texts a");
    on_stick("stati_macchina_a.db", "state a");
    // Its content differs from the state database, so the check below tells a copy taken from the
    // stick from one made from the state.
    on_stick("SAFE_stati_macchina_a.db", "safe a");
    // It ends in a known name, so only a comparison of the whole name keeps it out.
    on_stick("evil_stati_macchina_a.db", "not a database of the update");
    EXPECT_EQ(install_databases_from_stick(1), 0);
    EXPECT_EQ(bytes("/database/lingue_a.db"), "texts a");
    EXPECT_EQ(bytes("/database/SAFE_stati_macchina_a.db"), "safe a");
    EXPECT_FALSE(root.exists("/database/lingue.db"));
    EXPECT_FALSE(root.exists("/database/stati_macchina.db"));
    EXPECT_FALSE(root.exists("/database/SAFE_stati_macchina.db"));
    EXPECT_FALSE(root.exists("/database/evil_stati_macchina_a.db"));
    EXPECT_TRUE(root.exists("/database/morvel.db")) << "kinds the update does not carry stay";

    // From a package the edition-0 files removed are the unpacked ones.
    root.write_file("/var/tmp/helpmo_a.db", "help a");
    root.write_file("/var/tmp/helpmo.db", "help");
    // Here the source folder is "/var/tmp", and the edition 0 help file beside the edition 1 one
    // is removed there.
    EXPECT_EQ(install_databases_from_package(1), 0);
    EXPECT_EQ(bytes("/database/helpmo_a.db"), "help a");
    EXPECT_FALSE(root.exists("/var/tmp/helpmo.db"));

    // A file that cannot be put in place is counted, and the others still go in.
    clear_stick();
    on_stick("utente.db", "recipes");
    on_stick("conf_macchina.db", "counters");
    // A folder with something in it now has the database's name, and a file cannot be renamed over
    // that.
    ASSERT_EQ(run_command("rm -f '" + root.host("/database/utente.db") + "' && mkdir -p '" +
                          root.host("/database/utente.db/x") + "'"),
              0);
    // One file failed, and conf_macchina.db still has to arrive.
    EXPECT_EQ(install_databases_from_stick(0), 1);
    EXPECT_EQ(bytes("/database/conf_macchina.db"), "counters");
    EXPECT_FALSE(root.exists("/database/utente.db.part"));
}

TEST(CopyTextLineEnds, DropsEveryCarriageReturn)
{
    TempRoot root;
    root.use_in_process();
    root.write_file("/var/tmp/a", "one\r\ntwo\r\r\nthree");
    // Mode 2 removes every carriage return, also the doubled one after "two".
    EXPECT_EQ(copy_text_line_ends("/var/tmp/a", "/var/tmp/b", 2), 0);
    EXPECT_EQ(root.read_file("/var/tmp/b"), "one\ntwo\nthree");
    // Mode 1 leaves a single carriage return before a line feed and takes one away where there are
    // two.
    EXPECT_EQ(copy_text_line_ends("/var/tmp/a", "/var/tmp/c", 1), 0);
    EXPECT_EQ(root.read_file("/var/tmp/c"), "one\r\ntwo\r\nthree");
    // A source that cannot be opened has its own result, -2.
    EXPECT_EQ(copy_text_line_ends("/var/tmp/missing", "/var/tmp/d", 2), -2);
}
