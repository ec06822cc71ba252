// Copies that sync tools leave beside a budget when two computers changed it at once, such as
// "Plan (Ann's conflicted copy 2026-12-30).qlr" or "Plan.sync-conflict-20261230-121314-AB.qlr".
#pragma once

#include "host/reply.hpp"

#include <string>
#include <string_view>

namespace qlr {

// Whether the file `name`, beside the budget `budget` (both bare names), is a conflict copy of
// it: a ".qlr" (any case) that is not the budget, whose name is the budget's stem exactly, then a
// space, ".", "_", "-" or "(", and that has "conflict" (any case) in what follows the stem.
bool conflict_copy_of(std::string_view budget, std::string_view name);

// The regular files beside the budget that are its conflict copies, newest first, as records
// {path, name, size, modified}; an empty list when the folder cannot be listed.
reply conflict_copies(const std::string& path);

// Removes one conflict copy, which the page has kept aside first: a ".qlr" whose stem holds
// "conflict" after its first character. A link is removed itself, never its target.
reply remove_conflict_copy(const std::string& path);

} // namespace qlr
