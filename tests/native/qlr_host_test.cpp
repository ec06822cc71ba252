#include "temp_home.hpp"

#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

using nlohmann::json;

// qlr-host on two pipes, asked one line at a time as a test tool would.
class host_program {
  public:
    explicit host_program(std::vector<std::string> args) {
        int to_host[2], from_host[2];
        if (::pipe2(to_host, O_CLOEXEC) != 0 || ::pipe2(from_host, O_CLOEXEC) != 0) std::abort();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, to_host[0], 0);
        posix_spawn_file_actions_adddup2(&actions, from_host[1], 1);
        args.insert(args.begin(), QLR_HOST_PROGRAM);
        std::vector<char*> argv;
        for (auto& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, QLR_HOST_PROGRAM, &actions, nullptr, argv.data(), environ) != 0)
            std::abort();
        posix_spawn_file_actions_destroy(&actions);
        ::close(to_host[0]);
        ::close(from_host[1]);
        in_ = to_host[1];
        out_ = from_host[0];
    }
    ~host_program() {
        if (in_ >= 0) ::close(in_);
        ::close(out_);
        ::waitpid(pid_, nullptr, 0);
    }

    void send(const std::string& line) {
        const std::string bytes = line + "\n";
        ASSERT_EQ(::write(in_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // The next answer line, or "timeout" when none comes within five seconds.
    std::string answer() {
        std::string line;
        for (char c = 0; c != '\n';) {
            pollfd ready{out_, POLLIN, 0};
            if (::poll(&ready, 1, 5000) != 1 || ::read(out_, &c, 1) != 1) return "timeout";
            line += c;
        }
        line.pop_back();
        return line;
    }

    json ask(const json& request) {
        send(request.dump());
        return json::parse(answer(), nullptr, false);
    }

    int exit_status() {
        ::close(std::exchange(in_, -1));
        int status = -1;
        ::waitpid(pid_, &status, 0);
        return status;
    }

  private:
    pid_t pid_;
    int in_, out_;
};

using qlr_host = temp_home;

TEST_F(qlr_host, answers_each_line_as_it_arrives_and_goes_on_after_malformed_ones) {
    const std::string plan = root + "/Plan.qlr";
    host_program host({"--ignored", "--", plan});
    const json read_plan = {{"cmd", "read_text"}, {"args", {{"path", plan}}}};
    const json malformed = {
        {"error", "malformed request: expected {\"cmd\": NAME, \"args\": {...}}"}};

    EXPECT_EQ(host.ask(read_plan), json({{"error", "No such file or directory (os error 2)"}}));
    put(plan, "{\"v\":1}");
    EXPECT_EQ(host.ask(read_plan), json({{"ok", "{\"v\":1}"}}));
    EXPECT_EQ(host.ask({{"cmd", "launch_path"}}), json({{"ok", plan}}));

    for (const std::string line : {"not json", "[1,2]", "{\"cmd\": 5}", "{\"args\": {}}"}) {
        host.send(line);
        EXPECT_EQ(json::parse(host.answer(), nullptr, false), malformed) << line;
    }
    host.send("");
    EXPECT_EQ(host.ask({{"cmd", "Read_Text"}, {"args", {}}}),
              json({{"error", "Command Read_Text not found"}}));
    EXPECT_EQ(host.ask({{"cmd", "app_write"}, {"args", {{"name", "a/b"}, {"text", ""}}}}),
              json({{"error", "Invalid name"}}));
    EXPECT_EQ(host.exit_status(), 0);
}

} // namespace
