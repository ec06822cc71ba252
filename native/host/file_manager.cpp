#include "host/file_manager.hpp"

#include "host/os_error.hpp"

#include <cerrno>
#include <glib.h>

namespace qlr {

namespace {

// GLib reports exec failures as its own codes; these carry the errno they stand for.
int errno_of(int spawn_error) {
    switch (spawn_error) {
    case G_SPAWN_ERROR_ACCES:
        return EACCES;
    case G_SPAWN_ERROR_PERM:
        return EPERM;
    case G_SPAWN_ERROR_TOO_BIG:
        return E2BIG;
    case G_SPAWN_ERROR_NOEXEC:
        return ENOEXEC;
    case G_SPAWN_ERROR_NAMETOOLONG:
        return ENAMETOOLONG;
    case G_SPAWN_ERROR_NOMEM:
        return ENOMEM;
    case G_SPAWN_ERROR_NOTDIR:
        return ENOTDIR;
    case G_SPAWN_ERROR_LOOP:
        return ELOOP;
    case G_SPAWN_ERROR_TXTBUSY:
        return ETXTBSY;
    case G_SPAWN_ERROR_IO:
        return EIO;
    case G_SPAWN_ERROR_NFILE:
        return ENFILE;
    case G_SPAWN_ERROR_MFILE:
        return EMFILE;
    case G_SPAWN_ERROR_INVAL:
        return EINVAL;
    case G_SPAWN_ERROR_ISDIR:
        return EISDIR;
    case G_SPAWN_ERROR_LIBBAD:
        return ELIBBAD;
    default:
        return 0;
    }
}

} // namespace

result<void> start_file_manager(const std::string& folder) {
    char program[] = "xdg-open";
    char* argv[] = {program, const_cast<char*>(folder.c_str()), nullptr};
    // Without G_SPAWN_DO_NOT_REAP_CHILD GLib starts the program through a short-lived child that
    // it reaps at once: no zombie remains and nothing waits. Descriptors above 2 are closed.
    const auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                                G_SPAWN_STDERR_TO_DEV_NULL);
    g_autoptr(GError) error = nullptr;
    if (g_spawn_async(nullptr, argv, nullptr, flags, nullptr, nullptr, nullptr, &error)) return {};
    if (error->code == G_SPAWN_ERROR_NOENT) return fail("program not found");
    if (const int code = errno_of(error->code)) return fail(err(code));
    return fail(error->message);
}

} // namespace qlr
