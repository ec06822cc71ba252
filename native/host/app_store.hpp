#pragma once

#include "host/reply.hpp"

#include <string>
#include <string_view>

namespace qlr {

// $XDG_DATA_HOME/<app id>, else ~/.local/share/<app id> (~ from $HOME, else the user's record);
// the first of these that can be created and written, created with its parents.
result<std::string> app_dir();

// The "backups" folder inside app_dir(), created.
result<std::string> backup_dir();

// The "waiting" folder inside the backups folder, created: budgets kept for their owner.
result<std::string> waiting_dir();

// The name itself when it may be used as a bare file name in the store, else "Invalid name".
result<std::string> safe_name(const std::string& name);

// The file `name` inside a folder that was looked up first: the folder's failure, else the name's.
result<std::string> named_path(const result<std::string>& dir, const std::string& name);

reply app_read(const std::string& name);
reply app_write(const std::string& name, std::string_view text);
reply app_delete(const std::string& name);

} // namespace qlr
