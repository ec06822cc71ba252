// The dispatcher on a pipe: one JSON request per line in, one JSON answer per line out.
#include "host/dispatch.hpp"
#include "host/os.hpp"

#include <iostream>
#include <string>
#include <vector>

namespace {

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
    // As the window does, so that both fronts use the same data folder.
    if (const auto sentence = qlr::os::drop_unusable_data_home()) std::cerr << *sentence << '\n';
    for (std::string line; std::getline(std::cin, line);) {
        if (line.empty()) continue;
        // Replacement keeps one bad byte in a text from losing the whole answer.
        std::cout << qlr::answer_line(line, line_args)
                         .dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
                  << '\n'
                  << std::flush;
    }
}
