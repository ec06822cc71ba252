#include "host/dispatch.hpp"
#include "temp_home.hpp"

#include <vector>

namespace {

using nlohmann::json;

const std::vector<std::string> no_command_line{"quillory"};

qlr::reply run(const std::string& command, const json& args = json::object()) {
    return qlr::dispatch(command, args, no_command_line);
}

TEST(dispatch, refuses_names_that_are_not_exactly_a_command) {
    for (const std::string name : {"Read_Text", "read_text ", "readText", "", "dispatch"})
        EXPECT_EQ(run(name).error(), "Command " + name + " not found");
}

TEST(dispatch, refuses_a_missing_or_non_string_argument_before_running) {
    const std::string prefix = "invalid args `path` for command `read_text`: ";
    struct refusal {
        json args;
        std::string reason;
    };
    const refusal refusals[] = {
        {json::object(), "command read_text missing required key path"},
        {json::array({"/a.qlr"}), "command read_text missing required key path"},
        {"/a.qlr", "command read_text missing required key path"},
        {{{"path", 5}}, "type must be string, but is number"},
        {{{"path", nullptr}}, "type must be string, but is null"},
        {{{"path", true}}, "type must be string, but is boolean"},
        {{{"path", json::array()}}, "type must be string, but is array"},
        {{{"path", json::object()}}, "type must be string, but is object"},
    };
    for (const auto& [args, reason] : refusals)
        EXPECT_EQ(run("read_text", args).error(), prefix + reason) << args.dump();
}

TEST(dispatch, takes_arguments_in_order_and_reports_the_first_bad_one) {
    EXPECT_EQ(run("write_text", {{"text", 1}}).error(),
              "invalid args `path` for command `write_text`: command write_text missing required "
              "key path");
    EXPECT_EQ(run("write_base64", {{"path", "/a.xlsx"}, {"data", 1}}).error(),
              "invalid args `data` for command `write_base64`: type must be string, but is number");
    EXPECT_EQ(run("backup_write", {{"text", "{}"}}).error(),
              "invalid args `name` for command `backup_write`: command backup_write missing "
              "required key name");
}

using dispatch_to_disk = temp_home;

TEST_F(dispatch_to_disk, each_command_answers_with_its_json_value) {
    const std::string plan = root + "/Plan.qlr";
    const struct {
        std::string command;
        json args;
        json answer;
    } steps[] = {
        {"write_text", {{"path", plan}, {"text", "{}"}, {"extra", 1}}, nullptr},
        {"file_exists", {{"path", plan}}, true},
        {"read_text", {{"path", plan}, {"text", "ignored"}}, "{}"},
        {"write_base64", {{"path", root + "/Book.xlsx"}, {"data", "QUJD"}}, nullptr},
        {"app_write", {{"name", "autosave.qlr"}, {"text", "{\"a\":1}"}}, nullptr},
        {"app_read", {{"name", "autosave.qlr"}}, "{\"a\":1}"},
        {"app_delete", {{"name", "autosave.qlr"}}, nullptr},
        {"app_read", {{"name", "autosave.qlr"}}, nullptr},
        {"backup_write", {{"name", "Plan__2025-06-01_093000.qlr"}, {"text", "{}"}}, nullptr},
        {"backup_read", {{"name", "Plan__2025-06-01_093000.qlr"}}, "{}"},
        {"launch_path", json::object(), plan},
    };
    const std::vector<std::string> command_line{"quillory", plan};
    for (const auto& [command, args, answer] : steps) {
        const auto got = qlr::dispatch(command, args, command_line);
        ASSERT_TRUE(got) << command << ": " << got.error();
        EXPECT_EQ(*got, answer) << command;
    }
    EXPECT_EQ(contents(root + "/Book.xlsx"), "ABC");
    const auto listed = run("backup_list", 7);
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ((*listed)[0]["name"], "Plan__2025-06-01_093000.qlr");
    EXPECT_EQ((*listed)[0]["size"], 2);
}

} // namespace
