// SPDX-License-Identifier: MIT
// The seven remembered settings, in the order in which TRADEPAL.CFG holds them.
#pragma once

#include <array>
#include <string>

namespace tp::run {

struct Settings {
  std::string OwnerName;
  std::string HomeDrive;
  std::string HomePath;
  std::string VisitorDrive;
  std::string VisitorPath;
  std::string AltDrive;
  std::string AltPath;

  friend bool operator==(const Settings&, const Settings&) = default;
};

// The values the first run writes.
inline Settings DefaultSettings() {
  return Settings{"Your Name",     "C", "\\ARKIVAR\\ARKIVAR.DTA",  "A",
                  "\\ARKIVAR.DTA", "?", "\\????????\\????????.???"};
}

}  // namespace tp::run
