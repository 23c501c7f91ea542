/*
 * Keeps the dialog port in use behind a pointer that falls back to the default port, and chooses
 * folders through it.
 */
#include "shell/dialog_port.h"

#include "base/logs.h"

namespace tovrak {

namespace {
DialogPort gNoDialogs;
DialogPort* gDialogs = &gNoDialogs;
}  // namespace

DialogPort& Dialogs() { return *gDialogs; }
void SetDialogs(DialogPort* dialogs) { gDialogs = dialogs ? dialogs : &gNoDialogs; }

void SelectDir(std::string& target) {
  try {
    std::string chosen = Dialogs().BrowseForFolder(kSelectDirTitle);
    if (!chosen.empty()) target = std::move(chosen);
  } catch (...) {
    // A failing chooser is logged here and never reaches the caller.
    ReportError("SelectDir", CurrentError());
  }
}

}  // namespace tovrak
