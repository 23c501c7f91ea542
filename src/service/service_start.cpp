#include "service/service_start.h"

#include "base/app_info.h"
#include "base/global_settings.h"
#include "base/settings.h"
#include "base/user_store.h"

namespace tovrak {

namespace {
constexpr int kStartDelayMs = 30000;
}  // namespace

void LoadServiceSettings(ServiceState& state) {
  // Every key, defaults and the start-up write-backs from the settings table.
  state.settings = LoadSettings(GlobalSettings.IniFile);
  state.pass.LastCheckTime = GetSetting("Vastrel", App().exeName, "LastCheckTime");
}

void ArmAutoStart(ServiceState& state) {
  state.running = false;
  state.busy = false;
  state.startTimer = {kStartDelayMs, true};
  DispElaMsg(state.status, "本作業30秒後自動啟動");
}

}  // namespace tovrak
