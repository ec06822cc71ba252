#pragma once

// A fresh folder per test that stands in for the user's home and data folders.
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

// Sets an environment variable for the life of a test and puts the old value back.
class scoped_env {
  public:
    scoped_env(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        set(value);
    }
    ~scoped_env() { set(old_ ? old_->c_str() : nullptr); }
    void set(const char* value) {
        if (value)
            ::setenv(name_, value, 1);
        else
            ::unsetenv(name_);
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

inline std::string make_temp_root() {
    std::string pattern = (fs::temp_directory_path() / "qlr-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

class temp_home : public ::testing::Test {
  protected:
    const std::string root = make_temp_root();
    scoped_env home{"HOME", (root + "/home").c_str()};
    scoped_env data_home{"XDG_DATA_HOME", (root + "/data").c_str()};
    const std::string app = root + "/data/" QUILLORY_APP_ID;
    const std::string backups = app + "/backups";

    ~temp_home() override { fs::remove_all(root); }
};

inline void put(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline bool exists(const std::string& path) {
    return fs::exists(fs::symlink_status(path));
}

inline void set_mtime(const std::string& path, long long seconds, long nanoseconds = 0) {
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// qlr-host in a mount namespace of its own whose /etc/passwd gives this user `home` as home
// folder, so that no test ever reaches the real user's folders through that record; without HOME
// and XDG_DATA_HOME unless `keep_env`. One answer per request; none when the namespace cannot be
// set up (that needs root).
inline std::vector<nlohmann::json> answers_with_record(const std::string& root,
                                                       const std::string& home,
                                                       const std::vector<nlohmann::json>& requests,
                                                       bool keep_env = false) {
    const std::string passwd = root + "/passwd", in = root + "/requests", out = root + "/answers";
    put(passwd, "root:x:" + std::to_string(::getuid()) + ":0:root:" + home + ":/bin/sh\n");
    std::string lines;
    for (const auto& request : requests)
        lines += request.dump() + "\n";
    put(in, lines);
    const std::string env = keep_env ? "env" : "env -u HOME -u XDG_DATA_HOME";
    const std::string command = "unshare --mount sh -c 'mount --bind \"$0\" /etc/passwd && exec " +
                                env + " \"$1\"' '" + passwd + "' '" QLR_HOST_PROGRAM "' < '" + in +
                                "' > '" + out + "' 2>/dev/null";
    std::vector<nlohmann::json> answers;
    if (std::system(command.c_str()) != 0) return answers;
    std::istringstream text(contents(out));
    for (std::string line; std::getline(text, line);)
        answers.push_back(nlohmann::json::parse(line));
    return answers;
}
