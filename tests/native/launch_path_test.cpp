#include "host/launch_path.hpp"
#include "temp_home.hpp"

#include <vector>

namespace {

using launch_path_test = temp_home;

TEST_F(launch_path_test, answers_the_first_existing_budget_file_as_given) {
    put(root + "/Plan.QLR", "{}");
    put(root + "/Second.qlr", "{}");
    put(root + "/Notes.txt", "");
    put(root + "/bad\xff.qlr", "{}");
    fs::create_directory(root + "/Old.qlr");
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

TEST_F(launch_path_test, follows_symbolic_links_to_a_file) {
    put(root + "/Plan.qlr", "{}");
    fs::create_symlink(root + "/Plan.qlr", root + "/Link.qlr");
    fs::create_symlink(root + "/Gone.qlr", root + "/Dangling.qlr");
    const std::vector<std::string> line{"quillory", root + "/Dangling.qlr", root + "/Link.qlr"};
    EXPECT_EQ(*qlr::launch_path(line), root + "/Link.qlr");
}

} // namespace
