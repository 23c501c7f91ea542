#include "cycle/file_scan.h"

#include <algorithm>
#include <set>
#include <vector>

#include "base/clock.h"
#include "base/errors.h"
#include "base/file_names.h"
#include "base/file_system.h"
#include "base/logs.h"
#include "base/paths.h"
#include "base/text.h"
#include "cycle/service_working.h"

namespace tovrak {

namespace {

struct Pattern {
  const char* prefix;     // the name starts with it, without regard to case
  bool whole;             // the name is prefix itself
  const char* condition;  // first two characters, upper-cased; nullptr: none
  const char* condition2;
};

const Pattern kPatterns[] = {
    {"P", false, "PO", "PT"},
    {"Cust.txt", true, nullptr, nullptr},
    {"StoreMenu.txt", true, nullptr, nullptr},
    {"PC", false, "PC", nullptr},
    {"TC", false, "TC", nullptr},
    {"SE", false, "SE", nullptr},
};

bool Matches(const Pattern& p, const std::string& name) {
  if (p.whole) return EqualsNoCase(name, p.prefix);
  const std::string_view n(name), prefix(p.prefix);
  return n.size() >= prefix.size() + 4 && EqualsNoCase(n.substr(0, prefix.size()), prefix) &&
         EqualsNoCase(n.substr(n.size() - 4), ".txt");
}

bool MeetsCondition(const Pattern& p, const std::string& name) {
  if (!p.condition) return true;
  const std::string first = UCase(name.substr(0, 2));
  return first == p.condition || (p.condition2 && first == p.condition2);
}

bool LessNoCase(const std::string& a, const std::string& b) {
  const std::string ua = UCase(a), ub = UCase(b);
  return ua != ub ? ua < ub : a < b;
}

// The entries directly in `dir`, links seen as links, with the files' sizes.
std::vector<DirEntry> Entries(const std::string& dir) {
  ErrorInfo err;
  auto entries = ListEntries(dir, &err);
  if (!entries) throw Error(err.number, "cannot list " + dir);
  return std::move(*entries);
}

// The trace line that refuses an entry named like an incoming file; empty
// when the pass may take it.
std::string Refusal(const DirEntry& entry) {
  switch (CheckName(entry.name)) {
    case NameFault::kControl:
      return "檔名含有控制字元,不轉入, 檔案: " + EscapedName(entry.name);
    case NameFault::kUndecodable:
      return "檔名不是UTF-8或Big5文字,不轉入, 檔案: " + EscapedName(entry.name);
    case NameFault::kNone:
      break;
  }
  if (entry.kind == EntryKind::kLink)
    return "檔案是符號連結,不轉入, 檔案: " + DisplayName(entry.name);
  return {};
}

// Size of a file; throws when it is gone.
long long SizeOf(const std::string& path) {
  ErrorInfo err;
  const auto info = GetFileInfo(path, &err);
  if (!info) throw Error(err.number, "cannot read the size of " + path);
  return info->size;
}

}  // namespace

void ListDirDDfiles(const std::string& directory, std::vector<ListedFile>& list, UiPort& ui,
                    RefusedNames* refused) {
  try {
    list.clear();
    if (directory.empty() || !DirExists(directory)) return;
    const std::string d = AddPathSep(directory, kPathSep);
    // One read of the directory gives each entry's kind and size.
    std::vector<DirEntry> all = Entries(d);
    std::sort(all.begin(), all.end(),
              [](const DirEntry& a, const DirEntry& b) { return LessNoCase(a.name, b.name); });
    if (refused) {
      std::set<std::string> present;
      for (const DirEntry& e : all) present.insert(e.name);
      refused->KeepOnly(present);
    }
    for (const Pattern& p : kPatterns) {
      for (const DirEntry& entry : all) {
        const std::string& name = entry.name;
        if (name.starts_with('.') || entry.kind == EntryKind::kOther) continue;
        if (!Matches(p, name) || !MeetsCondition(p, name)) continue;
        if (refused && refused->Held(name)) continue;
        if (const std::string why = Refusal(entry); !why.empty()) {
          if (!refused || refused->FirstRefusal(name)) WriteLog(why);
          continue;
        }
        if (entry.size == 0) continue;
        list.push_back({name, entry.size});
        ui.ProcessEvents();
      }
      ui.ProcessEvents();
    }
  } catch (...) {
    LogError("fmQZ0218_ListDirDDfiles", CurrentError());
  }
}

void CheckFile(const std::string& directory, std::vector<ListedFile>& list, UiPort& ui,
               Clock& clock) {
  try {
    const std::string d = AddPathSep(directory, kPathSep);
    if (list.empty()) return;
    ui.ProcessEvents();
    clock.Sleep(std::chrono::seconds(3));
    // From the end, so that a file gone meanwhile ends the check with the
    // entries before it unchecked, kept.
    for (size_t i = list.size(); i-- > 0;)
      if (SizeOf(d + list[i].name) != list[i].size) list.erase(list.begin() + static_cast<long>(i));
  } catch (...) {
    LogError("fmTovrak_CheckFile", CurrentError());
  }
}

int CountWaitingFiles(const std::string& dir) {
  if (Trim(dir).empty()) return 0;
  const auto entries = ListEntries(dir);
  if (!entries) return 0;
  return static_cast<int>(std::count_if(entries->begin(), entries->end(), [](const DirEntry& e) {
    return e.kind == EntryKind::kFile && FileKindOf(e.name) != FileKind::kNone;
  }));
}

}  // namespace tovrak
