/*
 * Checks which command-line argument qlr::launch_path takes as the budget to open: the first one
 * after the program's name that ends in .qlr, in either case, and leads to an existing file, or
 * null when none does. Each test lays out files, folders and links under a temporary root, passes
 * whole command lines and compares the JSON answer. Relative arguments depend on the working
 * folder of the whole process, so working_folder changes it for one scope and puts it back
 * afterwards.
 */
#include "host/launch_path.hpp"
#include "temp_home.hpp"

#include <vector>

namespace {

using launch_path_test = temp_home;

// The test runs from inside a folder, as a terminal would start the program there.
class working_folder {
  public:
    // The old folder is read before the change, so the destructor has somewhere to return to.
    explicit working_folder(const fs::path& folder) : old_(fs::current_path()) {
        fs::current_path(folder);
    }
    ~working_folder() { fs::current_path(old_); }

  private:
    fs::path old_;
};

TEST_F(launch_path_test, answers_the_first_existing_budget_file_as_given) {
    put(root + "/Plan.QLR", "{}");
    put(root + "/Second.qlr", "{}");
    put(root + "/Notes.txt", "");
    // This file exists, but its name is not UTF-8 and could not stand in a JSON answer, so it must
    // be passed over.
    put(root + "/bad\xff.qlr", "{}");
    fs::create_directory(root + "/Old.qlr");
    // The doubled slash shows that an absolute path comes back as typed, not tidied.
    const std::string plan_as_typed = root + "//Plan.QLR";

    struct run {
        std::vector<std::string> command_line;
        nlohmann::json answer;
    };
    const run runs[] = {
        {{}, nullptr},
        {{"quillory"}, nullptr},
        {{root + "/Plan.QLR"}, nullptr}, // the program's own path is not an argument
        {{"quillory", root + "/Notes.txt"}, nullptr},
        {{"quillory", root + "/Missing.qlr", root + "/Old.qlr"}, nullptr},
        {{"quillory", root + "/bad\xff.qlr"}, nullptr},
        {{"quillory", "--flag", plan_as_typed, root + "/Second.qlr"}, plan_as_typed},
        {{"quillory", root + "/Missing.qlr", root + "/Second.qlr"}, root + "/Second.qlr"},
    };
    for (const auto& [command_line, answer] : runs) {
        const auto got = qlr::launch_path(command_line);
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, answer) << testing::PrintToString(command_line);
    }
}

// The dangling link is passed over, and the good one is answered by its own path, not by its
// target's.
TEST_F(launch_path_test, follows_symbolic_links_to_a_file) {
    put(root + "/Plan.qlr", "{}");
    fs::create_symlink(root + "/Plan.qlr", root + "/Link.qlr");
    fs::create_symlink(root + "/Gone.qlr", root + "/Dangling.qlr");
    const std::vector<std::string> line{"quillory", root + "/Dangling.qlr", root + "/Link.qlr"};
    EXPECT_EQ(*qlr::launch_path(line), root + "/Link.qlr");
}

TEST_F(launch_path_test, makes_a_relative_budget_file_absolute_naming_the_same_file) {
    // The working folder is reported with its links resolved, so the expected paths must start
    // from the resolved root too.
    const std::string top = fs::canonical(root).string();
    const std::string work = top + "/work";
    put(work + "/Plan.qlr", "{}");
    put(work + "/sub/Deep.QLR", "{}");
    put(top + "/Up.qlr", "{}");
    // Collapsing "link/.." as text would lead to work/Plan.qlr, which also exists; only this
    // second Plan.qlr shows that the link was followed first.
    put(top + "/elsewhere/Plan.qlr", "{}");
    fs::create_directories(work + "/a");
    fs::create_directories(work + "/x.qlr");
    fs::create_directories(top + "/elsewhere/inner");
    fs::create_directory_symlink(top + "/elsewhere/inner", work + "/link");
    fs::create_symlink("Plan.qlr", work + "/Link.qlr");
    const working_folder here(work);

    struct run {
        std::vector<std::string> arguments;
        nlohmann::json answer;
    };
    // The last row shows that "gone/.." is not collapsed as text: that would find Plan.qlr, yet
    // the folder "gone" does not exist, so the answer is null.
    const run runs[] = {
        {{"Plan.qlr"}, work + "/Plan.qlr"},
        {{"./a/../Plan.qlr"}, work + "/Plan.qlr"},
        {{"sub//Deep.QLR"}, work + "/sub/Deep.QLR"},
        {{"../Up.qlr"}, top + "/Up.qlr"},
        // ".." after a link leaves the link's target, as the shell means it.
        {{"link/../Plan.qlr"}, top + "/elsewhere/Plan.qlr"},
        {{"Link.qlr"}, work + "/Link.qlr"},
        {{"x.qlr", "Missing.qlr", "gone/../Plan.qlr", "Plan.qlr"}, work + "/Plan.qlr"},
        {{"x.qlr", "Missing.qlr", "gone/../Plan.qlr"}, nullptr},
    };
    for (const auto& [arguments, answer] : runs) {
        std::vector<std::string> command_line{"quillory"};
        command_line.insert(command_line.end(), arguments.begin(), arguments.end());
        EXPECT_EQ(*qlr::launch_path(command_line), answer) << testing::PrintToString(arguments);
    }
}

TEST_F(launch_path_test, a_working_folder_without_a_usable_name_skips_relative_arguments) {
    put(root + "/Absolute.qlr", "{}");
    put(root + "/bad\xff/Plan.qlr", "{}");
    put(root + "/gone/Plan.qlr", "{}");
    const std::vector<std::string> line{"quillory", "Plan.qlr", root + "/Absolute.qlr"};
    {
        const working_folder here(root + "/bad\xff");
        EXPECT_EQ(*qlr::launch_path(line), root + "/Absolute.qlr");
    }
    // The folder is entered first and removed after, which leaves the process in a place that no
    // longer has a path.
    const working_folder here(root + "/gone");
    fs::remove_all(root + "/gone");
    EXPECT_EQ(*qlr::launch_path(line), root + "/Absolute.qlr");
}

} // namespace
