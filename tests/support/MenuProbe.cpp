// SPDX-License-Identifier: MIT
#include "support/MenuProbe.h"

#include "ui/Furniture.h"
#include "ui/ScriptedKeys.h"

namespace tp::test {

namespace {

// The title screen with the menu's items, as a menu change leaves it.
class MenuImage {
 public:
  // The title screen goes first because the items are drawn into it; the other order would paint
  // over them.
  explicit MenuImage(ui::MenuId menu) {
    ui::DrawTitleScreen(screen_);
    ui::ShowMenuItems(screen_, menu);
  }
  const ui::Cell& At(int row, int column) const { return screen_.At(row, column); }

 private:
  // The keys and speaker stand before the screen because it is built with references to them, and
  // members are constructed in the order of declaration.
  ui::ScriptedKeys keys_;
  ui::CountingSpeaker speaker_;
  ui::Screen screen_{keys_, speaker_};
};

}  // namespace

// Draws each menu afresh and compares rows 12 to 18, columns 24 to 56; the first menu that fits is
// the answer.
std::optional<ui::MenuId> MenuShown(const ui::Screen& screen) {
  for (int m = 0; m < ui::kMenuCount; ++m) {
    const auto menu = static_cast<ui::MenuId>(m);
    const MenuImage expected(menu);
    bool same = true;
    for (int r = 12; r <= 18 && same; ++r) {
      for (int c = 24; c <= 56 && same; ++c) {
        // A blank left in another colour by a longer title is no visible character.
        const ui::Cell& got = screen.At(r, c);
        const ui::Cell& want = expected.At(r, c);
        // A blank needs only the right background, while a visible character must match in the
        // whole cell, colours included.
        same = got.ch == want.ch && (got.ch == ' ' ? got.colour.bg == want.colour.bg : got == want);
      }
    }
    if (same) return menu;
  }
  return std::nullopt;
}

// Stricter than MenuShown: a blank's foreground counts here too, so leftovers of another menu's
// colours make it false.
bool ShowsMenuBoxExactly(const ui::Screen& screen, ui::MenuId menu) {
  const MenuImage expected(menu);
  for (int r = 12; r <= 20; ++r) {
    for (int c = 15; c <= 68; ++c) {
      if (!(screen.At(r, c) == expected.At(r, c))) return false;
    }
  }
  return true;
}

// Each character is one key: "23" takes 2 to the swap shop, then 3 to the print/view menu. That
// last case leaves the switch, so every path returns a value.
std::string PathTo(ui::MenuId menu) {
  switch (menu) {
    case ui::MenuId::kMainMenu:
      return "";
    case ui::MenuId::kStatsMenu:
      return "1";
    case ui::MenuId::kSwapShopMenu:
      return "2";
    case ui::MenuId::kConfigMenu:
      return "3";
    case ui::MenuId::kArkviewMenu:
      return "4";
    case ui::MenuId::kPrintViewMenu:
      break;
  }
  return "23";
}

const char* MenuName(ui::MenuId menu) {
  switch (menu) {
    case ui::MenuId::kMainMenu:
      return "main";
    case ui::MenuId::kStatsMenu:
      return "stats";
    case ui::MenuId::kSwapShopMenu:
      return "swap-shop";
    case ui::MenuId::kConfigMenu:
      return "config";
    case ui::MenuId::kArkviewMenu:
      return "arkview";
    case ui::MenuId::kPrintViewMenu:
      break;
  }
  return "print-view";
}

}  // namespace tp::test
