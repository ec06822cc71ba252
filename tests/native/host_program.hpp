#pragma once

// qlr-host as its own process, asked one line at a time over pipes as a test tool would (or fed a
// whole file of requests at once: start_host_on_files).
#include "host_spawn.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

class host_program {
  public:
    explicit host_program(std::vector<std::string> args, const std::vector<std::string>& env = {}) {
        const auto host = start_host_on_pipes(std::move(args), env);
        pid_ = host.pid;
        in_ = host.in;
        out_ = host.out;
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
