// SPDX-License-Identifier: MIT
// The three setup forms: each shows its values in the dialog window and edits them in turn
// with the field editor. Only the configuration menu saves what they change; VisitorName is
// never saved.
#pragma once

#include "run/Context.h"

namespace tp::config {

// Edits OwnerName, HomeDrive and HomePath; ends after its prompt and a key.
void HomeSetupForm(run::Context& ctx);
// Edits VisitorName, VisitorDrive and VisitorPath. With VisitorSetupFromConfig 1 it returns
// right after the last field; with 0 it shows its own prompt and waits for a key.
void VisitorSetupForm(run::Context& ctx);
// Edits AltDrive and AltPath, shows its prompt and waits for a key. With AltSetupFromConfig 1
// it then redraws the configuration menu, saves (SaveSettings may throw FileFailure) and sets
// the flag back to 0; with 0 it runs the statistics of the catalogue just set.
void AltSetupForm(run::Context& ctx);

}  // namespace tp::config
