/*
 * Sends requests in at several levels: dispatch takes a command name with JSON arguments,
 * parse_request and answer_line take raw text, and run_request takes a parsed request with texts
 * given beside it. The refusal tests pin exact messages or the malformed answer. The disk tests
 * run commands one after another under the root folder of temp_home, and later steps rely on the
 * files that earlier ones left, so their order matters.
 */
#include "host/dispatch.hpp"
#include "host/user_files.hpp"
#include "temp_home.hpp"

#include <vector>

namespace {

using nlohmann::json;

// The program's name and no file after it, for which launch_path answers null.
const std::vector<std::string> no_command_line{"quillory"};

qlr::reply run(const std::string& command, const json& args = json::object()) {
    return qlr::dispatch(command, args, no_command_line);
}

TEST(dispatch, refuses_names_that_are_not_exactly_a_command) {
    // The name is echoed as it came, so the empty one gives "Command  not found" with two spaces.
    for (const std::string name : {"Read_Text", "read_text ", "readText", "", "dispatch"})
        EXPECT_EQ(run(name).error(), "Command " + name + " not found");
}

TEST(dispatch, refuses_a_missing_or_non_string_argument_before_running) {
    const std::string prefix = "invalid args `path` for command `read_text`: ";
    struct refusal {
        json args;
        std::string reason;
    };
    // Arguments that are not an object, such as an array or a bare string, count as lacking the
    // key. A key that is present with null is a wrong type, not a missing key.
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
    // The text is of the wrong type here as well, but path comes first in the command's order and
    // is the one reported. In the next call path is good, so the check moves on to data.
    EXPECT_EQ(run("write_text", {{"text", 1}}).error(),
              "invalid args `path` for command `write_text`: command write_text missing required "
              "key path");
    EXPECT_EQ(run("write_base64", {{"path", "/a.xlsx"}, {"data", 1}}).error(),
              "invalid args `data` for command `write_base64`: type must be string, but is number");
    EXPECT_EQ(run("backup_write", {{"text", "{}"}}).error(),
              "invalid args `name` for command `backup_write`: command backup_write missing "
              "required key name");
}

// `depth` arrays one inside the other around `inner`.
std::string nested(std::size_t depth, const std::string& inner = "1") {
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

TEST(parse_request, refuses_what_is_not_json_or_nests_past_the_limit) {
    // The limit counts every level, the request's own braces included: nested(limit - 1) inside
    // the request object reaches the limit exactly, and one more array is refused.
    const std::size_t limit = qlr::request_depth_limit;
    // In the row with two backslashes the first escapes the second, so the quote after them closes
    // the string. The brackets that follow are real nesting, limit + 1 levels with the outer
    // object.
    const std::pair<std::string, bool> texts[] = {
        {R"({"cmd":"read_text","args":{"path":"/a.qlr"}})", true},
        {nested(limit), true},
        {nested(limit + 1), false},
        {R"({"cmd":"x","args":)" + nested(limit - 1) + "}", true},
        {R"({"cmd":"x","args":)" + nested(limit) + "}", false},
        {R"({"cmd":"x","args":)" + nested(100'000) + "}", false},
        // Brackets inside strings, escaped quotes included, are text, not nesting.
        {R"({"text":")" + std::string(1000, '[') + R"("})", true},
        {R"({"text":"\")" + std::string(1000, '{') + R"("})", true},
        {R"({"text":"\\","a":)" + nested(limit) + "}", false},
        {"not json", false},
        {"", false},
        {R"({"cmd":"x")", false},
    };
    // The text is cut to 80 characters to keep a failure readable, since one row holds 200,000
    // brackets.
    for (const auto& [text, accepted] : texts)
        EXPECT_EQ(qlr::parse_request(text).has_value(), accepted) << text.substr(0, 80);
}

TEST(answer_line, answers_a_request_too_deep_as_malformed_without_running_it) {
    const std::string malformed = qlr::malformed_request;
    // The request, its args and 62 arrays make 64 levels, which pass and get as far as the type
    // check; 63 arrays make 65 and are malformed. These counts are written out, so they must
    // follow if request_depth_limit changes. launch_path answers even when args is an array or
    // absent, so its error in the deep row comes from the depth alone.
    const std::pair<std::string, nlohmann::ordered_json> lines[] = {
        {R"({"cmd":"launch_path"})", {{"ok", nullptr}}},
        {R"({"cmd":"launch_path","args":[]})", {{"ok", nullptr}}},
        {R"({"cmd":"read_text","args":{"path":)" + nested(62, R"("/a.qlr")") + "}}",
         {{"error", "invalid args `path` for command `read_text`: type must be string, but is "
                    "array"}}},
        {R"({"cmd":"read_text","args":{"path":)" + nested(87'000, R"("/a.qlr")") + "}}",
         {{"error", malformed}}},
        {R"({"cmd":"launch_path","args":{"x":)" + nested(63) + "}}", {{"error", malformed}}},
        {R"(["cmd","launch_path"])", {{"error", malformed}}},
        {R"({"cmd":5})", {{"error", malformed}}},
        {R"({"args":{}})", {{"error", malformed}}},
    };
    for (const auto& [line, answer] : lines)
        EXPECT_EQ(qlr::answer_line(line, no_command_line), answer) << line.substr(0, 80);
}

using dispatch_to_disk = temp_home;

TEST_F(dispatch_to_disk, each_command_answers_with_its_json_value) {
    const std::string plan = root + "/Plan.qlr";
    const std::string copy = root + "/Plan (conflicted copy).qlr";
    put(copy, "{}");
    set_mtime(copy, 1'800'000'000);
    // The rows share one set of files and must stay in this order. An app_read after the delete
    // answers null, a second waiting_write of one name gets " (2)" added, and deleting a waiting
    // file that is already gone still answers null. Arguments a command does not know, such as
    // "extra", are ignored.
    const struct {
        std::string command;
        json args;
        nlohmann::ordered_json answer;
    } steps[] = {
        {"write_text", {{"path", plan}, {"text", "{}"}, {"extra", 1}}, nullptr},
        {"file_exists", {{"path", plan}}, true},
        {"read_text", {{"path", plan}, {"text", "ignored"}}, "{}"},
        {"write_base64", {{"path", root + "/Book.xlsx"}, {"data", "QUJD"}}, nullptr},
        {"app_write", {{"name", "autosave.qlr"}, {"text", "{\"a\":1}"}}, nullptr},
        {"app_read", {{"name", "autosave.qlr"}}, "{\"a\":1}"},
        {"app_delete", {{"name", "autosave.qlr"}}, nullptr},
        {"app_read", {{"name", "autosave.qlr"}}, nullptr},
        {"backup_write",
         {{"name", "Plan__2025-06-01_093000.qlr"}, {"text", "{}"}},
         "Plan__2025-06-01_093000.qlr"},
        {"backup_read", {{"name", "Plan__2025-06-01_093000.qlr"}}, "{}"},
        {"launch_path", json::object(), plan},
        // The digest of "{}", which the file holds: written; then the digest is no longer its.
        {"write_checked",
         {{"path", plan},
          {"text", "{\"b\":2}"},
          {"digest", "44136fa355b3678a1146ad16f7e8649e94fb4fc21fe77e8310c060f61caaff8a"}},
         "written"},
        {"write_checked",
         {{"path", plan},
          {"text", "{}"},
          {"digest", "44136fa355b3678a1146ad16f7e8649e94fb4fc21fe77e8310c060f61caaff8a"}},
         "changed"},
        {"waiting_write", {{"name", "Unsaved budget.qlr"}, {"text", "1"}}, "Unsaved budget.qlr"},
        {"waiting_write",
         {{"name", "Unsaved budget.qlr"}, {"text", "2"}},
         "Unsaved budget (2).qlr"},
        {"waiting_update", {{"name", "Unsaved budget.qlr"}, {"text", "3"}}, nullptr},
        {"waiting_read", {{"name", "Unsaved budget.qlr"}}, "3"},
        {"waiting_delete", {{"name", "Unsaved budget (2).qlr"}}, nullptr},
        {"waiting_delete", {{"name", "Unsaved budget (2).qlr"}}, nullptr},
        {"conflict_copies",
         {{"path", plan}},
         nlohmann::ordered_json::parse(R"([{"path": ")" + copy +
                                       R"(", "name": "Plan (conflicted copy).qlr", "size": 2,
                                           "modified": 1800000000000}])")},
        {"remove_conflict_copy", {{"path", copy}}, nullptr},
        {"conflict_copies", {{"path", plan}}, nlohmann::ordered_json::array()},
    };
    // The path after the program's name is what the launch_path step answers with, so these steps
    // call dispatch directly and not through run.
    const std::vector<std::string> command_line{"quillory", plan};
    for (const auto& [command, args, answer] : steps) {
        const auto got = qlr::dispatch(command, args, command_line);
        // A failed step ends the test, because the steps after it build on its files.
        ASSERT_TRUE(got) << command << ": " << got.error();
        EXPECT_EQ(*got, answer) << command;
    }
    // The file holds the three decoded bytes, not the four characters "QUJD" that were sent.
    EXPECT_EQ(contents(root + "/Book.xlsx"), "ABC");
    // The 7 in place of an arguments object shows that a command without arguments does not look
    // at them.
    const auto listed = run("backup_list", 7);
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ((*listed)[0]["name"], "Plan__2025-06-01_093000.qlr");
    EXPECT_EQ((*listed)[0]["size"], 2);
    // The second write_checked answered "changed" and left the text of the first in place.
    EXPECT_EQ(contents(plan), "{\"b\":2}");
    const auto waiting = run("waiting_list", 7);
    ASSERT_TRUE(waiting);
    ASSERT_EQ(waiting->size(), 1u);
    EXPECT_EQ((*waiting)[0]["name"], "Unsaved budget.qlr");
}

} // namespace

// The length 13 counts bytes: six before the NUL, the NUL, a space, three for ✓ in UTF-8, the
// quote and the brace. Without it the string would end at the NUL.
TEST_F(dispatch_to_disk, a_text_given_beside_the_request_stands_for_its_argument) {
    const std::string plan = root + "/Plan.qlr";
    // As the shell gives a save's text: out of the message, with a NUL inside it.
    const std::string text("{\"a\":\"\0 ✓\"}", 13);
    const qlr::named_text given[] = {{"text", text}};
    // The request has no text of its own, so the given one must be taken into account before a
    // missing key is reported; path still comes from the request.
    EXPECT_EQ(*qlr::dispatch("write_text", {{"path", plan}}, no_command_line, given), nullptr);
    EXPECT_EQ(contents(plan), text);
    // Given beside the request, it wins over one inside it, and a given text of another name
    // leaves the request's own argument as it is.
    EXPECT_EQ(
        *qlr::dispatch("write_text", {{"path", plan}, {"text", "inside"}}, no_command_line, given),
        nullptr);
    EXPECT_EQ(contents(plan), text);
    const qlr::named_text other[] = {{"data", "QUJD"}};
    EXPECT_EQ(
        *qlr::dispatch("write_text", {{"path", plan}, {"text", "{}"}}, no_command_line, other),
        nullptr);
    EXPECT_EQ(contents(plan), "{}");
    // The checked write takes all three beside the request, as the page's autosave sends them.
    const std::string digest = qlr::sha256_hex("{}");
    const qlr::named_text three[] = {{"path", plan}, {"text", text}, {"digest", digest}};
    EXPECT_EQ(*qlr::run_request({{"cmd", "write_checked"}, {"args", json::object()}},
                                no_command_line, three),
              "written");
    EXPECT_EQ(contents(plan), text);
}
