// SPDX-License-Identifier: MIT
#include "app/App.h"

#include "app/ErrorRoutes.h"
#include "app/Menus.h"
#include "config/SettingsFile.h"
#include "ui/Furniture.h"

namespace tp::app {
namespace {

// LoadSettings, with its file named for the failure log.
void LoadTheSettings(run::Context& ctx) {
  ctx.failures.Doing("loading the settings");
  ctx.failures.Naming(config::kSettingsFileName,
                      ctx.drives.InCurrentDir(config::kSettingsFileName).string());
  config::LoadSettings(ctx);
}

// Enters the menu that ReentryCode names, or performs the normal start.
[[noreturn]] void ReentryDispatch(run::Context& ctx) {
  ui::Screen& screen = ctx.screen;
  switch (ctx.run.ReentryCode) {
    case 1:
      LoadTheSettings(ctx);
      ui::ClearMenuBox(screen);
      ctx.run.ReentryCode = 0;
      RunMenus(ctx, ui::MenuId::kConfigMenu);
    case 2:
      ui::ClearMenuBox(screen);
      ctx.run.ReentryCode = 0;
      RunMenus(ctx, ui::MenuId::kPrintViewMenu);
    case 3:
      ui::ClearMenuBox(screen);
      ctx.run.ReentryCode = 0;
      RunMenus(ctx, ui::MenuId::kSwapShopMenu);
    default:
      LoadTheSettings(ctx);
      screen.ClearScreen();
      ui::DrawTitleScreen(screen);
      RunMenus(ctx, ui::MenuId::kMainMenu);
  }
}

// Sets the run constants and enters the first menu.
[[noreturn]] void StartRun(run::Context& ctx) {
  ctx.run.PadSpaces = std::string(32, ' ');
  ctx.run.VisitorName = "Visitor";
  ReentryDispatch(ctx);
}

// Resets the run state, runs the extra step of the calling site and starts the run again.
[[noreturn]] void Restart(run::Context& ctx, int code) {
  ctx.run = run::RunState{};
  if (code == 0) ctx.screen.SetColour(0, 0);  // the first run's normal start clears to black
  if (code == 2) LoadTheSettings(ctx);
  ctx.run.ReentryCode = code;
  StartRun(ctx);
}

// Back into the swap-shop menu with the run state kept.
[[noreturn]] void Reenter(run::Context& ctx) {
  ctx.run.ReentryCode = 3;
  ReentryDispatch(ctx);
}

}  // namespace

int RunProgram(run::Context& ctx) {
  config::RemoveLeftoverSave(ctx);  // of a save ended by a kill
  ctx.run = run::RunState{};
  ctx.screen.SetColour(7, 0);
  ctx.screen.ClearScreen();

  // What the last route ended with: nothing yet (the program start), a Restart or a Reenter.
  enum class Resume { kStart, kRestart, kReenter } resume = Resume::kStart;
  int restart_code = 0;
  for (;;) {
    try {
      try {
        switch (resume) {
          case Resume::kStart:
            StartRun(ctx);
          case Resume::kRestart:
            Restart(ctx, restart_code);
          case Resume::kReenter:
            Reenter(ctx);
        }
      } catch (const FileFailure& failure) {
        ctx.failures.Record(failure.detail, failure.record);
        RunErrorRoute(ctx, ctx.run.error_route, false);
      } catch (const PrinterFailure& failure) {
        ctx.failures.Record(failure.detail);
        RunErrorRoute(ctx, ctx.run.error_route, true);
      } catch (const RouteEntry& entry) {
        if (!entry.detail.reason.empty()) ctx.failures.Record(entry.detail);
        RunErrorRoute(ctx, entry.route, false);
      }
    } catch (const RestartRequest& restart) {
      resume = Resume::kRestart;
      restart_code = restart.code;
    } catch (const ReenterRequest&) {
      resume = Resume::kReenter;
    } catch (const ExitRequest&) {
      return 0;
    }
  }
}

}  // namespace tp::app
