/*
 * TextFileReader yields numbered lines decoded from CP950 and marks a line it cannot decode with
 * nullopt. AppendCp950 and WriteFileCp950 encode text on the way out and report failures through
 * ErrorInfo with the errno value.
 */
#include "base/text_file.h"

#include <gtest/gtest.h>

#include "base/cp950.h"
#include "support/test_env.h"

namespace tovrak {
namespace {

TEST(TextFileTest, ReadsCp950LinesWithCrLfAndFlagsBadLines) {
  test::TempDir dir;
  const std::string path = dir / "in.txt";
  // The file mixes a CRLF line, a line that is not CP950, an empty line, an LF-only line and a
  // last line without any ending.
  test::Spit(path, ToCp950("第一行\r\n") + "bad\xFF\xFF\r\n\r\nlf only\nlast");
  TextFileReader reader(path);
  ASSERT_TRUE(reader.ok());
  std::vector<TextFileReader::Line> lines;
  TextFileReader::Line line;
  while (reader.Next(line)) lines.push_back(line);
  // The empty line counts, and the unterminated last line is still returned, which makes five
  // lines.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].text, "第一行");
  EXPECT_EQ(lines[1].text, std::nullopt);  // not CP950: the caller fails this line
  // Line numbers start at 1.
  EXPECT_EQ(lines[1].number, 2);
  EXPECT_EQ(lines[2].text, "");
  EXPECT_EQ(lines[3].text, "lf only");
  EXPECT_EQ(lines[4].text, "last");
}

TEST(TextFileTest, MissingFileIsNotOk) {
  TextFileReader reader("/nonexistent/file.txt");
  EXPECT_FALSE(reader.ok());
  // The error carries the errno of the failed open.
  EXPECT_EQ(reader.error().number, ENOENT);
  TextFileReader::Line line;
  EXPECT_FALSE(reader.Next(line));
}

TEST(TextFileTest, AppendAndAtomicWrite) {
  test::TempDir dir;
  const std::string path = dir / "out.txt";
  EXPECT_TRUE(AppendCp950(path, "甲\r\n"));
  EXPECT_TRUE(AppendCp950(path, "乙\r\n"));
  EXPECT_EQ(test::Slurp(path), ToCp950("甲\r\n乙\r\n"));
  // WriteFileCp950 replaces the whole content of the file.
  EXPECT_TRUE(WriteFileCp950(path, "丙"));
  EXPECT_EQ(test::Slurp(path), ToCp950("丙"));
  ErrorInfo err;
  EXPECT_FALSE(AppendCp950(dir / "no/dir.txt", "x", &err));
  EXPECT_EQ(err.number, ENOENT);
  // Only out.txt remains, so the replacing write leaves no temporary file behind and the failed
  // append creates nothing.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);  // no temp left
}

}  // namespace
}  // namespace tovrak
