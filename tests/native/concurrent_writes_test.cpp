// Two windows share autosave.qlr and state.json, and every launch is its own process: two
// writers of one target must take turns, and a reader must only ever see a whole text.
#include "host/user_files.hpp"
#include "host_program.hpp"
#include "temp_home.hpp"

#include <charconv>
#include <fstream>
#include <map>

namespace {

using nlohmann::json;

constexpr int writes_each = 1000;

// The text of one write, of a length that changes from write to write, so that a file cut short
// or mixed from two writes shows.
std::string text_of(int writer, int seq) {
    const std::size_t length = static_cast<std::size_t>(seq * 7919 + writer * 104'729) % 40'000;
    return "{\"w\":" + std::to_string(writer) + ",\"n\":" + std::to_string(seq) + ",\"pad\":\"" +
           std::string(length, static_cast<char>('a' + seq % 26)) + "\"}";
}

struct stamp {
    int writer = -1, seq = -1;
};

// Who wrote `text`, when it is exactly one whole write.
std::optional<stamp> whole(const std::string& text) {
    stamp s;
    const char* p = text.data();
    const char* end = p + text.size();
    if (!text.starts_with("{\"w\":")) return std::nullopt;
    p += 5;
    p = std::from_chars(p, end, s.writer).ptr;
    if (std::string_view(p, std::min<std::size_t>(5, end - p)) != ",\"n\":") return std::nullopt;
    p = std::from_chars(p + 5, end, s.seq).ptr;
    if (s.writer < 0 || s.seq < 0 || text != text_of(s.writer, s.seq)) return std::nullopt;
    return s;
}

using concurrent_writes = temp_home;

TEST_F(concurrent_writes, two_processes_take_turns_and_a_reader_only_sees_whole_texts) {
    const std::string target = root + "/Plan.qlr";
    put(target, text_of(0, 0));
    const int writers[] = {1, 2};
    std::vector<pid_t> running;
    for (const int w : writers) {
        std::ofstream requests(root + "/requests" + std::to_string(w));
        for (int seq = 0; seq < writes_each; ++seq)
            requests << json{{"cmd", "write_text"},
                             {"args", {{"path", target}, {"text", text_of(w, seq)}}}}
                            .dump()
                     << '\n';
    }
    for (const int w : writers)
        running.push_back(start_host_on_files(root + "/requests" + std::to_string(w),
                                              root + "/answers" + std::to_string(w)));

    // The third process: this one, reading while both write.
    int reads = 0, torn = 0;
    std::map<int, int> last_seen; // writer → newest sequence number read
    bool went_back = false;
    for (std::size_t ended = 0; ended < running.size();) {
        const auto text = qlr::read_limited(target);
        ++reads;
        const auto who = text ? whole(*text) : std::nullopt;
        if (!who) {
            ++torn;
        } else {
            // A write that was told it succeeded is never undone by an older one.
            if (who->seq < last_seen[who->writer]) went_back = true;
            last_seen[who->writer] = who->seq;
        }
        for (auto& pid : running)
            if (pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == pid) {
                pid = -1;
                ++ended;
            }
    }
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
    EXPECT_FALSE(went_back);

    for (const int w : writers) {
        std::ifstream answers(root + "/answers" + std::to_string(w));
        int ok = 0;
        for (std::string line; std::getline(answers, line);)
            if (line == R"({"ok":null})")
                ++ok;
            else
                ADD_FAILURE() << "writer " << w << ": " << line;
        EXPECT_EQ(ok, writes_each) << "writer " << w;
    }
    // The last rename of all is one writer's last write.
    const auto last = whole(contents(target));
    ASSERT_TRUE(last);
    EXPECT_EQ(last->seq, writes_each - 1);
    EXPECT_FALSE(exists(root + "/Plan.qlr-saving"));
}

} // namespace
