// TRADEPAL.CFG: loading, saving and the first run.
#pragma once

#include "app/Context.h"

namespace tp::config {

inline constexpr const char* kSettingsFileName = "TRADEPAL.CFG";

// Fills ctx.run.settings from TRADEPAL.CFG. Installs FirstRunRoute first: a file that cannot
// be read completely is a FileFailure for that route.
void LoadSettings(app::Context& ctx);

// Writes the seven settings to TRADEPAL.CFG. Installs FileErrorRouteWithDiscard first.
void SaveSettings(app::Context& ctx);

// The first-run route: greeting, default file, key, then RestartRequest{0}. A failure to
// write the default file is a FatalFailure.
[[noreturn]] void FirstRunRoute(app::Context& ctx);

}  // namespace tp::config
