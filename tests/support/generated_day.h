// A day of store files made from a seed, for the differential test and
// scripts/differential.sh: order files, pick-up files and daily data files
// in the formats the stores write, with the cases that the ways an import
// saves round trips must not change mixed in at places the seed picks:
// blanks around item names, an item repeated, a line the database refuses
// somewhere inside a long section, a section for a missing table, reserved
// words as table names, user-defined CP950 characters, and long files.
#pragma once

#include <string>
#include <vector>

namespace tovrak::test {

// One generated file: its name and its lines (UTF-8). The text "<udc>" in
// a line stands for a CP950 user-defined character (WriteGeneratedFile).
struct GeneratedFile {
  std::string name;
  std::vector<std::string> lines;
};

// An item the factory settings know, as ProdFSet holds it.
struct GeneratedItem {
  std::string name;  // as ProdFSet holds it, without blanks around it
  long typeNo;
  std::string factory;  // "F0": the store's own factory
};

struct GeneratedDay {
  std::vector<GeneratedFile> files;
  // Orders already at headquarters before the day's files arrive, each
  // with the status it has there (a shipped one is marked as changed).
  std::vector<std::pair<std::string, std::string>> knownOrders;
};

// The items of the factory settings of every generated day.
const std::vector<GeneratedItem>& GeneratedItems();

// The files of one day for `store` (a store id short enough for
// "240201S<id>-2" to be an order number), from `seed`. `longLines` is the
// number of data lines of the long files (a few thousand in tests). The
// same seed always gives the same files.
GeneratedDay GenerateDay(unsigned seed, const std::string& store, size_t longLines);

// Writes `file` into the folder `dir` as the stores write it (CP950, CR LF),
// each "<udc>" as the next of a few user-defined characters taken from the
// three ranges of them (0x8140-0xA0FE, 0xFA40-0xFEFE).
void WriteGeneratedFile(const std::string& dir, const GeneratedFile& file);

}  // namespace tovrak::test
