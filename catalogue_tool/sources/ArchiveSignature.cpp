// SPDX-License-Identifier: MIT
#include "catalogue_tool/sources/ArchiveSignature.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace tp::catalogue_tool {
namespace {

// Tells a file's kind by comparing a few bytes at fixed places with known signatures. KindOfFile
// reads the start and hands it to KindOfStart, which tries archives, then disk images, then a
// program with an archive behind it; only an answer of kOther or kPartitionTable leads to the
// further look for ISO 9660. SeemsToBe puts the kind into words and adds signatures that have no
// FileKind. The checks share Byte, Word and At, which take a short input as zeros or as no match,
// so callers need no length checks. The two name tests read no bytes at all.
constexpr std::uint64_t kIsoDescriptorOffset = 16 * 2048;
constexpr std::size_t kSeemsBytes = 4096;

unsigned Byte(std::span<const char> bytes, std::size_t at) {
  return at < bytes.size() ? static_cast<unsigned char>(bytes[at]) : 0u;
}

// Low byte first, as DOS structures store it: the bytes 00 02 give 512.
unsigned Word(std::span<const char> bytes, std::size_t at) {
  return Byte(bytes, at) | Byte(bytes, at + 1) << 8;
}

bool At(std::span<const char> bytes, std::size_t at, std::string_view text) {
  return bytes.size() >= at + text.size() &&
         std::memcmp(bytes.data() + at, text.data(), text.size()) == 0;
}

// Whether the name's extension (after its last dot), its ASCII letters in upper case, is one
// of known (none longer than 3): a look at every file's name, so without a copy of it.
bool ExtensionIsOneOf(std::string_view name, std::initializer_list<std::string_view> known) {
  const std::size_t dot = name.rfind('.');
  // GAME.ZIP has 8 - 4 - 1 = 3 letters after its dot and goes on; A.JPEG has 4 and stops here,
  // which also keeps the loop below inside upper.
  if (dot == std::string_view::npos || name.size() - dot - 1 > 3) return false;
  std::array<char, 3> upper{};
  const std::string_view extension = name.substr(dot + 1);
  for (std::size_t i = 0; i < extension.size(); ++i) {
    const char c = extension[i];
    upper[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  // The view takes the extension's own length, so "7z" is compared as "7Z" without a zero byte
  // behind it.
  const std::string_view shown(upper.data(), extension.size());
  return std::find(known.begin(), known.end(), shown) != known.end();
}

// An archive's signature at the start of bytes (no self-extracting program).
FileKind ArchiveAt(std::span<const char> b) {
  using namespace std::string_view_literals;
  if (At(b, 0, "PK\x03\x04"sv) || At(b, 0, "PK\x05\x06"sv) || At(b, 0, "PK\x07\x08"sv)) {
    return FileKind::kZip;
  }
  // Matches "-lh5-" and its like from the third byte on; the method character at 5 is not looked
  // at.
  if (Byte(b, 2) == '-' && Byte(b, 3) == 'l' && (Byte(b, 4) == 'h' || Byte(b, 4) == 'z') &&
      Byte(b, 6) == '-') {
    return FileKind::kLzh;
  }
  if (At(b, 0, "Rar!\x1a\x07"sv)) return FileKind::kRar;
  if (At(b, 0, "7z\xbc\xaf\x27\x1c"sv)) return FileKind::kSevenZip;
  if (At(b, 0, "MSCF"sv)) return FileKind::kCab;
  if (Byte(b, 0) == 0x60 && Byte(b, 1) == 0xea) return FileKind::kArj;
  // The mark stands 257 bytes in, so a TAR without it, or cut shorter than 262 bytes, is kOther.
  if (At(b, 257, "ustar"sv)) return FileKind::kTar;
  return FileKind::kOther;
}

bool IsFatBootSector(std::span<const char> b) {
  const bool jump = (Byte(b, 0) == 0xeb && Byte(b, 2) == 0x90) || Byte(b, 0) == 0xe9;
  const unsigned sector = Word(b, 11), cluster = Byte(b, 13);
  // A cluster size must be a power of two: 8 & 7 is 0 and passes, 6 & 5 is 4 and fails. NTFS and
  // exFAT are ruled out by name, as their boot sectors begin with a jump too.
  return jump && (sector == 512 || sector == 1024 || sector == 2048 || sector == 4096) &&
         cluster != 0 && (cluster & (cluster - 1)) == 0 && Word(b, 14) != 0 &&
         (Byte(b, 16) == 1 || Byte(b, 16) == 2) && !At(b, 3, "NTFS    ") && !At(b, 3, "EXFAT   ");
}

bool IsPartitionTable(std::span<const char> b) {
  if (Byte(b, 510) != 0x55 || Byte(b, 511) != 0xaa) return false;
  bool any = false;
  // The four entries stand at 446, 462, 478 and 494. Each must begin with 0 or 0x80, and at least
  // one must have a type, so an empty table is not taken for a disk.
  for (std::size_t entry = 446; entry < 510; entry += 16) {
    if (Byte(b, entry) != 0 && Byte(b, entry) != 0x80) return false;
    any = any || Byte(b, entry + 4) != 0;
  }
  return any;
}

// The program's own length from its MZ header, where an appended archive would begin.
std::uint64_t ProgramEnd(std::span<const char> b) {
  const std::uint64_t pages = Word(b, 4), last = Word(b, 2);
  if (pages == 0) return 0;
  // The last page counts only its used bytes, and 0 there means a full page: 3 pages with 100 in
  // the last give 1536 - 412 = 1124.
  return pages * 512 - (last != 0 ? 512 - last : 0);
}

bool IsText(std::span<const char> b) {
  // Bytes from 0x80 up pass, so text in a DOS code page counts as text; an empty file does not.
  return !b.empty() && std::all_of(b.begin(), b.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x20 || c == '\r' || c == '\n' || c == '\t' || c == '\x1a' || c == '\f';
  });
}

}  // namespace

FileKind KindOfStart(std::span<const char> start, ByteReader* file) {
  using namespace std::string_view_literals;
  if (const FileKind archive = ArchiveAt(start); archive != FileKind::kOther) return archive;
  if (At(start, 0, "IMD "sv)) return FileKind::kImageDisk;
  // The sv suffix keeps the zero byte in the comparison; a plain C string would end before it.
  if (At(start, 0, "TD\0"sv) || At(start, 0, "td\0"sv)) return FileKind::kTeledisk;
  if (At(start, 0, "\x00\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\x00"sv)) {
    return FileKind::kRawCdTrack;
  }
  if (IsFatBootSector(start)) return FileKind::kFatBootSector;
  // Tried after the FAT test because a FAT boot sector usually ends in the same 55 aa.
  if (IsPartitionTable(start)) return FileKind::kPartitionTable;
  if (At(start, 0, "MZ"sv) && file != nullptr) {
    const std::uint64_t end = ProgramEnd(start);
    std::array<char, 512> after{};
    // An end below 28, the size of the basic MZ header, cannot be right; this also turns down the
    // 0 that ProgramEnd gives for no pages.
    if (end >= 28 && end < file->Size()) {
      const std::size_t got = file->ReadAt(end, after);
      if (ArchiveAt(std::span<const char>(after.data(), got)) != FileKind::kOther) {
        return FileKind::kSelfExtracting;
      }
    }
  }
  return FileKind::kOther;
}

FileKind KindOfFile(ByteReader& file) {
  std::array<char, kSignatureBytes> start{};
  const std::size_t got = file.ReadAt(0, start);
  const FileKind kind = KindOfStart(std::span<const char>(start.data(), got), &file);
  if (kind != FileKind::kOther && kind != FileKind::kPartitionTable) return kind;
  // An ISO 9660 image may start with anything (a hybrid's partition table among them).
  std::array<char, 8> descriptor{};
  if (file.Size() > kIsoDescriptorOffset + 2048 &&
      file.ReadAt(kIsoDescriptorOffset, descriptor) == descriptor.size() &&
      At(descriptor, 1, "CD001")) {
    return FileKind::kIso9660;
  }
  // Still kPartitionTable when that was found and no descriptor followed.
  return kind;
}

bool MayHoldDiz(FileKind kind) {
  switch (kind) {
    case FileKind::kZip:
    case FileKind::kLzh:
    case FileKind::kRar:
    case FileKind::kSevenZip:
    case FileKind::kCab:
    case FileKind::kTar:
    case FileKind::kSelfExtracting:
      return true;
    // ARJ ends up here: its signature is known, but libarchive does not read it.
    default:
      return false;
  }
}

bool MayBeArchiveStart(std::span<const char> start) {
  return MayHoldDiz(KindOfStart(start)) || At(start, 0, "MZ");
}

bool IsDiskImage(FileKind kind) {
  switch (kind) {
    case FileKind::kFatBootSector:
    case FileKind::kPartitionTable:
    case FileKind::kIso9660:
    case FileKind::kImageDisk:
    case FileKind::kTeledisk:
      return true;
    default:
      return false;
  }
}

std::string SeemsToBe(ByteReader& file) {
  using namespace std::string_view_literals;
  std::vector<char> bytes(kSeemsBytes);
  // Cut to what was read, so that the checks below never match the zeros of the unused buffer.
  bytes.resize(file.ReadAt(0, bytes));
  const std::span<const char> b = bytes;
  switch (KindOfFile(file)) {
    case FileKind::kZip:
      return "a ZIP archive";
    case FileKind::kLzh:
      return "an LZH archive";
    case FileKind::kRar:
      return "a RAR archive";
    case FileKind::kSevenZip:
      return "a 7-Zip archive";
    case FileKind::kCab:
      return "a CAB archive";
    case FileKind::kArj:
      return "an ARJ archive";
    case FileKind::kTar:
      return "a TAR archive";
    case FileKind::kSelfExtracting:
      return "a self-extracting archive";
    case FileKind::kRawCdTrack:
      return "a CD track of raw 2352-byte sectors (give its .cue)";
    case FileKind::kImageDisk:
    case FileKind::kTeledisk:
      return "a floppy image";
    default:
      break;
  }
  if (At(b, 3, "NTFS    "sv)) return "an NTFS file system";
  if (At(b, 3, "EXFAT   "sv)) return "an exFAT file system";
  // The ext superblock begins at 1024 and its magic number stands 56 bytes into it, which is why
  // kSeemsBytes goes beyond kSignatureBytes.
  if (Word(b, 1080) == 0xef53) return "an ext2/3/4 file system";
  if (At(b, 1024, "H+"sv) || At(b, 1024, "HX"sv)) return "an HFS+ file system";
  if (At(b, 0, "MV - CPC"sv) || At(b, 0, "EXTENDED CPC DSK"sv)) return "a CPC DSK floppy image";
  if (At(b, 0, "\x1f\x8b"sv)) return "a gzip file";
  if (At(b, 0, "BZh"sv)) return "a bzip2 file";
  // The literal is split because the 7 would otherwise be read as one more digit of the hex
  // escape.
  if (At(b, 0,
         "\xfd"
         "7zXZ"sv))
    return "an xz file";
  if (At(b, 0, "%PDF"sv)) return "a PDF document";
  if (At(b, 0,
         "\x7f"
         "ELF"sv))
    return "an ELF program";
  if (At(b, 0, "MZ"sv)) return "a DOS or Windows program";
  // Comes last, since a PDF or another file named above may begin with nothing but printable
  // bytes.
  if (IsText(b)) return "a text file";
  return {};
}

bool NameMayBeArchive(std::string_view name) {
  return ExtensionIsOneOf(name, {"ZIP", "LZH", "LHA", "ARJ", "RAR", "7Z", "CAB", "TAR"});
}

bool NameMayBeDiskImage(std::string_view name, std::uint64_t size) {
  for (const std::uint64_t kilobytes : {160u, 180u, 320u, 360u, 720u, 1200u, 1440u, 1680u, 2880u}) {
    // The size alone is enough, whatever the name: 1440 * 1024 is 1,474,560 bytes.
    if (size == kilobytes * 1024) return true;
  }
  return ExtensionIsOneOf(name, {"IMG", "IMA", "ISO", "IMD", "TD0", "DSK", "VFD", "FLP", "CUE"});
}

}  // namespace tp::catalogue_tool
