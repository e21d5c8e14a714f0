#include "config/SetupForms.h"

namespace tp::config {

// Placeholders until the setup forms land.
void HomeSetupForm(app::Context&) {}
void VisitorSetupForm(app::Context&) {}
void AltSetupForm(app::Context&) {}

}  // namespace tp::config
