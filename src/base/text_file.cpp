#include "base/text_file.h"

#include <cstdio>

#include "base/cp950.h"

namespace tovrak {

// Every file read line by line comes from outside (the incoming directory):
// a link there must not bring in a file from elsewhere.
TextFileReader::TextFileReader(const std::string& path) {
  file_ = OpenForReading(path, &error_, Links::kRefuse);
}

bool TextFileReader::Next(Line& line) {
  if (!file_) return false;
  raw_.clear();
  int c;
  bool any = false;
  // Unlocked: a reader's file is read by one thread at a time, and the
  // lock per character costs more than the rest of the line's reading.
  while ((c = getc_unlocked(file_.get())) != EOF) {
    any = true;
    if (c == '\n') break;
    raw_.push_back(static_cast<char>(c));
  }
  if (!any) return false;
  if (!raw_.empty() && raw_.back() == '\r') raw_.pop_back();
  line.number = ++number_;
  line.text = FromCp950(raw_);
  return true;
}

bool AppendCp950(const std::string& path, std::string_view utf8, ErrorInfo* err) {
  return AppendFileBytes(path, ToCp950(utf8), err);
}

bool WriteFileCp950(const std::string& path, std::string_view utf8, ErrorInfo* err) {
  return WriteFileBytesAtomic(path, ToCp950(utf8), err);
}

}  // namespace tovrak
