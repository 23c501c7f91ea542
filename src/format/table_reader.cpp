#include "format/table_reader.h"

#include <cstdio>

#include "base/cp950.h"

namespace tovrak {

TableReader::TableReader(const std::string& path) { file_ = OpenForReading(path, &error_); }

bool TableReader::NextLine(std::optional<std::string>& text) {
  if (!file_) return false;
  raw_.clear();
  int c;
  bool any = false;
  while ((c = std::getc(file_.get())) != EOF) {
    any = true;
    if (c == '\n') break;
    raw_.push_back(static_cast<char>(c));
  }
  if (!any) return false;
  if (!raw_.empty() && raw_.back() == '\r') raw_.pop_back();
  ++lineNo_;
  text = FromCp950(raw_);
  return true;
}

std::optional<std::string> TableReader::NeedLine() {
  std::optional<std::string> text;
  if (!NextLine(text)) throw Error(62, "Input past end of file");
  return text;
}

Error TableReader::NotCp950() const {
  return Error(kNotCp950, "Line " + std::to_string(lineNo_) + " is not CP950 text");
}

bool TableReader::StartsWith(std::string_view ascii) const { return raw_.starts_with(ascii); }

bool TableReader::Next(std::string& text) {
  std::optional<std::string> line;
  if (!NextLine(line)) return false;
  if (!line) throw NotCp950();
  text = std::move(*line);
  return true;
}

std::string TableReader::Need() {
  std::string text;
  if (!Next(text)) throw Error(62, "Input past end of file");
  return text;
}

}  // namespace tovrak
