/*
 * Runs qlr-host as a separate process and checks its line protocol: one JSON request a line,
 * answered by one line holding either "ok" or "error". Files are changed between requests to a
 * running host, so the answers must follow the disk as it is at that moment. Closing the host's
 * input through exit_status ends each conversation.
 */
#include "host_program.hpp"
#include "temp_home.hpp"

namespace {

using nlohmann::json;

using qlr_host = temp_home;

TEST_F(qlr_host, answers_each_line_as_it_arrives_and_goes_on_after_malformed_ones) {
    const std::string plan = root + "/Plan.qlr";
    host_program host({"--ignored", "--", plan});
    const json read_plan = {{"cmd", "read_text"}, {"args", {{"path", plan}}}};
    const json malformed = {
        {"error", "malformed request: expected {\"cmd\": NAME, \"args\": {...}}"}};

    EXPECT_EQ(host.ask(read_plan), json({{"error", "No such file or directory (os error 2)"}}));
    put(plan, "{\"v\":1}");
    EXPECT_EQ(host.ask(read_plan), json({{"ok", "{\"v\":1}"}}));
    // The plan did not exist when the host started, so the argument has to be looked up when asked
    // for.
    EXPECT_EQ(host.ask({{"cmd", "launch_path"}}), json({{"ok", plan}}));

    for (const std::string line : {"not json", "[1,2]", "{\"cmd\": 5}", "{\"args\": {}}"}) {
        // The line goes out raw, since ask would turn it into a valid JSON string.
        host.send(line);
        EXPECT_EQ(json::parse(host.answer(), nullptr, false), malformed) << line;
    }
    // Arguments nested far deeper than any request: refused, and the host goes on.
    host.send(R"({"cmd":"read_text","args":{"path":)" + std::string(100'000, '[') + "1" +
              std::string(100'000, ']') + "}}");
    EXPECT_EQ(json::parse(host.answer(), nullptr, false), malformed);
    // An empty line gets no answer; if it did, the next ask would read that one instead of its
    // own.
    host.send("");
    EXPECT_EQ(host.ask({{"cmd", "Read_Text"}, {"args", {}}}),
              json({{"error", "Command Read_Text not found"}}));
    EXPECT_EQ(host.ask({{"cmd", "app_write"}, {"args", {{"name", "a/b"}, {"text", ""}}}}),
              json({{"error", "Invalid name"}}));
    EXPECT_EQ(host.exit_status(), 0);
}

TEST_F(qlr_host, lists_a_conflict_copy_that_appeared_between_two_requests_and_removes_it) {
    const std::string plan = root + "/Plan.qlr", copy = root + "/Plan_conflict-20261230.qlr";
    host_program host({});
    const json list = {{"cmd", "conflict_copies"}, {"args", {{"path", plan}}}};
    EXPECT_EQ(host.ask(list), json({{"ok", json::array()}}));
    put(copy, "theirs");
    set_mtime(copy, 1'800'000'000);
    // The time set in seconds comes back in milliseconds, and the size 6 is the length of
    // "theirs".
    EXPECT_EQ(host.ask(list), json::parse(R"({"ok": [{"path": ")" + copy + R"(",
        "name": "Plan_conflict-20261230.qlr", "size": 6, "modified": 1800000000000}]})"));
    const json remove = {{"cmd", "remove_conflict_copy"}, {"args", {{"path", copy}}}};
    EXPECT_EQ(host.ask(remove), json({{"ok", nullptr}}));
    EXPECT_FALSE(exists(copy));
    EXPECT_EQ(host.ask(remove), json({{"error", "No such file or directory (os error 2)"}}));
    EXPECT_EQ(host.exit_status(), 0);
}

} // namespace
