// What the disk can do to a save: fill up, turn read-only, hold a folder where a file was, refuse
// a folder, accept no bytes, fail to flush. Each gives its message (or the documented silence)
// and leaves every file the user had as it was.
#include "host/app_store.hpp"
#include "host/backups.hpp"
#include "host/os_error.hpp"
#include "host/user_files.hpp"
#include "host_program.hpp"
#include "temp_home.hpp"

#include <cerrno>
#include <cstring>
#include <sys/mount.h>

namespace {

using nlohmann::json;
using qlr::err;

// A small tmpfs of its own at `path`, unmounted at the end; mounting needs root, so without it
// the test is skipped.
class scratch_disk {
  public:
    scratch_disk(const std::string& path, const char* size) : path_(path) {
        fs::create_directories(path);
        const std::string options = std::string("size=") + size + ",mode=0755";
        mounted_ = ::mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) == 0;
        if (!mounted_) reason_ = std::strerror(errno);
    }
    scratch_disk(const scratch_disk&) = delete;
    scratch_disk& operator=(const scratch_disk&) = delete;
    ~scratch_disk() {
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    const std::string& reason() const { return reason_; }

    bool make_read_only() {
        return ::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

    // Takes every block that is left into one file.
    void fill(const std::string& file) {
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        const std::string block(4096, 'f');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        EXPECT_EQ(errno, ENOSPC);
        ::close(fd);
    }

  private:
    std::string path_;
    bool mounted_ = false;
    std::string reason_;
};

#define SKIP_WITHOUT(disk)                                                                         \
    if (!(disk).mounted()) GTEST_SKIP() << "cannot mount a tmpfs: " << (disk).reason()

using faults = temp_home;

TEST_F(faults, a_full_disk_fails_the_write_and_keeps_the_old_text_until_there_is_room) {
    scratch_disk disk(root + "/disk", "256k");
    SKIP_WITHOUT(disk);
    const std::string plan = root + "/disk/Plan.qlr", filler = root + "/disk/filler";
    put(plan, "old budget");
    disk.fill(filler);
    const std::string text(100'000, 'n');
    EXPECT_EQ(qlr::write_text(plan, text).error(), err(ENOSPC));
    EXPECT_EQ(contents(plan), "old budget");
    // A second try meets the same full disk and reuses the temporary file left behind.
    EXPECT_EQ(qlr::write_text(plan, text).error(), err(ENOSPC));
    EXPECT_EQ(contents(plan), "old budget");

    fs::remove(filler);
    EXPECT_EQ(*qlr::write_text(plan, text), nullptr);
    EXPECT_EQ(contents(plan), text);
    EXPECT_FALSE(exists(plan + "-saving"));
}

TEST_F(faults, a_full_disk_keeps_the_autosave_and_every_backup) {
    scratch_disk disk(root + "/data", "256k");
    SKIP_WITHOUT(disk);
    put(app + "/autosave.qlr", "old autosave");
    ASSERT_TRUE(qlr::backup_write("a.qlr", "backup a"));
    ASSERT_TRUE(qlr::backup_write("b.qlr", "backup b"));
    disk.fill(root + "/data/filler");

    const std::string text(100'000, 'n');
    EXPECT_EQ(qlr::app_write("autosave.qlr", text).error(), err(ENOSPC));
    EXPECT_EQ(qlr::backup_write("c.qlr", text).error(), err(ENOSPC));
    EXPECT_EQ(qlr::backup_write("a.qlr", text).error(), err(ENOSPC));
    EXPECT_EQ(*qlr::app_read("autosave.qlr"), "old autosave");
    EXPECT_EQ(*qlr::backup_read("a.qlr"), "backup a");
    EXPECT_EQ(*qlr::backup_read("b.qlr"), "backup b");
    EXPECT_EQ(qlr::backup_list()->size(), 2u);
}

TEST_F(faults, a_read_only_disk_refuses_every_change_and_still_reads) {
    scratch_disk disk(root + "/data", "1m");
    SKIP_WITHOUT(disk);
    const std::string plan = root + "/data/Plan.qlr";
    put(plan, "budget");
    put(app + "/autosave.qlr", "autosave");
    ASSERT_TRUE(disk.make_read_only());

    EXPECT_EQ(qlr::write_text(plan, "new").error(), err(EROFS));
    EXPECT_EQ(qlr::write_base64(root + "/data/Book.xlsx", "QUJD").error(), err(EROFS));
    EXPECT_EQ(*qlr::read_text(plan), "budget");
    EXPECT_FALSE(exists(root + "/data/Plan.qlr-saving"));

    // A data folder that takes no files would lose every save: the store moves to the next
    // folder, the home folder's, where the next start finds what was kept.
    const std::string next = root + "/home/.local/share/" QUILLORY_APP_ID;
    EXPECT_EQ(*qlr::app_write("autosave.qlr", "kept"), nullptr);
    EXPECT_EQ(contents(next + "/autosave.qlr"), "kept");
    EXPECT_EQ(*qlr::app_read("autosave.qlr"), "kept");
    EXPECT_EQ(*qlr::backup_write("Plan__2025-06-01_093000.qlr", "{}"),
              "Plan__2025-06-01_093000.qlr");
    EXPECT_TRUE(exists(next + "/backups/Plan__2025-06-01_093000.qlr"));
    EXPECT_EQ(contents(app + "/autosave.qlr"), "autosave");
}

TEST_F(faults, a_folder_where_a_store_file_was_is_left_alone) {
    for (const std::string name : {"autosave.qlr", "state.json"}) {
        put(app + "/" + name + "/inside", "kept");
        EXPECT_EQ(*qlr::app_read(name), nullptr) << name;
        EXPECT_EQ(qlr::app_write(name, "{}").error(), err(EISDIR)) << name;
        EXPECT_EQ(*qlr::app_delete(name), nullptr) << name;
        EXPECT_EQ(contents(app + "/" + name + "/inside"), "kept") << name;
    }
    put(backups + "/Plan.qlr/inside", "kept");
    // The name is taken, by a folder: the backup takes the next free name.
    EXPECT_EQ(*qlr::backup_write("Plan.qlr", "{}"), "Plan (2).qlr");
    EXPECT_EQ(qlr::backup_read("Plan.qlr").error(), err(EISDIR));
    EXPECT_EQ(contents(backups + "/Plan.qlr/inside"), "kept");
    EXPECT_FALSE(exists(app + "/autosave.qlr-saving"));
    EXPECT_FALSE(exists(app + "/state.qlr-saving"));
}

std::size_t descriptors_of(pid_t pid) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
        ++count;
    return count;
}

mode_t mode_of(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 07777;
}

// qlr-host with the fault shim preloaded. ASan wants its runtime first among the libraries, and
// the shim comes first here on purpose.
std::vector<std::string> with_fault(const std::string& fault, const std::string& log = "") {
    return {"LD_PRELOAD=" QLR_FAULTS_SHIM, "QLR_FAULT=" + fault, "QLR_FAULT_LOG=" + log,
            "ASAN_OPTIONS=verify_asan_link_order=0"};
}

json write_request(const std::string& path, const std::string& text) {
    return {{"cmd", "write_text"}, {"args", {{"path", path}, {"text", text}}}};
}

TEST_F(faults, injected_write_and_flush_failures_give_their_message_and_keep_the_target) {
    const std::string plan = root + "/Plan.qlr", temp = root + "/Plan.qlr-saving";
    const std::string text(50'000, 'n');
    const struct {
        std::string fault;
        json answer;
    } cases[] = {
        {"write-zero", {{"error", "failed to write whole buffer"}}},
        {"write-eio", {{"error", err(EIO)}}},
        {"fsync-eio", {{"error", err(EIO)}}},
    };
    for (const auto& [fault, answer] : cases) {
        put(plan, "old budget");
        ASSERT_EQ(::chmod(plan.c_str(), 0600), 0);
        host_program host({}, with_fault(fault));
        ASSERT_EQ(host.ask({{"cmd", "launch_path"}}), json({{"ok", nullptr}}));
        const auto open_before = descriptors_of(host.pid());
        for (int round = 0; round < 3; ++round)
            EXPECT_EQ(host.ask(write_request(plan, text)), answer) << fault;
        EXPECT_EQ(descriptors_of(host.pid()), open_before) << fault;
        EXPECT_EQ(contents(plan), "old budget") << fault;
        // A write that failed leaves no temporary file behind to fill the disk or confuse.
        EXPECT_FALSE(exists(temp)) << fault;
        EXPECT_EQ(host.exit_status(), 0);

        // Without the fault the next save goes through.
        EXPECT_EQ(*qlr::write_text(plan, text), nullptr);
        EXPECT_EQ(contents(plan), text);
        EXPECT_EQ(mode_of(plan), 0600);
        EXPECT_FALSE(exists(temp));
    }
}

TEST_F(faults, the_app_store_reports_injected_failures_and_keeps_its_files) {
    put(app + "/autosave.qlr", "old autosave");
    put(backups + "/a.qlr", "backup a");
    host_program host({}, with_fault("fsync-eio"));
    EXPECT_EQ(
        host.ask({{"cmd", "app_write"}, {"args", {{"name", "autosave.qlr"}, {"text", "new"}}}}),
        json({{"error", err(EIO)}}));
    EXPECT_EQ(host.ask({{"cmd", "backup_write"}, {"args", {{"name", "a.qlr"}, {"text", "new"}}}}),
              json({{"error", err(EIO)}}));
    EXPECT_EQ(host.exit_status(), 0);
    EXPECT_EQ(contents(app + "/autosave.qlr"), "old autosave");
    EXPECT_EQ(contents(backups + "/a.qlr"), "backup a");
}

TEST_F(faults, short_and_interrupted_writes_and_a_failed_folder_flush_still_save_whole) {
    const std::string plan = root + "/Plan.qlr";
    std::string text;
    for (int i = 0; i < 5000; ++i)
        text += std::to_string(i) + ",";
    for (const std::string fault : {"write-short", "write-eintr", "fsync-folder"}) {
        put(plan, "old budget");
        const std::string log = root + "/" + fault + ".log";
        host_program host({}, with_fault(fault, log));
        EXPECT_EQ(host.ask(write_request(plan, text)), json({{"ok", nullptr}})) << fault;
        EXPECT_EQ(host.exit_status(), 0);
        EXPECT_TRUE(exists(log)) << fault << " never struck";
        EXPECT_EQ(contents(plan), text) << fault;
        EXPECT_FALSE(exists(plan + "-saving")) << fault;
    }
}

} // namespace
