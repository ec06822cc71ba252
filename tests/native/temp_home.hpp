#pragma once

// A fresh folder per test that stands in for the user's home and data folders.
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <utility>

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
