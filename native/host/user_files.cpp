#include "host/user_files.hpp"

#include "host/base64.hpp"
#include "host/fd.hpp"
#include "host/os_error.hpp"
#include "host/text.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace qlr {

namespace {

constexpr std::size_t read_limit = 20 * 1024 * 1024;

// The temporary file of a write: the extension replaced by "qlr-saving", in the same folder.
std::string saving_path(std::string_view path) {
    const auto ext = extension(path);
    const auto stem = ext ? path.substr(0, path.size() - ext->size() - 1) : path;
    return std::string(stem) + ".qlr-saving";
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

void flush_folder(std::string_view path) {
    const auto slash = path.rfind('/');
    const std::string folder = slash == 0 ? "/" : std::string(path.substr(0, slash));
    unique_fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd) ::fsync(fd.get());
}

} // namespace

std::optional<std::string_view> extension(std::string_view path) {
    const auto name = path.substr(path.rfind('/') + 1);
    const auto dot = name.rfind('.');
    if (name == ".." || dot == std::string_view::npos || dot == 0) return std::nullopt;
    return name.substr(dot + 1);
}

result<std::string> user_path(const std::string& path, std::string_view required) {
    const auto ext = extension(path);
    // A NUL byte would silently cut the path short at the system call.
    const bool whole = path.find('\0') == std::string::npos;
    if (whole && path.starts_with('/') && ext && ascii_lower(*ext) == required) return path;
    return fail("This kind of file is not supported.");
}

result<std::string> read_limited(const std::string& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return fail(err(errno));
    if (static_cast<std::uint64_t>(info.st_size) > read_limit)
        return fail("The file is too large.");

    // Non-blocking so that a FIFO named like a budget cannot stall the window.
    unique_fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd) return fail(err(errno));
    // One spare byte lets the end of the file show without growing the buffer. The limit also
    // holds while reading, for a file that grows or a device that never ends.
    std::string text(static_cast<std::size_t>(info.st_size) + 1, '\0');
    std::size_t got = 0;
    for (;;) {
        if (got == text.size()) {
            if (got > read_limit) return fail("The file is too large.");
            text.resize(std::min(2 * got, read_limit + 1));
        }
        const ssize_t n = ::read(fd.get(), text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(err(errno));
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    if (!valid_utf8(text)) return fail("stream did not contain valid UTF-8");
    return text;
}

result<void> write_atomic(const std::string& path, std::string_view bytes) {
    const std::string temp = saving_path(path);
    // A replaced file keeps its permissions; a new one follows the umask. Until the last step
    // the owner may read and write the temporary file too, so that a leftover is always reusable,
    // and nobody else gets more than the target allows.
    struct stat target {};
    const bool replacing = ::stat(path.c_str(), &target) == 0;
    const mode_t kept = replacing ? target.st_mode & 07777 : 0;
    const mode_t working = (kept & 0777) | S_IRUSR | S_IWUSR;
    {
        auto fd = locked_temp(temp, replacing ? working : 0666);
        if (!fd) return fail(fd.error());
        // The lock is held from here until after the rename: a second writer of the same target
        // waits its turn, and a reader only ever sees the old text or the new one, whole.
        if (replacing && ::fchmod(fd->get(), working) != 0) return fail(err(errno));
        if (::ftruncate(fd->get(), 0) != 0) return fail(err(errno));
        if (auto written = write_all(fd->get(), bytes); !written) return written;
        // The data must be on disk before the rename makes it the target: otherwise a power cut
        // could leave the new name pointing at an empty or partial file.
        if (::fsync(fd->get()) != 0) return fail(err(errno));
        if (replacing && kept != working && ::fchmod(fd->get(), kept) != 0) return fail(err(errno));
        // rename(2) replaces the target in one step: any reader sees either file, never neither.
        if (::rename(temp.c_str(), path.c_str()) != 0) {
            const int code = errno;
            ::unlink(temp.c_str()); // still ours: the lock is held
            return fail(err(code));
        }
    }
    // The rename is recorded in the folder, so only a flushed folder keeps it over a power cut.
    // The new file is already in place when that flush fails, so the write still succeeded.
    flush_folder(path);
    return {};
}

reply read_text(const std::string& path) {
    const auto accepted = user_path(path, "qlr");
    if (!accepted) return fail(accepted.error());
    auto text = read_limited(*accepted);
    if (!text) return fail(text.error());
    return std::move(*text);
}

reply write_text(const std::string& path, const std::string& text) {
    const auto accepted = user_path(path, "qlr");
    if (!accepted) return fail(accepted.error());
    if (auto written = write_atomic(*accepted, text); !written) return fail(written.error());
    return nullptr;
}

reply write_base64(const std::string& path, const std::string& data) {
    const auto accepted = user_path(path, "xlsx");
    if (!accepted) return fail(accepted.error());
    const auto bytes = base64_decode(data);
    if (!bytes) return fail(bytes.error());
    if (auto written = write_atomic(*accepted, *bytes); !written) return fail(written.error());
    return nullptr;
}

reply file_exists(const std::string& path) {
    struct stat info;
    return user_path(path, "qlr") && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace qlr
