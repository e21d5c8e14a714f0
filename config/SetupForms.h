// The three setup forms.
#pragma once

#include "app/Context.h"

namespace tp::config {

void HomeSetupForm(app::Context& ctx);
void VisitorSetupForm(app::Context& ctx);
void AltSetupForm(app::Context& ctx);

}  // namespace tp::config
