/*
 * Tests the file helpers against a real temporary directory: listing, file info, making, removing
 * and renaming, and the publish functions that replace a target through a temporary copy. Failure
 * cases check the errno carried in ErrorInfo and that the directory holds the same names
 * afterwards. FIFOs, symlinks, dangling links and subdirectories are placed beside regular files
 * to show which calls read, skip or refuse them. Nanosecond times are set so the tests can see
 * whether the fraction of a second survives.
 */
#include "base/file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_env.h"

namespace tovrak {
namespace {

namespace fs = std::filesystem;

// Every name in `dir`, hidden ones included: what a failed write left behind.
std::vector<std::string> AllNames(const std::string& dir) {
  std::vector<std::string> names;
  // directory_iterator skips . and .. but not dot files; sorting makes the list comparable with a
  // fixed vector.
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A modification time with a fraction of a second, set on `path`.
FileTime SetModified(const std::string& path, long long seconds, long nanos) {
  // Access and modification times are both set; a flag of 0 follows a symlink at the path.
  const timespec times[2] = {{seconds, nanos}, {seconds, nanos}};
  EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  // The returned FileTime carries the same nanoseconds, for comparison with what the code reads
  // back.
  return FileTime(std::chrono::seconds(seconds) + std::chrono::nanoseconds(nanos));
}

TEST(FileSystemTest, ListFilesKeepsOnlyVisibleRegularFiles) {
  test::TempDir dir;
  test::Spit(dir / "b.txt", "12345");
  test::Spit(dir / "A.TXT", "");
  test::Spit(dir / ".hidden", "x");
  fs::create_directory(dir / "sub");
  test::Spit(dir / "sub/inner.txt", "x");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
  fs::create_symlink(dir / "b.txt", dir / "link.txt");  // counts as the file it points to
  // The dangling link, the FIFO, the subdirectory and the dot file are all left out of the list
  // below.
  fs::create_symlink(dir / "gone.txt", dir / "dangling");
  const FileTime t = SetModified(dir / "b.txt", 1706680000, 123456789);

  // The result is the same with and without a trailing slash.
  for (const std::string& path : {dir.path(), dir.path() + "/"}) {
    ErrorInfo err;
    const auto files = ListFiles(path, &err);
    ASSERT_TRUE(files) << err.description;
    std::vector<std::string> names;
    for (const FileEntry& f : *files) names.push_back(f.name);
    // A.TXT comes first with size 0 and b.txt second with size 5; link.txt is listed under its own
    // name.
    EXPECT_EQ(names, (std::vector<std::string>{"A.TXT", "b.txt", "link.txt"}));
    EXPECT_EQ((*files)[0].size, 0);
    EXPECT_EQ((*files)[1].size, 5);
    EXPECT_EQ((*files)[1].modified, t);  // the fraction of a second is kept
  }
}

TEST(FileSystemTest, MissingOrWrongDirectoryIsAnError) {
  test::TempDir dir;
  test::Spit(dir / "file", "x");
  struct Case {
    std::string path;
    long errnoValue;
  } cases[] = {{dir / "missing", ENOENT}, {dir / "file", ENOTDIR}};
  for (const Case& c : cases) {
    ErrorInfo err;
    EXPECT_FALSE(ListFiles(c.path, &err)) << c.path;
    EXPECT_EQ(err.number, c.errnoValue) << c.path;
    err = {};
    // A path below a missing directory, or below a file, gives the same errno as listing that
    // directory does.
    EXPECT_FALSE(GetFileInfo(c.path + "/x", &err)) << c.path;
    EXPECT_EQ(err.number, c.errnoValue) << c.path;
  }
}

TEST(FileSystemTest, FileInfoGivesSizeAndTime) {
  test::TempDir dir;
  test::Spit(dir / "f", "abc\r\n");
  const FileTime t = SetModified(dir / "f", 1706680000, 999999999);
  const auto info = GetFileInfo(dir / "f");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->size, 5);
  EXPECT_EQ(info->modified, t);
  // Only whole seconds are kept: 1706680000.999999999 becomes the DateTime of 1706680000 and is
  // not rounded up.
  EXPECT_EQ(LocalDateTime(info->modified),
            DateTime::FromTimeT(1706680000));  // the fraction is dropped
}

TEST(FileSystemTest, MakeDirectoryMakesParentsAndRefusesAFileInTheWay) {
  test::TempDir dir;
  ErrorInfo err;
  EXPECT_TRUE(MakeDirectory(dir / "a/b/c", &err)) << err.description;
  EXPECT_TRUE(DirExists(dir / "a/b/c"));
  // Making a directory that already exists succeeds, with or without a trailing slash.
  EXPECT_TRUE(MakeDirectory(dir / "a/b/c/"));  // already there
  test::Spit(dir / "a/f", "x");
  EXPECT_FALSE(MakeDirectory(dir / "a/f", &err));
  // A regular file where the directory should be gives EEXIST, and making a directory beneath that
  // file fails without touching it.
  EXPECT_EQ(err.number, EEXIST);
  EXPECT_FALSE(MakeDirectory(dir / "a/f/g"));
  EXPECT_EQ(test::Slurp(dir / "a/f"), "x");
}

TEST(FileSystemTest, RemoveRenameAndCurrentDirectoryReportFailures) {
  test::TempDir dir;
  fs::create_directory(dir / "sub");
  ErrorInfo err;
  // RemoveFile fails on a directory and leaves it in place.
  EXPECT_FALSE(RemoveFile(dir / "sub", &err));  // never a directory
  EXPECT_TRUE(DirExists(dir / "sub"));
  EXPECT_FALSE(RemoveFile(dir / "missing", &err));
  EXPECT_EQ(err.number, ENOENT);

  test::Spit(dir / "from", "new");
  test::Spit(dir / "to", "old");
  // Rename replaces an existing target; afterwards only sub and to remain, and to holds the
  // source's contents.
  EXPECT_TRUE(RenameFile(dir / "from", dir / "to"));
  EXPECT_EQ(AllNames(dir.path()), (std::vector<std::string>{"sub", "to"}));
  EXPECT_EQ(test::Slurp(dir / "to"), "new");
  // The source is gone after the first rename, so a second rename fails with ENOENT.
  EXPECT_FALSE(RenameFile(dir / "from", dir / "to", &err));
  EXPECT_EQ(err.number, ENOENT);

  const auto cwd = fs::current_path();
  EXPECT_FALSE(SetCurrentDirectory(dir / "missing", &err));
  EXPECT_EQ(err.number, ENOENT);
  // A failed change leaves the current directory where it was.
  EXPECT_EQ(fs::current_path(), cwd);
}

// A copy that fails leaves the target as it was and no temporary file; the
// source of a failed move stays.
TEST(FileSystemTest, FailedPublishLeavesTargetWhole) {
  test::TempDir dir;
  test::Spit(dir / "target", "old contents");
  fs::create_directory(dir / "busy");
  test::Spit(dir / "busy/keep", "x");
  test::Spit(dir / "source", "new contents");
  struct Case {
    const char* what;
    std::string source, target;
  } cases[] = {
      {"missing source", dir / "missing", dir / "target"},
      {"rename over a non-empty directory", dir / "source", dir / "busy"},
  };
  for (const Case& c : cases) {
    const auto before = AllNames(dir.path());
    ErrorInfo err;
    EXPECT_FALSE(PublishCopy(c.source, c.target, &err)) << c.what;
    EXPECT_NE(err.number, 0) << c.what;
    // The description ends with the target path.
    EXPECT_TRUE(err.description.ends_with(": " + c.target)) << err.description;
    EXPECT_FALSE(PublishMove(c.source, c.target)) << c.what;
    // The names are the same as before: no temporary copy is left behind, and neither the source
    // nor the target has moved.
    EXPECT_EQ(AllNames(dir.path()), before) << c.what;
  }
  EXPECT_EQ(test::Slurp(dir / "target"), "old contents");
  EXPECT_EQ(test::Slurp(dir / "busy/keep"), "x");
  EXPECT_EQ(test::Slurp(dir / "source"), "new contents");

  // Whole writes keep the same promise.
  ErrorInfo err;
  // Writing whole bytes to a directory path fails with EISDIR and leaves no temporary file either.
  EXPECT_FALSE(WriteFileBytesAtomic(dir / "busy", "bytes", &err));
  EXPECT_EQ(err.number, EISDIR);
  EXPECT_EQ(AllNames(dir.path()), (std::vector<std::string>{"busy", "source", "target"}));
}

TEST(FileSystemTest, PublishReplacesTargetAndKeepsTimeWhenAsked) {
  test::TempDir dir;
  test::Spit(dir / "source", "new contents");
  test::Spit(dir / "target", "old");
  const FileTime t = SetModified(dir / "source", 1706680000, 250000000);
  // keepTime copies the source's modification time to the target, including the fraction of a
  // second.
  ASSERT_TRUE(PublishCopy(dir / "source", dir / "target", nullptr, /*keepTime=*/true));
  EXPECT_EQ(test::Slurp(dir / "target"), "new contents");
  EXPECT_EQ(GetFileInfo(dir / "target")->modified, t);

  ASSERT_TRUE(PublishMove(dir / "source", dir / "moved"));
  // The move leaves no source behind.
  EXPECT_EQ(AllNames(dir.path()), (std::vector<std::string>{"moved", "target"}));
  EXPECT_EQ(test::Slurp(dir / "moved"), "new contents");
}

// What others put in a directory is read only when it is a regular file: a
// link is refused where the caller says so, and a FIFO fails at once
// instead of waiting for a writer that never comes.
TEST(FileSystemTest, OpensOfFilesFromOutsideRefuseLinksAndNeverWaitOnAFifo) {
  test::TempDir dir;
  test::Spit(dir / "real.txt", "abc");
  fs::create_symlink(dir / "real.txt", dir / "link.txt");
  ASSERT_EQ(::mkfifo((dir / "pipe.txt").c_str(), 0644), 0);
  fs::create_symlink(dir / "pipe.txt", dir / "pipelink.txt");
  fs::create_directory(dir / "sub.txt");
  struct Case {
    std::string name;
    bool opensFollowing, opensRefusing;
  } cases[] = {{"real.txt", true, true},
               {"link.txt", true, false},
               {"pipe.txt", false, false},
               {"pipelink.txt", false, false},
               {"sub.txt", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ErrorInfo err;
    // When following links, a link to a regular file opens; when refusing them, only the plain
    // file opens. A FIFO, a link to a FIFO and a directory fail in both modes.
    EXPECT_EQ(OpenForReading(dir / c.name, &err, Links::kFollow) != nullptr, c.opensFollowing);
    EXPECT_EQ(OpenForReading(dir / c.name, &err, Links::kRefuse) != nullptr, c.opensRefusing);
    if (!c.opensRefusing) {
      EXPECT_EQ(err.number, kNotRegularFile);
    }
    // A file published or moved from outside is read the same way.
    const auto before = AllNames(dir.path());
    // PublishCopy succeeds exactly where the refusing open does, so it does not follow links; each
    // failure leaves the names as they were.
    EXPECT_EQ(PublishCopy(dir / c.name, dir / "copy.txt", &err), c.opensRefusing);
    if (c.opensRefusing) {
      EXPECT_EQ(test::Slurp(dir / "copy.txt"), "abc");
      fs::remove(dir / "copy.txt");
    } else {
      EXPECT_EQ(err.number, kNotRegularFile);
      EXPECT_FALSE(PublishMove(dir / c.name, dir / "moved.txt"));
    }
    EXPECT_EQ(AllNames(dir.path()), before);
  }
}

TEST(FileSystemTest, ListEntriesSeesALinkAsALink) {
  test::TempDir dir;
  test::Spit(dir / "a.txt", "12345");
  fs::create_symlink(dir / "a.txt", dir / "b.txt");
  fs::create_symlink(dir / "gone.txt", dir / "c.txt");
  ASSERT_EQ(::mkfifo((dir / "d.txt").c_str(), 0644), 0);
  fs::create_directory(dir / "e.txt");
  test::Spit(dir / ".f.txt", "x");
  const auto entries = ListEntries(dir.path());
  ASSERT_TRUE(entries);
  std::vector<std::string> seen;
  for (const DirEntry& e : *entries)
    seen.push_back(e.name + ":" + std::to_string(static_cast<int>(e.kind)) + ":" +
                   std::to_string(e.size));
  // Dot files are listed here. Each link is kind 1 with size 0, whether or not its target exists.
  // The FIFO and the directory are kind 2 with size 0, and a regular file is kind 0 with its own
  // size.
  EXPECT_EQ(seen, (std::vector<std::string>{".f.txt:0:1", "a.txt:0:5", "b.txt:1:0", "c.txt:1:0",
                                            "d.txt:2:0", "e.txt:2:0"}));
}

// A name as long as the system allows (255 bytes) still publishes and moves:
// the temporary copy has a short name of its own.
TEST(FileSystemTest, PublishWorksForTheLongestLegalName) {
  test::TempDir dir;
  fs::create_directory(dir / "to");
  // 251 letters plus .txt make 255 bytes.
  const std::string name = std::string(251, 'P') + ".txt";
  test::Spit(dir / name, "long");
  ErrorInfo err;
  ASSERT_TRUE(PublishCopy(dir / name, dir / ("to/" + name), &err)) << err.description;
  fs::remove(dir / ("to/" + name));
  ASSERT_TRUE(PublishMove(dir / name, dir / ("to/" + name), &err)) << err.description;
  // After the move, the target directory holds just the file and the source directory holds just
  // to.
  EXPECT_EQ(AllNames(dir / "to"), std::vector<std::string>{name});
  EXPECT_EQ(AllNames(dir.path()), std::vector<std::string>{"to"});
  EXPECT_EQ(test::Slurp(dir / ("to/" + name)), "long");
}

}  // namespace
}  // namespace tovrak
