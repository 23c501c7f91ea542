/*
 * The default UI port writes warnings and information boxes to stderr. A global pointer selects
 * the port in use and falls back to this built-in default.
 */
#include "base/ui_port.h"

#include <cstdio>

namespace tovrak {

void UiPort::Warn(const std::string& title, const std::string& text) {
  std::fprintf(stderr, "[%s] %s\n", title.c_str(), text.c_str());
}

void UiPort::Inform(const std::string& title, const std::string& text) {
  std::fprintf(stderr, "[%s] %s\n", title.c_str(), text.c_str());
}

namespace {
UiPort gDefaultUi;
UiPort* gUi = &gDefaultUi;
}  // namespace

UiPort& Ui() { return *gUi; }
// Passing null resets to the default, so Ui() never dereferences null.
void SetUi(UiPort* ui) { gUi = ui ? ui : &gDefaultUi; }

}  // namespace tovrak
