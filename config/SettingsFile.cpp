#include "config/SettingsFile.h"

namespace tp::config {

// Placeholders until the settings file lands: the defaults from memory, nothing written.
void LoadSettings(app::Context& ctx) { ctx.run.settings = DefaultSettings(); }
void SaveSettings(app::Context&) {}
void FirstRunRoute(app::Context&) { throw RestartRequest{0}; }

}  // namespace tp::config
