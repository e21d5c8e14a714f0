// SPDX-License-Identifier: MIT
// The six menus: their key loops, help pages and dispatch tables.
#pragma once

#include "run/Context.h"
#include "ui/MenuId.h"

namespace tp::app {

// Enters the menu (its items, then its key loop) and runs the menu tree from there. Leaves
// only by an exception: ExitRequest after Exit, or a failure's route.
[[noreturn]] void RunMenus(run::Context& ctx, ui::MenuId first);

// The help prompt of a menu and where it stands; the ARKVIEW menu has none (text nullptr).
struct HelpPrompt {
  int row;
  int column;
  const char* text;
};
HelpPrompt HelpPromptOf(ui::MenuId menu);

}  // namespace tp::app
