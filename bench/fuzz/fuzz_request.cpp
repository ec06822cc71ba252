// The dispatcher's request handling, as qlr-host does it for each line: parsing (with the depth
// limit), the command lookup, the argument checks and the twelve commands themselves. Every
// input answers {"ok": VALUE} or {"error": TEXT} with a text that is not empty, a message nested
// past the limit answers as malformed, and the answer can always be printed.
//
// The commands really run, so the target first shuts itself into a fresh folder (chroot, as root
// or in a user namespace of its own) on a small tmpfs where possible: whatever path the fuzzer
// makes up, nothing outside it is touched, and no file manager can be started.
#include "check.hpp"
#include "host/dispatch.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using qlr_fuzz::require;

bool write_file(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool whole = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return whole;
}

void enter_sandbox() {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (uid != 0) {
        // Root of a namespace of our own, for chroot and the tmpfs.
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 ||
            !write_file("/proc/self/setgroups", "deny") ||
            !write_file("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !write_file("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
            std::fprintf(stderr, "fuzz-request: cannot make a namespace: %s\n",
                         std::strerror(errno));
            std::exit(2);
        }
    }
    const char* under = std::getenv("QLR_FUZZ_SANDBOX");
    std::string folder = std::string(under ? under : "/tmp") + "/qlr-fuzz-XXXXXX";
    if (!::mkdtemp(folder.data())) std::exit(2);
    // Private, so that the tmpfs vanishes with the process; files left behind are its own.
    ::unshare(CLONE_NEWNS);
    ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
    ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64m,mode=0700");
    // LeakSanitizer reads /proc when the run ends.
    const std::string proc = folder + "/proc";
    ::mkdir(proc.c_str(), 0555);
    ::mount("/proc", proc.c_str(), nullptr, MS_BIND | MS_REC, nullptr);
    if (::chroot(folder.c_str()) != 0) {
        std::fprintf(stderr, "fuzz-request: cannot shut itself in: %s\n", std::strerror(errno));
        std::exit(2);
    }
    // The working folder stays outside, where libFuzzer keeps its corpus and findings.
    ::setenv("HOME", "/home", 1);
    ::setenv("XDG_DATA_HOME", "/data", 1);
    ::setenv("PATH", "/bin", 1);
}

// Nesting of the text as written, counted apart from the host's own counter.
bool deeper_than_limit(std::string_view text) {
    std::size_t depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > qlr::request_depth_limit) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

const std::vector<std::string> command_line{"quillory", "/Plan.qlr", "/data/Other.QLR"};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    enter_sandbox();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    const auto line = qlr_fuzz::as_text(data, size);
    const auto answer = qlr::answer_line(line, command_line);
    require(answer.is_object() && answer.size() == 1, "one key");
    const auto error = answer.find("error");
    if (error != answer.end())
        require(error->is_string() && !error->get_ref<const std::string&>().empty(),
                "an error is a text that is not empty");
    else
        require(answer.contains("ok"), "ok or error");
    if (deeper_than_limit(line))
        require(answer == nlohmann::ordered_json{{"error", qlr::malformed_request}},
                "too deep is malformed");
    const auto printed =
        answer.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    require(!printed.empty(), "the answer prints");
    return 0;
}
