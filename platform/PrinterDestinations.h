// The printer destinations of the command line: a device, FIFO or regular file path
// (appended to), or "|COMMAND" piped to /bin/sh -c COMMAND. Without --printer: "|lp".
#pragma once

#include <memory>
#include <string>

#include "platform/Printer.h"

namespace tp::platform {

inline constexpr const char* kDefaultPrinter = "|lp";

// The printer for a destination. Nothing is opened until a printout begins.
std::unique_ptr<Printer> MakePrinter(const std::string& destination);

}  // namespace tp::platform
