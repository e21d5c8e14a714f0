// SPDX-License-Identifier: MIT
// Descriptions as DOS users kept them, all in code page 437: a folder's DESCRIPT.ION (4DOS and
// the file managers after it) and FILES.BBS (bulletin boards), and the FILE_ID.DIZ that
// shareware authors put inside their archives.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "catalogue_tool/sources/DiskWalk.h"

namespace tp::catalogue_tool {

// The text as a record's description: control bytes as blanks, the blanks around it dropped,
// cut to 30 characters.
std::string DescriptionText(std::string_view cp437);

// The name as description files are matched against: ASCII letters in upper case, as DOS
// matched names.
std::string MatchedName(std::string_view cp437_name);

// How much of a description file is read: more than any folder's descriptions ever took (a
// line each, of some 40 bytes, for thousands of files), far less than a damaged or hostile
// one can hold.
inline constexpr std::uint64_t kDescriptionFileBytes = std::uint64_t{1} << 20;

// The descriptions one folder's description files give its files.
class FolderDescriptions {
 public:
  // Reads a DESCRIPT.ION: per line a name (in double quotes when it holds blanks), a blank
  // and the description, up to a Ctrl-D that starts other programs' data. Keeps the first
  // line for each of the names wanted (as MatchedName gives them, in ascending order, a name
  // there more than once as well as once). Each file is read up to
  // kDescriptionFileBytes; false when it is longer and the rest was passed over.
  bool ReadDescriptIon(ByteReader& file, std::span<const std::string_view> wanted);
  // Reads a FILES.BBS: per line a name, then blanks and the description; a line that starts
  // with a blank continues the one before and is skipped. Keeps the first for each name.
  bool ReadFilesBbs(ByteReader& file, std::span<const std::string_view> wanted);
  // The description for the name (as MatchedName gives it): DESCRIPT.ION's, else FILES.BBS's;
  // none when neither has one.
  const std::string* Find(const std::string& matched_name) const;

 private:
  // Looked up for every file of the folder: by hash.
  std::unordered_map<std::string, std::string> descript_ion_, files_bbs_;
};

// The first non-blank line of the FILE_ID.DIZ at the top of the archive file holds, as a
// description, when it is an archive libarchive reads (ZIP, LZH, RAR, 7-Zip, CAB, TAR, also
// self-extracting); empty when it is none, holds none, or the archive is broken. A failure to
// read the file's bytes is a ToolError, as from file.
std::string ArchiveDescription(ByteReader& file);

}  // namespace tp::catalogue_tool
