/*
 * Wraps TextFileReader to number lines, and turns a line that is not CP950 text into error 8020 or
 * into a nullopt, depending on which read the caller uses.
 */
#include "format/table_reader.h"

namespace tovrak {

bool TableReader::NextLine(std::optional<std::string>& text) {
  TextFileReader::Line line;
  if (!file_.Next(line)) return false;
  // The number is stored before anything is thrown, so NotCp950 and lineNo name the line just
  // read.
  lineNo_ = line.number;
  text = std::move(line.text);
  return true;
}

std::optional<std::string> TableReader::NeedLine() {
  std::optional<std::string> text;
  if (!NextLine(text)) throw PastEndOfFile();
  return text;
}

Error NotCp950Error(long lineNo) {
  return Error(kNotCp950, "Line " + std::to_string(lineNo) + " is not CP950 text");
}

Error TableReader::NotCp950() const { return NotCp950Error(lineNo_); }

bool TableReader::StartsWith(std::string_view ascii) const {
  return file_.raw().starts_with(ascii);
}

bool TableReader::Next(std::string& text) {
  std::optional<std::string> line;
  if (!NextLine(line)) return false;
  if (!line) throw NotCp950();
  text = std::move(*line);
  return true;
}

std::string TableReader::Need() {
  std::string text;
  if (!Next(text)) throw PastEndOfFile();
  return text;
}

}  // namespace tovrak
