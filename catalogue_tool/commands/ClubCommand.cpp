// SPDX-License-Identifier: MIT
// club CAT...: who has what among many collections, and what each lacks.
#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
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
#include "catalogue_tool/records/RecordCells.h"
#include "catalogue_tool/records/RecordSort.h"
#include "catalogue_tool/records/RowWriter.h"
#include "catalogue_tool/records/TextOut.h"
#include "platform/Failures.h"
#include "swap/SwapRecord.h"

namespace tp::catalogue_tool {

// Merges the catalogues of several members by file name to show who has what and who lacks it.
// Each catalogue is sorted first, so the main loop needs just one current record per member: it
// takes the smallest name among them, notes who holds it, then moves the holders past their copies
// of it. A round ends in a matrix row, or with --needs in rows for one member's missing files.
// With --out the same pass also fills the other members' swap lists, which are put in place
// together after the output has been written without error. With --by-content the work is handed
// to ClubByContent instead.
const char* const kClubHelp =
    "Usage: tradepal-catalogue club CAT... [--names A,B,...] [--needs MEMBER]\n"
    "                               [--out DIR] [--by-content] [--spreadsheet]\n"
    "                               [--padded] [--json] [-T DIR]\n"
    "                               [--progress | --no-progress]\n"
    "Lines up the catalogues of 2 to 26 members. Prints a CSV matrix, one row per\n"
    "file name that any member holds, in name order: file_name, then one column per\n"
    "member with the disk where that member keeps the file (the first, if more than\n"
    "one; empty where the member lacks it), then size (the first member's who has\n"
    "it) and sizes_agree (no where the members' copies differ in size). A member is\n"
    "named by --names, in the order of the catalogues, or else by its catalogue's\n"
    "file name without the extension. On a terminal, a line on standard error\n"
    "tells how far it is while it runs.\n"
    "  --names A,B,...                the members' names: letters, digits and . _ -\n"
    "                                 (not first)\n"
    "  --needs MEMBER                 print instead what MEMBER lacks and who can\n"
    "                                 give it:\n"
    "                                 file_name,giver,disk,size,description, a row\n"
    "                                 for every giver's copy\n"
    "  --out DIR                      also write MEMBER.NEEDS for every member into\n"
    "                                 DIR (made if need be): a swap list of what the\n"
    "                                 member lacks, each file as the first member\n"
    "                                 who has it keeps it. Copied to HOME.SWP in the\n"
    "                                 folder the program runs in, it can be viewed\n"
    "                                 and printed there. The lists replace those in\n"
    "                                 DIR all together once all are whole, or none\n"
    "                                 do; a link there is replaced, not followed, and\n"
    "                                 a FIFO or device there refused\n"
    "  --by-content                   line up copies of one content under any names\n"
    "                                 (size, CRC-32 and SHA-1 from CAT.sums) in\n"
    "                                 place of names: a row a content, in the order\n"
    "                                 of the sums, with size, crc32 and names_agree\n"
    "                                 (no where the copies' names differ); files\n"
    "                                 without sums by their names, among themselves\n"
    "  --spreadsheet                  put ' before a field that begins with =, +, -,\n"
    "                                 @, a tab or a CR\n"
    "  --padded                       keep the blanks that fill names, disks and\n"
    "                                 descriptions to their widths\n"
    "  --json                         JSON Lines instead: an object a row with\n"
    "                                 those keys, size a number, sizes_agree true\n"
    "                                 or false, a member who lacks the file null\n"
    "  -T, --temporary-directory DIR  where sort runs go (default: $TMPDIR, else\n"
    "                                 /tmp)\n"
    "  --progress                     tell how far it is on standard error even\n"
    "                                 when that is no terminal (a line per update)\n"
    "  --no-progress                  no progress line, not even on a terminal\n";

namespace {

namespace fs = std::filesystem;
using catalogue::CatalogueRecord;
using catalogue::kFileNameLength;
using catalogue::kFileNameOffset;

// The help text and the usage error spell this number out, so a change here must be made there
// too.
constexpr std::size_t kMaxMembers = 26;

// An entry with an argument name takes a value, such as --names; one with a long name alone is a
// switch, such as --json.
constexpr ToolOption kOptions[] = {{"names", 0, "A,B,..."}, {"needs", 0, "MEMBER"},
                                   {"out", 0, "DIR"},       {"temporary-directory", 'T', "DIR"},
                                   {"spreadsheet"},         {"padded"},
                                   {"by-content"},          {"progress"},
                                   {"no-progress"},         {"json"}};

// A member's name becomes a file name (MEMBER.NEEDS): a plain name, never a path.
bool IsMemberName(const std::string& name) {
  // An empty name comes from an empty piece of --names, as in "A,,B".
  if (name.empty() || name.size() > 64) return false;
  // The first character must be a letter or digit, which rules out "." and ".." as well as names a
  // shell command would take for an option.
  if (name[0] == '.' || name[0] == '_' || name[0] == '-') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    // Plain ASCII ranges keep the answer the same in any locale; slashes, blanks and the bytes of
    // accented letters are refused.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
  });
}

// Returns one name per catalogue, in the same order, so an index into the names is also an index
// into the files and the members.
std::vector<std::string> MemberNames(const CommandLine& line, const Arguments& files) {
  std::vector<std::string> names;
  if (const auto given = line.Value("names")) {
    std::string::size_type start = 0;
    for (;;) {
      const auto comma = given->find(',', start);
      // For the last piece comma is npos, and substr cuts the huge count down to the rest of the
      // text. "A,B" gives "A" from start 0, then "B" from start 2; "A," gives "A" and an empty
      // name, refused below.
      names.push_back(given->substr(start, comma - start));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    if (names.size() != files.size()) {
      throw UsageError("club: --names gives " + std::to_string(names.size()) + " names for " +
                       std::to_string(files.size()) + " catalogues");
    }
  } else {
    // The folder and the last extension go: "club/anna.dta" becomes "anna", and "anna.v2.dta"
    // becomes "anna.v2".
    for (const std::string& file : files) names.push_back(fs::path(file).stem().string());
  }
  // Given and derived names pass the same checks, since a file name can hold characters that a
  // member's name may not.
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!IsMemberName(names[i])) {
      throw UsageError("club: \"" + names[i] +
                       "\" cannot name a member (letters, digits, . _ -; give --names)");
    }
    for (std::size_t j = 0; j < i; ++j) {
      // Names must differ because they head the columns, pick the member for --needs and name the
      // .NEEDS files. Catalogues "a/home.dta" and "b/home.dta" would both give "home". The
      // comparison heeds case.
      if (names[i] == names[j]) {
        throw UsageError("club: two members are named " + names[i] + " (give --names)");
      }
    }
  }
  return names;
}

// One catalogue's place in the merge, with the list of what its owner lacks. ClubCommand fills it
// by position, so the order of the fields matters there.
struct Member {
  std::string name;
  std::string file;
  SortedRecords records;
  // True while records stands on a record not yet dealt with; Record() is read only then.
  bool has_record = false;
  std::unique_ptr<OutputFile> needs;  // with --out
  // Counts copies appended to the list, not distinct names: two copies at the giver add two.
  std::int64_t needs_files = 0;
  std::uint64_t needs_bytes = 0;
};

}  // namespace

// Commands.h declares this extern, which makes it visible to other sources; a const at namespace
// level would otherwise be local to this one.
const std::span<const ToolOption> kClubOptions = kOptions;

// Usage errors in the names, the JSON keys and --needs are raised before the output folder is
// prepared or a catalogue is sorted.
int ClubCommand(const CommandLine& line, std::ostream& out, std::ostream& err) {
  const Arguments& files = line.Operands();
  if (files.size() < 2 || files.size() > kMaxMembers) {
    throw UsageError("club: give 2 to 26 catalogues");
  }
  const std::vector<std::string> names = MemberNames(line, files);
  // In JSON the members' names are keys beside the matrix's own.
  for (const std::string& member : names) {
    // With --needs the members' names are values under "giver", not keys, so there is nothing to
    // clash with.
    if (line.Has("json") && !line.Has("needs") &&
        (member == "file_name" || member == "size" || member == "sizes_agree")) {
      throw UsageError("club: a member named " + member + " clashes with a key of the JSON" +
                       " (give --names)");
    }
  }
  const CellStyle style = CellStyleOf(line);
  std::optional<std::size_t> needy;
  if (const auto needs = line.Value("needs")) {
    const auto found = std::find(names.begin(), names.end(), *needs);
    if (found == names.end()) throw UsageError("club: no member is named " + *needs);
    // Kept as an index so that the merge can look the member up in holds directly.
    needy = static_cast<std::size_t>(found - names.begin());
  }
  if (line.Has("by-content")) return ClubByContent(line, names, needy, out, err);
  // The needs lists go into DIR all together, once all are whole.
  const auto out_dir = line.Value("out");
  std::optional<FolderOutputs> lists;
  std::vector<fs::path> staged;
  if (out_dir) {
    lists.emplace(*out_dir);
    for (const std::string& member : names) staged.push_back(lists->Stage(member + ".NEEDS"));
  }

  // The members share the memory of one sort.
  SortOptions options = SortOptionsOf(line);
  // The sorted catalogues are open side by side, so each gets an equal share: with four members, a
  // quarter of the usual memory. The check on the count above keeps the divisor at two or more.
  options.memory_bytes /= files.size();
  Progress progress(line, out, err);
  options.progress = &progress;
  std::vector<Member> members;
  members.reserve(files.size());
  std::int64_t records = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    options.phase = "sorting " + names[i] + " (" + std::to_string(i + 1) + " of " +
                    std::to_string(files.size()) + ")";
    // The sort runs here, one catalogue after another; the remaining values follow the order of
    // Member's fields.
    members.push_back({names[i], files[i], SortCatalogue(files[i], options), false, nullptr, 0, 0});
    records += members.back().records.Count();
    Member& member = members.back();
    // Steps to the first record, as the merge expects each member to stand on one already. An
    // empty catalogue gives false and simply holds nothing.
    member.has_record = member.records.Next();
    if (out_dir) {
      // Named in errors as it will be named: the private folder is gone by then.
      member.needs = std::make_unique<OutputFile>(staged[i].string(), out,
                                                  lists->InFolder(names[i] + ".NEEDS").string());
    }
  }

  std::vector<std::string> keys{"file_name", "giver", "disk", "size", "description"};
  // The matrix has a column per member, in the order of the catalogues; the cells written at the
  // end of a round must follow the same order as these keys.
  if (!needy) {
    keys = {"file_name"};
    for (const Member& member : members) keys.push_back(member.name);
    keys.insert(keys.end(), {"size", "sizes_agree"});
  }
  TextOut text(out);
  RowWriter rows(text, RowFormatOf(line), keys, style);
  rows.Header();

  // The total is the sum of the records, and the merge advances by one for each record it passes,
  // so the two meet at the end.
  progress.Phase("lining up the members", records);
  std::array<std::uint8_t, kFileNameLength> name{};
  // Fixed at the start of a round. has_record cannot stand in for it later, because it changes as
  // the copies are passed.
  std::vector<char> holds(members.size());
  std::vector<std::string> disks(members.size());
  swap::SwapRecordBytes swap_record{};
  for (;;) {
    // The smallest name on top of any member's records, and who holds it.
    const std::uint8_t* smallest = nullptr;
    for (const Member& member : members) {
      if (!member.has_record) continue;
      const std::uint8_t* head = member.records.Record().data() + kFileNameOffset;
      if (smallest == nullptr || catalogue::CompareFileNames(head, smallest) < 0) smallest = head;
    }
    // No member has a record left, so the merge is done.
    if (smallest == nullptr) break;
    // Copied because smallest points into a member's current record, and that member moves on
    // during the round.
    std::memcpy(name.data(), smallest, kFileNameLength);
    std::optional<std::size_t> giver;
    for (std::size_t i = 0; i < members.size(); ++i) {
      holds[i] = members[i].has_record &&
                 catalogue::CompareFileNames(members[i].records.Record().data() + kFileNameOffset,
                                             name.data()) == 0;
      // The first holder in command-line order. There is one in each round, as the member whose
      // name was smallest matches it.
      if (holds[i] && !giver) giver = i;
    }

    // The size shown is that of the first holder's first copy. If A has 1000 and B has 1000 and
    // 1200, the row says 1000 and sizes_agree is no.
    std::optional<std::uint32_t> size;
    bool sizes_agree = true;
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (!holds[i]) continue;
      Member& member = members[i];
      bool first_copy = true;
      // Passes each copy of the name this member has. One left behind would be the smallest name
      // again next round and give a second row.
      do {
        const auto bytes = member.records.Record();
        const CatalogueRecord record(bytes);
        const std::uint32_t copy_size = ExactFileSize(record.FileSize());
        if (first_copy) {
          // Kept for the matrix row, which is written only after the records have moved on.
          disks[i] = record.DiskName();
          if (!size) size = copy_size;
          first_copy = false;
        }
        if (copy_size != *size) sizes_agree = false;  // every copy counts, not the first alone
        // A row for each copy at each holder, so one missing file can give several rows, in the
        // order of the members.
        if (needy && !holds[*needy]) {
          rows.Stored(record.FileName())
              .Text(member.name)
              .Stored(record.DiskName())
              .Number(copy_size)
              .Stored(DescriptionText(record, member.file, err))
              .End();
        }
        // Just the first holder supplies the lists, though with each of its copies; a file held by
        // both A and B reaches C's list from A alone.
        if (out_dir && i == *giver) {
          try {
            swap::BuildSwapRecord(bytes, swap_record);
          } catch (const FileFailure& failure) {
            // Adds the catalogue's name, so that the error tells whose record could not be turned
            // into a swap record.
            throw ToolError(member.file + ": " + failure.what());
          }
          for (std::size_t lacking = 0; lacking < members.size(); ++lacking) {
            if (holds[lacking]) continue;
            members[lacking].needs->Append(swap_record);
            ++members[lacking].needs_files;
            members[lacking].needs_bytes += copy_size;
          }
        }
        // Comes after the last use of bytes and record, which refer to the current record.
        member.has_record = member.records.Next();
        progress.Advance();
      } while (member.has_record &&
               catalogue::CompareFileNames(member.records.Record().data() + kFileNameOffset,
                                           name.data()) == 0);
    }

    if (!needy) {
      // The name is a field of fixed width with no closing zero, so its length is passed along.
      rows.Stored(std::string_view(reinterpret_cast<const char*>(name.data()), name.size()));
      for (std::size_t i = 0; i < members.size(); ++i) {
        if (holds[i]) {
          rows.Stored(disks[i]);
        } else {
          rows.Missing();
        }
      }
      // size is set by now, since the round had at least one holder.
      rows.Number(*size).YesNo(sizes_agree).End();
    }
  }

  progress.End();
  text.Flush();
  out.flush();
  // Checked after both flushes, so that a late write error is seen, and before the lists are
  // published, so that failed output leaves them out of DIR.
  if (!out) throw ToolError("cannot write the output: " + SystemReason());
  if (out_dir) {
    // Each list is completed before the set is published; if one fails, Publish is not reached. A
    // member who lacks nothing still gets a list, with no files.
    for (Member& member : members) member.needs->Commit();
    lists->Publish();
    // Told only after publishing, so the notes speak of lists already in place.
    for (Member& member : members) {
      Note(err, lists->InFolder(member.name + ".NEEDS").string() + ": " +
                    Counted(member.needs_files, "file", "files") + ", " +
                    ByteCount(member.needs_bytes) + " that " + member.name + " lacks");
    }
  }
  return 0;
}

}  // namespace tp::catalogue_tool
