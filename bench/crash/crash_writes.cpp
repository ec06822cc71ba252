// Crash safety: qlr-host makes the autosaves of a growing budget (write_checked of the budget, the
// locked write that compares the file's digest first; app_write of autosave.qlr; backup_write of a
// new backup, and of one more under a name that every round shares, so that each takes the next
// free suffix) and is killed with SIGKILL at a random moment of each round. After every kill each
// file must hold the text it had before or the new one, whole; never an empty, partial or
// unreadable file. Prints what it saw; exits 1 on damage.
//
//   crash-writes [--rounds N] [--max-size BYTES] [--seed S]
#include "host/user_files.hpp"
#include "host_spawn.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <poll.h>
#include <random>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;
using nlohmann::json;

struct options {
    int rounds = 500;
    std::size_t max_size = 4 << 20;
    unsigned seed = std::random_device{}();
};

// The budget after `round` autosaves, of about `size` bytes: one more item each round.
std::string budget(int round, std::size_t size) {
    std::string text = "{\"version\":1,\"round\":" + std::to_string(round) + ",\"items\":[";
    for (int i = 0; text.size() + 80 < size; ++i)
        text += "{\"id\":\"i" + std::to_string(i) + "\",\"name\":\"Flowers – peonies " +
                std::to_string(round) + "\",\"est\":1250.5},";
    return text + "{}]}";
}

std::optional<std::string> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// One qlr-host on two pipes.
struct host {
    pid_t pid = -1;
    int in = -1, out = -1;
    std::string pending;              // answer bytes read so far
    std::vector<std::thread> senders; // joined before the pipe is closed

    explicit host(const std::vector<std::string>& env) {
        const auto started = start_host_on_pipes({}, env);
        pid = started.pid;
        in = started.in;
        out = started.out;
    }
    host(const host&) = delete;
    host& operator=(const host&) = delete;
    ~host() {
        if (pid > 0) kill_now();
        // With the host gone its end of the pipe is closed, so every sender has stopped.
        for (auto& sender : senders)
            sender.join();
        ::close(in);
        ::close(out);
    }

    // The lines are written from a thread of their own, one after another as the page sends
    // them: a large request fills the pipe long before the host has read it.
    void send(const std::vector<json>& requests) {
        std::string lines;
        for (const auto& request : requests)
            lines += request.dump() + "\n";
        senders.emplace_back([fd = in, lines = std::move(lines)] {
            for (std::size_t sent = 0; sent < lines.size();) {
                const ssize_t n = ::write(fd, lines.data() + sent, lines.size() - sent);
                if (n <= 0) return;
                sent += static_cast<std::size_t>(n);
            }
        });
    }

    // Answer lines that have arrived within `wait_ms`, without blocking beyond it.
    int answers(int wait_ms) {
        pollfd ready{out, POLLIN, 0};
        char buffer[4096];
        while (::poll(&ready, 1, wait_ms) == 1) {
            const ssize_t n = ::read(out, buffer, sizeof buffer);
            if (n <= 0) break;
            pending.append(buffer, static_cast<std::size_t>(n));
            wait_ms = 0;
        }
        return static_cast<int>(std::count(pending.begin(), pending.end(), '\n'));
    }

    void kill_now() {
        ::kill(pid, SIGKILL);
        ::waitpid(std::exchange(pid, -1), nullptr, 0);
    }
};

// The round a backup's text says it is of, from its first bytes; -1 when it says none.
int round_in(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    char head[40] = {};
    in.read(head, sizeof head - 1);
    const std::string_view text(head);
    constexpr std::string_view prefix = "{\"version\":1,\"round\":";
    if (!text.starts_with(prefix)) return -1;
    return std::atoi(head + prefix.size());
}

struct file_count {
    int kept_old = 0, became_new = 0;
};

int run(const options& opt) {
    std::string pattern = (fs::temp_directory_path() / "qlr-crash-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return 2;
    const fs::path root = pattern;
    const fs::path plan = root / "Plan.qlr";
    const fs::path app = root / "data" / QUILLORY_APP_ID;
    const fs::path autosave = app / "autosave.qlr", backups = app / "backups";
    const std::vector<std::string> env{"XDG_DATA_HOME=" + (root / "data").string()};
    const auto size_of = [&](int round) {
        return std::max<std::size_t>(1024, opt.max_size * round / opt.rounds);
    };
    const auto backup_name = [](int round) {
        char name[32];
        std::snprintf(name, sizeof name, "Plan__r%05d.qlr", round);
        return std::string(name);
    };
    // The digest of what Plan.qlr holds before the round, as the page would give it.
    std::string plan_digest = qlr::sha256_hex("");
    const auto requests = [&](int round, const std::string& text) {
        return std::vector<json>{
            {{"cmd", "write_checked"},
             {"args", {{"path", plan.string()}, {"text", text}, {"digest", plan_digest}}}},
            {{"cmd", "app_write"}, {"args", {{"name", "autosave.qlr"}, {"text", text}}}},
            {{"cmd", "backup_write"}, {"args", {{"name", backup_name(round)}, {"text", text}}}},
            {{"cmd", "backup_write"}, {"args", {{"name", "Plan__same.qlr"}, {"text", text}}}}};
    };
    constexpr int writes_per_round = 4;

    const json launch_path = {{"cmd", "launch_path"}};

    // One round at the largest size, not killed, tells how long the three writes take.
    double full_round_ms = 0;
    {
        const auto text = budget(0, opt.max_size);
        host calibrate(env);
        calibrate.send({launch_path});
        calibrate.answers(10'000);
        const auto start = clock_type::now();
        calibrate.send(requests(0, text));
        for (int last = 0, now;
             (now = calibrate.answers(60'000)) < writes_per_round + 1 && now > last; last = now) {
        }
        full_round_ms =
            std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
    }
    fs::remove(plan);
    fs::remove(autosave);
    fs::remove_all(backups);

    std::mt19937 random(opt.seed);
    int kills = 0, during_writes = 0, damaged = 0, backups_checked = 0;
    file_count plan_count, autosave_count;
    int plan_round = -1, autosave_round = -1; // the round whose text each file holds
    // Texts of the rounds that a file may still hold, and the length of every round's text.
    std::map<int, std::string> texts;
    std::map<int, std::size_t> lengths;
    const auto text_of = [&](int round) -> const std::string& {
        auto& text = texts[round];
        if (text.empty()) text = budget(round, size_of(round));
        lengths[round] = text.size();
        return text;
    };

    const auto check = [&](const fs::path& path, int& holds, int round, file_count& count,
                           const char* what) {
        const auto text = read_file(path);
        if (!text && holds < 0) return ++count.kept_old, void();
        if (text && holds >= 0 && *text == text_of(holds)) return ++count.kept_old, void();
        if (text && *text == text_of(round)) {
            holds = round;
            return ++count.became_new, void();
        }
        ++damaged;
        std::fprintf(stderr, "round %d: %s is damaged (%zu bytes)\n", round, what,
                     text ? text->size() : 0);
    };

    for (int round = 1; round <= opt.rounds; ++round) {
        const std::string& text = text_of(round);
        const double span_ms =
            full_round_ms * static_cast<double>(size_of(round)) / static_cast<double>(opt.max_size);
        {
            host h(env);
            h.send({launch_path});
            h.answers(10'000); // the host is up: the kill falls among the writes
            h.send(requests(round, text));
            const auto delay = std::uniform_real_distribution<double>(0, 1.2 * span_ms)(random);
            std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(delay));
            const int answered = h.answers(0) - 1;
            h.kill_now();
            ++kills;
            if (answered < writes_per_round) ++during_writes;
        }
        check(plan, plan_round, round, plan_count, "Plan.qlr");
        plan_digest = plan_round < 0 ? qlr::sha256_hex("") : qlr::sha256_hex(text_of(plan_round));
        check(autosave, autosave_round, round, autosave_count, "autosave.qlr");

        // Every backup there holds its own round's text: its size each round, all of it for the
        // newest (the others were read whole when they were new and are only ever deleted).
        std::error_code no_folder_yet;
        for (const auto& entry : fs::directory_iterator(backups, no_folder_yet)) {
            const std::string name = entry.path().filename().string();
            if (!name.ends_with(".qlr")) continue;
            // The shared name's copies tell their round in their text.
            const bool shared = name.starts_with("Plan__same");
            const int of = shared ? round_in(entry.path()) : std::atoi(name.c_str() + 7);
            const bool newest = of == round && !shared;
            ++backups_checked;
            if (newest ? read_file(entry.path()) != text_of(round)
                       : !lengths.contains(of) || fs::file_size(entry.path()) != lengths[of]) {
                ++damaged;
                std::fprintf(stderr, "round %d: backup %s is damaged\n", round, name.c_str());
            }
        }
        std::erase_if(texts, [&](const auto& entry) {
            return entry.first != plan_round && entry.first != autosave_round;
        });
    }
    fs::remove_all(root);

    std::printf("crash-writes: %d rounds up to %zu bytes (seed %u), %d kills, %d of them before "
                "the writes had answered\n",
                opt.rounds, opt.max_size, opt.seed, kills, during_writes);
    std::printf("  Plan.qlr:     %d times the previous text, %d times the new one\n",
                plan_count.kept_old, plan_count.became_new);
    std::printf("  autosave.qlr: %d times the previous text, %d times the new one\n",
                autosave_count.kept_old, autosave_count.became_new);
    std::printf("  backups:      %d checks, each its own round's text (the shared name's copies "
                "by their length)\n",
                backups_checked);
    std::printf("  damaged files: %d\n", damaged);
    return damaged == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    options opt;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--rounds")
            opt.rounds = std::atoi(argv[i + 1]);
        else if (flag == "--max-size")
            opt.max_size = std::strtoull(argv[i + 1], nullptr, 10);
        else if (flag == "--seed")
            opt.seed = static_cast<unsigned>(std::strtoul(argv[i + 1], nullptr, 10));
    }
    if (opt.rounds < 1 || opt.max_size < 1024) {
        std::fprintf(stderr, "usage: crash-writes [--rounds N] [--max-size BYTES] [--seed S]\n");
        return 2;
    }
    ::signal(SIGPIPE, SIG_IGN); // a killed host closes its input under a writer
    return run(opt);
}
