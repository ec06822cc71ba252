// The dispatcher on a pipe: one JSON request per line in, one JSON answer per line out.
#include "host/dispatch.hpp"

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace {

void answer(const nlohmann::ordered_json& line) {
    // Replacement keeps one bad byte in a text from losing the whole answer.
    std::cout << line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n'
              << std::flush;
}

// argv[0], then what follows "--": the command line that launch_path looks at.
std::vector<std::string> command_line(int argc, char** argv) {
    std::vector<std::string> line{argv[0]};
    int i = 1;
    while (i < argc && std::string_view(argv[i]) != "--")
        ++i;
    for (++i; i < argc; ++i)
        line.emplace_back(argv[i]);
    return line;
}

} // namespace

int main(int argc, char** argv) {
    const auto line_args = command_line(argc, argv);
    for (std::string line; std::getline(std::cin, line);) {
        if (line.empty()) continue;
        const auto request = nlohmann::json::parse(line, nullptr, false);
        if (!request.is_object() || !request.contains("cmd") || !request["cmd"].is_string()) {
            answer({{"error", "malformed request: expected {\"cmd\": NAME, \"args\": {...}}"}});
            continue;
        }
        const auto args = request.value("args", nlohmann::json::object());
        const auto reply = qlr::dispatch(request["cmd"].get<std::string>(), args, line_args);
        answer(reply ? nlohmann::ordered_json{{"ok", *reply}}
                     : nlohmann::ordered_json{{"error", reply.error()}});
    }
}
