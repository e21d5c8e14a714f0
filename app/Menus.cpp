// SPDX-License-Identifier: MIT
#include "app/Menus.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "app/App.h"
#include "catalogue/CatalogueBrowser.h"
#include "catalogue/Statistics.h"
#include "config/SettingsFile.h"
#include "config/SetupForms.h"
#include "swap/Comparison.h"
#include "swap/SwapListBrowser.h"
#include "swap/SwapListFile.h"
#include "swap/SwapListPrinter.h"
#include "ui/Furniture.h"

namespace tp::app {
namespace {

using ui::MenuId;

// What follows an item's action: the next key of the same menu, entering a menu (its items,
// then its key loop), or the end of a sub-level of the main menu (the configuration and
// ARKVIEW menus), after which the main menu's dispatch goes on.
struct Next {
  // The menu field is read for kEnter alone; the other two kinds leave it at its default.
  enum Kind { kNextKey, kEnter, kEndSubLevel } kind;
  MenuId menu = MenuId::kMainMenu;
};
constexpr Next kNextKey{Next::kNextKey};
// RunMenus draws the items of the menu named here, so an action that returns this need not draw
// them itself.
constexpr Next Enter(MenuId menu) {
  return {Next::kEnter, menu};
}
constexpr Next kEndSubLevel{Next::kEndSubLevel};

using Action = Next (*)(run::Context&);
using DispatchTable = std::array<Action, 5>;  // keys "1" to "5"

// Declared to return Next so that it fits the dispatch tables, though it always ends by throwing.
[[noreturn]] Next Exit(run::Context& ctx) {
  ui::Screen& screen = ctx.screen;
  screen.SetColour(14, 3);
  ui::DrawHelpFrame(screen);
  // The swap lists are deleted before the prompt, so they are already gone while the program waits
  // for the last key.
  swap::DeleteSwapLists(ctx);
  screen.Locate(17, 23);
  screen.SetColour(31, 3);
  screen.PrintText("   Press Any Key To Exit To DOS   ", ui::kLineEnd);
  screen.WaitKey();
  screen.SetColour(15, 0);
  screen.ClearScreen();
  // Caught in RunProgram, which then returns 0.
  throw ExitRequest{};
}

const run::Settings& S(run::Context& ctx) {
  return ctx.run.settings;
}

// What the failure log says an operation was doing.
void Doing(run::Context& ctx, std::string what) {
  ctx.failures.Doing(std::move(what));
}

// To be called just before a save, so that a failure in it is logged with the right operation and
// file name.
void Saving(run::Context& ctx) {
  Doing(ctx, "saving the settings");
  ctx.failures.Naming(config::kSettingsFileName,
                      ctx.drives.InCurrentDir(config::kSettingsFileName).string());
}

// The cleared menu box is filled again by RunMenus, as the result is an Enter and not a kNextKey.
Next Stats(run::Context& ctx, const std::string& drive, const std::string& path,
           const char* which) {
  Doing(ctx, std::string("statistics of the ") + which + " catalogue");
  catalogue::CalculateStats(ctx, drive, path);
  ui::ClearMenuBox(ctx.screen);
  return Enter(MenuId::kStatsMenu);
}

// Browsing takes over the screen, so the board and the menu items are both drawn again here;
// kNextKey makes RunMenus wait for a key without drawing.
Next Browse(run::Context& ctx, const std::string& drive, const std::string& path,
            catalogue::CatalogueListing listing, const char* which) {
  Doing(ctx, std::string("browsing the ") + which + " catalogue");
  catalogue::BrowseCatalogue(ctx, drive, path, listing);
  ui::DrawMainBoard(ctx.screen);
  ui::ShowMenuItems(ctx.screen, MenuId::kArkviewMenu);
  return kNextKey;
}

// Like Browse, it restores the whole board and stays in the same menu.
Next ViewSwapList(run::Context& ctx, swap::SwapListKind kind) {
  Doing(ctx, std::string("viewing ") + swap::SwapListName(kind));
  swap::BrowseSwapList(ctx, kind);
  ui::DrawMainBoard(ctx.screen);
  ui::ShowMenuItems(ctx.screen, MenuId::kPrintViewMenu);
  return kNextKey;
}

// Clears just the menu box, where ViewSwapList draws the whole board again.
Next PrintList(run::Context& ctx, swap::SwapListKind kind) {
  Doing(ctx, std::string("printing ") + swap::SwapListName(kind));
  swap::PrintSwapList(ctx, kind);
  ui::ClearMenuBox(ctx.screen);
  ui::ShowMenuItems(ctx.screen, MenuId::kPrintViewMenu);
  return kNextKey;
}

// The position in a table is the key less one: the first entry answers "1", the fifth "5".
// Reordering entries therefore changes which key does what, and the order has to match the items
// that ShowMenuItems writes. Entering a menu nests no call; RunMenus just changes its current
// menu.
constexpr DispatchTable kMainMenu = {
    [](run::Context&) { return Enter(MenuId::kStatsMenu); },
    [](run::Context&) { return Enter(MenuId::kSwapShopMenu); },
    [](run::Context&) { return Enter(MenuId::kConfigMenu); },   // a sub-level
    [](run::Context&) { return Enter(MenuId::kArkviewMenu); },  // a sub-level
    [](run::Context& ctx) -> Next { Exit(ctx); },
};

constexpr DispatchTable kStatsMenu = {
    [](run::Context& ctx) { return Stats(ctx, S(ctx).HomeDrive, S(ctx).HomePath, "home"); },
    [](run::Context& ctx) {
      return Stats(ctx, S(ctx).VisitorDrive, S(ctx).VisitorPath, "visitor");
    },
    [](run::Context& ctx) {
      // Tells the form which menu it was opened from: 0 here, 1 from the configuration menu, where
      // it also redraws and saves by itself.
      ctx.run.AltSetupFromConfig = 0;
      Doing(ctx, "statistics of the alternate catalogue");
      config::AltSetupForm(ctx);  // it calculates the statistics of the catalogue it set
      ui::ClearMenuBox(ctx.screen);
      return Enter(MenuId::kStatsMenu);
    },
    [](run::Context&) { return Enter(MenuId::kMainMenu); },
    [](run::Context& ctx) -> Next { Exit(ctx); },
};

constexpr DispatchTable kArkviewMenu = {
    [](run::Context& ctx) {
      return Browse(ctx, S(ctx).HomeDrive, S(ctx).HomePath, catalogue::CatalogueListing::kHome,
                    "home");
    },
    [](run::Context& ctx) {
      return Browse(ctx, S(ctx).VisitorDrive, S(ctx).VisitorPath,
                    catalogue::CatalogueListing::kVisitor, "visitor");
    },
    [](run::Context& ctx) {
      return Browse(ctx, S(ctx).AltDrive, S(ctx).AltPath, catalogue::CatalogueListing::kAlternate,
                    "alternate");
    },
    [](run::Context& ctx) {
      // RunMenus draws nothing after kEndSubLevel, so the main menu's items have to be written
      // before returning.
      ui::ShowMenuItems(ctx.screen, MenuId::kMainMenu);
      return kEndSubLevel;
    },
    [](run::Context& ctx) -> Next { Exit(ctx); },
};

constexpr DispatchTable kConfigMenu = {
    [](run::Context& ctx) {
      // The form works on the screen first; the menu is put back and only then are the settings
      // saved.
      config::HomeSetupForm(ctx);
      ui::ClearMenuBox(ctx.screen);
      ui::ShowMenuItems(ctx.screen, MenuId::kConfigMenu);
      Saving(ctx);
      config::SaveSettings(ctx);
      return kNextKey;
    },
    [](run::Context& ctx) {
      // The flag is 1 while the form runs from this menu and goes back to 0 once the settings are
      // saved. The swap-shop menu opens the same form with 0.
      ctx.run.VisitorSetupFromConfig = 1;
      config::VisitorSetupForm(ctx);
      ctx.screen.Locate(18, 22);
      ctx.screen.SetColour(31, 6);
      ctx.screen.PrintText("Press Any Key To Return To Config Menu", ui::kLineEnd);
      ctx.screen.WaitKey();
      ui::ClearMenuBox(ctx.screen);
      ui::ShowMenuItems(ctx.screen, MenuId::kConfigMenu);
      Saving(ctx);
      config::SaveSettings(ctx);
      ctx.run.VisitorSetupFromConfig = 0;
      return kNextKey;
    },
    [](run::Context& ctx) {
      ctx.run.AltSetupFromConfig = 1;
      // Set before the form, because the save happens inside it.
      Saving(ctx);
      config::AltSetupForm(ctx);  // it redraws the menu and saves by itself in this mode
      return kNextKey;
    },
    [](run::Context& ctx) {
      ui::ShowMenuItems(ctx.screen, MenuId::kMainMenu);
      return kEndSubLevel;
    },
    [](run::Context& ctx) {
      // Asks RunMenus for the swap-shop menu in place of the main menu. The main menu's items are
      // not written here, as they would be replaced at once.
      ctx.run.JumpToSwapShop = 1;
      return kEndSubLevel;
    },
};

constexpr DispatchTable kSwapShopMenu = {
    [](run::Context& ctx) {
      // Not the configuration menu's mode, in which the flag is 1.
      ctx.run.VisitorSetupFromConfig = 0;
      config::VisitorSetupForm(ctx);
      ui::ClearMenuBox(ctx.screen);
      return Enter(MenuId::kSwapShopMenu);
    },
    [](run::Context& ctx) {
      Doing(ctx, "comparing the collections");
      swap::CompareCollections(ctx);
      ui::ClearMenuBox(ctx.screen);
      return Enter(MenuId::kSwapShopMenu);
    },
    [](run::Context&) { return Enter(MenuId::kPrintViewMenu); },
    [](run::Context&) { return Enter(MenuId::kMainMenu); },
    [](run::Context& ctx) -> Next { Exit(ctx); },
};

constexpr DispatchTable kPrintViewMenu = {
    [](run::Context& ctx) { return ViewSwapList(ctx, swap::SwapListKind::kHome); },
    [](run::Context& ctx) { return ViewSwapList(ctx, swap::SwapListKind::kVisitor); },
    [](run::Context& ctx) { return PrintList(ctx, swap::SwapListKind::kHome); },
    [](run::Context& ctx) { return PrintList(ctx, swap::SwapListKind::kVisitor); },
    [](run::Context&) { return Enter(MenuId::kSwapShopMenu); },
};

// The last menu breaks out to the final return, so the function returns a table on each path while
// the switch still names each menu.
const DispatchTable& TableOf(MenuId menu) {
  switch (menu) {
    case MenuId::kMainMenu:
      return kMainMenu;
    case MenuId::kStatsMenu:
      return kStatsMenu;
    case MenuId::kArkviewMenu:
      return kArkviewMenu;
    case MenuId::kConfigMenu:
      return kConfigMenu;
    case MenuId::kSwapShopMenu:
      return kSwapShopMenu;
    case MenuId::kPrintViewMenu:
      break;
  }
  return kPrintViewMenu;
}

// Help replaces the board, so both the board and the items of the same menu are drawn again at the
// end; the caller then simply waits for the next key.
void ShowHelp(ui::Screen& screen, MenuId menu) {
  screen.SetColour(15, 4);
  ui::DrawHelpFrame(screen);
  // A menu without a prompt has a null text, which must not reach PrintText.
  if (const HelpPrompt prompt = HelpPromptOf(menu); prompt.text != nullptr) {
    screen.Locate(prompt.row, prompt.column);
    screen.SetColour(31, 4);
    screen.PrintText(prompt.text, ui::kLineEnd);
  }
  ui::ShowHelpPage(screen, menu);
  screen.WaitKey();  // consumed: the key that closes the page means nothing else
  ui::DrawMainBoard(screen);
  ui::ShowMenuItems(screen, menu);
}

}  // namespace

// Row, column and text of the prompt, in the order of HelpPrompt's fields.
HelpPrompt HelpPromptOf(MenuId menu) {
  switch (menu) {
    case MenuId::kMainMenu:
      return {17, 23, "Press Any Key To Return To Main Menu"};
    case MenuId::kStatsMenu:
      return {17, 23, "Press Any Key To Return To Stats Menu"};
    case MenuId::kArkviewMenu:
      return {0, 0, nullptr};
    case MenuId::kConfigMenu:
      return {17, 22, "Press Any Key To Return To Config Menu"};
    case MenuId::kSwapShopMenu:
      return {17, 20, "Press Any Key To Return to Swap Shop Menu"};
    case MenuId::kPrintViewMenu:
      break;
  }
  return {17, 20, "Press Any Key To Return To Print/View Menu "};
}

// Only the variable menu says where the user is: there is no stack of menus, so "back" is an
// ordinary Enter or a kEndSubLevel.
void RunMenus(run::Context& ctx, MenuId first) {
  MenuId menu = first;
  ui::ShowMenuItems(ctx.screen, menu);
  for (;;) {
    const ui::Key key = ctx.screen.WaitKey();
    if (key == ui::keys::kF1) {
      ShowHelp(ctx.screen, menu);
      continue;
    }
    // Accepts exactly one character from '1' to '5'. This keeps the table index below within 0 to
    // 4; longer key names and other characters just beep.
    if (key.size() != 1 || key[0] < '1' || key[0] > '5') {
      ctx.screen.Beep();
      continue;
    }
    // Key "3" gives '3' - '1' = 2, the third entry. An action may throw instead of returning,
    // which leaves the loop for RunProgram to handle.
    const Next next = TableOf(menu)[static_cast<std::size_t>(key[0] - '1')](ctx);
    switch (next.kind) {
      case Next::kNextKey:
        break;
      case Next::kEnter:
        menu = next.menu;
        ui::ShowMenuItems(ctx.screen, menu);
        break;
      case Next::kEndSubLevel:
        // Back in the main menu's dispatch, whose items the sub-level has written, unless
        // the configuration menu asked for the swap-shop menu.
        menu = MenuId::kMainMenu;
        // Key 5 of the configuration menu sets the flag: it is cleared here, so that it works
        // once, and the swap-shop items are drawn. With key 4 the flag is 0 and the main menu's
        // items, already on the screen, stay.
        if (ctx.run.JumpToSwapShop == 1) {
          ctx.run.JumpToSwapShop = 0;
          menu = MenuId::kSwapShopMenu;
          ui::ShowMenuItems(ctx.screen, menu);
        }
        break;
    }
  }
}

}  // namespace tp::app
