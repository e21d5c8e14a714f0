// SPDX-License-Identifier: MIT
#include "catalogue_tool/records/DatWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstring>

#include "catalogue/CatalogueRecord.h"
#include "catalogue_tool/ToolError.h"
#include "catalogue_tool/files/InputFile.h"
#include "catalogue_tool/records/CatalogueWriter.h"
#include "catalogue_tool/records/MarkupText.h"
#include "swap/SwapRecord.h"
#include "ui/Cp437.h"

namespace tp::catalogue_tool {
namespace {

using namespace catalogue;

// Turns a catalogue or swap list into an XML datafile in two passes. The first reads the input
// once, packing each record's disk, file name, size and record number into a key and feeding the
// same record to a digest. Sums that do not belong to the digest, or an input without records, end
// the work before anything is appended to the output. The second pass walks the keys by disk,
// changing games where the disk changes. The record number in the key leads back to a record's
// sums, since sorting loses the input order.
constexpr std::size_t kLength = kCatalogueRecordLength;
// A record as the sort by disk takes it: the disk where the sort reads a name (bytes 1-11),
// the file name after it (its first byte still in the sort's key, the rest in the tie-break),
// then what the rom needs.
constexpr std::size_t kDisk = kFileNameOffset, kName = kDisk + kDiskNameLength;
// With the disk at byte 1, the name starts at 12, the size at 24 and the record number at 28,
// ending before 36.
constexpr std::size_t kSize = kName + kFileNameLength, kIndex = kSize + 4;
static_assert(kIndex + 8 <= kLength);

// Settles keys whose 12 sorted bytes agree, which are the disk's 11 and the file name's first. It
// compares the name's other 11 bytes, 13 to 23; without it, files on one disk would be ordered by
// their first letter alone.
int RestOfName(const std::uint8_t* a, const std::uint8_t* b) {
  const std::size_t rest = kFileNameOffset + kFileNameLength;
  return std::memcmp(a + rest, b + rest, kName + kFileNameLength - rest);
}

using Key = std::array<std::uint8_t, kLength>;

// Both kinds of record come out in one layout, so the sorting and writing need not know which was
// read.
Key KeyOf(const std::uint8_t* record, RecordKind kind, std::int64_t index) {
  Key key{};
  const bool swap = kind == RecordKind::kSwapList;
  std::memcpy(&key[kDisk], record + (swap ? swap::kSwapDiskNameOffset : kDiskNameOffset),
              kDiskNameLength);
  std::memcpy(&key[kName], record + (swap ? swap::kSwapFileNameOffset : kFileNameOffset),
              kFileNameLength);
  std::memcpy(&key[kSize], record + (swap ? swap::kSwapFileSizeOffset : kFileSizeOffset), 4);
  // Lowest byte first: record 300 is stored as 44, 1 and six zeros, and IndexOf rebuilds it from
  // the last byte down.
  for (std::size_t i = 0; i < 8; ++i) key[kIndex + i] = static_cast<std::uint8_t>(index >> (8 * i));
  return key;
}

std::int64_t IndexOf(const std::uint8_t* key) {
  std::uint64_t index = 0;
  for (std::size_t i = 8; i-- > 0;) index = (index << 8) | key[kIndex + i];
  return static_cast<std::int64_t>(index);
}

// A stored text without the blanks (or zeros) that fill it, as UTF-8.
std::string FieldText(const std::uint8_t* bytes, std::size_t length) {
  std::string_view text(reinterpret_cast<const char*>(bytes), length);
  // The length is given because the zero would otherwise end the literal, leaving only the blank
  // as fill.
  constexpr std::string_view kFill(" \0", 2);
  const std::size_t last = text.find_last_not_of(kFill);
  text = last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
  return ui::Cp437ToUtf8(text);
}

std::string Element(const char* name, const std::string& text) {
  return std::string("\t\t<") + name + ">" + MarkupEscaped(text) + "</" + name + ">\n";
}

}  // namespace

DatCounts WriteDat(const std::string& file, RecordKind kind, SidecarReader* sums,
                   const DatHeader& header, const SortOptions& options, OutputFile& out) {
  // The records by disk, in a temporary file to sort.
  CatalogueRecords keys;
  NamesDigest digest(kind);
  {
    const bool standard_input = file == "-";
    if (!standard_input) CheckInputFile(file, "catalogue", kind == RecordKind::kSwapList);
    const int fd = standard_input ? STDIN_FILENO : ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw ToolError(file + ": cannot open: " + SystemReason());
    try {
      RecordReader records(fd, standard_input ? "standard input" : file, RecordLengthOf(kind),
                           1 << 20);
      records.WatchInput(options.max_input_bytes);
      for (const std::uint8_t* record = records.Next(); record != nullptr;
           record = records.Next()) {
        // The count is taken before the digest gets this record, so numbering starts at 0.
        keys.Add(KeyOf(record, kind, digest.Count()));
        digest.Add(record);
      }
    } catch (...) {
      if (!standard_input) ::close(fd);
      throw;
    }
    if (!standard_input) ::close(fd);
  }
  // The digest was built during the one read, so standard input can be checked too.
  if (sums) sums->CheckBinding(digest);
  if (keys.Count() == 0) {
    throw ToolError(file + " holds no files, and a datafile holds at least one game; " +
                    out.Name() + " not written");
  }

  out.Append(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\" "
      "\"http://www.logiqx.com/Dats/datafile.dtd\">\n"
      "<datafile>\n\t<header>\n");
  out.Append(Element("name", header.name) + Element("description", header.description) +
             Element("version", header.version) + Element("date", header.date) +
             Element("author", header.author) + "\t</header>\n");
  DatCounts counts;
  {
    SortOptions sort = options;
    sort.tie_break = RestOfName;
    sort.phase = "sorting by disk";
    SortedRecords sorted = keys.Sorted(sort);
    std::string game, previous_name;
    bool in_game = false;
    std::int64_t copies = 0;
    while (sorted.Next()) {
      const std::uint8_t* key = sorted.Record().data();
      const std::string disk = FieldText(key + kDisk, kDiskNameLength);
      // The flag matters when the first disk is blank: its text equals the still empty game, and
      // no element would be opened.
      if (!in_game || disk != game) {
        if (in_game) out.Append("\t</game>\n");
        game = disk;
        in_game = true;
        // Otherwise a name that ends one disk and starts the next would count as a second copy.
        previous_name.clear();
        ++counts.games;
        out.Append("\t<game name=\"" + MarkupEscaped(disk) + "\">\n\t\t<description>" +
                   MarkupEscaped(disk) + "</description>\n");
      }
      std::string name = FieldText(key + kName, kFileNameLength);
      // Equal names on a disk arrive one after another, so comparing with the previous one is
      // enough: the third READ.ME in a row becomes #3/READ.ME.
      copies = name == previous_name ? copies + 1 : 1;
      previous_name = name;
      if (copies > 1) {
        name = "#" + std::to_string(copies) + "/" + name;
        ++counts.renamed;
      }
      std::uint32_t size = 0;
      for (std::size_t i = 4; i-- > 0;) size = (size << 8) | key[kSize + i];
      std::string rom =
          "\t\t<rom name=\"" + MarkupEscaped(name) + "\" size=\"" + std::to_string(size) + "\"";
      if (sums) {
        const RecordSums known = sums->At(IndexOf(key));
        if (known.sums) {
          rom += " crc=\"" + Crc32Hex(known.sums->crc32) + "\" sha1=\"" +
                 Sha1Hex(known.sums->sha1) + "\"";
        }
        // Outside the test above, since a record may have a date without sums.
        if (!known.date.empty()) rom += " date=\"" + known.date + "\"";
      }
      out.Append(rom + "/>\n");
      ++counts.roms;
    }
    // The loop closes a game only when another begins, so the last one is closed here.
    if (in_game) out.Append("\t</game>\n");
  }
  out.Append("</datafile>\n");
  return counts;
}

}  // namespace tp::catalogue_tool
