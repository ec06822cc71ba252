// Saving a user's budget without losing anyone's: the digest-checked write that two windows (or
// two computers) cannot both win, a budget reached through a link, the rights of the replaced
// file, and a read-only file left alone.
#include "host/os_error.hpp"
#include "host/user_files.hpp"
#include "host_program.hpp"
#include "temp_home.hpp"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>

namespace {

using nlohmann::json;
using qlr::err;

using safe_saves = temp_home;

const std::string digest_of_old = qlr::sha256_hex("old");

json checked(const std::string& path, const std::string& text, const std::string& digest) {
    return {{"cmd", "write_checked"},
            {"args", {{"path", path}, {"text", text}, {"digest", digest}}}};
}

// The other tests make their digests with this same function, so a mistake in it would cancel out
// there; these fixed values would show it.
TEST(sha256_hex, is_the_standard_digest_in_lower_case_hexadecimal) {
    EXPECT_EQ(qlr::sha256_hex(""),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(qlr::sha256_hex("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST_F(safe_saves, a_checked_write_replaces_only_what_this_window_knows_or_a_missing_file) {
    const std::string plan = root + "/Plan.qlr";
    // An empty `after` means the contents are not compared, as for the file of 20 MiB and one
    // byte, where the answer "changed" is the point.
    const struct {
        const char* what;
        std::optional<std::string> before;
        std::string digest;
        std::string answer, after;
    } cases[] = {
        {"the file as last read", "old", digest_of_old, "written", "ours"},
        {"a file changed elsewhere", "theirs", digest_of_old, "changed", "theirs"},
        {"a file removed meanwhile", std::nullopt, digest_of_old, "created", "ours"},
        {"a file larger than any budget", std::string(20 * 1024 * 1024 + 1, 'x'), digest_of_old,
         "changed", ""},
    };
    for (const auto& c : cases) {
        // Clears the last row's file, so that a row without `before` starts with none; removing a
        // missing file is no error.
        fs::remove(plan);
        if (c.before) put(plan, *c.before);
        // A leftover of a write killed midway goes with this save, whatever its outcome.
        put(plan + "-saving", "left over");
        EXPECT_EQ(*qlr::write_checked(plan, "ours", c.digest), c.answer) << c.what;
        if (!c.after.empty()) {
            EXPECT_EQ(contents(plan), c.after) << c.what;
        }
        EXPECT_FALSE(exists(plan + "-saving")) << c.what;
    }
    EXPECT_EQ(qlr::write_checked(root + "/Book.xlsx", "x", digest_of_old).error(),
              "This kind of file is not supported.");
}

// A change carries what changed: the file's text with UTF-16 units replaced, as a page counts them.
TEST_F(safe_saves, a_checked_change_rewrites_only_the_file_it_was_made_from) {
    const std::string plan = root + "/Plan.qlr";
    // In UTF-16 units the text is 18 long: the emoji takes 10 and 11, "Ama" 13 to 15, and 18 is
    // the very end. In UTF-8 bytes "Ama" would start at 16, so counting bytes would cut in the
    // wrong place.
    const std::string base = "{\"n\":\"Zoë 😀 Ama\"}";
    const std::string digest = qlr::sha256_hex(base);
    const struct {
        const char* what;
        std::optional<std::string> before;
        // The position and the length to cut are texts, which lets the refused cases below pass
        // "1x" or nothing at all.
        std::string at, cut, text;
        std::string answer, after;
    } cases[] = {
        {"a name's end changed", base, "13", "3", "Kofi", "written", "{\"n\":\"Zoë 😀 Kofi\"}"},
        {"the character of two units replaced", base, "10", "2", "🎉", "written",
         "{\"n\":\"Zoë 🎉 Ama\"}"},
        {"text put in at the very end", base, "18", "0", "\n", "written", base + "\n"},
        {"a file changed elsewhere", "{\"n\":\"theirs\"}", "10", "3", "Kofi", "changed",
         "{\"n\":\"theirs\"}"},
        {"a file removed meanwhile", std::nullopt, "10", "3", "Kofi", "gone", ""},
    };
    for (const auto& c : cases) {
        fs::remove(plan);
        if (c.before) put(plan, *c.before);
        EXPECT_EQ(*qlr::write_checked_change(plan, digest, c.at, c.cut, c.text), c.answer)
            << c.what;
        if (c.before) {
            EXPECT_EQ(contents(plan), c.after) << c.what;
        } else {
            // A change holds only the difference, so a missing file cannot be made again from it
            // as a whole checked write does.
            EXPECT_FALSE(exists(plan)) << c.what;
        }
        EXPECT_FALSE(exists(plan + "-saving")) << c.what;
    }
    // Within the emoji's two units, past the end, or not a count: refused, the file as it was.
    const std::pair<const char*, const char*> misplaced[] = {
        {"11", "1"}, {"10", "1"}, {"18", "1"}, {"19", "0"}, {"-1", "1"}, {"1x", "1"}, {"", "0"}};
    // With 18 units in the file, 18 and 1 would end at 19, and 19 and 0 would start past the end.
    // 10 and 1 would leave half of the emoji behind.
    for (const auto& [at, cut] : misplaced) {
        put(plan, base);
        const auto refused = qlr::write_checked_change(plan, digest, at, cut, "x");
        ASSERT_FALSE(refused) << at << " " << cut;
        EXPECT_EQ(refused.error(), qlr::change_not_fitting) << at << " " << cut;
        EXPECT_EQ(contents(plan), base);
        EXPECT_FALSE(exists(plan + "-saving"));
    }
}

// Two windows that both last read "old" save at the same moment, again and again: each round
// exactly one wins and the other is told, whatever the timing; never both.
TEST_F(safe_saves, two_processes_saving_one_file_at_once_never_both_win) {
    const std::string plan = root + "/Plan.qlr";
    // A text this long keeps both hosts busy reading and writing, which makes it likelier that the
    // two saves overlap.
    const std::string big(600'000, 'b');
    // Two processes share no memory, so a lock held inside one host could not make this test pass.
    host_program one({}), two({});
    for (int round = 0; round < 40; ++round) {
        put(plan, "old");
        const std::string mine = "one " + std::to_string(round) + big;
        const std::string yours = "two " + std::to_string(round) + big;
        one.send(checked(plan, mine, digest_of_old).dump());
        // Even rounds send the second request at once; odd ones wait 50 microseconds times the
        // round, up to 1950 in round 39, to meet the first save at different stages.
        if (round % 2) std::this_thread::sleep_for(std::chrono::microseconds(round * 50));
        two.send(checked(plan, yours, digest_of_old).dump());
        // Both answers are read before the file is looked at: by then both saves are over, and no
        // answer is left to be mistaken for the next round's.
        const auto first = json::parse(one.answer()), second = json::parse(two.answer());
        const json won = {{"ok", "written"}}, lost = {{"ok", "changed"}};
        ASSERT_TRUE((first == won && second == lost) || (first == lost && second == won))
            << round << ": " << first << " " << second;
        EXPECT_EQ(contents(plan), first == won ? mine : yours) << round;
    }
}

TEST_F(safe_saves, a_budget_reached_through_a_link_is_written_to_the_links_target) {
    const std::string shared = root + "/Shared/Plan.qlr", link = root + "/Plan.qlr";
    put(shared, "old");
    fs::create_symlink("Shared/Plan.qlr", link);
    // A chain of links, the last one relative to its own folder.
    fs::create_symlink(link, root + "/Again.qlr");
    EXPECT_EQ(*qlr::write_text(link, "first"), nullptr);
    // The digest of "first" matches only if the write through the link above reached the shared
    // file.
    EXPECT_EQ(*qlr::write_checked(root + "/Again.qlr", "second", qlr::sha256_hex("first")),
              "written");
    // Renaming a new file over the link's own path would have turned the link into a plain file
    // and left the shared one old.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::is_symlink(root + "/Again.qlr"));
    EXPECT_EQ(contents(shared), "second");
    EXPECT_FALSE(exists(root + "/Plan.qlr-saving"));
    EXPECT_FALSE(exists(root + "/Shared/Plan.qlr-saving"));

    // A link whose target is gone: the target is made again, the link kept.
    fs::remove(shared);
    EXPECT_EQ(*qlr::write_checked(link, "third", qlr::sha256_hex("second")), "created");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(contents(shared), "third");
}

// A POSIX ACL in the kernel's form: the owner rw, user 1234 rw, the group r, mask rw, others r.
std::string acl_with_user_1234() {
    std::string acl;
    // Appends the lowest byte first, as the format wants on every machine: 1234 in four bytes
    // becomes d2 04 00 00.
    const auto add = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            acl += static_cast<char>((v >> (8 * i)) & 0xff);
    };
    // The header is the format's version, 2. Five entries of 8 bytes follow (tag, rights, id), so
    // the whole is 44 bytes. The kernel wants the entries in this order, and 0xffffffff stands for
    // no id.
    add(2, 4);
    for (const auto& [tag, perm, id] : {std::tuple{1u, 6u, 0xffffffffu},
                                        {2u, 6u, 1234u},
                                        {4u, 4u, 0xffffffffu},
                                        {0x10u, 6u, 0xffffffffu},
                                        {0x20u, 4u, 0xffffffffu}}) {
        add(tag, 2);
        add(perm, 2);
        add(id, 4);
    }
    return acl;
}

std::optional<std::string> attribute(const std::string& path, const char* name) {
    // 256 bytes are enough for the values used here; a longer one makes getxattr fail and gives
    // nullopt, just as a missing attribute does.
    std::string value(256, '\0');
    const ssize_t n = ::getxattr(path.c_str(), name, value.data(), value.size());
    if (n < 0) return std::nullopt;
    // The value may hold zero bytes, so its length comes from the call and not from a terminator.
    value.resize(static_cast<std::size_t>(n));
    return value;
}

TEST_F(safe_saves, the_replaced_file_keeps_its_owner_group_mode_and_extended_attributes) {
    const std::string plan = root + "/Plan.qlr";
    put(plan, "old");
    ASSERT_EQ(::chmod(plan.c_str(), 0664), 0);
    const bool root_user = ::geteuid() == 0;
    // Only root may give a file away; for other users the test still compares the owner and group
    // the file already has.
    if (root_user) {
        ASSERT_EQ(::chown(plan.c_str(), 1234, 2345), 0);
    }
    // The length 7 leaves out the terminating zero, so the value reads back as exactly "partner".
    if (::setxattr(plan.c_str(), "user.origin", "partner", 7, 0) != 0)
        GTEST_SKIP() << "no extended attributes here: " << std::strerror(errno);
    const std::string acl = acl_with_user_1234();
    ASSERT_EQ(::setxattr(plan.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0), 0);
    // Taken after the ACL is set, because setting one can rewrite the mode bits. Here the owner's
    // rw, the mask's rw and the others' r give 0664 again.
    struct stat before;
    ASSERT_EQ(::stat(plan.c_str(), &before), 0);

    // The second round saves over a file that a save itself produced, so nothing may get lost from
    // one replacement to the next.
    for (const std::string text : {"first", "second"}) {
        EXPECT_EQ(*qlr::write_checked(plan, text, qlr::sha256_hex(contents(plan))), "written");
        struct stat after;
        ASSERT_EQ(::stat(plan.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(attribute(plan, "user.origin"), "partner");
        EXPECT_EQ(attribute(plan, "system.posix_acl_access"), acl);
        EXPECT_EQ(contents(plan), text);
    }
}

TEST_F(safe_saves, a_read_only_file_is_not_written_by_any_save) {
    const std::string plan = root + "/Plan.qlr", book = root + "/Book.xlsx";
    // None of these modes has a write bit. Root could write to such a file all the same, and a
    // rename over it needs rights on the folder only, so the refusal must come from looking at the
    // mode.
    for (const mode_t mode : {0444, 0400, 0555}) {
        put(plan, "old");
        put(book, "old book");
        ASSERT_EQ(::chmod(plan.c_str(), mode), 0);
        ASSERT_EQ(::chmod(book.c_str(), mode), 0);
        EXPECT_EQ(qlr::write_text(plan, "new").error(), "This file is read-only.");
        // The digest matches the file, so the refusal is due to the mode and not to a change made
        // elsewhere.
        EXPECT_EQ(qlr::write_checked(plan, "new", digest_of_old).error(),
                  "This file is read-only.");
        EXPECT_EQ(qlr::write_base64(book, "QUJD").error(), "This file is read-only.");
        EXPECT_EQ(contents(plan), "old");
        EXPECT_EQ(contents(book), "old book");
        EXPECT_FALSE(exists(plan + "-saving"));
        // Removing needs rights on the folder and not on the file, and it lets the next round
        // create both files anew instead of opening read-only ones.
        fs::remove(plan);
        fs::remove(book);
    }
}

} // namespace
