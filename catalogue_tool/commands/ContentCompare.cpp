// SPDX-License-Identifier: MIT
// compare --by-content: the swap lists by content, and the sums beside the swap lists of
// either comparison.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "catalogue/CatalogueRecord.h"
#include "catalogue_tool/Figures.h"
#include "catalogue_tool/Messages.h"
#include "catalogue_tool/Progress.h"
#include "catalogue_tool/ToolError.h"
#include "catalogue_tool/commands/Commands.h"
#include "catalogue_tool/commands/CompareInputs.h"
#include "catalogue_tool/files/InputFile.h"
#include "catalogue_tool/files/OutputFile.h"
#include "catalogue_tool/files/TempFiles.h"
#include "catalogue_tool/records/ContentMatch.h"
#include "catalogue_tool/records/RecordCells.h"
#include "catalogue_tool/records/Sidecar.h"
#include "platform/Drives.h"
#include "run/Failures.h"
#include "swap/SwapList.h"
#include "swap/SwapRecord.h"

namespace tp::catalogue_tool {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kBufferBytes = 1 << 20;

// The sizes are added up as a double and cut to whole bytes when PrintTally shows them. Whole
// numbers add up exactly in it as far as 2^53.
struct Tally {
  std::int64_t files = 0;
  double total_bytes = 0;
};

// Writes to list (and its sums beside it, where given) the records of catalogue that held
// does not hold, in the catalogue's order; sums, where given, is read alongside and its
// binding checked again at the end.
Tally WriteList(const std::string& catalogue, const HeldRecords& held, const fs::path& list,
                SidecarReader* sums, const fs::path* list_sums) {
  // Both outputs are committed at the very end, after the checks on the record count and the sums,
  // so an error on the way leaves them uncommitted.
  OutputFile file(list.string(), std::cout);
  std::optional<SidecarWriter> sums_file;
  if (sums && list_sums) sums_file.emplace(*list_sums, RecordKind::kSwapList);
  const int fd = ::open(catalogue.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw ToolError(catalogue + ": cannot open: " + SystemReason());
  Tally tally;
  // Takes in each record read, held or not, because its count also numbers the records and
  // CheckBinding needs the digest of the whole catalogue.
  NamesDigest digest(RecordKind::kCatalogue);
  try {
    RecordReader records(fd, catalogue, catalogue::kCatalogueRecordLength, kBufferBytes);
    records.WatchInput(kDefaultMaxInput);
    for (const std::uint8_t* record = records.Next(); record != nullptr; record = records.Next()) {
      // Taken before Add, so the first record has number 0, the number that held knows it by.
      const std::int64_t index = digest.Count();
      // held was made in an earlier pass over the same file. If that pass saw 3 records and a
      // fourth turns up now, its index 3 is past the end of held and must not be looked up.
      if (index >= held.Count()) throw ToolError(catalogue + ": changed during the comparison");
      digest.Add(record);
      // Only the lines the list takes are checked (all were, as the sums were read).
      const std::string_view known = sums ? sums->NextUncheckedLine() : std::string_view();
      // By now the line of the sums has been taken, for a held record too. Skipping before that
      // would leave sums a line behind, and later records would get the sums of earlier ones.
      if (held.Held(index)) continue;
      swap::SwapRecordBytes swap_record;
      swap::BuildSwapRecord({record, catalogue::kCatalogueRecordLength}, swap_record);
      file.Append(swap_record);
      if (sums_file) sums_file->AddLine(swap_record.data(), sums->CheckedLine(known));
      ++tally.files;
      const std::uint8_t* size = record + catalogue::kFileSizeOffset;
      tally.total_bytes +=
          static_cast<double>(catalogue::DecodeFileSize({size[0], size[1], size[2], size[3]}));
    }
  } catch (const FileFailure& failure) {
    ::close(fd);
    // A FileFailure from reading or from building the swap record does not name the catalogue
    // here, so it goes on as a ToolError that does. Either handler closes fd before it throws.
    throw ToolError(catalogue + ": " + failure.what());
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
  // The check in the loop catches a catalogue that has grown; this one catches a catalogue that
  // has become shorter.
  if (digest.Count() != held.Count()) {
    throw ToolError(catalogue + ": changed during the comparison");
  }
  // Must come after the last record, when the digest is complete, and before the commits, so that
  // sums that no longer belong to the catalogue stop the list as well.
  if (sums) sums->CheckBinding(digest);
  file.Commit();
  if (sums_file) sums_file->Commit();
  return tally;
}

void PrintTally(std::ostream& out, const char* name, const Tally& tally, const char* meaning) {
  out << name << ": " << Counted(tally.files, "file", "files") << ", "
      << ByteCount(static_cast<std::uint64_t>(tally.total_bytes)) << ": " << meaning << '\n';
}

std::string SumsName(const char* list) {
  return std::string(list) + ".sums";
}

}  // namespace

// Works in two passes. MatchByContent first marks which records of each catalogue the other side
// holds and hands over the renamed pairs as it finds them; WriteList then reads each catalogue
// again and writes the records not marked. The lists are staged in the output folder and published
// together once both are complete.
int CompareByContent(const CommandLine& line, std::ostream& out, std::ostream& err) {
  const Arguments& files = line.Operands();
  if (files.size() != 2) throw UsageError("compare: give HOME and VISITOR");
  if (line.Has("sorted") || line.Has("conflicts")) {
    throw UsageError("compare: --sorted and --conflicts go by name, not with --by-content");
  }
  for (const std::string& file : files) CheckInputFile(file, "catalogue");
  const std::string out_dir = line.Value("out").value_or(".");
  std::unique_ptr<SidecarReader> home_sums = SidecarReader::Open(files[0], RecordKind::kCatalogue);
  std::unique_ptr<SidecarReader> visitor_sums =
      SidecarReader::Open(files[1], RecordKind::kCatalogue);
  // The comparison runs with one sidecar or none too, but the lists get sums just when both
  // catalogues have them.
  const bool with_sums = home_sums && visitor_sums;

  Progress progress(line, out, err);
  SortOptions options = SortOptionsOf(line);
  options.progress = &progress;
  const CellStyle style = CellStyleOf(line);
  const auto renamed_name = line.Value("renamed");
  std::optional<OutputFile> renamed;
  // Opened before the matching, since the rows are appended from within it. Without --renamed the
  // callback passed to MatchByContent is an empty function.
  if (renamed_name) {
    renamed.emplace(*renamed_name, out);
    renamed->Append("home_name,home_disk,visitor_name,visitor_disk,size,crc32\n");
  }
  const ContentMatch match = MatchByContent(
      files[0], home_sums.get(), files[1], visitor_sums.get(), options,
      renamed ? std::function<void(const RenamedPair&)>([&](const RenamedPair& pair) {
        renamed->Append(TextCell(pair.home_name, style) + ',' + TextCell(pair.home_disk, style) +
                        ',' + TextCell(pair.visitor_name, style) + ',' +
                        TextCell(pair.visitor_disk, style) + ',' + std::to_string(pair.size) + ',' +
                        Crc32Hex(pair.crc32) + '\n');
      })
              : std::function<void(const RenamedPair&)>());

  // The sidecars are read again beside their catalogues as the lists are written, when both
  // lists get sums.
  home_sums = with_sums ? SidecarReader::Open(files[0], RecordKind::kCatalogue) : nullptr;
  visitor_sums = with_sums ? SidecarReader::Open(files[1], RecordKind::kCatalogue) : nullptr;
  FolderOutputs lists(out_dir);
  // As compare by name does, the lists there by a name in any case go first (the program
  // would take one for its own).
  const platform::Drives out_folder(fs::absolute(out_dir), {});
  for (const char* list : {swap::kVisitorSwapList, swap::kHomeSwapList}) {
    ::unlink(out_folder.InCurrentDir(list).c_str());
  }
  // Stage gives the path to write to; the lists take their place in the folder with Publish below.
  const fs::path visitor_list = lists.Stage(swap::kVisitorSwapList);
  const fs::path home_list = lists.Stage(swap::kHomeSwapList);
  std::optional<fs::path> visitor_list_sums, home_list_sums;
  if (with_sums) {
    visitor_list_sums = lists.Stage(SumsName(swap::kVisitorSwapList));
    home_list_sums = lists.Stage(SumsName(swap::kHomeSwapList));
  }
  progress.Phase("writing the lists", Progress::kUnknown);
  // Each list is drawn from the other side's catalogue. If home holds A, B and C and the visitor
  // has the content of B under another name, the visitor's list takes A and C from files[0].
  const Tally visitor_tally = WriteList(files[0], match.home, visitor_list, home_sums.get(),
                                        visitor_list_sums ? &*visitor_list_sums : nullptr);
  const Tally home_tally = WriteList(files[1], match.visitor, home_list, visitor_sums.get(),
                                     home_list_sums ? &*home_list_sums : nullptr);
  progress.End();
  {
    // Lives for this block alone, round the publishing of the lists and the commit of the renamed
    // pairs. Whatever could fail in reading and comparing is over by then.
    const HeldSignals held;
    lists.Publish();
    if (renamed) renamed->Commit();
  }
  // Sums left in the folder by an earlier run would stand beside new lists they do not describe.
  // The result of unlink is ignored, as there may be none to remove.
  if (!with_sums) {
    for (const char* list : {swap::kVisitorSwapList, swap::kHomeSwapList}) {
      ::unlink(lists.InFolder(SumsName(list)).c_str());
    }
  }
  if (match.unpaired > 0) {
    Note(err, *renamed_name + ": " + Counted(match.unpaired, "content", "contents") +
                  " held more than 4,096 times not paired");
  }
  // With --renamed - the CSV takes standard output, so the summary moves to standard error and
  // does not mix with the rows.
  std::ostream& summary = renamed_name == "-" ? err : out;
  PrintTally(summary, swap::kVisitorSwapList, visitor_tally,
             "the owner's files the visitor lacks, by content");
  PrintTally(summary, swap::kHomeSwapList, home_tally,
             "the visitor's files the owner lacks, by content");
  return 0;
}

// Walks the catalogue once, with its sums in step, and turns each record into a swap record to
// compare with the next one wanted from the list. With a catalogue of A, B, C, D and a list of B,
// D, A is passed over, B matches and D becomes wanted, C is passed over and D matches. This relies
// on the list being in the catalogue's order.
void StageSwapListSums(const std::string& catalogue, const fs::path& list,
                       const fs::path& list_sums) {
  std::unique_ptr<SidecarReader> sums = SidecarReader::Open(catalogue, RecordKind::kCatalogue);
  if (!sums) return;
  const int fd = ::open(catalogue.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw ToolError(catalogue + ": cannot open: " + SystemReason());
  const int list_fd = ::open(list.c_str(), O_RDONLY | O_CLOEXEC);
  if (list_fd < 0) {
    ::close(fd);
    throw ToolError(list.string() + ": cannot open: " + SystemReason());
  }
  SidecarWriter out(list_sums, RecordKind::kSwapList);
  NamesDigest digest(RecordKind::kCatalogue);
  try {
    RecordReader records(fd, catalogue, catalogue::kCatalogueRecordLength, kBufferBytes);
    RecordReader swaps(list_fd, list.string(), swap::kSwapRecordLength, kBufferBytes);
    // The list holds catalogue records in the catalogue's order: each is the next record
    // whose names and size it holds.
    const std::uint8_t* wanted = swaps.Next();
    for (const std::uint8_t* record = records.Next(); record != nullptr; record = records.Next()) {
      // The digest and the sums advance for each record before any of the skips below: the sums
      // must stay on the same record, and the binding check needs the whole catalogue.
      digest.Add(record);
      const RecordSums known = sums->Next();
      // The list is used up, but the loop runs on to the catalogue's end for the digest.
      if (wanted == nullptr) continue;
      // A description length beyond the field is passed over before PutSwapRecord gets the record,
      // so such a record matches nothing in the list.
      if (record[catalogue::kDescLengthOffset] > catalogue::kDescriptionLength) continue;
      swap::SwapRecordBytes swap_record;
      swap::PutSwapRecord(record, swap_record.data());
      if (std::memcmp(swap_record.data(), wanted, swap::kSwapRecordLength) != 0) continue;
      out.Add(wanted, known);
      wanted = swaps.Next();
    }
    // A record still wanted at the end was not found in the catalogue, or stands in the list out
    // of the catalogue's order.
    if (wanted != nullptr) throw ToolError(list.string() + ": a record not in " + catalogue);
  } catch (...) {
    ::close(fd);
    ::close(list_fd);
    throw;
  }
  ::close(fd);
  ::close(list_fd);
  // Comes before the commit, so sums that do not belong to this catalogue are not passed on to the
  // list.
  sums->CheckBinding(digest);
  out.Commit();
}

}  // namespace tp::catalogue_tool
