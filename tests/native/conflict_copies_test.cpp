/*
 * Checks how conflicted copies of a budget are recognised, listed and removed. The first test
 * compares pairs of names without touching the disk; the others work on real files under the root
 * folder of temp_home. Listing starts from the budget's path and judges the files beside it, while
 * removal is given only the copy's own path, so it looks for the mark in the name without knowing
 * the budget. Refusals and system errors both come back as text and are compared whole.
 */
#include "host/conflict_copies.hpp"
#include "host/os_error.hpp"
#include "temp_home.hpp"

#include <cerrno>

namespace {

using nlohmann::ordered_json;
using qlr::err;
using namespace std::string_literals;

const std::string not_supported = "This kind of file is not supported.";

// The budget's stem must open the name in the same case, while the mark and the extension match in
// any case. The character after the stem matters as well: a space, dot, underscore or hyphen
// passes, but "Plan2 conflict.qlr", "Planconflict.qlr" and "Plan+conflict.qlr" do not belong to
// "Plan.qlr".
TEST(conflict_copy_of, takes_the_names_sync_tools_give_and_nothing_that_merely_looks_alike) {
    struct name_case {
        std::string budget, name;
        bool copy;
    };
    // The last row shows that the budget itself must be a .qlr: two .txt names that agree with
    // each other are still no match.
    const name_case cases[] = {
        {"Plan.qlr", "Plan (Ann's conflicted copy 2026-12-30).qlr", true},
        {"Plan.qlr", "Plan.sync-conflict-20261230-121314-ABCDEFG.qlr", true},
        {"Plan.qlr", "Plan (conflicted copy 2026-12-30 121314).qlr", true},
        {"Plan.qlr", "Plan_conflict-20261230-121314.qlr", true},
        {"Plan.qlr", "Plan-Conflict.QLR", true},
        {"Plan.qlr", "Plan CONFLICT.Qlr", true},
        {"Plan.qlr", "Plan (Zoë's conflicted copy).qlr", true},
        {"Wedding 2027.QLR", "Wedding 2027 (conflicted copy).qlr", true},
        {"Wedding 2027.QLR", "Wedding 2027.sync-conflict-1.QLR", true},
        {"Plan.qlr", "Plan.qlr", false},
        {"Plan.qlr", "Plan.QLR", false},
        {"Plan.qlr", "Plan2 conflict.qlr", false},
        {"Plan.qlr", "Planconflict.qlr", false},
        {"Plan.qlr", "Plan+conflict.qlr", false},
        {"Plan.qlr", "plan (conflicted copy).qlr", false},
        {"Plan.qlr", "PLAN (conflicted copy).qlr", false},
        {"Plan.qlr", " Plan (conflicted copy).qlr", false},
        {"Plan.qlr", "Other (conflicted copy).qlr", false},
        {"Plan.qlr", "conflict Plan.qlr", false},
        {"Plan.qlr", "Plan (copy).qlr", false},
        {"Plan.qlr", "Plan (conflic t).qlr", false},
        {"Plan.qlr", "Plan (conflicted copy).txt", false},
        {"Plan.qlr", "Plan (conflicted copy).qlr.bak", false},
        {"Plan.qlr", "Plan (conflicted copy).qlr-saving", false},
        {"Plan.qlr", "Plan (conflicted copy)", false},
        {"Plan.txt", "Plan (conflicted copy).txt", false},
    };
    for (const auto& [budget, name, copy] : cases)
        EXPECT_EQ(qlr::conflict_copy_of(budget, name), copy) << budget << " / " << name;
}

using conflict_copies = temp_home;

TEST_F(conflict_copies, lists_the_regular_files_beside_the_budget_newest_first_as_records) {
    const std::string shared = root + "/Shared/";
    put(shared + "Plan.qlr", "ours");
    // The three sizes differ (7, 2 and 0 bytes), so a record that took its size from another file
    // shows, and an empty copy is listed like the others.
    const std::pair<std::string, std::string> files[] = {
        {"Plan (Ann's conflicted copy 2026-12-30).qlr", "dropbox"},
        {"Plan.sync-conflict-20261230-121314-ABCDEFG.qlr", "{}"},
        {"Plan_conflict-20261230-121314.qlr", ""},
        // None of these is listed: another budget's copy, a name that is not UTF-8, a copy in a
        // folder below, a folder and a link named like copies.
        {"Plan2 conflict.qlr", "x"},
        {"Plan (conflicted copy \xff).qlr", "x"},
        {"old/Plan (conflicted copy).qlr", "x"},
    };
    for (const auto& [name, text] : files)
        put(shared + name, text);
    fs::create_directory(shared + "Plan (conflicted copy 2).qlr");
    fs::create_symlink(shared + "Plan_conflict-20261230-121314.qlr",
                       shared + "Plan (linked conflict).qlr");
    // Times are set after all the writing, which would change them. The last argument is in
    // nanoseconds: 250'000'000 is 250 ms, so "modified" becomes 1'800'000'000 * 1000 + 250 =
    // 1800000000250.
    set_mtime(shared + "Plan (Ann's conflicted copy 2026-12-30).qlr", 1'800'000'000, 250'000'000);
    set_mtime(shared + "Plan.sync-conflict-20261230-121314-ABCDEFG.qlr", 1'900'000'000);
    // The same time as the first copy, to the nanosecond, forces a tie that only the names can
    // settle: after "Plan" a space sorts before an underscore.
    set_mtime(shared + "Plan_conflict-20261230-121314.qlr", 1'800'000'000, 250'000'000);

    // The two of one time in the order of their names.
    const auto expected = ordered_json::parse(R"([
        {"path": ")" + shared + R"(Plan.sync-conflict-20261230-121314-ABCDEFG.qlr",
         "name": "Plan.sync-conflict-20261230-121314-ABCDEFG.qlr", "size": 2,
         "modified": 1900000000000},
        {"path": ")" + shared + R"(Plan (Ann's conflicted copy 2026-12-30).qlr",
         "name": "Plan (Ann's conflicted copy 2026-12-30).qlr", "size": 7,
         "modified": 1800000000250},
        {"path": ")" + shared + R"(Plan_conflict-20261230-121314.qlr",
         "name": "Plan_conflict-20261230-121314.qlr", "size": 0, "modified": 1800000000250}
    ])");
    // ordered_json compares keys in their order too, so path, name, size, modified is part of what
    // is checked.
    EXPECT_EQ(*qlr::conflict_copies(shared + "Plan.qlr"), expected);
    // The budget need not be there, and its extension may be in any case.
    fs::remove(shared + "Plan.qlr");
    EXPECT_EQ(*qlr::conflict_copies(shared + "Plan.QLR"), expected);
    // The file left out of the list for Plan.qlr is a copy of this other budget. Its time is fixed
    // first because the record carries it.
    set_mtime(shared + "Plan2 conflict.qlr", 1'700'000'000);
    EXPECT_EQ(*qlr::conflict_copies(shared + "Plan2.qlr"),
              ordered_json::parse(R"([{"path": ")" + shared + R"(Plan2 conflict.qlr",
                  "name": "Plan2 conflict.qlr", "size": 1, "modified": 1700000000000}])"));
}

TEST_F(conflict_copies, both_commands_refuse_a_path_that_is_not_an_absolute_qlr_and_touch_nothing) {
    const std::string copy = root + "/Plan (conflicted copy).qlr";
    put(copy, "theirs");
    // The s suffix on the row with \0 keeps the text after the NUL; a plain literal would end
    // there and name the real copy. With it the path still ends in ".qlr", so looking at the
    // ending alone would not refuse it. "/.qlr" is an extension with no name before it.
    const std::string refused[] = {
        "Plan (conflicted copy).qlr",
        "Shared/Plan (conflicted copy).qlr",
        root + "/Plan (conflicted copy).txt",
        root + "/Plan (conflicted copy).qlr.bak",
        root + "/Plan (conflicted copy)",
        root + "/.qlr",
        root + "/Plan (conflicted copy).qlr/",
        root + "/Plan (conflicted copy).qlr\0.qlr"s,
        "",
    };
    for (const auto& path : refused) {
        EXPECT_EQ(qlr::conflict_copies(path).error(), not_supported) << path;
        EXPECT_EQ(qlr::remove_conflict_copy(path).error(), not_supported) << path;
    }
    // A system call stops reading a path at the NUL and would reach this very file, so its
    // survival shows that the refusal came before any removal.
    EXPECT_EQ(contents(copy), "theirs");
}

// The mark may start at the second character at the earliest: "Conflict.qlr" has it at offset 0
// and is kept, "xconflict.qlr" has it at offset 1 and is removed. With no budget to compare,
// removal is looser than conflict_copy_of, which wants a separator before the mark.
TEST_F(conflict_copies, removal_refuses_a_name_without_the_mark_after_its_first_character) {
    const std::pair<std::string, bool> names[] = {
        {"Plan.qlr", false},
        {"Plan (copy).qlr", false},
        {"Conflict.qlr", false},
        {"conflict resolution.QLR", false},
        {"CONFLICTS and fixes.qlr", false},
        {"xconflict.qlr", true},
        {"Plan.sync-CONFLICT-20261230-121314-ABCDEFG.Qlr", true},
        {"Notes (conflicted copy).qlr", true},
    };
    for (const auto& [name, removed] : names) {
        const std::string path = root + "/" + name;
        put(path, "text");
        const auto answer = qlr::remove_conflict_copy(path);
        // Both outcomes are turned into one JSON value, null for a removal and the message for a
        // refusal, so that a single comparison covers them.
        EXPECT_EQ(answer ? *answer : ordered_json(answer.error()),
                  removed ? ordered_json(nullptr) : ordered_json(not_supported))
            << name;
        EXPECT_EQ(exists(path), !removed) << name;
    }
}

TEST_F(conflict_copies, a_folder_that_cannot_be_listed_has_none) {
    put(root + "/Notes.txt", "");
    // Three ways for the listing to fail: the folder is missing, a regular file stands where the
    // folder should be, and a folder name of 300 characters exceeds the 255 bytes Linux file
    // systems commonly allow. Each gives an empty list, not an error.
    const std::string unlistable[] = {
        root + "/Missing/Plan.qlr",
        root + "/Notes.txt/Plan.qlr",
        root + "/" + std::string(300, 'f') + "/Plan.qlr",
    };
    for (const auto& path : unlistable)
        EXPECT_EQ(*qlr::conflict_copies(path), ordered_json::array()) << path;
}

TEST_F(conflict_copies, a_link_is_never_listed_and_is_removed_itself_leaving_its_target) {
    const std::string copy = root + "/Plan (conflicted copy).qlr";
    const std::string link = root + "/Plan (linked conflict).qlr";
    const std::string dangling = root + "/Plan (dangling conflict).qlr";
    put(copy, "theirs");
    fs::create_symlink(copy, link);
    // This link points at nothing, so removal has to work on the link itself and must not ask for
    // its target first.
    fs::create_symlink(root + "/gone.qlr", dangling);
    const auto listed = qlr::conflict_copies(root + "/Plan.qlr");
    ASSERT_TRUE(listed);
    // Both links have names that would pass as copies of Plan.qlr, so only their being links keeps
    // them out.
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ((*listed)[0]["path"], copy);

    for (const auto& name : {link, dangling})
        EXPECT_EQ(*qlr::remove_conflict_copy(name), nullptr) << name;
    EXPECT_FALSE(exists(link));
    EXPECT_FALSE(exists(dangling));
    EXPECT_EQ(contents(copy), "theirs");
}

TEST_F(conflict_copies, removal_takes_only_that_file_and_reports_what_stands_in_its_way) {
    const std::string copy = root + "/Plan (conflicted copy).qlr";
    const std::string other = root + "/Plan.sync-conflict-20261230-121314-ABCDEFG.qlr";
    put(root + "/Plan.qlr", "ours");
    put(copy, "theirs");
    put(other, "another");
    // The name carries the mark and the extension, so it passes the name check and the refusal has
    // to come from the file being a folder.
    fs::create_directory(root + "/Plan (conflicted folder).qlr");

    EXPECT_EQ(*qlr::remove_conflict_copy(copy), nullptr);
    EXPECT_FALSE(exists(copy));
    EXPECT_EQ(contents(root + "/Plan.qlr"), "ours");
    EXPECT_EQ(contents(other), "another");
    // Removing a copy that is already gone is an error, so a caller can tell it from a removal
    // that took place.
    EXPECT_EQ(qlr::remove_conflict_copy(copy).error(), err(ENOENT));
    EXPECT_EQ(qlr::remove_conflict_copy(root + "/Plan (conflicted folder).qlr").error(),
              err(EISDIR));
    EXPECT_TRUE(fs::is_directory(root + "/Plan (conflicted folder).qlr"));
    EXPECT_EQ(qlr::remove_conflict_copy(root + "/Nowhere/Plan (conflicted copy).qlr").error(),
              err(ENOENT));
}

} // namespace
