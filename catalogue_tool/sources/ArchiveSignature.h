// SPDX-License-Identifier: MIT
// What a file seems to hold, told from its first bytes alone: an archive that may hold a
// FILE_ID.DIZ, a disk image, or something else worth naming when build refuses it. Nothing
// here reads more than the bytes it is given, so that a walk reads whole only what may pay.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "catalogue_tool/files/HostFile.h"

namespace tp::catalogue_tool {

// How many bytes of a file's start the signatures below look at.
inline constexpr std::size_t kSignatureBytes = 512;

enum class FileKind {
  kOther,
  // Archives (those libarchive reads hold a FILE_ID.DIZ that build looks for).
  kZip,
  kLzh,
  kRar,
  kSevenZip,
  kCab,
  kArj,
  kTar,
  kSelfExtracting,  // a DOS program with an archive after it
  // Disk images.
  kFatBootSector,
  kPartitionTable,
  kIso9660,
  kImageDisk,   // ImageDisk (.IMD)
  kTeledisk,    // Teledisk (.TD0)
  kRawCdTrack,  // 2352-byte CD sectors (the .bin of a BIN/CUE)
};

// The kind of the file whose first bytes are start (up to kSignatureBytes of them). A DOS
// program is self-extracting when an archive's signature stands where its program ends:
// that needs file, read for a few bytes there (none given: never self-extracting).
FileKind KindOfStart(std::span<const char> start, ByteReader* file = nullptr);

// The kind of file, reading at most its first kSignatureBytes and (an ISO 9660 image, a
// self-extracting program) a sector further on. ToolError when it cannot be read.
FileKind KindOfFile(ByteReader& file);

// True for the archives libarchive reads, whose FILE_ID.DIZ build takes.
bool MayHoldDiz(FileKind kind);

// True when a file of these first bytes may hold a FILE_ID.DIZ: an archive's, or a program's
// (self-extracting or not, as the rest of the file tells).
bool MayBeArchiveStart(std::span<const char> start);

// True for the kinds that are disk images build may read.
bool IsDiskImage(FileKind kind);

// "a ZIP archive", "an ext2/3/4 file system": what build names in a refusal; empty when the
// start tells nothing.
std::string SeemsToBe(ByteReader& file);

// On a host folder, where a read costs a system call or three, a file is looked into for a
// FILE_ID.DIZ only when its name says it is an archive: the extensions DOS archivers gave
// (ZIP, LZH, LHA, ARJ, RAR, 7Z, CAB, TAR). Programs are not opened there, self-extracting
// or not: a pile's programs are a quarter of its files and would cost it half its time.
bool NameMayBeArchive(std::string_view name);

// A host file that may be a disk image by its name or size (IMG, IMA, ISO, IMD, TD0, DSK, VFD,
// FLP, a floppy's size): looked into before a folder's note counts it as one.
bool NameMayBeDiskImage(std::string_view name, std::uint64_t size);

}  // namespace tp::catalogue_tool
