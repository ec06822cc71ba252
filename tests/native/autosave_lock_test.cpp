#include "host_program.hpp"
#include "temp_home.hpp"

#include <csignal>

namespace {

using nlohmann::json;

using autosave_lock = temp_home;

const json lock = {{"cmd", "autosave_lock"}};

// Two windows are two processes: the first to ask holds the slot until it ends, however it ends.
TEST_F(autosave_lock, one_live_process_holds_the_slot_and_its_end_frees_it) {
    auto first = std::make_unique<host_program>(std::vector<std::string>{});
    EXPECT_EQ(first->ask(lock), json({{"ok", true}}));
    EXPECT_EQ(first->ask(lock), json({{"ok", true}})) << "asked again, it still holds it";
    {
        host_program second({});
        EXPECT_EQ(second.ask(lock), json({{"ok", false}}));
        EXPECT_EQ(second.ask(lock), json({{"ok", false}}));

        // A crash drops it too: the system frees the lock of a killed process.
        ::kill(first->pid(), SIGKILL);
        first.reset();
        EXPECT_EQ(second.ask(lock), json({{"ok", true}}));
        host_program third({});
        EXPECT_EQ(third.ask(lock), json({{"ok", false}}));
    }
    host_program last({});
    EXPECT_EQ(last.ask(lock), json({{"ok", true}}));
    EXPECT_TRUE(exists(app + "/autosave.lock"));
}

TEST_F(autosave_lock, a_folder_that_cannot_be_made_is_a_failure_with_its_reason) {
    put(root + "/data", "a file where the data folder should be");
    host_program host({});
    EXPECT_EQ(host.ask(lock), json({{"error", "Not a directory (os error 20)"}}));
}

} // namespace
