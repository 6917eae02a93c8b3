/*
 * Tests of `readRegularFile`, `writeFileSafely` and `SafeWrite`, run in a throwaway scratch
 * folder. The tests check four things: special nodes are refused, a replaced file keeps its mode,
 * symbolic links are followed, and an unfinished or refused write leaves the target as it was.
 * `SafeWrite` stages bytes in a hidden temporary file beside the target, named after it. That file
 * is dropped if `commit` is never reached. Most tests end by listing the folder, which proves no
 * temporary file was left behind.
 */
#include <gtest/gtest.h>

#include "SpecialFiles.h"
#include "files/SafeWrite.h"

#include <climits>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using quorin::PlainScratchFolder;

// Reads the whole file in binary mode, so the bytes compare exactly; a missing file gives an empty
// string.
std::string contents (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// `chmod` runs after writing, so the file gets exactly `mode` whatever the umask is.
void put (const std::string& path, const std::string& bytes, mode_t mode = 0644)
{
    std::ofstream (path, std::ios::binary) << bytes;
    ::chmod (path.c_str(), mode);
}

mode_t modeOf (const std::string& path)
{
    struct stat info {};
    ::stat (path.c_str(), &info);
    // Keeps only the permission bits, including setuid, setgid and sticky, and drops the file-type
    // bits; if `stat` fails, the zeroed struct gives 0.
    return info.st_mode & 07777;
}

std::vector<std::string> namesIn (const std::string& folder)
{
    std::vector<std::string> names;
    if (auto* dir = ::opendir (folder.c_str()))
    {
        // Skips "." and "..". The names are sorted afterwards, so the listing can be compared with
        // a literal vector in any directory order; a folder that cannot be opened gives an empty
        // list.
        while (auto* entry = ::readdir (dir))
            if (std::string (entry->d_name) != "." && std::string (entry->d_name) != "..")
                names.push_back (entry->d_name);
        ::closedir (dir);
    }
    std::sort (names.begin(), names.end());
    return names;
}
} // namespace

// Neither reading nor replacing may block on, rename or replace a node that is
// not a regular file; each is refused with what it is.
TEST (SafeWrite, RefusesEveryNodeThatIsNotARegularFile)
{
    PlainScratchFolder scratch;
    quorin::SpecialFiles special (scratch.path);
    if (! special.deviceMade)
        std::cout << "mknod is not permitted here: the character device is left out\n";

    for (const auto& node : special.nodes())
    {
        // Keeps the text from the last "a " to the end, so a description ending "a socket" yields
        // "a socket" for the expected reason "it is a socket, not a regular file".
        const auto kind = node.what.substr (node.what.rfind ("a "));
        // Starts non-empty, so the check below proves a refused read clears the output.
        std::string bytes = "untouched";
        const auto readProblem = quorin::readRegularFile (node.path, 1000, bytes);
        EXPECT_NE (readProblem.find ("not a regular file"), std::string::npos) << node.what << ": " << readProblem;
        EXPECT_TRUE (bytes.empty()) << node.what;

        const auto writeProblem = quorin::writeFileSafely (node.path, "new");
        // Both calls must report the same reason for the same node.
        EXPECT_EQ (writeProblem, readProblem) << node.what;
        EXPECT_EQ (writeProblem, "it is " + kind + ", not a regular file") << node.what;
        EXPECT_TRUE (special.untouched (node)) << node.what;
    }
    // The folder holds only the special nodes, so any extra entry would be a temporary file left
    // by a refused write.
    EXPECT_EQ (namesIn (scratch.path).size(), special.nodes().size()) << "no temporary file is left";
}

TEST (SafeWrite, ReplacesAFileKeepingItsModeAndFollowsLinks)
{
    PlainScratchFolder scratch;
    const auto file = scratch / "a.state";
    // The 0600 mode differs from the default, so the check after the write shows the mode was
    // carried over rather than recreated.
    put (file, "old", 0600);

    ASSERT_EQ (quorin::writeFileSafely (file, "new"), "");
    EXPECT_EQ (contents (file), "new");
    EXPECT_EQ (modeOf (file), 0600u);

    // Through a chain of links, relative and absolute: the file they name is
    // replaced and the links stay links.
    ::mkdir ((scratch / "sub").c_str(), 0755);
    // "../a.state" resolves from the folder "sub", so the link names scratch/a.state.
    ASSERT_EQ (::symlink ("../a.state", (scratch / "sub/rel").c_str()), 0);
    // "abs" points at the relative link, making a chain of two links to one file.
    ASSERT_EQ (::symlink ((scratch / "sub/rel").c_str(), (scratch / "abs").c_str()), 0);
    ASSERT_EQ (quorin::writeFileSafely (scratch / "abs", "linked"), "");
    EXPECT_EQ (contents (file), "linked");
    struct stat info {};
    // `lstat` examines the link itself, so this shows "abs" was not replaced by a regular file.
    ASSERT_EQ (::lstat ((scratch / "abs").c_str(), &info), 0);
    EXPECT_TRUE (S_ISLNK (info.st_mode));

    // A link to a file not there yet creates that file.
    ASSERT_EQ (::symlink ("later.state", (scratch / "dangling").c_str()), 0);
    // The new file is made at the name the link points to, resolved from the link's folder.
    ASSERT_EQ (quorin::writeFileSafely (scratch / "dangling", "made"), "");
    EXPECT_EQ (contents (scratch / "later.state"), "made");

    // A new file gets the usual permissions under the umask.
    const auto mask = ::umask (022);
    // With umask 022, a file created with 0666 comes out as 0644. The old mask is restored
    // straight after, so later tests are not affected.
    ASSERT_EQ (quorin::writeFileSafely (scratch / "fresh", "x"), "");
    ::umask (mask);
    EXPECT_EQ (modeOf (scratch / "fresh"), 0644u);

    // The links are still present and no temporary files remain.
    EXPECT_EQ (namesIn (scratch.path), (std::vector<std::string> { "a.state", "abs", "dangling", "fresh", "later.state", "sub" }));
}

TEST (SafeWrite, LeavesTheTargetAloneWhenItCannotFinish)
{
    PlainScratchFolder scratch;
    const auto file = scratch / "kept";
    put (file, "old", 0444);
    // Mode 0444 is refused by reading the mode bits, not by relying on a failed open, which root
    // could pass.
    EXPECT_EQ (quorin::writeFileSafely (file, "new"), "the file is read-only") << "refused even for root";
    EXPECT_EQ (contents (file), "old");

    // Abandoned before commit: the temporary file goes, the target stays.
    ::chmod (file.c_str(), 0644);
    {
        // The scope ends before the check below, so the destructor runs without a commit.
        quorin::SafeWrite write;
        ASSERT_EQ (write.begin (file), "");
        EXPECT_EQ (write.write ("half", 4), "");
        // `rfind` at position 0 tests only for a prefix, because the rest of the temporary name
        // varies.
        EXPECT_EQ (write.temporaryPath().rfind (scratch / ".kept.saving-", 0), 0u) << write.temporaryPath();
    }
    EXPECT_EQ (contents (file), "old");

    // Without replacing, an existing target is kept.
    quorin::SafeWrite write;
    // The naming function gets the target's name and an attempt number. Attempt 0 gives
    // ".kept.part" and attempt 2 would give ".kept.part2".
    ASSERT_EQ (write.begin (file, [] (const std::string& name, int attempt) { return "." + name + ".part" + (attempt > 0 ? std::to_string (attempt) : ""); }), "");
    EXPECT_EQ (write.temporaryPath(), scratch / ".kept.part");
    EXPECT_EQ (write.write ("new", 3), "");
    // `commit(false)` will not replace an existing target and returns the fixed reason.
    EXPECT_EQ (write.commit (false), quorin::SafeWrite::kExistsReason);
    EXPECT_EQ (contents (file), "old");

    // A folder that does not exist fails the write and is not created.
    EXPECT_NE (quorin::writeFileSafely (scratch / "no-folder/file", "x"), "");
    // Both temporary files are gone and the target alone remains.
    EXPECT_EQ (namesIn (scratch.path), std::vector<std::string> { "kept" });
}

TEST (SafeWrite, ReadsOnlyWhatFitsTheBound)
{
    PlainScratchFolder scratch;
    put (scratch / "f", "12345");
    std::string bytes;
    // The bound is inclusive: five bytes fit a bound of 5.
    EXPECT_EQ (quorin::readRegularFile (scratch / "f", 5, bytes), "");
    EXPECT_EQ (bytes, "12345");
    // One byte over the bound refuses the whole read and leaves the output empty.
    EXPECT_EQ (quorin::readRegularFile (scratch / "f", 4, bytes), "it is larger than 4 bytes");
    EXPECT_TRUE (bytes.empty());
    // A missing file reports the system's error text.
    EXPECT_EQ (quorin::readRegularFile (scratch / "missing", 4, bytes), "No such file or directory");
}

// A target whose name is as long as names go: its temporary file's name is
// shortened, not refused by the file system.
TEST (SafeWrite, WritesATargetWithTheLongestName)
{
    PlainScratchFolder scratch;
    // A name of `NAME_MAX` characters leaves no room for a prefix or suffix, so the temporary name
    // must be shortened.
    const std::string name (NAME_MAX, 'n');
    EXPECT_EQ (quorin::writeFileSafely (scratch / name, "x"), "");
    EXPECT_EQ (contents (scratch / name), "x");
    // Only the target remains, so the shortened temporary file was renamed over it.
    EXPECT_EQ (namesIn (scratch.path), std::vector<std::string> { name });
}
