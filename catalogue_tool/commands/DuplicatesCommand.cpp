// SPDX-License-Identifier: MIT
// duplicates CAT: the names a catalogue holds more than once, every copy.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "catalogue/CatalogueRecord.h"
#include "catalogue_tool/Figures.h"
#include "catalogue_tool/Messages.h"
#include "catalogue_tool/Progress.h"
#include "catalogue_tool/ToolError.h"
#include "catalogue_tool/commands/Commands.h"
#include "catalogue_tool/commands/CompareInputs.h"
#include "catalogue_tool/files/InputFile.h"
#include "catalogue_tool/files/TempFiles.h"
#include "catalogue_tool/records/RecordCells.h"
#include "catalogue_tool/records/RecordSort.h"
#include "catalogue_tool/records/RowWriter.h"
#include "catalogue_tool/records/TextOut.h"

namespace tp::catalogue_tool {

// Sorts the catalogue by file name so that copies of a name lie next to each other, then prints
// one run of equal names at a time. A row cannot be written as its record arrives, because its
// last column tells whether the sizes of the whole run agree. Group therefore holds the run until
// the name changes or the input ends. CopyOrder, given to the sort as its tie break, settles the
// order inside a run. With --by-content the work goes to DuplicatesByContent before this sort
// begins.
const char* const kDuplicatesHelp =
    "Usage: tradepal-catalogue duplicates CAT [--by-content] [--spreadsheet]\n"
    "                                         [--padded] [--json] [-T DIR]\n"
    "                                         [--progress | --no-progress]\n"
    "Prints every file name that the catalogue CAT holds more than once, each copy a\n"
    "CSV row: file_name,disk_name,size,description,sizes_agree. Rows come grouped by\n"
    "name in name order, the copies of a name ordered by disk, size and description,\n"
    "so the catalogue's own order does not matter; sizes_agree is yes when every\n"
    "copy of the name has the same size. A last line on standard error counts the\n"
    "names, the extra copies (all but the first of each name) and the bytes they\n"
    "take. \"-\" reads the catalogue from standard input. On a terminal, a line on\n"
    "standard error tells how far it is while it runs.\n"
    "  --by-content                   the copies of one content instead, under any\n"
    "                                 names (size, CRC-32 and SHA-1 from CAT.sums):\n"
    "                                 file_name,disk_name,size,crc32,sha1,\n"
    "                                 names_agree, grouped by content; files without\n"
    "                                 sums and empty files are passed over, and\n"
    "                                 counted\n"
    "  --spreadsheet                  put ' before a field that begins with =, +, -,\n"
    "                                 @, a tab or a CR\n"
    "  --padded                       keep the blanks that fill names, disks and\n"
    "                                 descriptions to their widths\n"
    "  --json                         JSON Lines instead: an object a copy with\n"
    "                                 those keys, size a number and sizes_agree\n"
    "                                 true or false\n"
    "  -T, --temporary-directory DIR  where sort runs go (default: $TMPDIR, else\n"
    "                                 /tmp)\n"
    "  --progress                     tell how far it is on standard error even\n"
    "                                 when that is no terminal (a line per update)\n"
    "  --no-progress                  no progress line, not even on a terminal\n";

namespace {

using catalogue::kCatalogueRecordLength;

constexpr ToolOption kOptions[] = {{"temporary-directory", 'T', "DIR"},
                                   {"spreadsheet"},
                                   {"padded"},
                                   {"progress"},
                                   {"no-progress"},
                                   {"by-content"},
                                   {"json"}};

// A description as its row shows it: its first DescLength characters and blanks, or the
// whole field where the length byte is above 30.
catalogue::DescriptionText ShownDescription(const std::uint8_t* record) {
  using namespace catalogue;
  catalogue::DescriptionText text;
  // The length byte can hold up to 255, more than the field has room for. A length of 5 goes to
  // PutDescription as 5; one of 200 is cut to the field's width there, and the raw field is then
  // copied over the result.
  const std::size_t length = record[kDescLengthOffset];
  PutDescription(record + kDescriptionOffset, std::min(length, kDescriptionLength),
                 reinterpret_cast<std::uint8_t*>(text.data()));
  if (length > kDescriptionLength)
    std::memcpy(text.data(), record + kDescriptionOffset, text.size());
  return text;
}

// Copies of one name: disk, then size, then the description's text ("ab" before "b"), then
// the stored field, so that any order of the catalogue gives the same rows.
int CopyOrder(const std::uint8_t* a, const std::uint8_t* b) {
  using namespace catalogue;
  // Compares the full fixed width, filling blanks included, so no terminator is needed.
  if (const int disk = std::memcmp(a + kDiskNameOffset, b + kDiskNameOffset, kDiskNameLength)) {
    return disk;
  }
  FileSizeBytes size_a, size_b;
  std::memcpy(size_a.data(), a + kFileSizeOffset, kFileSizeLength);
  std::memcpy(size_b.data(), b + kFileSizeOffset, kFileSizeLength);
  const std::uint32_t x = ExactFileSize(size_a), y = ExactFileSize(size_b);
  // Compared rather than subtracted: sizes are unsigned 32-bit, and 100 - 3,000,000,000 wraps to
  // 1,294,967,396, which as an int would put the smaller file last.
  if (x != y) return x < y ? -1 : 1;
  const catalogue::DescriptionText text_a = ShownDescription(a), text_b = ShownDescription(b);
  if (const int text = std::memcmp(text_a.data(), text_b.data(), text_a.size())) return text;
  // Starts at the length byte and runs one byte past the field's width, so it takes in length and
  // field together; this relies on the field following its length byte directly. Two copies that
  // look alike but are stored differently still get a fixed order, and 0 is left for copies equal
  // in disk, size, length byte and field.
  return std::memcmp(a + kDescLengthOffset, b + kDescLengthOffset, 1 + kDescriptionLength);
}

// The records of one name, held in memory up to a bound and in a temporary file beyond it.
class Group {
 public:
  // The directory is only remembered here; a file is made in it when a group outgrows memory. The
  // unique_ptr member rules out copying a Group, so the descriptor has one owner.
  explicit Group(std::filesystem::path temp_parent) : temp_parent_(std::move(temp_parent)) {}
  ~Group() { Drop(); }

  void Add(std::span<const std::uint8_t> record) {
    // The first 4096 records stay in held_ and the 4097th opens the file. Records already held are
    // not moved, so the group's order is held_ first, then the file. The equality test works
    // because held_ grows by whole records and the bound is a multiple of the record length.
    if (spill_fd_ < 0 && held_.size() == kHeldBytes) {
      spill_fd_ = AnonymousFile(temp_parent_);
      spill_ = std::make_unique<RecordWriter>(
          spill_fd_, "a temporary file in " + temp_parent_.string(), kHeldBytes);
    }
    if (spill_) {
      spill_->Append(record);
    } else {
      held_.insert(held_.end(), record.begin(), record.end());
    }
    ++count_;
  }
  std::int64_t Count() const { return count_; }

  // Visits the records in the order they were added, which is the sorted order the rows must keep.
  template <typename Visit>
  void ForEach(Visit visit) {
    for (std::size_t at = 0; at < held_.size(); at += kCatalogueRecordLength) {
      visit(std::span<const std::uint8_t>(held_.data() + at, kCatalogueRecordLength));
    }
    if (!spill_) return;
    // Records still in the writer's buffer must reach the file before it is read back. Writer and
    // reader share one descriptor, whose offset stands at the end after writing, hence the seek to
    // the start.
    spill_->Flush();
    if (::lseek(spill_fd_, 0, SEEK_SET) != 0) throw ToolError("cannot read a temporary file");
    RecordReader reader(spill_fd_, "a temporary file", kCatalogueRecordLength, kHeldBytes);
    for (const std::uint8_t* record = reader.Next(); record != nullptr; record = reader.Next()) {
      visit(std::span<const std::uint8_t>(record, kCatalogueRecordLength));
    }
  }

  // Empties the group for the next name; calling it on an empty group does no harm. The writer is
  // destroyed before the descriptor it uses is closed, and the -1 keeps the destructor from
  // closing it a second time.
  void Drop() {
    held_.clear();
    spill_.reset();
    if (spill_fd_ >= 0) ::close(spill_fd_);
    spill_fd_ = -1;
    count_ = 0;
  }

 private:
  // Bounds held_ and also sets the buffer size given to the spill's writer and reader.
  static constexpr std::size_t kHeldBytes = 4096 * kCatalogueRecordLength;
  std::filesystem::path temp_parent_;
  std::vector<std::uint8_t> held_;
  int spill_fd_ = -1;
  std::unique_ptr<RecordWriter> spill_;
  std::int64_t count_ = 0;
};

}  // namespace

const std::span<const ToolOption> kDuplicatesOptions = kOptions;

int DuplicatesCommand(const CommandLine& line, std::ostream& out, std::ostream& err) {
  using namespace catalogue;
  const Arguments& files = line.Operands();
  if (files.size() != 1) throw UsageError("duplicates: give one catalogue CAT");
  if (line.Has("by-content")) return DuplicatesByContent(line, out, err);
  const CellStyle style = CellStyleOf(line);
  SortOptions options = SortOptionsOf(line);
  options.tie_break = CopyOrder;
  Progress progress(line, out, err);
  // The sort keeps a pointer to this local, so progress is declared before sorted and outlives it.
  options.progress = &progress;
  SortedRecords sorted = SortCatalogue(files[0], options);
  progress.Phase("finding the duplicates", sorted.Count());

  TextOut text(out);
  RowWriter rows(text, RowFormatOf(line),
                 {"file_name", "disk_name", "size", "description", "sizes_agree"}, style);
  std::int64_t names = 0, extra_copies = 0;
  std::uint64_t extra_bytes = 0;
  Group group(options.temp_parent);
  std::array<std::uint8_t, kFileNameLength> name{};
  bool all_agree = true;
  std::uint32_t first_size = 0;

  // Writes the collected run if it has two or more records, then empties it. It reads name and
  // all_agree by reference, so it must run before the loop sets them for the next name.
  const auto finish_group = [&] {
    if (group.Count() > 1) {
      ++names;
      extra_copies += group.Count() - 1;
      bool first = true;
      const std::string where = files[0] + ": " + std::string(name.begin(), name.end());
      group.ForEach([&](std::span<const std::uint8_t> bytes) {
        const CatalogueRecord record(bytes);
        const std::uint32_t size = ExactFileSize(record.FileSize());
        // The first copy in sorted order counts as the one to keep. Sizes 10, 10 and 12 give 2
        // extra copies and 22 extra bytes, and all three rows say the sizes do not agree.
        if (!first) extra_bytes += size;
        first = false;
        rows.Stored(record.FileName())
            .Stored(record.DiskName())
            .Number(size)
            .Stored(DescriptionText(record, where, err))
            .YesNo(all_agree)
            .End();
      });
    }
    group.Drop();
  };

  rows.Header();
  while (sorted.Next()) {
    progress.Advance();
    const auto record = sorted.Record();
    const std::uint8_t* record_name = record.data() + kFileNameOffset;
    const std::uint32_t size = ExactFileSize(CatalogueRecord(record).FileSize());
    // The count is tested first because name holds only zeros before the first record and must not
    // be taken for a real name. For that record finish_group finds an empty group and writes
    // nothing.
    if (group.Count() == 0 || CompareFileNames(record_name, name.data()) != 0) {
      finish_group();
      std::memcpy(name.data(), record_name, kFileNameLength);
      all_agree = true;
      first_size = size;
    } else if (size != first_size) {
      all_agree = false;
    }
    group.Add(record);
  }
  // No change of name follows the last run, so it is written here; without this call, duplicates
  // of the last name would be lost.
  finish_group();
  progress.End();
  // Both buffers are emptied before the stream is tested, so a late write failure is noticed and
  // the closing totals are not printed after incomplete output.
  text.Flush();
  out.flush();
  if (!out) throw ToolError("cannot write the output: " + SystemReason());
  Note(err, Counted(names, "name", "names") + " held more than once; " +
                Counted(extra_copies, "extra copy", "extra copies") + " of " +
                ByteCount(extra_bytes));
  return 0;
}

}  // namespace tp::catalogue_tool
