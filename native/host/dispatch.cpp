/*
 * Turns a JSON request, an object with "cmd" and optional "args", into a call of one host
 * function, and its outcome into an "ok" or "error" object. A line of text passes through
 * parse_request, run_request and dispatch in that order, while a caller with a parsed request can
 * start at run_request and give long texts beside it. The arguments reach the command as views
 * into the request or those texts, so both must stay alive and unchanged until the command
 * returns.
 */
#include "host/dispatch.hpp"

#include "host/app_store.hpp"
#include "host/autosave_lock.hpp"
#include "host/backups.hpp"
#include "host/conflict_copies.hpp"
#include "host/launch_path.hpp"
#include "host/user_files.hpp"

#include <string_view>
#include <vector>

namespace qlr {

namespace {

// The arguments as they stand in the request: a budget's text is never copied on its way to the
// disk.
using args_t = std::span<const std::string_view>;
using line_t = std::span<const std::string>;

// One row of the command table. `run` indexes its arguments by position with no check of its own,
// so the length and order of `params` must match the indexes in the lambda: for write_checked,
// a[2] is "digest" because that key stands third.
struct command {
    std::string_view name;
    std::vector<const char*> params; // taken in this order; the first bad one is reported
    reply (*run)(args_t args, line_t command_line);
};

// clang-format off
const command commands[] = {
    {"read_text",          {"path"},         [](args_t a, line_t) { return read_text(std::string(a[0])); }},
    {"write_text",         {"path", "text"}, [](args_t a, line_t) { return write_text(std::string(a[0]), a[1]); }},
    {"write_base64",       {"path", "data"}, [](args_t a, line_t) { return write_base64(std::string(a[0]), a[1]); }},
    {"file_exists",        {"path"},         [](args_t a, line_t) { return file_exists(std::string(a[0])); }},
    {"app_read",           {"name"},         [](args_t a, line_t) { return app_read(std::string(a[0])); }},
    {"app_write",          {"name", "text"}, [](args_t a, line_t) { return app_write(std::string(a[0]), a[1]); }},
    {"app_delete",         {"name"},         [](args_t a, line_t) { return app_delete(std::string(a[0])); }},
    {"backup_write",       {"name", "text"}, [](args_t a, line_t) { return backup_write(std::string(a[0]), a[1]); }},
    {"backup_list",        {},               [](args_t, line_t) { return backup_list(); }},
    {"backup_read",        {"name"},         [](args_t a, line_t) { return backup_read(std::string(a[0])); }},
    {"open_backup_folder", {},               [](args_t, line_t) { return open_backup_folder(); }},
    {"launch_path",        {},               [](args_t, line_t line) { return launch_path(line); }},
    {"autosave_lock",      {},               [](args_t, line_t) { return autosave_lock(); }},
    {"write_checked",      {"path", "text", "digest"},
                                             [](args_t a, line_t) { return write_checked(std::string(a[0]), a[1], a[2]); }},
    {"write_checked_change", {"path", "digest", "at", "cut", "text"},
                                             [](args_t a, line_t) { return write_checked_change(std::string(a[0]), a[1], a[2], a[3], a[4]); }},
    {"waiting_write",      {"name", "text"}, [](args_t a, line_t) { return waiting_write(std::string(a[0]), a[1]); }},
    {"waiting_update",     {"name", "text"}, [](args_t a, line_t) { return waiting_update(std::string(a[0]), a[1]); }},
    {"waiting_list",       {},               [](args_t, line_t) { return waiting_list(); }},
    {"waiting_read",       {"name"},         [](args_t a, line_t) { return waiting_read(std::string(a[0])); }},
    {"waiting_delete",     {"name"},         [](args_t a, line_t) { return waiting_delete(std::string(a[0])); }},
    {"conflict_copies",    {"path"},         [](args_t a, line_t) { return conflict_copies(std::string(a[0])); }},
    {"remove_conflict_copy", {"path"},
                                             [](args_t a, line_t) { return remove_conflict_copy(std::string(a[0])); }},
};
// clang-format on

// One string argument, or the refusal naming it, in the words of the JSON reader for a wrong type.
// A text given beside the request stands for the argument of its name.
result<std::string_view> string_arg(const nlohmann::json& args, std::span<const named_text> texts,
                                    std::string_view command, const std::string& key) {
    // Searched first, so a text given beside the request wins even when "args" holds the same key,
    // whatever its type there.
    for (const auto& text : texts)
        if (text.name == key) return text.bytes;
    const auto refuse = [&](const std::string& reason) {
        return fail("invalid args `" + key + "` for command `" + std::string(command) +
                    "`: " + reason);
    };
    // Arguments that are not an object, such as a list or null, count as having no keys and get
    // the missing-key answer.
    const auto found = args.is_object() ? args.find(key) : args.end();
    if (found == args.end())
        return refuse("command " + std::string(command) + " missing required key " + key);
    // A number given as the path of read_text is refused with "invalid args `path` for command
    // `read_text`: type must be string, but is number".
    if (!found->is_string())
        return refuse(std::string("type must be string, but is ") + found->type_name());
    // get_ref gives the string inside the JSON value itself, so the view lasts only as long as
    // `args` does.
    return std::string_view(found->get_ref<const std::string&>());
}

// The deepest nesting of arrays and objects in a JSON text, counted without parsing it, and
// only while it stays within the limit.
bool nests_within_limit(std::string_view text) {
    // For {"a":[1]} the depth goes 1, 2, 1, 0. Brackets inside strings must not count, hence the
    // two flags: `escaped` covers exactly one character after a backslash, so an escaped quote
    // does not end the string, while the quote after a doubled backslash does.
    std::size_t depth = 0;
    bool in_string = false, escaped = false;
    for (const char c : text) {
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            // A text nested exactly to the limit passes; one level more ends the scan at once.
            if (++depth > request_depth_limit) return false;
        } else if ((c == ']' || c == '}') && depth > 0) {
            // A stray closing bracket at depth 0 is skipped, as the unsigned count would otherwise
            // wrap round to a huge value.
            --depth;
        }
    }
    // This says nothing about the text being valid JSON: mismatched brackets and open strings are
    // left for the parser to refuse.
    return true;
}

} // namespace

std::optional<nlohmann::json> parse_request(std::string_view text) {
    // Depth is measured on the raw text, before a tree exists, because recursive work on a nested
    // value, such as copying it, takes stack for every level.
    if (!nests_within_limit(text)) return std::nullopt;
    // With exceptions turned off by the last argument, bad JSON comes back as a discarded value.
    // The text "null" is valid and yields a null value, which run_request then refuses as not an
    // object.
    auto message = nlohmann::json::parse(text, nullptr, false);
    if (message.is_discarded()) return std::nullopt;
    return message;
}

// Finds the command by its exact name and gathers its arguments in table order. The command runs
// only once all of them are found, so a refused argument leaves nothing half done. Keys that the
// table does not list are ignored.
reply dispatch(const std::string& name, const nlohmann::json& args,
               std::span<const std::string> command_line, std::span<const named_text> texts) {
    for (const auto& command : commands) {
        if (command.name != name) continue;
        std::vector<std::string_view> values;
        for (const char* key : command.params) {
            auto value = string_arg(args, texts, command.name, key);
            if (!value) return fail(value.error());
            values.push_back(*value);
        }
        return command.run(values, command_line);
    }
    return fail("Command " + name + " not found");
}

reply run_request(const nlohmann::json& request, std::span<const std::string> command_line,
                  std::span<const named_text> texts) {
    // A request without a string "cmd" is malformed, whereas an unknown command name gets its own
    // message from dispatch.
    if (!request.is_object()) return fail(malformed_request);
    const auto cmd = request.find("cmd");
    if (cmd == request.end() || !cmd->is_string()) return fail(malformed_request);
    // Leaving out "args" is allowed: backup_list runs as usual, and read_text reports its missing
    // "path".
    static const nlohmann::json no_args = nlohmann::json::object();
    const auto args = request.find("args");
    // Taken where it stands: a copy would recurse through the whole value.
    const nlohmann::json& given = args == request.end() ? no_args : *args;
    return dispatch(cmd->get_ref<const std::string&>(), given, command_line, texts);
}

// A command that succeeds with nothing to return still answers "ok", with null as its value, as
// app_read does for a missing file; callers must look at which key is present, not at its value.
nlohmann::ordered_json answer_line(std::string_view line,
                                   std::span<const std::string> command_line) {
    const auto request = parse_request(line);
    const auto answer = request ? run_request(*request, command_line) : fail(malformed_request);
    if (!answer) return {{"error", answer.error()}};
    return {{"ok", *answer}};
}

} // namespace qlr
