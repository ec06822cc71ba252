#pragma once

#include "host/reply.hpp"

namespace qlr {

// The unsaved budget's slot (autosave.qlr) belongs to one live window at a time: whether this
// process holds the lock on "autosave.lock" in the app data folder, taken now if it is free.
// The process keeps it until it ends, when the system drops it, so a crash never leaves it held.
reply autosave_lock();

} // namespace qlr
