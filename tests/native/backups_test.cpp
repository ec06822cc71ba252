/*
 * Tests the backups and the waiting budgets on real files in the temp_home fixture: listing,
 * naming, pruning, reading and opening the folder. Modification times are often set by hand,
 * because the order of the listing and the choice of what a prune removes follow them. Every
 * successful backup_write may prune, so tests that count files have to reckon with the limit of
 * twenty. Some tests bring in other processes, a held lock or a replaced PATH to reach cases that
 * plain calls do not.
 */
#include "host/backups.hpp"
#include "host/os_error.hpp"
#include "temp_home.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <vector>

namespace {

using qlr::err;

using backup_store = temp_home;

// The names in the order of the listing. When the listing fails, value() throws and the test fails
// with it.
std::vector<std::string> listed_names() {
    const auto listed = qlr::backup_list();
    std::vector<std::string> names;
    for (const auto& backup : listed.value())
        names.push_back(backup["name"]);
    return names;
}

TEST_F(backup_store, lists_backups_newest_first_with_size_and_milliseconds) {
    put(backups + "/older.qlr", "12345");
    put(backups + "/newer.qlr", "1");
    put(backups + "/ancient.qlr", "");
    put(backups + "/bad\xff.qlr", "");
    // These three must stay out of the listing: an ending in capitals, a temporary file and,
    // below, a folder with the right ending.
    put(backups + "/Old.QLR", "");
    put(backups + "/Plan.qlr-saving", "");
    fs::create_directory(backups + "/folder.qlr");
    // Nanoseconds are cut to whole milliseconds, not rounded: 999,999,999 gives 999 here, and
    // 1,500,000 gives 1 on the next line.
    set_mtime(backups + "/older.qlr", 1'700'000'000, 999'999'999);
    set_mtime(backups + "/newer.qlr", 1'800'000'000, 1'500'000);
    // One day before 1970. The listing answers 0 for it, not a negative number.
    set_mtime(backups + "/ancient.qlr", -86'400);
    set_mtime(backups + "/bad\xff.qlr", 1'750'000'000);

    const auto expected = nlohmann::ordered_json::parse(R"([
        {"name": "newer.qlr", "size": 1, "modified": 1800000000001},
        {"name": "bad\ufffd.qlr", "size": 0, "modified": 1750000000000},
        {"name": "older.qlr", "size": 5, "modified": 1700000000999},
        {"name": "ancient.qlr", "size": 0, "modified": 0}
    ])");
    EXPECT_EQ(*qlr::backup_list(), expected);
    const auto listed = qlr::list();
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->front().path, backups + "/newer.qlr");
}

TEST_F(backup_store, a_write_keeps_the_newest_twenty_and_spares_other_files) {
    std::vector<std::string> expected{"new.qlr"};
    for (int i = 0; i < 20; ++i) {
        // Appended, not concatenated: GCC 12 at -O3 warns falsely (-Wrestrict) on "b" + s + ".qlr".
        std::string name = "b";
        name += std::to_string(100 + i);
        name += ".qlr";
        ASSERT_EQ(*qlr::backup_write(name, "{}"), name);
        // The times lie in 2020, one second apart, so b100.qlr is the oldest and new.qlr, written
        // later with the current time, is the newest. The loop stops at twenty files, so no write
        // in it has anything to prune.
        set_mtime(backups + "/" + name, 1'600'000'000 + i);
        // Inserting behind new.qlr builds the list newest first: new, b119, b118 and so on to
        // b101, twenty names. b100 is left out because it is the twenty-first.
        if (i > 0) expected.insert(expected.begin() + 1, name);
    }
    // Older than all the others, but its ending is not .qlr in small letters, so it is neither
    // counted nor pruned.
    put(backups + "/Old.QLR", "by hand");
    set_mtime(backups + "/Old.QLR", 1'000'000'000);

    ASSERT_EQ(*qlr::backup_write("new.qlr", "{\"n\":1}"), "new.qlr");
    EXPECT_EQ(listed_names(), expected);
    EXPECT_FALSE(exists(backups + "/b100.qlr"));
    EXPECT_EQ(contents(backups + "/Old.QLR"), "by hand");
    EXPECT_EQ(contents(backups + "/new.qlr"), "{\"n\":1}");
}

// Two windows (or one, twice within the same stamp) naming a backup alike: the second gets a
// suffix, and answers the name it was written under.
TEST_F(backup_store, a_backup_never_replaces_another_of_the_same_name) {
    EXPECT_EQ(*qlr::backup_write("a.qlr", "1"), "a.qlr");
    EXPECT_EQ(*qlr::backup_write("b.qlr", "2"), "b.qlr");
    set_mtime(backups + "/a.qlr", 1'600'000'000);
    set_mtime(backups + "/b.qlr", 1'600'000'001);
    // The suffix goes before the ending and starts at 2; with "a (2).qlr" taken as well, the next
    // write gets 3.
    EXPECT_EQ(*qlr::backup_write("a.qlr", "3"), "a (2).qlr");
    EXPECT_EQ(*qlr::backup_write("a.qlr", "4"), "a (3).qlr");
    EXPECT_EQ(contents(backups + "/a.qlr"), "1");
    EXPECT_EQ(*qlr::backup_read("a (2).qlr"), "3");
    EXPECT_EQ(*qlr::backup_read("a (3).qlr"), "4");
    EXPECT_FALSE(exists(backups + "/a.qlr-saving"));
}

// Processes writing the same name at the same moment: each gets its own file.
TEST_F(backup_store, writers_in_several_processes_at_once_each_keep_their_own_backup) {
    std::vector<pid_t> writers;
    for (int i = 0; i < 6; ++i) {
        // The child inherits the environment, so all six write to the same temporary folder.
        const pid_t pid = ::fork();
        if (pid == 0) {
            // The child tells its result by its exit status alone. It leaves through _exit, so it
            // runs neither the fixture's clean-up nor the rest of the test program.
            const bool ok =
                qlr::backup_write("Plan__2027-03-05_140709123.qlr", "writer " + std::to_string(i))
                    .has_value();
            ::_exit(ok ? 0 : 1);
        }
        writers.push_back(pid);
    }
    for (const pid_t pid : writers) {
        // Starts as a value that is not 0, so a waitpid that fails is not taken for a success.
        int status = -1;
        ::waitpid(pid, &status, 0);
        EXPECT_EQ(status, 0);
    }
    std::vector<std::string> texts;
    for (const auto& name : listed_names())
        texts.push_back(*qlr::backup_read(name));
    // Which writer gets which suffix is a matter of chance, so the texts are sorted. Six different
    // texts show that no writer replaced another's file.
    std::ranges::sort(texts);
    EXPECT_EQ(texts, (std::vector<std::string>{"writer 0", "writer 1", "writer 2", "writer 3",
                                               "writer 4", "writer 5"}));
}

TEST_F(backup_store, backup_write_checks_the_name_before_making_any_folder) {
    // The ending has to be .qlr in small letters, with a name before it that does not lead out of
    // the folder.
    for (const std::string name : {"Plan.QLR", "Plan.txt", "../Plan.qlr", ".qlr"})
        EXPECT_EQ(qlr::backup_write(name, "{}").error(), "Invalid name") << name;
    // The other way round from app_write, which makes its folder before it refuses a name.
    EXPECT_FALSE(exists(root + "/data"));
    EXPECT_EQ(*qlr::backup_write("Plan.qlr", "{}"), "Plan.qlr");
    EXPECT_EQ(contents(backups + "/Plan.qlr"), "{}");
}

TEST_F(backup_store, backup_read_reads_a_named_backup_and_reports_a_missing_one) {
    put(backups + "/Plan__2025-06-01_093000.qlr", "{\"a\":1}");
    // A real file one level up, so that the error below comes from the name and not from a missing
    // file.
    put(app + "/outside.qlr", "{}");
    EXPECT_EQ(*qlr::backup_read("Plan__2025-06-01_093000.qlr"), "{\"a\":1}");
    EXPECT_EQ(qlr::backup_read("Missing.qlr").error(), err(ENOENT));
    EXPECT_EQ(qlr::backup_read("../outside.qlr").error(), "Invalid name");
}

// A stand-in for xdg-open that reports its argument and whether it inherited descriptor 200, then
// blocks on a pipe until the test lets it go: the command must return while it still runs.
const char* const fake_opener = R"(#!/bin/sh
here=$(dirname "$0")
if [ -e /proc/$$/fd/200 ]; then fd=inherited; else fd=closed; fi
printf '%s %s' "$fd" "$1" > "$here/seen.tmp" && mv "$here/seen.tmp" "$here/seen"
cat "$here/gate" > /dev/null
)";

TEST_F(backup_store, open_backup_folder_starts_the_opener_detached_and_reaps_it) {
    const std::string bin = root + "/bin";
    put(bin + "/xdg-open", fake_opener);
    fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
    ASSERT_EQ(::mkfifo((bin + "/gate").c_str(), 0600), 0);
    scoped_env path{"PATH", (bin + ":/usr/bin:/bin").c_str()};
    const int leaked = ::open("/dev/null", O_RDONLY); // without O_CLOEXEC, as a library might
    // dup2 leaves the new descriptor without close-on-exec, so the opener would inherit 200 unless
    // the command sees to it.
    ASSERT_EQ(::dup2(leaked, 200), 200);

    EXPECT_EQ(*qlr::open_backup_folder(), nullptr);
    // -1 with ECHILD means that this process has no child at all, running or ended. The opener is
    // still held at its gate, so it must have been handed to another parent.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << "a child is left to reap";
    EXPECT_EQ(errno, ECHILD);

    // Waits up to five seconds, 500 times 10 ms. The script renames seen.tmp to `seen` when it is
    // complete, so a file found here is never half written.
    for (int i = 0; i < 500 && !exists(bin + "/seen"); ++i)
        ::usleep(10'000);
    EXPECT_EQ(contents(bin + "/seen"), "closed " + backups);
    ::close(::open((bin + "/gate").c_str(), O_WRONLY)); // lets the opener end
    ::close(200);
    ::close(leaked);
}

TEST_F(backup_store, open_backup_folder_without_an_opener_reports_program_not_found) {
    // The only folder in PATH holds no xdg-open.
    scoped_env path{"PATH", root.c_str()};
    EXPECT_EQ(qlr::open_backup_folder().error(), "program not found");
}

// Budgets waiting for their owner live apart: no number of backups prunes them, and a name
// taken gets a suffix as for any backup.
TEST_F(backup_store, waiting_budgets_survive_any_number_of_backups_until_deleted) {
    EXPECT_EQ(*qlr::waiting_write("Unsaved budget (another window)__2027-03-05_140709123.qlr",
                                  "window B"),
              "Unsaved budget (another window)__2027-03-05_140709123.qlr");
    EXPECT_EQ(*qlr::waiting_write("Plan (their version)__2027-03-05_140709123.qlr", "theirs"),
              "Plan (their version)__2027-03-05_140709123.qlr");
    // Five more than the twenty that are kept, so pruning does take place while the two waiting
    // budgets lie there.
    for (int i = 0; i < 25; ++i)
        ASSERT_TRUE(qlr::backup_write("Plan__r" + std::to_string(100 + i) + ".qlr", "{}"));
    EXPECT_EQ(listed_names().size(), 20u);
    const auto waiting = qlr::waiting_list();
    ASSERT_TRUE(waiting);
    EXPECT_EQ(waiting->size(), 2u);
    EXPECT_EQ(*qlr::waiting_read("Unsaved budget (another window)__2027-03-05_140709123.qlr"),
              "window B");
    // An update replaces the text under the same name, where waiting_write would pick a new one.
    EXPECT_EQ(*qlr::waiting_update("Unsaved budget (another window)__2027-03-05_140709123.qlr",
                                   "window B, edited"),
              nullptr);
    EXPECT_EQ(*qlr::waiting_read("Unsaved budget (another window)__2027-03-05_140709123.qlr"),
              "window B, edited");
    EXPECT_EQ(*qlr::waiting_delete("Plan (their version)__2027-03-05_140709123.qlr"), nullptr);
    EXPECT_EQ(qlr::waiting_list()->size(), 1u);
    // The waiting functions check names as the backup functions do: no way out of the folder, and
    // no other ending.
    EXPECT_EQ(qlr::waiting_update("../x.qlr", "").error(), "Invalid name");
    EXPECT_EQ(qlr::waiting_write("x.txt", "").error(), "Invalid name");
}

// What writes killed midway left behind goes at the next prune, unless a writer holds it.
TEST_F(backup_store, a_prune_removes_abandoned_temporary_files_but_not_one_being_written) {
    put(backups + "/Plan__r1.qlr-saving", "left over");
    put(backups + "/Plan__r2.qlr-saving", "being written");
    // A read-only descriptor is enough for flock. The lock belongs to this one opening of the
    // file, so the prune meets it as a stranger's although it runs in the same process.
    const int held = ::open((backups + "/Plan__r2.qlr-saving").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    // The write itself is of no interest here; it sets off the prune.
    ASSERT_TRUE(qlr::backup_write("Plan__r3.qlr", "{}"));
    EXPECT_FALSE(exists(backups + "/Plan__r1.qlr-saving"));
    EXPECT_TRUE(exists(backups + "/Plan__r2.qlr-saving"));
    ::close(held);
}

// A folder of 10 000 backups, names of every length the system allows, a name that is not
// UTF-8 and an abandoned temporary file of 1 GB: listing, pruning and restoring stay right, and
// each answers within a second.
TEST_F(backup_store, a_crowded_folder_lists_prunes_and_restores_within_a_second) {
    fs::create_directories(backups);
    for (int i = 0; i < 10'000; ++i) {
        // Lengths from 5 to 255 bytes (the system's limit), all ending in ".qlr".
        const std::size_t length = 5 + static_cast<std::size_t>(i) % 251;
        std::string name = std::to_string(i) + "_";
        // The min keeps the number of x at zero when the digits alone fill the length; without it
        // the unsigned difference would wrap to a huge count. For i = 300 the length is 54, so
        // "300_" gets 46 x and then ".qlr". The leading number keeps the names distinct.
        name += std::string(length - 4 - std::min(length - 4, name.size()), 'x') + ".qlr";
        if (name.size() > 255) name = name.substr(name.size() - 255);
        const int fd = ::open((backups + "/" + name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << name;
        ::close(fd);
        // All of these are older than the two files added below, which must therefore head the
        // listing.
        set_mtime(backups + "/" + name, 1'500'000'000 + i);
    }
    // 251 letters and the ending make 255 bytes, the longest name allowed. The other name has two
    // bytes that are not valid UTF-8.
    const std::string long_name = std::string(251, 'L') + ".qlr", bad = "bad\xff\xfe.qlr";
    put(backups + "/" + long_name, "long");
    put(backups + "/" + bad, "not UTF-8");
    set_mtime(backups + "/" + long_name, 1'600'000'000);
    set_mtime(backups + "/" + bad, 1'600'000'001);
    const int big =
        ::open((backups + "/Plan.qlr-saving").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    // Sets the size to 1 GiB without writing any data, so the test stays quick unless the code
    // reads the file through.
    ASSERT_EQ(::ftruncate(big, 1LL << 30), 0);
    ::close(big);

    const auto timed = [](auto&& step) {
        // The steady clock is not moved by changes to the system time.
        const auto start = std::chrono::steady_clock::now();
        step();
        return std::chrono::steady_clock::now() - start;
    };
    std::vector<std::string> names;
    EXPECT_LT(timed([&] { names = listed_names(); }), std::chrono::seconds(1));
    // The ten thousand and the two added by hand; the temporary file is not among them.
    ASSERT_EQ(names.size(), 10'002u);
    // Each invalid byte becomes a replacement character of its own.
    EXPECT_EQ(names[0], "bad\ufffd\ufffd.qlr");
    EXPECT_EQ(names[1], long_name);
    // Restoring reads a listed name as the listing gave it.
    EXPECT_LT(timed([&] {
                  // The listed name is not the name on the disk, whose bytes are 0xFF 0xFE, so
                  // backup_read has to find the file from its listed form.
                  EXPECT_EQ(*qlr::backup_read(names[0]), "not UTF-8");
                  EXPECT_EQ(*qlr::backup_read(names[1]), "long");
              }),
              std::chrono::seconds(1));
    // This single write leaves 10,003 backups, so its prune has 9,983 to remove, and the abandoned
    // temporary file besides.
    EXPECT_LT(
        timed([] { ASSERT_TRUE(qlr::backup_write("Plan__2027-03-05_140709123.qlr", "new")); }),
        std::chrono::seconds(1));
    names = listed_names();
    ASSERT_EQ(names.size(), 20u);
    EXPECT_EQ(names[0], "Plan__2027-03-05_140709123.qlr");
    // Still there after the prune: the time decides what is kept, and a name that is not UTF-8
    // neither loses its place nor stops the removal of others.
    EXPECT_EQ(names[1], "bad\ufffd\ufffd.qlr");
    EXPECT_FALSE(exists(backups + "/Plan.qlr-saving"));
}

} // namespace
