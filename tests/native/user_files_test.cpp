/*
 * Tests path checks, bounded UTF-8 reads and file saves against real files in a fresh folder per
 * test. A save first fills a sibling whose name swaps the extension for .qlr-saving, then renames
 * it over the target, so many tests plant a link, pipe, folder or leftover file at that name and
 * look at what remains. Results hold either a value or an error text, and failures are compared
 * with the exact text, fixed or built by err() from an errno. The umask and open descriptors
 * belong to the whole process, so tests that touch them restore or recount them.
 */
#include "host/os_error.hpp"
#include "host/user_files.hpp"
#include "temp_home.hpp"

#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>

namespace {

using qlr::err;

// 20 MiB, that is 20 × 1,048,576 bytes. It has to equal the reader's own limit, since the size
// test checks both sides of that boundary.
constexpr std::size_t limit = 20'971'520;
const std::string not_supported = "This kind of file is not supported.";

TEST(user_path, takes_absolute_paths_with_the_required_extension_in_any_case) {
    // A leading dot alone starts no extension, so "/Budgets/.qlr" is refused, while
    // "/Budgets/..qlr" has the stem "." and passes. The NUL case gives its length, 18, because a
    // plain literal would end at the NUL and test "/Budgets/Plan" instead.
    const std::pair<std::string, bool> paths[] = {
        {"/Budgets/Plan.QLR", true},
        {"/Budgets/Plan.qlr", true},
        {"/Budgets/../Plan.qlr", true},
        {"/Budgets/..qlr", true},
        {"Plan.qlr", false},
        {"Budgets/Plan.qlr", false},
        {"/Budgets/.qlr", false},
        {"/Budgets/Plan.qlr.bak", false},
        {"/Budgets/Plan", false},
        {"/Budgets/Plan.", false},
        {"/Budgets/Plan.qlr/", false},
        {"/Budgets.qlr/..", false},
        {"/Budgets/Plan.xlsx", false},
        {std::string("/Budgets/Plan\0.qlr", 18), false},
        {"", false},
    };
    for (const auto& [path, accepted] : paths) {
        const auto got = qlr::user_path(path, "qlr");
        EXPECT_EQ(got.has_value(), accepted) << path;
        // An accepted path comes back unchanged: "/Budgets/../Plan.qlr" keeps its ".." and
        // "Plan.QLR" its capitals.
        EXPECT_EQ(got ? *got : got.error(), accepted ? path : not_supported) << path;
    }
    EXPECT_TRUE(qlr::user_path("/Out/Book.XLSX", "xlsx"));
    EXPECT_FALSE(qlr::user_path("/Out/Plan.qlr", "xlsx"));
}

using user_files = temp_home;

TEST_F(user_files, reads_a_file_of_exactly_the_limit_and_refuses_one_byte_more) {
    const std::string at_limit(limit, 'a');
    put(root + "/Big.qlr", at_limit);
    put(root + "/Bigger.qlr", at_limit + "a");
    EXPECT_EQ(*qlr::read_limited(root + "/Big.qlr"), at_limit);
    EXPECT_EQ(qlr::read_limited(root + "/Bigger.qlr").error(), "The file is too large.");
}

TEST_F(user_files, reads_text_unchanged_and_refuses_what_is_not_utf8) {
    // The byte order mark and the CRLF must survive, so reading may neither strip nor translate
    // anything.
    const std::string text = "\xEF\xBB\xBF{\"name\":\"Zoë & 李\"}\r\n";
    put(root + "/Plan.qlr", text);
    EXPECT_EQ(*qlr::read_limited(root + "/Plan.qlr"), text);

    // In order: a byte that never occurs in UTF-8, a sequence cut off at the end, an overlong
    // form, a surrogate and a value past U+10FFFF. Each follows valid text, so checking only the
    // start of the file would miss it.
    const std::string bad[] = {"\xff", "ab\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80"};
    for (const auto& bytes : bad) {
        put(root + "/Bad.qlr", "{\"a\":1}" + bytes);
        EXPECT_EQ(qlr::read_limited(root + "/Bad.qlr").error(),
                  "stream did not contain valid UTF-8")
            << testing::PrintToString(bytes);
    }
}

TEST_F(user_files, reports_a_missing_file_or_folder_and_a_folder_with_the_os_text) {
    fs::create_directory(root + "/Old.qlr");
    EXPECT_EQ(qlr::read_limited(root + "/Missing.qlr").error(), err(ENOENT));
    EXPECT_EQ(qlr::read_limited(root + "/Nowhere/Plan.qlr").error(), err(ENOENT));
    EXPECT_EQ(qlr::read_limited(root + "/Old.qlr").error(), err(EISDIR));
    // Pins the wording of err() to a literal; the other checks call err() on the expected side and
    // would not notice if its format changed.
    EXPECT_EQ(err(ENOENT), "No such file or directory (os error 2)");
}

TEST_F(user_files, a_device_or_pipe_named_like_a_budget_neither_hangs_nor_floods_memory) {
    fs::create_symlink("/dev/zero", root + "/Zero.qlr");
    ASSERT_EQ(::mkfifo((root + "/Pipe.qlr").c_str(), 0600), 0);
    // /dev/zero never ends and has no useful size, so only a cap on the bytes actually read can
    // stop this.
    EXPECT_EQ(qlr::read_limited(root + "/Zero.qlr").error(), "The file is too large.");
    // No writer has the pipe open, so a blocking open would wait forever; a non-blocking one meets
    // end of file at once and gives an empty text.
    EXPECT_EQ(*qlr::read_limited(root + "/Pipe.qlr"), "");
    // Nobody reads the FIFO at the temporary name: the write fails rather than wait for one.
    put(root + "/Piped.qlr", "old");
    ASSERT_EQ(::mkfifo((root + "/Piped.qlr-saving").c_str(), 0600), 0);
    EXPECT_EQ(qlr::write_text(root + "/Piped.qlr", "new").error(), err(ENXIO));
    EXPECT_EQ(contents(root + "/Piped.qlr"), "old");
}

TEST_F(user_files, read_text_checks_the_path_before_the_disk) {
    put(root + "/Plan.QLR", "{}");
    EXPECT_EQ(*qlr::read_text(root + "/Plan.QLR"), "{}");
    // Neither file exists, so getting the extension error here instead of ENOENT proves that the
    // path is checked first.
    EXPECT_EQ(qlr::read_text(root + "/Missing.txt").error(), not_supported);
    EXPECT_EQ(qlr::read_text(root + "/Missing.qlr").error(), err(ENOENT));
}

TEST_F(user_files, write_text_replaces_the_target_and_leaves_no_temporary_file) {
    const std::string target = root + "/Plan.qlr";
    // Longer than the new text, so any old bytes left behind the new ones would show up in the
    // comparison.
    put(target, std::string(1000, 'x'));
    EXPECT_EQ(*qlr::write_text(target, "{\"v\":\"é\"}"), nullptr);
    EXPECT_EQ(contents(target), "{\"v\":\"é\"}");
    EXPECT_FALSE(exists(root + "/Plan.qlr-saving"));
    EXPECT_EQ(*qlr::write_text(target, ""), nullptr);
    EXPECT_EQ(contents(target), "");
}

TEST_F(user_files, a_write_into_a_missing_folder_fails_and_creates_nothing) {
    EXPECT_EQ(qlr::write_text(root + "/Nowhere/Plan.qlr", "{}").error(), err(ENOENT));
    EXPECT_FALSE(exists(root + "/Nowhere"));
}

TEST_F(user_files, a_link_at_the_temporary_name_is_removed_and_never_written_through) {
    const std::string target = root + "/Plan.qlr", temp = root + "/Plan.qlr-saving";
    put(root + "/other.txt", "keep");
    // A link to a file that is there, and one to a file that a write through it would create.
    for (const std::string& linked : {root + "/other.txt", root + "/created.txt"}) {
        put(target, "old");
        fs::create_symlink(linked, temp);
        EXPECT_EQ(*qlr::write_text(target, "new"), nullptr) << linked;
        EXPECT_EQ(contents(target), "new");
        // Renaming a link moves the link itself, so a save that kept the planted one would turn
        // the target into a link.
        EXPECT_FALSE(fs::is_symlink(target));
        EXPECT_FALSE(exists(temp));
    }
    EXPECT_EQ(contents(root + "/other.txt"), "keep");
    EXPECT_FALSE(exists(root + "/created.txt"));
}

// Sets the process's umask for the life of a test.
class scoped_umask {
  public:
    // umask() returns the previous mask while setting the new one, so this single call both saves
    // and replaces it. Nested objects unwind in reverse order, each restoring the mask it found.
    explicit scoped_umask(mode_t mask) : old_(::umask(mask)) {}
    ~scoped_umask() { ::umask(old_); }

  private:
    mode_t old_;
};

mode_t mode_of(const std::string& path) {
    struct stat info;
    // lstat looks at a link itself rather than its target. A failure yields 07777, which no test
    // here expects, so a missing file fails the comparison.
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 07777;
}

TEST_F(user_files, a_replaced_file_keeps_its_permissions_and_a_new_one_follows_the_umask) {
    const std::string target = root + "/Plan.qlr", temp = root + "/Plan.qlr-saving";
    const scoped_umask mask(022);
    // With mask 022 an ordinary creation could never give 0666, only 0644, so that case shows the
    // old mode is set explicitly and not left to the umask.
    for (const mode_t mode : {0600, 0640, 0644, 0755, 0666}) {
        put(target, "old");
        ASSERT_EQ(::chmod(target.c_str(), mode), 0);
        // A leftover temporary file of another mode changes nothing.
        put(temp, "left over");
        ASSERT_EQ(::chmod(temp.c_str(), 0644), 0);
        EXPECT_EQ(*qlr::write_text(target, "new"), nullptr);
        EXPECT_EQ(mode_of(target), mode) << std::oct << mode;
        EXPECT_EQ(contents(target), "new");
        // A second save goes through as well.
        EXPECT_EQ(*qlr::write_text(target, "newer"), nullptr);
        EXPECT_EQ(mode_of(target), mode) << std::oct << mode;
        fs::remove(target);
    }
    // New files start from 0666 less the mask: 022 leaves 0644 and 077 leaves 0600. The target
    // must be absent each time, which is why both loops end by removing it.
    for (const auto& [umask, mode] : {std::pair<mode_t, mode_t>{022, 0644}, {077, 0600}}) {
        const scoped_umask inner(umask);
        EXPECT_EQ(*qlr::write_text(target, "{}"), nullptr);
        EXPECT_EQ(mode_of(target), mode) << std::oct << umask;
        fs::remove(target);
    }
}

TEST_F(user_files, a_failed_rename_removes_the_temporary_file) {
    // Makes Plan.qlr a folder with a file in it; rename() refuses to put a plain file over a
    // folder and reports EISDIR.
    put(root + "/Plan.qlr/inside", "");
    EXPECT_EQ(qlr::write_text(root + "/Plan.qlr", "{}").error(), err(EISDIR));
    EXPECT_FALSE(exists(root + "/Plan.qlr-saving"));
}

TEST_F(user_files, the_temporary_file_takes_the_place_of_the_extension) {
    // A folder in the temporary file's place shows which name the write uses.
    fs::create_directory(root + "/Export.qlr-saving");
    EXPECT_EQ(qlr::write_base64(root + "/Export.xlsx", "QUJD").error(), err(EISDIR));
    EXPECT_FALSE(exists(root + "/Export.xlsx"));
}

TEST_F(user_files, write_base64_writes_the_decoded_bytes_after_checking_path_and_data) {
    const std::string book = root + "/Book.xlsx";
    EXPECT_EQ(*qlr::write_base64(book, "QUJD"), nullptr);
    EXPECT_EQ(contents(book), "ABC");
    EXPECT_EQ(*qlr::write_base64(book, ""), nullptr);
    EXPECT_EQ(contents(book), "");

    // "QUJ" lacks its fourth character. In "QU JD" the space is symbol 32 at offset 2, counted
    // from zero.
    EXPECT_EQ(qlr::write_base64(book, "QUJ").error(), "Invalid padding");
    EXPECT_EQ(qlr::write_base64(book, "QU JD").error(), "Invalid symbol 32, offset 2.");
    EXPECT_FALSE(exists(root + "/Book.qlr-saving"));
    // Both the path and the data are bad here; the path error wins.
    EXPECT_EQ(qlr::write_base64(root + "/Plan.qlr", "QU JD").error(), not_supported);
    EXPECT_EQ(qlr::write_text(root + "/Book.xlsx", "{}").error(), not_supported);
    EXPECT_FALSE(exists(root + "/Plan.qlr"));
}

TEST_F(user_files, a_path_with_a_nul_byte_is_refused_rather_than_cut_short) {
    // The 8 counts the NUL. Passed on as a C string, this path would end there and the write would
    // create "a".
    const std::string path = root + std::string("/a\0b.qlr", 8);
    EXPECT_EQ(qlr::write_text(path, "{}").error(), not_supported);
    EXPECT_FALSE(exists(root + "/a"));
}

TEST_F(user_files, file_exists_is_true_only_for_an_accepted_path_to_a_regular_file) {
    put(root + "/Plan.QLR", "{}");
    put(root + "/Notes.txt", "");
    fs::create_directory(root + "/Old.qlr");
    fs::create_symlink(root + "/Plan.QLR", root + "/Link.qlr");
    // A link counts by what it points to, and a refused path answers false rather than an error.
    const std::pair<std::string, bool> paths[] = {
        {root + "/Plan.QLR", true}, {root + "/Link.qlr", true},     {root + "/Notes.txt", false},
        {root + "/Old.qlr", false}, {root + "/Missing.qlr", false}, {"Plan.QLR", false},
    };
    for (const auto& [path, answer] : paths)
        EXPECT_EQ(*qlr::file_exists(path), answer) << path;
}

std::size_t open_descriptors() {
    std::size_t count = 0;
    // The iterator's own descriptor is counted too, but in every call alike, so comparing two
    // counts still works.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

TEST_F(user_files, every_descriptor_is_closed_on_success_and_on_failure) {
    put(root + "/Plan.qlr", "{}");
    put(root + "/Bad.qlr", "\xff");
    put(root + "/Folder.qlr/inside", "");
    // A FIFO with a reader opens as the temporary file and is then refused.
    ASSERT_EQ(::mkfifo((root + "/Pipe.qlr-saving").c_str(), 0600), 0);
    // O_NONBLOCK lets this open return without a writer. The reader is opened before the first
    // count, so it appears in both.
    const int reader = ::open((root + "/Pipe.qlr-saving").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const auto before = open_descriptors();
    // EINVAL is expected in every round, so the refused pipe has to stay at its name; were it
    // removed, the next save would succeed.
    for (int round = 0; round < 3; ++round) {
        EXPECT_TRUE(qlr::read_text(root + "/Plan.qlr"));
        EXPECT_FALSE(qlr::read_text(root + "/Bad.qlr"));
        EXPECT_FALSE(qlr::read_text(root + "/Folder.qlr"));
        EXPECT_TRUE(qlr::write_text(root + "/Plan.qlr", "{}"));
        EXPECT_EQ(qlr::write_text(root + "/Pipe.qlr", "{}").error(), err(EINVAL));
        EXPECT_FALSE(qlr::write_text(root + "/Folder.qlr", "{}"));
    }
    EXPECT_EQ(open_descriptors(), before);
    ::close(reader);
}

} // namespace
