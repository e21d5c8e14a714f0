// SPDX-License-Identifier: MIT
// duplicates --by-content and club --by-content: copies of one content under any names, from
// the sums beside the catalogues.
#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <optional>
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
#include "catalogue_tool/files/OutputFile.h"
#include "catalogue_tool/records/ContentKeys.h"
#include "catalogue_tool/records/RecordCells.h"
#include "catalogue_tool/records/RowWriter.h"
#include "catalogue_tool/records/Sidecar.h"
#include "catalogue_tool/records/TextOut.h"
#include "platform/Failures.h"
#include "swap/SwapRecord.h"

namespace tp::catalogue_tool {
namespace {

using catalogue::kCatalogueRecordLength;

// A catalogue read by record number, for the records a walk by content names.
class RecordsByNumber {
 public:
  // Opens the file once and keeps it open for the object's life. When the open fails there is no
  // descriptor to close, and the destructor does not run for an object whose constructor threw.
  explicit RecordsByNumber(std::string path) : path_(std::move(path)) {
    fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throw ToolError(path_ + ": cannot open: " + SystemReason());
  }
  ~RecordsByNumber() { ::close(fd_); }
  // The object owns its descriptor: a copy would close the same one a second time.
  RecordsByNumber(const RecordsByNumber&) = delete;
  RecordsByNumber& operator=(const RecordsByNumber&) = delete;

  // Gives the record numbered from 0, so record 3 starts three record lengths into the file. The
  // span points into record_, which the next call overwrites: use it before calling At again on
  // the same object.
  std::span<const std::uint8_t> At(std::int64_t index) {
    const auto offset = static_cast<off_t>(index) * static_cast<off_t>(kCatalogueRecordLength);
    // pread takes its own offset, so records can be asked for in any order. A short read, as from
    // a file cut off since its keys were read, counts as a failure just like an error.
    if (::pread(fd_, record_.data(), record_.size(), offset) !=
        static_cast<ssize_t>(record_.size())) {
      throw ToolError(path_ + ": changed while it was read");
    }
    return record_;
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  int fd_ = -1;
  std::array<std::uint8_t, kCatalogueRecordLength> record_{};
};

// The sums are found by the catalogue's file name, which standard input does not have.
std::unique_ptr<SidecarReader> SumsOf(const std::string& file, const char* command) {
  if (file == "-") {
    throw UsageError(std::string(command) +
                     ": --by-content reads the sums beside a catalogue file, not standard input");
  }
  return SidecarReader::Open(file, RecordKind::kCatalogue);
}

}  // namespace

// Reads the catalogue's keys into ContentKeys, then walks them grouped by content and writes a row
// for each copy in a group of two or more. The counts gathered on the way go to standard error at
// the end, apart from the rows.
int DuplicatesByContent(const CommandLine& line, std::ostream& out, std::ostream& err) {
  const Arguments& files = line.Operands();
  if (files.size() != 1) throw UsageError("duplicates: give one catalogue CAT");
  const std::unique_ptr<SidecarReader> sums = SumsOf(files[0], "duplicates");
  const CellStyle style = CellStyleOf(line);
  SortOptions options = SortOptionsOf(line);
  Progress progress(line, out, err);
  options.progress = &progress;
  options.phase = "sorting the sums";
  ContentKeys keys;
  progress.Phase("reading the catalogue", Progress::kUnknown);
  // The one catalogue is member 0. No keys by name are asked for, so files without sums are not
  // compared; they are just counted for the closing note.
  keys.Read(files[0], sums.get(), 0, NameKeys::kNone, &progress);

  std::int64_t contents = 0, extra_copies = 0, empty = 0;
  std::uint64_t extra_bytes = 0;
  TextOut text(out);
  RowWriter rows(text, RowFormatOf(line),
                 {"file_name", "disk_name", "size", "crc32", "sha1", "names_agree"}, style);
  rows.Header();
  keys.ForEachContent(options, [&](KeyGroup& group) {
    const KeyView first(group.HeldKey(0));
    // Empty files all have the same content and would make one large group that says nothing, so
    // they are counted and not listed.
    if (first.Size() == 0) {
      group.ForEach([&](KeyView) { ++empty; });
      return;
    }
    // The group is walked twice because names_agree stands in each row: all the names must have
    // been compared before the first row is written.
    std::int64_t copies = 0;
    bool names_agree = true;
    group.ForEach([&](KeyView key) {
      ++copies;
      if (key.Name() != first.Name()) names_agree = false;
    });
    if (copies < 2) return;
    ++contents;
    // One copy is taken as the one to keep. Three copies of 1,000 bytes add 2 extra copies and
    // 2,000 bytes; the size is widened to 64 bits before the multiplication.
    extra_copies += copies - 1;
    extra_bytes += std::uint64_t{first.Size()} * static_cast<std::uint64_t>(copies - 1);
    const std::string crc32 = Crc32Hex(first.Sums().crc32), sha1 = Sha1Hex(first.Sums().sha1);
    group.ForEach([&](KeyView key) {
      rows.Stored(key.Name()).Stored(key.Disk()).Number(key.Size());
      rows.Text(crc32).Text(sha1).YesNo(names_agree).End();
    });
  });
  progress.End();
  text.Flush();
  out.flush();
  // Checked after both flushes, when a failed write has shown itself, and before the notes that
  // report success.
  if (!out) throw ToolError("cannot write the output: " + SystemReason());
  Note(err, Counted(contents, "content", "contents") + " held more than once; " +
                Counted(extra_copies, "extra copy", "extra copies") + " of " +
                ByteCount(extra_bytes));
  if (keys.WithoutSums() > 0 || empty > 0) {
    Note(err, "passed over: " + Counted(keys.WithoutSums(), "file", "files") + " without sums, " +
                  Counted(empty, "empty file", "empty files"));
  }
  return 0;
}

// Gathers the keys of all the catalogues, each under its member number, and lines them up group by
// group: by content where there are sums, by name where there are none. The same walk writes the
// rows and, with --out, each member's list of needs. names, files and the vectors below share one
// numbering, so names must have an entry for each file; needy is an index into it.
int ClubByContent(const CommandLine& line, const std::vector<std::string>& names,
                  std::optional<std::size_t> needy, std::ostream& out, std::ostream& err) {
  const Arguments& files = line.Operands();
  const CellStyle style = CellStyleOf(line);
  std::vector<std::unique_ptr<SidecarReader>> sums;
  for (const std::string& file : files) sums.push_back(SumsOf(file, "club"));
  const auto out_dir = line.Value("out");
  std::optional<FolderOutputs> lists;
  std::vector<std::unique_ptr<OutputFile>> needs;
  if (out_dir) {
    lists.emplace(*out_dir);
    for (const std::string& member : names) {
      needs.push_back(std::make_unique<OutputFile>(lists->Stage(member + ".NEEDS").string(), out));
    }
  }
  SortOptions options = SortOptionsOf(line);
  Progress progress(line, out, err);
  options.progress = &progress;
  ContentKeys keys;
  for (std::size_t i = 0; i < files.size(); ++i) {
    progress.Phase("reading " + names[i], Progress::kUnknown);
    // The member number is kept in one byte, so there can be at most 256 catalogues. Files without
    // sums get keys by name here, for the walk by name below.
    keys.Read(files[i], sums[i].get(), static_cast<std::uint8_t>(i), NameKeys::kWithoutSums,
              &progress);
  }
  std::vector<std::unique_ptr<RecordsByNumber>> records;
  for (const std::string& file : files) records.push_back(std::make_unique<RecordsByNumber>(file));

  std::vector<std::string> columns{"file_name", "giver", "disk", "size", "description"};
  // With needy there is a row for each copy that a giver holds; otherwise there is a row for each
  // content, with a column for each member.
  if (!needy) {
    columns = {"file_name"};
    columns.insert(columns.end(), names.begin(), names.end());
    columns.insert(columns.end(), {"size", "crc32", "names_agree"});
  }
  TextOut text(out);
  RowWriter rows(text, RowFormatOf(line), columns, style);
  rows.Header();
  std::vector<std::int64_t> needs_files(names.size());
  std::vector<std::uint64_t> needs_bytes(names.size());
  std::vector<std::string_view> disks(names.size());
  std::vector<char> holds(names.size());
  // One content (or, for files without sums, one name) and who holds it.
  const auto line_up = [&](KeyGroup& group, bool by_content) {
    const KeyView first(group.HeldKey(0));
    // holds and disks are shared by all the groups but just holds is cleared, so disks[i] means
    // something only where holds[i] is set.
    std::fill(holds.begin(), holds.end(), 0);
    bool names_agree = true;
    group.ForEach([&](KeyView key) {
      // A member with several copies is shown with the disk of the first one met.
      if (!holds[key.Member()]) disks[key.Member()] = key.Disk();
      holds[key.Member()] = 1;
      if (key.Name() != first.Name()) names_agree = false;
    });
    if (needy && !holds[*needy]) {
      group.ForEach([&](KeyView key) {
        // The key does not carry the description, so the record is read again by its number from
        // the giver's own catalogue.
        const catalogue::CatalogueRecord record(records[key.Member()]->At(key.Index()));
        rows.Stored(key.Name()).Text(names[key.Member()]).Stored(key.Disk()).Number(key.Size());
        rows.Stored(DescriptionText(record, files[key.Member()], err)).End();
      });
    } else if (!needy) {
      rows.Stored(first.Name());
      for (std::size_t i = 0; i < names.size(); ++i) {
        if (holds[i]) {
          rows.Stored(disks[i]);
        } else {
          rows.Missing();
        }
      }
      rows.Number(first.Size());
      if (by_content) {
        rows.Text(Crc32Hex(first.Sums().crc32));
      } else {
        rows.Missing();
      }
      rows.YesNo(names_agree).End();
    }
    // The rest fills the lists of needs, which exist only with --out.
    if (!out_dir) return;
    swap::SwapRecordBytes swap_record;
    try {
      // The first copy of the group stands for the content in each list, so members who lack it
      // are sent to the same giver and disk.
      swap::BuildSwapRecord(records[first.Member()]->At(first.Index()), swap_record);
    } catch (const FileFailure& failure) {
      throw ToolError(files[first.Member()] + ": " + failure.what());
    }
    // With members A, B and C where A and C hold a content of 500 bytes, only B's list gets the
    // record, and B's totals rise by 1 file and 500 bytes.
    for (std::size_t lacking = 0; lacking < names.size(); ++lacking) {
      if (holds[lacking]) continue;
      needs[lacking]->Append(swap_record);
      ++needs_files[lacking];
      needs_bytes[lacking] += first.Size();
    }
  };
  options.phase = "sorting the sums";
  // The two walks do not meet: a file with sums and one without are not lined up with each other,
  // even under the same name.
  keys.ForEachContent(options, [&](KeyGroup& group) { line_up(group, true); });
  options.phase = "sorting the names";
  keys.ForEachName(options, [&](KeyGroup& group) { line_up(group, false); });
  progress.End();
  text.Flush();
  out.flush();
  if (!out) throw ToolError("cannot write the output: " + SystemReason());
  if (out_dir) {
    // All the lists are committed before any is published, and only once the rows have been
    // written without an error.
    for (const auto& list : needs) list->Commit();
    lists->Publish();
    for (std::size_t i = 0; i < names.size(); ++i) {
      Note(err, lists->InFolder(names[i] + ".NEEDS").string() + ": " +
                    Counted(needs_files[i], "file", "files") + ", " + ByteCount(needs_bytes[i]) +
                    " that " + names[i] + " lacks");
    }
  }
  if (keys.WithoutSums() > 0) {
    Note(err, Counted(keys.WithoutSums(), "file", "files") +
                  " without sums lined up by name with the others without sums");
  }
  return 0;
}

}  // namespace tp::catalogue_tool
