#pragma once

// qlr-host as its own process: asked one line at a time over pipes, as a test tool would, or fed a
// whole file of requests at once.
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

// The environment of this process with `extra` ("NAME=value") added in front.
inline std::vector<std::string> environment_with(const std::vector<std::string>& extra) {
    std::vector<std::string> env = extra;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    return env;
}

inline std::vector<char*> c_strings(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (auto& s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Starts qlr-host with `actions` for its standard streams; aborts the test run when it cannot.
inline pid_t spawn_host(std::vector<std::string> args, const posix_spawn_file_actions_t& actions,
                        std::vector<std::string> env) {
    args.insert(args.begin(), QLR_HOST_PROGRAM);
    auto argv = c_strings(args);
    auto envp = c_strings(env);
    pid_t pid;
    if (::posix_spawn(&pid, QLR_HOST_PROGRAM, &actions, nullptr, argv.data(), envp.data()) != 0)
        std::abort();
    return pid;
}

// qlr-host reading `requests` and writing its answers to `answers`; waits for nothing.
inline pid_t start_host_on_files(const std::string& requests, const std::string& answers,
                                 const std::vector<std::string>& env = {}) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, requests.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, answers.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    const pid_t pid = spawn_host({}, actions, environment_with(env));
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

class host_program {
  public:
    explicit host_program(std::vector<std::string> args, const std::vector<std::string>& env = {}) {
        int to_host[2], from_host[2];
        if (::pipe2(to_host, O_CLOEXEC) != 0 || ::pipe2(from_host, O_CLOEXEC) != 0) std::abort();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, to_host[0], 0);
        posix_spawn_file_actions_adddup2(&actions, from_host[1], 1);
        pid_ = spawn_host(std::move(args), actions, environment_with(env));
        posix_spawn_file_actions_destroy(&actions);
        ::close(to_host[0]);
        ::close(from_host[1]);
        in_ = to_host[1];
        out_ = from_host[0];
    }
    host_program(const host_program&) = delete;
    host_program& operator=(const host_program&) = delete;
    ~host_program() {
        if (in_ >= 0) ::close(in_);
        ::close(out_);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }

    void send(const std::string& line) {
        const std::string bytes = line + "\n";
        for (std::size_t sent = 0; sent < bytes.size();) {
            const ssize_t n = ::write(in_, bytes.data() + sent, bytes.size() - sent);
            ASSERT_GT(n, 0) << "qlr-host stopped reading";
            sent += static_cast<std::size_t>(n);
        }
    }

    // The next answer line, or "timeout" when none comes within `ms` milliseconds.
    std::string answer(int ms = 5000) {
        std::string line;
        for (char c = 0; c != '\n';) {
            pollfd ready{out_, POLLIN, 0};
            if (::poll(&ready, 1, ms) != 1 || ::read(out_, &c, 1) != 1) return "timeout";
            line += c;
        }
        line.pop_back();
        return line;
    }

    nlohmann::json ask(const nlohmann::json& request) {
        send(request.dump());
        return nlohmann::json::parse(answer(), nullptr, false);
    }

    // Closes its input and waits for it to end: the raw status of waitpid.
    int exit_status() {
        ::close(std::exchange(in_, -1));
        int status = -1;
        ::waitpid(std::exchange(pid_, -1), &status, 0);
        return status;
    }

    pid_t pid() const { return pid_; }

  private:
    pid_t pid_;
    int in_, out_;
};
