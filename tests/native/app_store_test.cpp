/*
 * Tests the store of files in the app's folder: the names it accepts, where the folder lies, and
 * what reading, writing and deleting answer. The temp_home fixture supplies the paths and the
 * environment settings that the tests change. Most tests call the functions directly; the one that
 * needs another user record sends JSON commands through answers_with_record. Errors are compared
 * as whole texts, so a reworded message fails here.
 */
#include "host/app_store.hpp"
#include "host/os.hpp"
#include "host/os_error.hpp"
#include "temp_home.hpp"

#include <cerrno>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

namespace {

using nlohmann::json;
using qlr::err;

// The seven signs all occur in one accepted name below: space, ampersand, both parentheses,
// underscore, hyphen and dot.
TEST(safe_name, accepts_letters_digits_and_seven_signs_up_to_120_bytes) {
    // A λ takes two bytes in UTF-8, so sixty of them fill the 120 bytes exactly and one more makes
    // 122. This shows that the limit counts bytes, not characters.
    const std::string greek60 = [] {
        std::string s;
        for (int i = 0; i < 60; ++i)
            s += "λ";
        return s;
    }();
    // The name with a NUL is built with its length, 3, as the string would otherwise end at "a".
    // The last two rows are not valid UTF-8: a byte that never occurs in it, and a lead byte with
    // nothing after it.
    const std::pair<std::string, bool> names[] = {
        {"autosave.qlr", true},
        {"state.json", true},
        {"Plan & notes (final)__2025-06-01_093000.qlr", true},
        {std::string(120, 'a'), true},
        {std::string(121, 'a'), false},
        {greek60, true},
        {greek60 + "λ", false},
        {"Zoë_Ørsted-Ⅻ²٣.qlr", true}, // Latin letters, a letter number, No and Nd digits
        // Alphabetic beyond the letter categories: vowel signs (Mc, Mn) and circled letters (So).
        {"हिंदी Ⓐⓑⓒ", true},
        {"नमस्ते", false},       // the virama is a mark but not alphabetic
        {"Cafe\u0301", false}, // nor is a combining accent
        {"Plan.", true},
        {"", false},
        {".hidden", false},
        {"..", false},
        {"a/b", false},
        {"a\\b", false},
        {"C:plan", false},
        {"a\tb", false},
        {std::string("a\0b", 3), false},
        {"a\nb", false},
        {"a+b", false},
        {"a~b", false},
        {"emoji😀", false},
        {"bad\xff", false},
        {"\xC3", false},
    };
    for (const auto& [name, accepted] : names) {
        const auto got = qlr::safe_name(name);
        // PrintToString escapes control characters and stray bytes, so that a failing name can be
        // read in the output.
        EXPECT_EQ(got.has_value(), accepted) << testing::PrintToString(name);
        // An accepted name must come back unchanged.
        EXPECT_EQ(got ? *got : got.error(), accepted ? name : "Invalid name");
    }
}

using app_store = temp_home;

TEST_F(app_store, the_folder_follows_xdg_data_home_then_home_and_is_created) {
    EXPECT_EQ(*qlr::app_dir(), app);
    EXPECT_TRUE(fs::is_directory(app));
    EXPECT_EQ(*qlr::backup_dir(), backups);
    EXPECT_TRUE(fs::is_directory(backups));

    // A relative XDG_DATA_HOME counts as unset, as the XDG base directory rules demand, so the
    // folder moves below HOME.
    data_home.set("relative/data");
    EXPECT_EQ(*qlr::app_dir(), root + "/home/.local/share/" QUILLORY_APP_ID);
    data_home.set(nullptr);
    EXPECT_EQ(*qlr::app_dir(), root + "/home/.local/share/" QUILLORY_APP_ID);
    EXPECT_TRUE(fs::is_directory(root + "/home/.local/share/" QUILLORY_APP_ID));
}

TEST_F(app_store, without_home_the_users_record_names_the_folder_and_without_one_unknown_path) {
    const json write = {{"cmd", "app_write"}, {"args", {{"name", "a.qlr"}, {"text", "kept"}}}};
    const auto recorded = answers_with_record(root, root + "/recorded", {write});
    // No answers at all means that the namespace could not be set up, which is no failure of the
    // store.
    if (recorded.empty()) GTEST_SKIP() << "cannot set up a mount namespace";
    EXPECT_EQ(recorded, std::vector<json>{json({{"ok", nullptr}})});
    EXPECT_EQ(contents(root + "/recorded/.local/share/" QUILLORY_APP_ID "/a.qlr"), "kept");

    // No home at all: every store command reports it, the folder before the name.
    const std::vector<json> requests = {
        write,
        {{"cmd", "app_read"}, {"args", {{"name", "../x"}}}},
        {{"cmd", "app_delete"}, {"args", {{"name", "a.qlr"}}}},
        {{"cmd", "backup_list"}},
        {{"cmd", "waiting_list"}},
        {{"cmd", "open_backup_folder"}},
        {{"cmd", "autosave_lock"}},
    };
    // An empty home and a relative one are treated alike, since neither names a folder that can be
    // relied on.
    for (const std::string home : {"", "relative"})
        EXPECT_EQ(answers_with_record(root, home, requests),
                  std::vector<json>(requests.size(), json({{"error", "unknown path"}})))
            << home;
}

TEST_F(app_store, a_data_folder_that_cannot_be_made_or_written_gives_way_to_the_next) {
    const std::string fallback = root + "/home/.local/share/" QUILLORY_APP_ID;
    put(root + "/file", "");
    // The data home is a plain file here, so no folder can be made inside it and the one below
    // HOME is used.
    data_home.set((root + "/file").c_str());
    EXPECT_EQ(*qlr::app_dir(), fallback);
    data_home.set(nullptr);
    home.set("relative");
    // Only the user's record is left: the list names it, and nothing is made here.
    const auto folders = qlr::os::data_folders();
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_NE(folders[0], "relative/.local/share");

    home.set((root + "/home").c_str());
    data_home.set((root + "/data").c_str());
    // Now the app folder can be made and only `backups` is taken by a plain file. That is reported
    // as an error; no other data folder is tried.
    put(app + "/backups", "");
    EXPECT_EQ(qlr::backup_dir().error(), err(ENOTDIR));
}

TEST_F(app_store, app_read_answers_null_for_what_is_not_a_file) {
    fs::create_directories(backups);
    // A missing file and a folder both answer null, so null does not tell that the name is free.
    EXPECT_EQ(*qlr::app_read("autosave.qlr"), nullptr);
    EXPECT_EQ(*qlr::app_read("backups"), nullptr);
    put(app + "/state.json", "{\"last\":\"/a.qlr\"}");
    EXPECT_EQ(*qlr::app_read("state.json"), "{\"last\":\"/a.qlr\"}");
}

TEST_F(app_store, app_read_reports_failures_of_a_file_that_is_there) {
    put(app + "/bad.qlr", "\xff");
    // One byte more than 20 MiB (20 * 1,048,576 = 20,971,520). Spaces are valid UTF-8, so only the
    // size can be the reason for the refusal.
    put(app + "/big.qlr", std::string(20'971'521, ' '));
    EXPECT_EQ(qlr::app_read("bad.qlr").error(), "stream did not contain valid UTF-8");
    EXPECT_EQ(qlr::app_read("big.qlr").error(), "The file is too large.");
}

TEST_F(app_store, a_bad_name_is_refused_after_the_folder_is_made_and_touches_nothing_else) {
    // This file lies exactly where "../outside.qlr" leads from the app folder, so a name let
    // through would read, overwrite or delete it.
    put(root + "/data/outside.qlr", "keep");
    EXPECT_EQ(qlr::app_read("../outside.qlr").error(), "Invalid name");
    EXPECT_EQ(qlr::app_write("../outside.qlr", "x").error(), "Invalid name");
    EXPECT_EQ(qlr::app_delete("../outside.qlr").error(), "Invalid name");
    EXPECT_EQ(contents(root + "/data/outside.qlr"), "keep");
    EXPECT_TRUE(fs::is_directory(app));
    // Refused writes leave no temporary file behind either.
    EXPECT_TRUE(fs::is_empty(app));
}

TEST_F(app_store, app_write_goes_through_the_temporary_file_beside_the_target) {
    EXPECT_EQ(*qlr::app_write("state.json", "{}"), nullptr);
    EXPECT_EQ(contents(app + "/state.json"), "{}");
    // A folder takes the place of the temporary file, whose name swaps the target's ending for
    // .qlr-saving. The write fails there with EISDIR, before the target is touched, and the old
    // text stays.
    fs::create_directory(app + "/state.qlr-saving");
    EXPECT_EQ(qlr::app_write("state.json", "{\"x\":1}").error(), err(EISDIR));
    EXPECT_EQ(contents(app + "/state.json"), "{}");
}

TEST_F(app_store, app_delete_removes_a_file_and_ignores_what_is_not_one) {
    put(app + "/autosave.qlr", "{}");
    fs::create_directories(backups);
    EXPECT_EQ(*qlr::app_delete("autosave.qlr"), nullptr);
    EXPECT_FALSE(exists(app + "/autosave.qlr"));
    // Deleting what is already gone answers the same as the first time.
    EXPECT_EQ(*qlr::app_delete("autosave.qlr"), nullptr);
    EXPECT_EQ(*qlr::app_delete("backups"), nullptr);
    EXPECT_TRUE(fs::is_directory(backups));
}

} // namespace
