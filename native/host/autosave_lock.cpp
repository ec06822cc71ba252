#include "host/autosave_lock.hpp"

#include "host/app_store.hpp"
#include "host/os.hpp"

namespace qlr {

reply autosave_lock() {
    // Once taken, the lock stays with this process until it ends; but it holds the slot only
    // while the lock file in the data folder is the one locked. A folder deleted or moved away
    // took that file with it, and a window started since may have locked a new one.
    static std::optional<os::file_id> held;
    static std::string held_path;
    const auto path = named_path(app_dir(), "autosave.lock");
    if (!path) return fail(path.error());
    if (held && held_path == *path && os::identity(*path) == held) return true;
    const auto taken = os::lock_for_life(*path);
    if (!taken) return fail(taken.error());
    held = *taken;
    held_path = *path;
    return held.has_value();
}

} // namespace qlr
