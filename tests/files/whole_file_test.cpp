// Files written whole or not at all: failed writes leave what was there,
// targets that are no regular file are never removed, a symlink is
// followed, and two writers of one name never mix their files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "files/graph_file.h"
#include "offscreen.h"
#include "support.h"
#include "measure/sweep_graph.h"
#include "app/generator.h"
#include "wholefile.h"
#include "write_failure.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes as given. The stream is a temporary, so it is flushed and closed
// when the statement ends, and the file is complete on return.
void put_file(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Longer than the largest budget in the failure cases (9999), so each of those writes runs out
// before its end.
const std::string new_text(10000, 'n');

TEST(WholeFile, FailedWriteLeavesTheOldFileAndNoTemporary) {
    struct {
        // How much may be written before writes start to fail; 9999 is one byte short of new_text.
        long budget;
        int error;
        // The expected result: ENOSPC and EDQUOT both count as WHOLE_FULL, EIO as
        // WHOLE_WRITE_ERROR.
        int cause;
    } cases[] = {
        {0, ENOSPC, WHOLE_FULL},    {1, ENOSPC, WHOLE_FULL},       {4096, ENOSPC, WHOLE_FULL},
        {9999, ENOSPC, WHOLE_FULL}, {100, EIO, WHOLE_WRITE_ERROR}, {0, EDQUOT, WHOLE_FULL},
    };
    std::string dir = enter_scratch_dir("tests-files/whole_failed");
    put_file("old.txt", "the old file\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.budget);
        {
            // Lives just for this block, so the checks after it and the successful save at the end
            // run with working writes.
            failing_writes fail(c.budget, c.error);
            EXPECT_EQ(write_whole("old.txt", new_text.data(), new_text.size()), c.cause);
            EXPECT_EQ(write_whole("new.txt", new_text.data(), new_text.size()), c.cause);
        }
        EXPECT_EQ(read_file("old.txt"), "the old file\n");
        EXPECT_EQ(names_in(dir), std::set<std::string>{"old.txt"});
    }
    // The same call that failed above now succeeds, so the failures came from the budget and left
    // nothing behind that blocks a later save.
    EXPECT_EQ(write_whole("old.txt", new_text.data(), new_text.size()), WHOLE_DONE);
    EXPECT_EQ(read_file("old.txt"), new_text);
    EXPECT_EQ(names_in(dir), std::set<std::string>{"old.txt"});
}

// Written as it is made: nothing under the name until the close keeps it;
// a close that does not keep it, or a write that fails on the way, leaves
// the old file and no temporary one.
TEST(WholeFile, AFileWrittenAsItIsMadeAppearsOnlyWhenKept) {
    std::string dir = enter_scratch_dir("tests-files/whole_streamed");
    put_file("old.txt", "the old file\n");
    // Returns the cause from the open if that failed, otherwise the one from the close. The
    // results of whole_put are not looked at: an error on the way has to be remembered by the
    // writer and reported by whole_close.
    auto stream = [&](const char* name, bool keep, long budget) {
        int cause = WHOLE_DONE;
        whole_writer* w = whole_open(name, &cause);
        EXPECT_NE(w, nullptr) << cause;
        if (!w) return cause;
        // Set up after whole_open, so the budget covers the ten puts and the close but not the
        // open.
        failing_writes fail(budget);
        for (int i = 0; i < 10; i++) whole_put(w, new_text.data(), new_text.size());
        EXPECT_EQ(read_file("old.txt"), "the old file\n") << "replaced before the close";
        return whole_close(w, keep);
    };
    // Dropping the file on request is no failure, hence WHOLE_DONE although nothing is kept.
    EXPECT_EQ(stream("old.txt", false, 1 << 30), WHOLE_DONE);
    EXPECT_EQ(stream("new.txt", false, 1 << 30), WHOLE_DONE);
    // The ten puts make 100000 bytes, so a budget of 50000 gives out half way, and keep set to
    // true must not save the partial file.
    EXPECT_EQ(stream("old.txt", true, 50000), WHOLE_FULL);
    EXPECT_EQ(names_in(dir), std::set<std::string>{"old.txt"});
    EXPECT_EQ(read_file("old.txt"), "the old file\n");
    EXPECT_EQ(stream("old.txt", true, 1 << 30), WHOLE_DONE);
    EXPECT_EQ(read_file("old.txt").size(), 10 * new_text.size());
    EXPECT_EQ(names_in(dir), std::set<std::string>{"old.txt"});
    int cause = WHOLE_DONE;
    // A directory is refused at the open already, with a null writer and the cause set, so there
    // is nothing to close.
    EXPECT_EQ(whole_open(dir.c_str(), &cause), nullptr);
    EXPECT_EQ(cause, WHOLE_BAD_NAME);
}

TEST(WholeFile, ReplacedFileKeepsItsPermissions) {
    enter_scratch_dir("tests-files/whole_mode");
    put_file("kept.txt", "old");
    chmod("kept.txt", 0640);
    ASSERT_EQ(write_whole("kept.txt", "new", 3), WHOLE_DONE);
    struct stat st {};
    ASSERT_EQ(stat("kept.txt", &st), 0);
    // The mask drops the file type bits from st_mode and leaves the permission bits to compare.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(read_file("kept.txt"), "new");
}

TEST(WholeFile, SymlinkIsFollowedAndStaysASymlink) {
    std::string dir = enter_scratch_dir("tests-files/whole_symlink");
    fs::create_directory("real");
    put_file("real/data.txt", "old");
    fs::create_symlink("real/data.txt", "link.txt");
    {
        // Two of the eight bytes fit, so the write through the link fails part way.
        failing_writes fail(2);
        EXPECT_EQ(write_whole("link.txt", "new data", 8), WHOLE_FULL);
    }
    EXPECT_TRUE(fs::is_symlink("link.txt"));
    EXPECT_EQ(read_file("real/data.txt"), "old");
    // The link's target lives in this directory, so a leftover temporary could be here as well as
    // beside the link.
    EXPECT_EQ(names_in(dir + "/real"), std::set<std::string>{"data.txt"});

    ASSERT_EQ(write_whole("link.txt", "new data", 8), WHOLE_DONE);
    EXPECT_TRUE(fs::is_symlink("link.txt"));
    EXPECT_EQ(fs::read_symlink("link.txt"), "real/data.txt");
    EXPECT_EQ(read_file("real/data.txt"), "new data");
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"link.txt", "real"}));
    EXPECT_EQ(names_in(dir + "/real"), std::set<std::string>{"data.txt"});

    // A link to a name not yet taken makes the file it names.
    fs::create_symlink("real/later.txt", "ahead.txt");
    ASSERT_EQ(write_whole("ahead.txt", "later", 5), WHOLE_DONE);
    EXPECT_TRUE(fs::is_symlink("ahead.txt"));
    EXPECT_EQ(read_file("real/later.txt"), "later");
}

// What the writer must never remove or replace, and the cause it gives.
TEST(WholeFile, TargetsThatAreNoRegularFileAreNeverRemoved) {
    std::string dir = enter_scratch_dir("tests-files/whole_targets");
    fs::create_directory("empty");
    ASSERT_EQ(mkfifo("fifo", 0644), 0);
    // Making a device node usually takes root. Without it the device checks are left out and the
    // others still run.
    bool have_device = mknod("null", S_IFCHR | 0666, makedev(1, 3)) == 0;  // as /dev/null
    bool have_full = fs::exists("/dev/full");
    if (have_full) fs::create_symlink("/dev/full", "full-link");

    EXPECT_EQ(write_whole("empty", "x", 1), WHOLE_BAD_NAME);
    EXPECT_TRUE(fs::is_directory("empty"));
    EXPECT_TRUE(fs::is_empty("empty"));

    // A reader keeps the FIFO's open from blocking; the write then fails.
    int reader = open("fifo", O_RDONLY | O_NONBLOCK);
    // O_NONBLOCK lets this open return at once although the FIFO has no writer yet.
    ASSERT_GE(reader, 0);
    {
        failing_writes fail(0);
        EXPECT_EQ(write_whole("fifo", "x", 1), WHOLE_FULL);
    }
    EXPECT_EQ(write_whole("fifo", "ok", 2), WHOLE_DONE);
    char got[4] = {};
    // Up to four bytes are asked for, so getting exactly two also shows that the failed write
    // before left no byte in the FIFO.
    EXPECT_EQ(read(reader, got, sizeof got), 2);
    close(reader);
    EXPECT_TRUE(fs::is_fifo("fifo"));

    if (have_device) {
        {
            failing_writes fail(0);
            EXPECT_EQ(write_whole("null", "x", 1), WHOLE_FULL);
        }
        EXPECT_EQ(write_whole("null", "x", 1), WHOLE_DONE);
        EXPECT_TRUE(fs::is_character_file("null"));
    }
    if (have_full) {
        // No failing_writes is needed here, as the device itself answers each write with ENOSPC.
        EXPECT_EQ(write_whole("full-link", "x", 1), WHOLE_FULL);
        EXPECT_TRUE(fs::is_symlink("full-link"));
        EXPECT_TRUE(fs::is_character_file("/dev/full"));
    }
    std::set<std::string> expected = {"empty", "fifo"};
    if (have_device) expected.insert("null");
    if (have_full) expected.insert("full-link");
    EXPECT_EQ(names_in(dir), expected);
    // Comes last, so that the checks above have run before the test is marked as skipped.
    if (!have_device) GTEST_SKIP() << "mknod refused: the device node case did not run";
}

TEST(WholeFile, BadNamesAreNamedSo) {
    enter_scratch_dir("tests-files/whole_names");
    EXPECT_EQ(write_whole("", "x", 1), WHOLE_BAD_NAME);
    EXPECT_EQ(write_whole("no-such-dir/x", "x", 1), WHOLE_BAD_NAME);
    // 300 characters is over the 255 that common Linux filesystems allow for one name.
    EXPECT_EQ(write_whole(std::string(300, 'x').c_str(), "x", 1), WHOLE_BAD_NAME);
}

// The graph of one of the two programs below.
void set_graph(int k) {
    multi_count = (int16_t)(k + 1);
    step_count = (int16_t)(100 + k);
    mult_factor = k ? 2.0f : 0.5f;
    // The fills share no value: k = 0 gives 0 to 88, k = 1 gives 159 to 255. A file holding parts
    // of both can therefore equal neither reference.
    for (size_t i = 0; i < sizeof graph_buf; i++) graph_buf[i] = (uint8_t)(k ? 255 - i % 97 : i % 89);
}

// Two programs save one name over and over; every read of it gives one of
// the two files whole.
TEST(WholeFile, TwoProgramsSavingOneNameNeverMix) {
    std::string error;
    ASSERT_TRUE(boot_offscreen({.input = "none", .printer = "none"}, error)) << error;
    std::string dir = enter_scratch_dir("tests-files/whole_race");
    set_graph(1);
    ASSERT_TRUE(graph_save("same"));
    const std::string b = read_file("same.vel");
    // Graph 0 is saved last, so a whole file is in place before the children start and the first
    // read below already finds one.
    set_graph(0);
    ASSERT_TRUE(graph_save("same"));
    const std::string a = read_file("same.vel");
    ASSERT_EQ(a.size(), 7012u);
    ASSERT_NE(a, b);
    pid_t kids[2];
    for (int k = 0; k < 2; k++) {
        // Forked after the boot, so each child starts with its own copy of the program's state and
        // set_graph in one does not touch the other.
        kids[k] = fork();
        ASSERT_GE(kids[k], 0);
        if (kids[k] == 0) {
            set_graph(k);
            int failures = 0;
            for (int i = 0; i < 500; i++) failures += !graph_save("same");
            // _exit skips the exit handlers and stream buffers inherited from the test process.
            // The count is reduced to 0 or 1 because an exit status keeps eight bits: 256 failures
            // would read as 0.
            _exit(failures ? 1 : 0);
        }
    }
    int reads = 0, mixed = 0, done = 0;
    int status[2] = {0, 0};
    bool finished[2] = {false, false};
    // Reads go on until both children are reaped; WNOHANG keeps waitpid from holding up the
    // reading while they save.
    while (done < 2) {
        std::string got = read_file("same.vel");
        reads++;
        // Anything but an exact match counts, so a cut-off file is caught as well as a blend of
        // the two.
        if (got != a && got != b) mixed++;
        for (int k = 0; k < 2; k++)
            if (!finished[k] && waitpid(kids[k], &status[k], WNOHANG) == kids[k]) {
                finished[k] = true;
                done++;
            }
    }
    EXPECT_EQ(mixed, 0) << "of " << reads << " reads";
    EXPECT_GT(reads, 1);
    for (int k = 0; k < 2; k++) EXPECT_TRUE(WIFEXITED(status[k]) && WEXITSTATUS(status[k]) == 0);
    // After a thousand competing saves the one name is left, with no temporary from either child.
    EXPECT_EQ(names_in(dir), std::set<std::string>{"same.vel"});
}

}  // namespace
