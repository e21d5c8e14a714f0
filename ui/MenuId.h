// SPDX-License-Identifier: MIT
// The six menus.
#pragma once

namespace tp::ui {

enum class MenuId {
  kMainMenu,
  kStatsMenu,
  kArkviewMenu,
  kConfigMenu,
  kSwapShopMenu,
  kPrintViewMenu
};

inline constexpr int kMenuCount = 6;

}  // namespace tp::ui
