// SPDX-License-Identifier: MIT
// Which menu the menu box shows, read from its title row.
#pragma once

#include <optional>
#include <string>

#include "ui/MenuId.h"
#include "ui/Screen.h"

namespace tp::test {

// The menu whose title and items stand in the menu box (every visible character of the box
// as that menu draws it), if there is one.
std::optional<ui::MenuId> MenuShown(const ui::Screen& screen);

// Rows 12 to 20, columns 15 to 68 (the dialog window and its shadow) hold exactly the title
// screen with the menu's items, characters and colours.
bool ShowsMenuBoxExactly(const ui::Screen& screen, ui::MenuId menu);

// The paths of keys from the main menu to each menu, touching no file.
std::string PathTo(ui::MenuId menu);

const char* MenuName(ui::MenuId menu);

}  // namespace tp::test
