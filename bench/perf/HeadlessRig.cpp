// SPDX-License-Identifier: MIT
#include "HeadlessRig.h"

#include "platform/FileOps.h"

namespace tp::bench {
namespace {

// Stands in for the printer when a workload prints nothing.
class NullPrinter final : public platform::Printer {
 public:
  void Begin() override {}
  void Write(std::string_view) override {}
  void End() override {}
  void Abandon() noexcept override {}
};

}  // namespace

// Members are built in the order the class declares them, whatever the order of this list. ctx is
// made from screen, drives and *printer, so it must stay declared after them. A null printer_in is
// replaced by a NullPrinter, so *printer is always valid here.
HeadlessRig::HeadlessRig(const std::filesystem::path& work_dir,
                         const std::filesystem::path& data_dir, const std::string& home,
                         const std::string& visitor, std::unique_ptr<platform::Printer> printer_in)
    : drives(work_dir, {{kDataDrive, data_dir}}),
      printer(printer_in ? std::move(printer_in) : std::make_unique<NullPrinter>()),
      ctx{run::RunState{}, screen, drives, *printer, platform::SystemFileOps()} {
  run::Settings& settings = ctx.run.settings;
  settings.OwnerName = "Owner";
  settings.HomeDrive = std::string(1, kDataDrive);
  // The leading backslash makes it a path from the root of drive H, where data_dir is mounted:
  // "H10K.DTA" becomes "\H10K.DTA".
  settings.HomePath = "\\" + home;
  settings.VisitorDrive = std::string(1, kDataDrive);
  settings.VisitorPath = "\\" + visitor;
  settings.AltDrive = std::string(1, kDataDrive);
  // The alternative catalogue is the same file as the home one.
  settings.AltPath = "\\" + home;
  ctx.run.PadSpaces = std::string(32, ' ');
  ctx.run.VisitorName = "Visitor";
  screen.SetColour(7, 0);
  screen.ClearScreen();
}

}  // namespace tp::bench
