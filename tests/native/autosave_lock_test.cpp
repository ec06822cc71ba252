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
    put(root + "/home", "a file where the home folder should be");
    // Every candidate fails, the user's record too: the first one's reason is given.
    const auto answers = answers_with_record(root, root + "/home", {lock}, true);
    if (answers.empty()) GTEST_SKIP() << "cannot set up a mount namespace";
    EXPECT_EQ(answers, std::vector<json>{json({{"error", "Not a directory (os error 20)"}})});
}

// A data folder deleted while a window runs takes the lock file with it: the lock is taken
// again on the new file, and a window that started meanwhile and took it first keeps it.
TEST_F(autosave_lock, a_data_folder_deleted_meanwhile_is_locked_again_and_never_shared) {
    host_program first({});
    ASSERT_EQ(first.ask(lock), json({{"ok", true}}));
    fs::remove_all(app);
    EXPECT_EQ(first.ask(lock), json({{"ok", true}}));
    EXPECT_TRUE(exists(app + "/autosave.lock"));
    host_program second({});
    EXPECT_EQ(second.ask(lock), json({{"ok", false}}));

    fs::remove_all(app);
    host_program third({});
    EXPECT_EQ(third.ask(lock), json({{"ok", true}}));
    EXPECT_EQ(first.ask(lock), json({{"ok", false}})) << "the slot is the third window's now";
    EXPECT_EQ(third.ask(lock), json({{"ok", true}}));
}

} // namespace
