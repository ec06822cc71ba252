#pragma once

#include "host/reply.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qlr {

// The answer to a message that is not {"cmd": NAME, "args": {...}}, in both fronts.
inline constexpr const char* malformed_request =
    "malformed request: expected {\"cmd\": NAME, \"args\": {...}}";

// Arrays and objects nest at most this deep in a request; a real one nests two deep.
inline constexpr std::size_t request_depth_limit = 64;

// The JSON text of one message, parsed; none when it is not JSON or nests deeper than the limit.
// A value that deep would overflow the stack when copied, compared or printed, which recurse.
std::optional<nlohmann::json> parse_request(std::string_view text);

// A string argument that the front took out of the request itself (the shell does so for every
// string of the page's message, so that a budget's text is neither escaped nor copied): it stands
// for the argument of that name. The bytes are the front's, and live through the call.
struct named_text {
    std::string_view name;
    std::string_view bytes;
};

// Runs one host command. `args` that is not an object counts as an object without arguments.
// `command_line` is the process's whole argv (argv[0] first); only launch_path looks at it.
// Never throws.
reply dispatch(const std::string& command, const nlohmann::json& args,
               std::span<const std::string> command_line, std::span<const named_text> texts = {});

// Runs one parsed request, {"cmd": NAME, "args": {...}}, as both fronts do: malformed_request
// when it has another shape, else the command's answer. A missing "args" is no arguments.
reply run_request(const nlohmann::json& request, std::span<const std::string> command_line,
                  std::span<const named_text> texts = {});

// One line of qlr-host carried out: {"ok": VALUE} or {"error": TEXT}.
nlohmann::ordered_json answer_line(std::string_view line,
                                   std::span<const std::string> command_line);

} // namespace qlr
