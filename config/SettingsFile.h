// SPDX-License-Identifier: MIT
// TRADEPAL.CFG: loading, saving and the first run.
#pragma once

#include "run/Context.h"

namespace tp::config {

inline constexpr const char* kSettingsFileName = "TRADEPAL.CFG";
// The new file that a save writes beside TRADEPAL.CFG and then renames over it.
inline constexpr const char* kNewSettingsFileName = "TRADEPAL.CFG.new";

// Fills ctx.run.settings from TRADEPAL.CFG: seven lines, each ended by CR LF, CR or LF; the
// data ends at the file's end or its first byte 26; later lines are ignored. Only a regular
// file is read, up to its seventh line end and never past the length it had when it was
// opened; a line longer than 64 KiB is a damaged file, and nothing after it is read. Installs
// FirstRunRoute first: a file that cannot be read completely is a FileFailure for that route;
// no file at all enters it directly.
void LoadSettings(run::Context& ctx);

// Writes the seven settings to TRADEPAL.CFG, each followed by CR LF. Installs
// FileErrorRouteWithDiscard first. The file is replaced only where it could be written in
// place (none, or a regular file this user may write, in a folder this user may write). The
// new contents go to a new file in the old one's folder, with its mode (unnamed until it is
// whole, where the file system allows it), which is flushed to the disk, named
// TRADEPAL.CFG.new and renamed over it; then the folder is flushed. A failing step throws
// FileFailure and, before the rename, leaves the old file exactly as it was. Every file call but
// the checks goes through ctx.file_ops.
void SaveSettings(run::Context& ctx);

// Removes TRADEPAL.CFG.new where a save makes it (beside TRADEPAL.CFG, or beside the file its
// link names): a save ended by a kill between naming the new file and renaming it leaves it.
// For the program's start; reports nothing.
void RemoveLeftoverSave(run::Context& ctx);

// The first-run route: greeting, default file (written the same safe way), key, then
// RestartRequest{0}. A failure to write the default file is a FatalFailure.
[[noreturn]] void FirstRunRoute(run::Context& ctx);

}  // namespace tp::config
