#include "host/autosave_lock.hpp"

#include "host/app_store.hpp"
#include "host/os.hpp"

namespace qlr {

reply autosave_lock() {
    // Once taken, the lock stays with this process until it ends.
    static bool held = false;
    if (held) return true;
    const auto path = named_path(app_dir(), "autosave.lock");
    if (!path) return fail(path.error());
    const auto taken = os::lock_for_life(*path);
    if (!taken) return fail(taken.error());
    held = *taken;
    return *taken;
}

} // namespace qlr
