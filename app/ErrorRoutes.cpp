// SPDX-License-Identifier: MIT
#include "app/ErrorRoutes.h"

#include <span>

#include "app/App.h"
#include "config/SettingsFile.h"
#include "run/CurrentDirectory.h"
#include "swap/SwapList.h"
#include "ui/Furniture.h"

namespace tp::app {
namespace {

// Turns the error route in force at a failure into a dialog on the screen and an exception that
// RunProgram catches to resume. RunErrorRoute picks the route; the window is drawn first, the
// dialog's lines are written into it, a key is awaited and the throw comes last. The dialogs are
// tables of lines with fixed rows, columns and colours, so a new text needs its own spacing to
// look centred.
struct DialogLine {
  int row;
  int column;
  ui::Colour colour;
  const char* text;
};

constexpr DialogLine kErrorTitle{12, 37, {31, 2}, "  ERROR"};

constexpr DialogLine kFileOpeningError[] = {
    {14, 19, {11, 2}, "TRADEPAL Has Encountered A File Opening Error"},
    {16, 18, {11, 2}, "       Please Check Your Configuration"},
    {18, 18, {31, 2}, "          Press Any Key To Continue"},
};

// Shown for a swap-list error, and for a print error that did not come from the printer's output.
constexpr DialogLine kCompareFirst[] = {
    {14, 19, {11, 2}, "TRADEPAL Has Encountered A File Opening Error"},
    {16, 18, {11, 2}, "Compare Collections Before Choosing This Option"},
    {18, 18, {31, 2}, "           Press Any Key To Continue"},
};

constexpr DialogLine kPrinterError[] = {
    {14, 19, {11, 2}, "   TRADEPAL Has Encountered A Printer Error"},
    {15, 18, {11, 2}, "     Please Check That Your Printer Is On,    "},
    {16, 18, {11, 2}, "        Loaded With Paper, And On Line        "},
    {18, 18, {31, 2}, "           Press Any Key To Continue"},
};

void Write(ui::Screen& screen, const DialogLine& line) {
  screen.Locate(line.row, line.column);
  screen.SetColour(line.colour.fg, line.colour.bg);
  screen.PrintText(line.text, ui::kLineEnd);
}

void WriteDialog(ui::Screen& screen, std::span<const DialogLine> lines) {
  Write(screen, kErrorTitle);
  for (const DialogLine& line : lines) Write(screen, line);
}

// The colour is set first, as DrawDialogWindow is given none.
void OpenErrorWindow(ui::Screen& screen) {
  screen.SetColour(11, 2);
  ui::DrawDialogWindow(screen);
}

// The dialogs, each written whole into the window its route has just drawn. Private to the
// routes, so that a dialog no route shows is an unused function, which the build refuses.
void FileOpeningErrorDialog(ui::Screen& screen) {
  WriteDialog(screen, kFileOpeningError);
}
void CompareFirstDialog(ui::Screen& screen) {
  WriteDialog(screen, kCompareFirst);
}
void PrinterErrorDialog(ui::Screen& screen) {
  WriteDialog(screen, kPrinterError);
}

[[noreturn]] void FileErrorRoute(run::Context& ctx) {
  OpenErrorWindow(ctx.screen);
  FileOpeningErrorDialog(ctx.screen);
  ctx.screen.WaitKey();
  // Code 1 resets the run state, loads the settings and opens the configuration menu, where the
  // dialog sends the user.
  throw RestartRequest{1};
}

}  // namespace

void RunErrorRoute(run::Context& ctx, ErrorRoute route, bool printer_output) {
  ui::Screen& screen = ctx.screen;
  // The cases have no break because their calls leave by exception; if FirstRunRoute returned,
  // control would fall into the case that deletes the visitor swap list.
  switch (route) {
    case ErrorRoute::kFirstRun:
      config::FirstRunRoute(ctx);
    case ErrorRoute::kFileErrorWithDiscard:
      run::DeleteIfPresent(ctx, swap::kVisitorSwapList);
      FileErrorRoute(ctx);
    case ErrorRoute::kSwapListError:
      OpenErrorWindow(screen);
      CompareFirstDialog(screen);
      screen.WaitKey();
      // Reopens the swap-shop menu with the run state kept.
      throw ReenterRequest{};
    case ErrorRoute::kPrintError:
      OpenErrorWindow(screen);
      if (printer_output) {
        PrinterErrorDialog(screen);
        screen.WaitKey();
        // Code 2 loads the settings and opens the print and view menu.
        throw RestartRequest{2};
      }
      CompareFirstDialog(screen);
      screen.WaitKey();
      throw ReenterRequest{};
    case ErrorRoute::kNone:  // every file step runs under a route; treat a stray one as a file
                             // error
    case ErrorRoute::kFileError:
      break;
  }
  FileErrorRoute(ctx);
}

}  // namespace tp::app
