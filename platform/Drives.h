// SPDX-License-Identifier: MIT
// Lettered drives and DOS file names on the host's file system.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace tp::platform {

class Drives {
 public:
  // current_dir holds TRADEPAL.CFG, the swap lists and the folder "drives"; mounts are the
  // --drive L=DIR options, by letter (either case).
  explicit Drives(std::filesystem::path current_dir,
                  std::map<char, std::filesystem::path> mounts = {});

  // The host path of a catalogue named "L:PATH" (drive, ":" and a DOS path). Throws
  // FileFailure when the drive does not exist or the name is refused. The file itself need
  // not exist; existing components are matched without regard to case.
  std::filesystem::path Resolve(std::string_view dos_name) const;
  // The folder of the drive of "L:PATH", the one that Resolve's paths lie in. Throws
  // FileFailure when the drive does not exist.
  std::filesystem::path Root(std::string_view dos_name) const;

  // The host path of a file of the current directory (TRADEPAL.CFG, HOME.SWP, VISITOR.SWP):
  // an existing file whose name differs only in case is used, otherwise the name as given.
  std::filesystem::path InCurrentDir(std::string_view name) const;

  const std::filesystem::path& CurrentDir() const { return current_dir_; }

 private:
  std::filesystem::path current_dir_;
  std::map<char, std::filesystem::path> mounts_;
};

}  // namespace tp::platform
