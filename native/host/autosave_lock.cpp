#include "host/autosave_lock.hpp"

#include "host/app_store.hpp"
#include "host/os_error.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace qlr {

reply autosave_lock() {
    // The one descriptor this process keeps between commands: closing it would drop the lock.
    static int held = -1;
    if (held >= 0) return true;
    const auto path = named_path(app_dir(), "autosave.lock");
    if (!path) return fail(path.error());
    // Close-on-exec: a child of the window (the web process, a file manager) must not keep it.
    const int fd = ::open(path->c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return fail(err(errno));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int code = errno;
        ::close(fd);
        if (code == EWOULDBLOCK) return false;
        return fail(err(code));
    }
    held = fd;
    return true;
}

} // namespace qlr
