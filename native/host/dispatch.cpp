#include "host/dispatch.hpp"

#include "host/app_store.hpp"
#include "host/backups.hpp"
#include "host/launch_path.hpp"
#include "host/user_files.hpp"

#include <array>
#include <string_view>
#include <vector>

namespace qlr {

namespace {

using strings = std::vector<std::string>;
using command_line_t = std::span<const std::string>;

struct command {
    std::string_view name;
    std::vector<const char*> params; // taken in this order; the first bad one is reported
    reply (*run)(const strings& args, command_line_t command_line);
};

const std::array commands = {
    command{
        "read_text", {"path"}, [](const strings& a, command_line_t) { return read_text(a[0]); }},
    command{"write_text",
            {"path", "text"},
            [](const strings& a, command_line_t) { return write_text(a[0], a[1]); }},
    command{"write_base64",
            {"path", "data"},
            [](const strings& a, command_line_t) { return write_base64(a[0], a[1]); }},
    command{"file_exists",
            {"path"},
            [](const strings& a, command_line_t) { return file_exists(a[0]); }},
    command{"app_read", {"name"}, [](const strings& a, command_line_t) { return app_read(a[0]); }},
    command{"app_write",
            {"name", "text"},
            [](const strings& a, command_line_t) { return app_write(a[0], a[1]); }},
    command{
        "app_delete", {"name"}, [](const strings& a, command_line_t) { return app_delete(a[0]); }},
    command{"backup_write",
            {"name", "text"},
            [](const strings& a, command_line_t) { return backup_write(a[0], a[1]); }},
    command{"backup_list", {}, [](const strings&, command_line_t) { return backup_list(); }},
    command{"backup_read",
            {"name"},
            [](const strings& a, command_line_t) { return backup_read(a[0]); }},
    command{"open_backup_folder",
            {},
            [](const strings&, command_line_t) { return open_backup_folder(); }},
    command{
        "launch_path", {}, [](const strings&, command_line_t line) { return launch_path(line); }},
};

// One string argument, or the refusal naming it, in the words of the JSON reader for a wrong type.
result<std::string> string_arg(const nlohmann::json& args, std::string_view command,
                               const std::string& key) {
    const auto refuse = [&](const std::string& reason) {
        return fail("invalid args `" + key + "` for command `" + std::string(command) +
                    "`: " + reason);
    };
    const auto found = args.is_object() ? args.find(key) : args.end();
    if (found == args.end())
        return refuse("command " + std::string(command) + " missing required key " + key);
    if (!found->is_string())
        return refuse(std::string("type must be string, but is ") + found->type_name());
    return found->get_ref<const std::string&>();
}

} // namespace

reply dispatch(const std::string& name, const nlohmann::json& args,
               std::span<const std::string> command_line) {
    for (const auto& command : commands) {
        if (command.name != name) continue;
        strings values;
        for (const char* key : command.params) {
            auto value = string_arg(args, command.name, key);
            if (!value) return fail(value.error());
            values.push_back(std::move(*value));
        }
        return command.run(values, command_line);
    }
    return fail("Command " + name + " not found");
}

} // namespace qlr
