#include "format/table_reader.h"

namespace tovrak {

bool TableReader::Next(std::string& text) {
  TextFileReader::Line line;
  if (!file_.Next(line)) return false;
  lineNo_ = line.number;
  if (!line.text) throw Error(kNotCp950, "Line " + std::to_string(lineNo_) + " is not CP950 text");
  text = std::move(*line.text);
  return true;
}

std::string TableReader::Need() {
  std::string text;
  if (!Next(text)) throw Error(62, "Input past end of file");
  return text;
}

}  // namespace tovrak
