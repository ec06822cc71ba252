#include "host/app_store.hpp"
#include "host/os_error.hpp"
#include "temp_home.hpp"

#include <cerrno>

namespace {

using qlr::err;

TEST(safe_name, accepts_letters_digits_and_seven_signs_up_to_120_bytes) {
    const std::string greek60 = [] {
        std::string s;
        for (int i = 0; i < 60; ++i)
            s += "λ";
        return s;
    }();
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
        EXPECT_EQ(got.has_value(), accepted) << testing::PrintToString(name);
        EXPECT_EQ(got ? *got : got.error(), accepted ? name : "Invalid name");
    }
}

using app_store = temp_home;

TEST_F(app_store, the_folder_follows_xdg_data_home_then_home_and_is_created) {
    EXPECT_EQ(*qlr::app_dir(), app);
    EXPECT_TRUE(fs::is_directory(app));
    EXPECT_EQ(*qlr::backup_dir(), backups);
    EXPECT_TRUE(fs::is_directory(backups));

    data_home.set("relative/data");
    EXPECT_EQ(*qlr::app_dir(), root + "/home/.local/share/" QUILLORY_APP_ID);
    data_home.set(nullptr);
    EXPECT_EQ(*qlr::app_dir(), root + "/home/.local/share/" QUILLORY_APP_ID);
    EXPECT_TRUE(fs::is_directory(root + "/home/.local/share/" QUILLORY_APP_ID));
}

TEST_F(app_store, without_a_home_every_store_command_reports_unknown_path) {
    data_home.set(nullptr);
    home.set(nullptr);
    EXPECT_EQ(qlr::app_dir().error(), "unknown path");
    home.set("relative");
    EXPECT_EQ(qlr::app_dir().error(), "unknown path");
    EXPECT_EQ(qlr::backup_dir().error(), "unknown path");
    // The folder comes before the name, so even a bad name meets the folder error first.
    EXPECT_EQ(qlr::app_read("../x").error(), "unknown path");
    EXPECT_EQ(qlr::app_write("a.qlr", "").error(), "unknown path");
    EXPECT_EQ(qlr::app_delete("a.qlr").error(), "unknown path");
}

TEST_F(app_store, a_folder_that_cannot_be_created_gives_its_os_error) {
    put(root + "/file", "");
    data_home.set((root + "/file").c_str());
    EXPECT_EQ(qlr::app_dir().error(), err(ENOTDIR));
    put(app + "/backups", "");
    data_home.set((root + "/data").c_str());
    EXPECT_EQ(qlr::backup_dir().error(), err(ENOTDIR));
}

TEST_F(app_store, app_read_answers_null_for_what_is_not_a_file) {
    fs::create_directories(backups);
    EXPECT_EQ(*qlr::app_read("autosave.qlr"), nullptr);
    EXPECT_EQ(*qlr::app_read("backups"), nullptr);
    put(app + "/state.json", "{\"last\":\"/a.qlr\"}");
    EXPECT_EQ(*qlr::app_read("state.json"), "{\"last\":\"/a.qlr\"}");
}

TEST_F(app_store, app_read_reports_failures_of_a_file_that_is_there) {
    put(app + "/bad.qlr", "\xff");
    put(app + "/big.qlr", std::string(20'971'521, ' '));
    EXPECT_EQ(qlr::app_read("bad.qlr").error(), "stream did not contain valid UTF-8");
    EXPECT_EQ(qlr::app_read("big.qlr").error(), "The file is too large.");
}

TEST_F(app_store, a_bad_name_is_refused_after_the_folder_is_made_and_touches_nothing_else) {
    put(root + "/data/outside.qlr", "keep");
    EXPECT_EQ(qlr::app_read("../outside.qlr").error(), "Invalid name");
    EXPECT_EQ(qlr::app_write("../outside.qlr", "x").error(), "Invalid name");
    EXPECT_EQ(qlr::app_delete("../outside.qlr").error(), "Invalid name");
    EXPECT_EQ(contents(root + "/data/outside.qlr"), "keep");
    EXPECT_TRUE(fs::is_directory(app));
    EXPECT_TRUE(fs::is_empty(app));
}

TEST_F(app_store, app_write_goes_through_the_temporary_file_beside_the_target) {
    EXPECT_EQ(*qlr::app_write("state.json", "{}"), nullptr);
    EXPECT_EQ(contents(app + "/state.json"), "{}");
    fs::create_directory(app + "/state.qlr-saving");
    EXPECT_EQ(qlr::app_write("state.json", "{\"x\":1}").error(), err(EISDIR));
    EXPECT_EQ(contents(app + "/state.json"), "{}");
}

TEST_F(app_store, app_delete_removes_a_file_and_ignores_what_is_not_one) {
    put(app + "/autosave.qlr", "{}");
    fs::create_directories(backups);
    EXPECT_EQ(*qlr::app_delete("autosave.qlr"), nullptr);
    EXPECT_FALSE(exists(app + "/autosave.qlr"));
    EXPECT_EQ(*qlr::app_delete("autosave.qlr"), nullptr);
    EXPECT_EQ(*qlr::app_delete("backups"), nullptr);
    EXPECT_TRUE(fs::is_directory(backups));
}

} // namespace
