#include "host/backups.hpp"
#include "host/os_error.hpp"
#include "temp_home.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/wait.h>
#include <vector>

namespace {

using qlr::err;

using backup_store = temp_home;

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
    put(backups + "/Old.QLR", "");
    put(backups + "/Plan.qlr-saving", "");
    fs::create_directory(backups + "/folder.qlr");
    set_mtime(backups + "/older.qlr", 1'700'000'000, 999'999'999);
    set_mtime(backups + "/newer.qlr", 1'800'000'000, 1'500'000);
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
        ASSERT_EQ(*qlr::backup_write(name, "{}"), nullptr);
        set_mtime(backups + "/" + name, 1'600'000'000 + i);
        if (i > 0) expected.insert(expected.begin() + 1, name);
    }
    put(backups + "/Old.QLR", "by hand");
    set_mtime(backups + "/Old.QLR", 1'000'000'000);

    ASSERT_EQ(*qlr::backup_write("new.qlr", "{\"n\":1}"), nullptr);
    EXPECT_EQ(listed_names(), expected);
    EXPECT_FALSE(exists(backups + "/b100.qlr"));
    EXPECT_EQ(contents(backups + "/Old.QLR"), "by hand");
    EXPECT_EQ(contents(backups + "/new.qlr"), "{\"n\":1}");
}

TEST_F(backup_store, rewriting_a_backup_makes_it_the_newest) {
    ASSERT_TRUE(qlr::backup_write("a.qlr", "1"));
    ASSERT_TRUE(qlr::backup_write("b.qlr", "2"));
    set_mtime(backups + "/a.qlr", 1'600'000'000);
    set_mtime(backups + "/b.qlr", 1'600'000'001);
    ASSERT_TRUE(qlr::backup_write("a.qlr", "3"));
    EXPECT_EQ(listed_names(), (std::vector<std::string>{"a.qlr", "b.qlr"}));
}

TEST_F(backup_store, backup_write_checks_the_name_before_making_any_folder) {
    for (const std::string name : {"Plan.QLR", "Plan.txt", "../Plan.qlr", ".qlr"})
        EXPECT_EQ(qlr::backup_write(name, "{}").error(), "Invalid name") << name;
    EXPECT_FALSE(exists(root + "/data"));
    EXPECT_EQ(*qlr::backup_write("Plan.qlr", "{}"), nullptr);
    EXPECT_EQ(contents(backups + "/Plan.qlr"), "{}");
}

TEST_F(backup_store, backup_read_reads_a_named_backup_and_reports_a_missing_one) {
    put(backups + "/Plan__2025-06-01_093000.qlr", "{\"a\":1}");
    put(app + "/outside.qlr", "{}");
    EXPECT_EQ(*qlr::backup_read("Plan__2025-06-01_093000.qlr"), "{\"a\":1}");
    EXPECT_EQ(qlr::backup_read("Missing.qlr").error(), err(ENOENT));
    EXPECT_EQ(qlr::backup_read("../outside.qlr").error(), "Invalid name");
}

TEST_F(backup_store, without_a_home_listing_and_opening_report_unknown_path) {
    data_home.set(nullptr);
    home.set(nullptr);
    EXPECT_EQ(qlr::backup_list().error(), "unknown path");
    EXPECT_EQ(qlr::open_backup_folder().error(), "unknown path");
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
    ASSERT_EQ(::dup2(leaked, 200), 200);

    EXPECT_EQ(*qlr::open_backup_folder(), nullptr);
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << "a child is left to reap";
    EXPECT_EQ(errno, ECHILD);

    for (int i = 0; i < 500 && !exists(bin + "/seen"); ++i)
        ::usleep(10'000);
    EXPECT_EQ(contents(bin + "/seen"), "closed " + backups);
    ::close(::open((bin + "/gate").c_str(), O_WRONLY)); // lets the opener end
    ::close(200);
    ::close(leaked);
}

TEST_F(backup_store, open_backup_folder_without_an_opener_reports_program_not_found) {
    scoped_env path{"PATH", root.c_str()};
    EXPECT_EQ(qlr::open_backup_folder().error(), "program not found");
}

} // namespace
