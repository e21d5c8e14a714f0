#include "platform/PrinterDestinations.h"

#include "app/Failures.h"

namespace tp::platform {
namespace {

// Placeholder until printing lands: every printout fails as a printer that is off.
class NoPrinter final : public Printer {
 public:
  void Begin() override { throw PrinterFailure("no printer"); }
  void Write(std::string_view) override { throw PrinterFailure("no printer"); }
  void End() override {}
  void Abandon() noexcept override {}
};

}  // namespace

std::unique_ptr<Printer> MakePrinter(const std::string&) { return std::make_unique<NoPrinter>(); }

}  // namespace tp::platform
