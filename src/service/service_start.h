// The service's start-up, with or without a window.
#pragma once

#include "service/service_state.h"

namespace tovrak {

// Loads the settings from the INI file (LoadSettings, with its start-up
// write-backs) and the start time of the last pass into `state`. Throws
// when the INI file cannot be read; `state` then keeps what it had.
void LoadServiceSettings(ServiceState& state);

// The stopped service with its automatic start armed: the start timer
// fires in 30 seconds, and the status says so.
void ArmAutoStart(ServiceState& state);

}  // namespace tovrak
