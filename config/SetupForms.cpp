// SPDX-License-Identifier: MIT
#include "config/SetupForms.h"

#include <span>
#include <string>
#include <string_view>

#include "catalogue/Statistics.h"
#include "config/SettingsFile.h"
#include "ui/Furniture.h"
#include "ui/LineEditor.h"

namespace tp::config {
namespace {

constexpr int kValueForeground = 10;   // light green
constexpr int kFormBackground = 6;     // brown
constexpr int kPromptForeground = 31;  // blinking white

// One field of a form: its label, where its value starts, its width and the value it edits.
struct FormField {
  int row;
  int label_column;
  const char* label;
  int label_foreground;
  int field_column;
  int width;
  std::string& (*value)(run::RunState&);
};

constexpr FormField kHomeFields[] = {
    {13, 19, "   Your Name: - ", 1, 35, 25,
     [](run::RunState& run) -> std::string& { return run.settings.OwnerName; }},
    {15, 19, "   Drive For Your Files: - ", 1, 46, 1,
     [](run::RunState& run) -> std::string& { return run.settings.HomeDrive; }},
    {17, 17, "Path\\Filename: - ", 1, 34, 32,
     [](run::RunState& run) -> std::string& { return run.settings.HomePath; }},
};

constexpr FormField kVisitorFields[] = {
    {13, 19, "Visitor Name: - ", 14, 35, 25,
     [](run::RunState& run) -> std::string& { return run.VisitorName; }},
    {15, 19, "Drive For Visitor Files: - ", 14, 46, 1,
     [](run::RunState& run) -> std::string& { return run.settings.VisitorDrive; }},
    {17, 17, "Path\\Filename: - ", 14, 34, 32,
     [](run::RunState& run) -> std::string& { return run.settings.VisitorPath; }},
};

constexpr FormField kAltFields[] = {
    {14, 19, "    Drive For Alt Files: - ", 1, 46, 1,
     [](run::RunState& run) -> std::string& { return run.settings.AltDrive; }},
    {16, 17, "\\Path\\Filename: - ", 1, 35, 31,
     [](run::RunState& run) -> std::string& { return run.settings.AltPath; }},
};

// The setup panel with the current values, then every field edited in turn.
void OpenAndEdit(run::Context& ctx, std::span<const FormField> fields) {
  ui::Screen& screen = ctx.screen;
  screen.SetColour(11, kFormBackground);
  ui::DrawDialogWindow(screen);
  screen.SetColour(15, kFormBackground);
  screen.Locate(12, 37);
  screen.PrintText("  SETUP ", ui::kLineEnd);
  for (const FormField& field : fields) {
    screen.Locate(field.row, field.label_column);
    screen.SetColour(field.label_foreground, kFormBackground);
    screen.PrintText(field.label);
    screen.SetColour(kValueForeground, kFormBackground);
    // A value longer than its field (a file edited by hand) shows cut to the field's width, as
    // the field editor shows it, inside the window; the value stays whole until it is edited.
    const std::string_view value = field.value(ctx.run);
    screen.PrintText(value.substr(0, static_cast<std::size_t>(field.width)), ui::kLineEnd);
  }
  for (const FormField& field : fields) {
    std::string& value = field.value(ctx.run);
    value = ui::LineEditor::EditField(screen, value, field.row, field.field_column, field.width,
                                      kValueForeground, kFormBackground);
  }
}

void Prompt(ui::Screen& screen, int row, int column, const char* text) {
  screen.Locate(row, column);
  screen.SetColour(kPromptForeground, kFormBackground);
  screen.PrintText(text, ui::kLineEnd);
}

}  // namespace

void HomeSetupForm(run::Context& ctx) {
  OpenAndEdit(ctx, kHomeFields);
  Prompt(ctx.screen, 18, 23, " Press Any Key To Return To Config Menu  ");
  ctx.screen.WaitKey();
}

void VisitorSetupForm(run::Context& ctx) {
  OpenAndEdit(ctx, kVisitorFields);
  if (ctx.run.VisitorSetupFromConfig == 1) return;  // the configuration menu prompts and saves
  Prompt(ctx.screen, 18, 23, "Press Any Key To Return To Swap Shop Menu");
  ctx.screen.WaitKey();
}

void AltSetupForm(run::Context& ctx) {
  OpenAndEdit(ctx, kAltFields);
  const bool from_config = ctx.run.AltSetupFromConfig == 1;
  Prompt(ctx.screen, 18, 20,
         from_config ? " Press Any Key To Return To Config Menu   "
                     : "Press Any Key To Calculate Selected Stats");
  ctx.screen.WaitKey();
  if (from_config) {
    ui::ClearMenuBox(ctx.screen);
    ui::ShowMenuItems(ctx.screen, ui::MenuId::kConfigMenu);
    SaveSettings(ctx);
    ctx.run.AltSetupFromConfig = 0;
    return;
  }
  catalogue::CalculateStats(ctx, ctx.run.settings.AltDrive, ctx.run.settings.AltPath);
}

}  // namespace tp::config
