/*
 * The path helpers split a file name off at either separator, strip an extension, append a
 * separator, and tell a file from a directory.
 */
#include "base/paths.h"

#include <gtest/gtest.h>

#include "support/test_env.h"

namespace tovrak {
namespace {

TEST(PathsTest, GetFileName) {
  // Both "\\" and "/" count as separators, whichever platform the path comes from.
  EXPECT_EQ(GetFileName("C:\\FTP\\PO\\P001.txt"), "P001.txt");
  EXPECT_EQ(GetFileName("/srv/FTPDir/StoreDD/P001.txt"), "P001.txt");
  EXPECT_EQ(GetFileName("P001.txt"), "P001.txt");
  // A path that ends with a separator has an empty file name.
  EXPECT_EQ(GetFileName("C:\\FTP\\"), "");
  EXPECT_EQ(GetFileName("\\P001.txt"), "P001.txt");
  EXPECT_EQ(GetFileName(""), "");
}

TEST(PathsTest, GetFileNameNoExt) {
  EXPECT_EQ(GetFileNameNoExt("P001.txt"), "P001");
  EXPECT_EQ(GetFileNameNoExt("archive.tar.gz"), "archive.tar");
  EXPECT_EQ(GetFileNameNoExt(".txt"), "");
  // The cut is made at the last dot anywhere in the string, not only in the final component, and a
  // string with no dot comes back whole.
  EXPECT_EQ(GetFileNameNoExt("C:\\a.b\\file"), "C:\\a");  // the dot may lie in a directory
  EXPECT_EQ(GetFileNameNoExt("noext"), "noext");
}

TEST(PathsTest, AddPathSep) {
  EXPECT_EQ(AddPathSep("C:\\FTP", "\\"), "C:\\FTP\\");
  EXPECT_EQ(AddPathSep("C:\\FTP\\", "\\"), "C:\\FTP\\");
  // An empty path stays empty instead of becoming a root.
  EXPECT_EQ(AddPathSep("", "/"), "");
  EXPECT_EQ(AddPathSep("/srv", "/"), "/srv/");
}

TEST(PathsTest, FileAndDirectoryExistAreExclusive) {
  test::TempDir dir;
  const std::string file = dir / "a.txt";
  FILE* f = fopen(file.c_str(), "w");
  fclose(f);
  EXPECT_TRUE(FileExists(file));
  EXPECT_FALSE(DirExists(file));
  EXPECT_TRUE(DirExists(dir.path()));
  EXPECT_FALSE(FileExists(dir.path()));
  EXPECT_FALSE(FileExists(dir / "missing"));
  EXPECT_FALSE(DirExists(""));
  // The name is checked literally, with no pattern matching.
  EXPECT_FALSE(FileExists(dir / "*.txt"));  // no wildcards
}

}  // namespace
}  // namespace tovrak
