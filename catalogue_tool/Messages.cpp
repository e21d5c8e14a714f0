// SPDX-License-Identifier: MIT
#include "catalogue_tool/Messages.h"

#include <cstdint>
#include <string>

#include "catalogue_tool/Figures.h"

namespace tp::catalogue_tool {

// Words counts and writes the tool's message lines; only exactly 1 takes the singular, so 0 gives
// "0 files".
std::string Counted(std::int64_t count, std::string_view one, std::string_view more) {
  return Grouped(count) + ' ' + std::string(count == 1 ? one : more);
}

void Note(std::ostream& err, std::string_view message) {
  // The line end is added after Shown, so a newline inside the message is escaped and the note
  // stays one line.
  err << kProgram << ": " << Shown(message) << '\n';
}

}  // namespace tp::catalogue_tool
