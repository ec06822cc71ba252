#include "temp_home.hpp"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <vector>

namespace {

using nlohmann::json;
using qlr_host = temp_home;

// Runs the program on the given request lines and gives back its answer lines.
std::vector<json> answers(const std::string& root, const std::string& input,
                          const std::string& arguments) {
    put(root + "/requests", input);
    const std::string command =
        QLR_HOST_PROGRAM " " + arguments + " < '" + root + "/requests' 2>&1";
    std::FILE* out = ::popen(command.c_str(), "r");
    std::vector<json> lines;
    char* line = nullptr;
    std::size_t capacity = 0;
    while (::getline(&line, &capacity, out) > 0)
        lines.push_back(json::parse(line, nullptr, false));
    std::free(line);
    EXPECT_EQ(::pclose(out), 0);
    return lines;
}

TEST_F(qlr_host, answers_each_request_line_and_survives_malformed_ones) {
    const std::string plan = root + "/Plan.qlr";
    put(plan, "{\"v\":1}");
    const std::string input =
        json{{"cmd", "read_text"}, {"args", {{"path", plan}}}}.dump() + "\n" +
        "not json\n"
        "\n"
        "[1,2]\n"
        "{\"cmd\": 5}\n"
        "{\"cmd\": \"launch_path\"}\n"
        "{\"cmd\": \"Read_Text\", \"args\": {}}\n"
        "{\"cmd\": \"app_write\", \"args\": {\"name\": \"a/b\", \"text\": \"\"}}\n";
    const auto got = answers(root, input, "--ignored -- '" + plan + "'");
    const json malformed = {
        {"error", "malformed request: expected {\"cmd\": NAME, \"args\": {...}}"}};
    const std::vector<json> expected{
        {{"ok", "{\"v\":1}"}},
        malformed,
        malformed,
        malformed,
        {{"ok", plan}},
        {{"error", "Command Read_Text not found"}},
        {{"error", "Invalid name"}},
    };
    EXPECT_EQ(got, expected);
}

} // namespace
