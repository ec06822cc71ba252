#include "host/conflict_copies.hpp"

#include "host/os.hpp"
#include "host/text.hpp"
#include "host/user_files.hpp"

#include <algorithm>
#include <optional>
#include <vector>

namespace qlr {

namespace {

// What sync tools put between the budget's stem and their mark: Dropbox and Nextcloud " (",
// Syncthing ".sync-conflict-", ownCloud "_conflict-".
constexpr std::string_view separators = " ._-(";

// The name without its extension when that is "qlr" in any case.
std::optional<std::string_view> qlr_stem(std::string_view name) {
    const auto ext = extension(name);
    if (!ext || ascii_lower(*ext) != "qlr") return std::nullopt;
    return name.substr(0, name.size() - ext->size() - 1);
}

// Whether "conflict", in any case, stands in the text at `from` or later.
bool marked_from(std::string_view text, std::size_t from) {
    return ascii_lower(text).find("conflict", from) != std::string::npos;
}

} // namespace

bool conflict_copy_of(std::string_view budget, std::string_view name) {
    const auto own = qlr_stem(budget), stem = qlr_stem(name);
    if (!own || !stem || !stem->starts_with(*own)) return false;
    // The budget itself has nothing after its stem; and the stem must end where the budget's
    // does: "Plan2 conflict.qlr" belongs to "Plan2.qlr".
    const auto rest = stem->substr(own->size());
    return !rest.empty() && separators.contains(rest.front()) && marked_from(rest, 0);
}

reply conflict_copies(const std::string& path) {
    const auto accepted = user_path(path, "qlr");
    if (!accepted) return fail(accepted.error());
    const auto cut = accepted->rfind('/') + 1;
    // With its final "/", so that a budget at the root lists "/" and its copies read "/…".
    const std::string folder = accepted->substr(0, cut);
    const std::string_view budget = std::string_view(*accepted).substr(cut);

    auto answer = nlohmann::ordered_json::array();
    // Nothing to offer from a folder that cannot be read; the budget itself still opens.
    const auto files = os::files_in(folder);
    if (!files) return answer;
    std::vector<const os::folder_file*> copies;
    for (const auto& file : *files)
        // A name that is not UTF-8 could not be shown to the user or sent back by the page.
        if (valid_utf8(file.name) && conflict_copy_of(budget, file.name)) copies.push_back(&file);
    // Equal times by name, so that the order never depends on the folder's.
    std::ranges::sort(copies, [](const os::folder_file* a, const os::folder_file* b) {
        return a->modified != b->modified ? a->modified > b->modified : a->name < b->name;
    });
    for (const auto* copy : copies)
        answer.push_back({{"path", folder + copy->name},
                          {"name", copy->name},
                          {"size", copy->size},
                          {"modified", copy->modified}});
    return answer;
}

reply remove_conflict_copy(const std::string& path) {
    const auto accepted = user_path(path, "qlr");
    if (!accepted) return fail(accepted.error());
    const auto stem = qlr_stem(std::string_view(*accepted).substr(accepted->rfind('/') + 1));
    // Not at the very start: "Conflict resolution.qlr" may well be somebody's budget.
    if (!marked_from(*stem, 1)) return fail(not_supported);
    return as_reply(os::remove_file(*accepted));
}

} // namespace qlr
