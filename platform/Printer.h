// Where printouts go: the line printer as the printing operation sees it.
#pragma once

#include <string_view>

namespace tp::platform {

class Printer {
 public:
  virtual ~Printer() = default;
  // Starts one printout (opens the device, file or command). Throws PrinterFailure.
  virtual void Begin() = 0;
  // Hands bytes to the printer; returns when all are accepted. Throws PrinterFailure.
  virtual void Write(std::string_view bytes) = 0;
  // Ends the printout (closes; a command must exit 0). Throws PrinterFailure.
  virtual void End() = 0;
  // Drops a printout that failed or was abandoned, without reporting anything.
  virtual void Abandon() noexcept = 0;
};

}  // namespace tp::platform
