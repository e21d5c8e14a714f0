// SPDX-License-Identifier: MIT
// The fixed furniture drawn on the screen: the title screen and its menu board, the two
// redraws that restore parts of it, the dialog window, the help frame, the menus' item
// lists and help pages, and the list screens' headings. None of it fails.
#pragma once

#include "ui/MenuId.h"
#include "ui/Screen.h"

namespace tp::ui {

// The top left corner of the dialog window; dialog texts are placed relative to it.
inline constexpr int kDialogRow = 12;
inline constexpr int kDialogColumn = 15;

// The whole title screen, rows 1 to 23, with empty item slots. Rows 24 and 25 are untouched.
void DrawTitleScreen(Screen& screen);
// The title screen again on rows 5-23, columns 7-74 (what the help frame and its shadow cover).
void DrawMainBoard(Screen& screen);
// The title screen again on rows 12-20, columns 15-68 (what the dialog window and its shadow
// cover): the empty menu box.
void ClearMenuBox(Screen& screen);
// The dialog window, rows 12-19, columns 15-66, in the current colours, with its shadow.
void DrawDialogWindow(Screen& screen);
// The help frame, rows 5-18, columns 7-72, in the current colours, with its shadow.
void DrawHelpFrame(Screen& screen);
// The menu's title and its five item labels in the menu box.
void ShowMenuItems(Screen& screen, MenuId menu);
// The menu's help text in the help frame (drawn by the caller).
void ShowHelpPage(Screen& screen, MenuId menu);
// The column headings of a list screen in the current colours, and the key hint in 15,3.
void DrawListHeadings(Screen& screen);

}  // namespace tp::ui
