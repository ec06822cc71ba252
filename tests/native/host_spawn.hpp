#pragma once

// Starting qlr-host (QLR_HOST_PROGRAM) as its own process, for the native tests and the crash
// bench alike; no test framework, so that a plain program can use it. Failing to start it aborts:
// nothing that follows would mean anything.
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/types.h>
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

// Starts qlr-host with `actions` for its standard streams and `args` after its name.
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

// A running qlr-host and this process's ends of its two pipes; the caller closes and reaps them.
struct host_pipes {
    pid_t pid;
    int in;  // the host's standard input
    int out; // the host's standard output
};

// The pipes are close-on-exec, so that a second host started meanwhile does not hold this one's
// input open after it is closed here.
inline host_pipes start_host_on_pipes(std::vector<std::string> args,
                                      const std::vector<std::string>& env = {}) {
    int to_host[2], from_host[2];
    if (::pipe2(to_host, O_CLOEXEC) != 0 || ::pipe2(from_host, O_CLOEXEC) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_host[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_host[1], 1);
    const pid_t pid = spawn_host(std::move(args), actions, environment_with(env));
    posix_spawn_file_actions_destroy(&actions);
    ::close(to_host[0]);
    ::close(from_host[1]);
    return {pid, to_host[1], from_host[0]};
}
