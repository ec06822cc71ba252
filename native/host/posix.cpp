// The operating system's part of the commands on Linux: POSIX calls, the XDG data folder and
// xdg-open.
#include "host/os.hpp"
#include "host/os_error.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <glib.h>
#include <memory>
#include <pwd.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>

namespace qlr::os {

namespace {

// Owns one file descriptor and closes it on every path out of its scope.
class unique_fd {
  public:
    explicit unique_fd(int fd) noexcept : fd_(fd) {}
    unique_fd(unique_fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    unique_fd& operator=(unique_fd&&) = delete;
    ~unique_fd() {
        if (fd_ >= 0) ::close(fd_);
    }

    int get() const noexcept { return fd_; }
    int release() noexcept { return std::exchange(fd_, -1); }
    explicit operator bool() const noexcept { return fd_ >= 0; }

  private:
    int fd_;
};

struct dir_closer {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

std::uint64_t milliseconds(const timespec& time) {
    if (time.tv_sec < 0) return 0;
    return static_cast<std::uint64_t>(time.tv_sec) * 1000 +
           static_cast<std::uint64_t>(time.tv_nsec) / 1'000'000;
}

result<void> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(err(errno));
        if (n == 0) return fail("failed to write whole buffer");
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

// Opens the temporary file without following a link and takes its exclusive lock. A lock won on
// a file that another writer has meanwhile renamed onto the target (or removed) guards nothing,
// so then the name is opened afresh.
result<unique_fd> locked_temp(const std::string& temp, mode_t mode) {
    bool link_removed = false;
    for (;;) {
        // Non-blocking, so that a FIFO planted at the name fails instead of stalling the window.
        unique_fd fd(
            ::open(temp.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode));
        if (!fd && errno == ELOOP && !link_removed) {
            // A link at our own name: remove the link itself, never write to what it points to.
            link_removed = true;
            if (::unlink(temp.c_str()) == 0 || errno == ENOENT) continue;
        }
        if (!fd) return fail(err(errno));
        while (::flock(fd.get(), LOCK_EX) != 0)
            if (errno != EINTR) return fail(err(errno));
        struct stat held, named;
        if (::fstat(fd.get(), &held) != 0) return fail(err(errno));
        if (::lstat(temp.c_str(), &named) != 0) {
            if (errno == ENOENT) continue;
            return fail(err(errno));
        }
        if (named.st_dev != held.st_dev || named.st_ino != held.st_ino) continue;
        if (!S_ISREG(held.st_mode)) return fail(err(EINVAL));
        return fd;
    }
}

// Whether the file is still the one seen before: the same file, not written to since.
bool same_state(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// The replaced file's owner, group and extended attributes (ACLs are some) given to the new one,
// where this process may give them: a user can keep a partner's group but not their ownership.
void keep_owner_and_attributes(int fd, const std::string& path, const struct stat& target) {
    if (::fchown(fd, target.st_uid, target.st_gid) != 0 &&
        ::fchown(fd, static_cast<uid_t>(-1), target.st_gid) != 0) {
        // Neither is this user's to give: the new file stays theirs, as any file they write.
    }
    ssize_t size = ::listxattr(path.c_str(), nullptr, 0);
    if (size <= 0) return;
    std::string names(static_cast<std::size_t>(size), '\0');
    size = ::listxattr(path.c_str(), names.data(), names.size());
    for (std::size_t at = 0; size > 0 && at < static_cast<std::size_t>(size);) {
        const char* name = names.c_str() + at;
        at += std::strlen(name) + 1;
        const ssize_t length = ::getxattr(path.c_str(), name, nullptr, 0);
        if (length < 0) continue;
        std::string value(static_cast<std::size_t>(length), '\0');
        const ssize_t got = ::getxattr(path.c_str(), name, value.data(), value.size());
        if (got >= 0) (void)::fsetxattr(fd, name, value.data(), static_cast<std::size_t>(got), 0);
    }
}

void flush_folder(std::string_view path) {
    const auto slash = path.rfind('/');
    const std::string folder = slash == 0 ? "/" : std::string(path.substr(0, slash));
    unique_fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd) ::fsync(fd.get());
}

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

std::vector<std::string> data_folders() {
    std::vector<std::string> found;
    const auto add = [&](const char* base, const char* below) {
        if (!base || base[0] != '/') return;
        std::string folder = std::string(base) + below;
        if (std::ranges::find(found, folder) == found.end()) found.push_back(std::move(folder));
    };
    add(std::getenv("XDG_DATA_HOME"), "");
    add(std::getenv("HOME"), "/.local/share");
    // Without HOME the system's record of the user still names the home folder.
    std::vector<char> buffer(16384);
    passwd entry{}, *user = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &user) == 0 && user)
        add(user->pw_dir, "/.local/share");
    return found;
}

bool writable_folder(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           ::access(path.c_str(), W_OK | X_OK) == 0;
}

std::optional<std::string> drop_unusable_data_home() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (!xdg || xdg[0] != '/') return std::nullopt;
    std::error_code error;
    std::filesystem::create_directories(xdg, error);
    if (!error && writable_folder(xdg)) return std::nullopt;
    std::string sentence = std::string("Quillory: XDG_DATA_HOME (") + xdg +
                           ") is not a folder that can be used, so ~/.local/share is used instead.";
    ::unsetenv("XDG_DATA_HOME");
    return sentence;
}

result<void> make_folders(const std::string& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error) return fail(err(error.value()));
    return {};
}

result<std::optional<std::string>> read_file(const std::string& path, std::size_t limit) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return fail(err(errno));
    if (static_cast<std::uint64_t>(info.st_size) > limit) return std::nullopt;

    // Non-blocking so that a FIFO named like a budget cannot stall the window.
    unique_fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd) return fail(err(errno));
    // One spare byte lets the end of the file show without growing the buffer.
    std::string bytes(static_cast<std::size_t>(info.st_size) + 1, '\0');
    std::size_t got = 0;
    for (;;) {
        if (got == bytes.size()) {
            if (got > limit) return std::nullopt;
            bytes.resize(std::min(2 * got, limit + 1));
        }
        const ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(err(errno));
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

std::string final_target(const std::string& path) {
    std::string at = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info;
        if (::lstat(at.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return at;
        std::string to(static_cast<std::size_t>(info.st_size) + 256, '\0');
        const ssize_t n = ::readlink(at.c_str(), to.data(), to.size());
        if (n < 0 || static_cast<std::size_t>(n) == to.size()) return at;
        to.resize(static_cast<std::size_t>(n));
        at = to.starts_with('/') ? to : at.substr(0, at.rfind('/') + 1) + to;
    }
    return at;
}

bool read_only(const std::string& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    // Root may write anything, so a file that nobody may write by its mode is read-only for it too.
    if ((info.st_mode & 0222) == 0) return true;
    return ::access(path.c_str(), W_OK) != 0 && (errno == EACCES || errno == EPERM);
}

result<replaced> replace_file(const std::string& path, const std::string& temp,
                              std::string_view bytes, const replace_check* check) {
    // Until the last step the owner may read and write the temporary file too, so that a
    // leftover is always reusable, and nobody else gets more than the target allows.
    struct stat before {};
    const bool replacing = ::stat(path.c_str(), &before) == 0;
    replaced outcome = replacing ? replaced::written : replaced::created;
    {
        auto fd =
            locked_temp(temp, replacing ? ((before.st_mode & 0777) | S_IRUSR | S_IWUSR) : 0666);
        if (!fd) return fail(fd.error());
        // The lock is held from here until after the rename: a second writer of the same target
        // waits its turn, and a reader only ever sees the old text or the new one, whole. What
        // goes wrong meanwhile removes the temporary file, which is ours while the lock is held.
        const auto abandon = [&](std::string text) {
            ::unlink(temp.c_str());
            return fail(std::move(text));
        };
        // The target as it is now, within our turn: another writer may have replaced it.
        struct stat target {};
        const bool existing = ::stat(path.c_str(), &target) == 0;
        if (!existing && errno != ENOENT) return abandon(err(errno));
        std::string rewritten;
        if (check) {
            outcome = existing ? replaced::written : replaced::created;
            bool expected = true;
            if (existing) {
                auto current = read_file(path, check->limit);
                if (!current) return abandon(current.error());
                expected = *current && check->still_expected(&**current);
                if (expected && check->rewrite) {
                    auto made = check->rewrite(**current);
                    if (!made) return abandon(made.error());
                    rewritten = std::move(*made);
                    bytes = rewritten;
                }
            } else {
                expected = !check->rewrite && check->still_expected(nullptr);
            }
            if (!expected) {
                ::unlink(temp.c_str());
                return replaced::refused;
            }
        }
        const mode_t kept = existing ? target.st_mode & 07777 : 0;
        const mode_t working = (kept & 0777) | S_IRUSR | S_IWUSR;
        if (existing && ::fchmod(fd->get(), working) != 0) return abandon(err(errno));
        if (::ftruncate(fd->get(), 0) != 0) return abandon(err(errno));
        if (auto written = write_all(fd->get(), bytes); !written) return abandon(written.error());
        if (existing) keep_owner_and_attributes(fd->get(), path, target);
        if (existing && ::fchmod(fd->get(), kept) != 0) return abandon(err(errno));
        // The data must be on disk before the rename makes it the target: otherwise a power cut
        // could leave the new name pointing at an empty or partial file.
        if (::fsync(fd->get()) != 0) return abandon(err(errno));
        if (check) {
            // A program that does not take our turns may have replaced the file while ours was
            // written; then it is theirs, and stays.
            struct stat now {};
            const bool still = ::stat(path.c_str(), &now) == 0;
            if (still != existing || (existing && !same_state(now, target))) {
                ::unlink(temp.c_str());
                return replaced::refused;
            }
        }
        // rename(2) replaces the target in one step: any reader sees either file, never neither.
        if (::rename(temp.c_str(), path.c_str()) != 0) return abandon(err(errno));
    }
    // The rename is recorded in the folder, so only a flushed folder keeps it over a power cut.
    // The new file is already in place when that flush fails, so the write still succeeded.
    flush_folder(path);
    return outcome;
}

result<bool> place_new_file(const std::string& path, const std::string& temp,
                            std::string_view bytes) {
    {
        auto fd = locked_temp(temp, 0666);
        if (!fd) return fail(fd.error());
        const auto abandon = [&](std::string text) {
            ::unlink(temp.c_str());
            return fail(std::move(text));
        };
        if (::ftruncate(fd->get(), 0) != 0) return abandon(err(errno));
        if (auto written = write_all(fd->get(), bytes); !written) return abandon(written.error());
        // On disk before it gets its name, as for a replacement.
        if (::fsync(fd->get()) != 0) return abandon(err(errno));
        // RENAME_NOREPLACE takes the name in one step or not at all; where the file system lacks
        // it, a hard link refuses a taken name just the same.
        if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0) {
            int code = errno;
            if (code == EINVAL || code == ENOSYS || code == ENOTSUP)
                code = ::link(temp.c_str(), path.c_str()) == 0 ? 0 : errno;
            if (code == EEXIST) {
                ::unlink(temp.c_str());
                return false;
            }
            if (code != 0) return abandon(err(code));
            ::unlink(temp.c_str());
        }
    }
    // The new name is recorded in the folder: flushed, it survives a power cut.
    flush_folder(path);
    return true;
}

void remove_abandoned(const std::string& folder, std::string_view suffix) {
    const std::unique_ptr<DIR, dir_closer> entries(::opendir(folder.c_str()));
    if (!entries) return;
    const int dir = ::dirfd(entries.get());
    while (const dirent* entry = ::readdir(entries.get())) {
        if (!std::string_view(entry->d_name).ends_with(suffix)) continue;
        unique_fd fd(::openat(dir, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat held, named;
        if (!fd || ::fstat(fd.get(), &held) != 0 || !S_ISREG(held.st_mode)) continue;
        // A writer at work holds the lock of its temporary file: that one is left alone.
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
        if (::fstatat(dir, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            named.st_dev != held.st_dev || named.st_ino != held.st_ino)
            continue;
        ::unlinkat(dir, entry->d_name, 0);
    }
}

result<std::vector<folder_file>> files_in(const std::string& folder) {
    const std::unique_ptr<DIR, dir_closer> entries(::opendir(folder.c_str()));
    if (!entries) return fail(err(errno));
    std::vector<folder_file> found;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(entries.get());
        if (!entry && errno != 0) return fail(err(errno));
        if (!entry) break;
        struct stat info;
        if (::fstatat(::dirfd(entries.get()), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode))
            continue;
        found.push_back(
            {entry->d_name, static_cast<std::uint64_t>(info.st_size), milliseconds(info.st_mtim)});
    }
    return found;
}

bool is_regular_file(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

result<void> remove_file(const std::string& path) {
    if (::unlink(path.c_str()) != 0) return fail(err(errno));
    return {};
}

std::optional<file_id> identity(const std::string& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return file_id{static_cast<std::uint64_t>(info.st_dev),
                   static_cast<std::uint64_t>(info.st_ino)};
}

result<std::optional<file_id>> lock_for_life(const std::string& path) {
    // Close-on-exec: a child of the window (the web process, a file manager) must not keep it.
    unique_fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) return fail(err(errno));
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return std::nullopt;
        return fail(err(errno));
    }
    struct stat info;
    if (::fstat(fd.get(), &info) != 0) return fail(err(errno));
    // Never closed: closing it would drop the lock.
    fd.release();
    return file_id{static_cast<std::uint64_t>(info.st_dev),
                   static_cast<std::uint64_t>(info.st_ino)};
}

std::optional<std::string> absolute_path(const std::string& path) {
    if (path.starts_with('/')) return path;
    // The folder is resolved by the system, so "a/../Plan.qlr" names what it named in the shell
    // even where "a" is a link; the file's own name is kept, so a linked budget keeps its name.
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    std::error_code error;
    const auto resolved = std::filesystem::canonical(folder, error);
    if (error) return std::nullopt;
    return (resolved / path.substr(slash + 1)).string();
}

result<void> open_folder(const std::string& folder) {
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

} // namespace qlr::os
