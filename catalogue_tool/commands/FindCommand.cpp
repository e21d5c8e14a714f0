// SPDX-License-Identifier: MIT
// find PATTERN FILE...: the records whose names match, in the catalogues and swap lists given.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/CatalogueRecord.h"
#include "catalogue_tool/Figures.h"
#include "catalogue_tool/Messages.h"
#include "catalogue_tool/Progress.h"
#include "catalogue_tool/ToolError.h"
#include "catalogue_tool/commands/Commands.h"
#include "catalogue_tool/files/InputFile.h"
#include "catalogue_tool/records/RecordCells.h"
#include "catalogue_tool/records/RecordLayout.h"
#include "catalogue_tool/records/RowWriter.h"
#include "catalogue_tool/records/TextOut.h"
#include "catalogue_tool/records/TextPattern.h"
#include "platform/Failures.h"

namespace tp::catalogue_tool {

// Searches the given files one after another and prints the matching records, or a count for each
// file. QueryOf turns the command line into a Query before any output starts; Search then reads a
// file's records, asks Query::Matches about each one and passes the hits to Found, which writes
// them in the chosen form. Found keeps state for the current file, so File must come before its
// search and EndFile after it. A file that fails is noted and the search moves on, while trouble
// and matched gather what the exit status needs.
const char* const kFindHelp =
    "Usage: tradepal-catalogue find [-E] [-c] [-d TEXT] [--disk PATTERN]\n"
    "                               [--min-size N] [--max-size N] [--swap]\n"
    "                               [--csv | --json] [--spreadsheet] PATTERN FILE...\n"
    "Prints the records of the catalogues and swap lists FILE... whose file name\n"
    "matches PATTERN, without regard to case, over the name as dump shows it: * any\n"
    "run of characters (the dot too: DOOM* finds DOOM19S.ZIP), ? one character, *.*\n"
    "every name; a PATTERN without * or ? matches the names that contain it. A line a\n"
    "record: the file it came from, the disk, the name, the size and the\n"
    "description, in columns. A FILE whose name ends in .SWP (any case) is read as a\n"
    "swap list; - is standard input.\n"
    "  -E, --regex           PATTERN (and --disk's) is a regular expression (PCRE2)\n"
    "                        over the name in UTF-8: found anywhere in it unless ^ or\n"
    "                        $ anchor it\n"
    "  -d, --description TEXT\n"
    "                        only records whose description contains TEXT (any case)\n"
    "  --disk PATTERN        only records whose disk's name matches PATTERN, as names\n"
    "                        match\n"
    "  --min-size N          only files of N bytes or more (K, M or G after the\n"
    "                        number for KiB, MiB or GiB)\n"
    "  --max-size N          only files of N bytes or fewer\n"
    "  -c, --count           a line a FILE instead, FILE:COUNT (with --csv or --json:\n"
    "                        catalogue,count)\n"
    "  --swap                read every FILE as a swap list\n"
    "  --csv                 CSV instead:\n"
    "                        catalogue,record,file_name,disk_name,size,description\n"
    "  --json                JSON Lines instead: an object a record with those keys,\n"
    "                        record and size as numbers\n"
    "  --spreadsheet         in CSV, put ' before a field that begins with =, +, -, @\n"
    "Exit status, as grep's: 0 when a record matched, 1 when none did, 2 for a wrong\n"
    "command line or a FILE that could not be read (the others are still searched).\n";

namespace {

// The names here must be the strings passed to Has and Value below. A 0 in the second place leaves
// an option without a short letter.
constexpr ToolOption kOptions[] = {{"regex", 'E'},
                                   {"description", 'd', "TEXT"},
                                   {"disk", 0, "PATTERN"},
                                   {"min-size", 0, "N"},
                                   {"max-size", 0, "N"},
                                   {"count", 'c'},
                                   {"swap"},
                                   {"csv"},
                                   {"json"},
                                   {"spreadsheet"}};

// Trouble outranks a match: if one file has three matches and another cannot be read, the status
// is 2.
constexpr int kMatched = 0, kNoneMatched = 1, kTrouble = 2;

// What a record must be to be found.
struct Query {
  // QueryOf fills the first three members by position, so their order matters; the size limits
  // keep these defaults until it sets them.
  TextPattern name;
  std::optional<TextPattern> disk, description;
  std::uint64_t min_size = 0, max_size = UINT64_MAX;

  // The name first, by its quick look, then the rest.
  bool Matches(const std::uint8_t* record, const RecordLayout& layout) const {
    // A false from MayMatch is final, so it may reject only records that Matches would reject too.
    // A true settles nothing, and the full patterns still run below.
    if (!name.MayMatch(record + layout.name)) return false;
    if (disk && !disk->MayMatch(record + layout.disk)) return false;
    if (!name.Matches(layout.Name(record))) return false;
    if (disk && !disk->Matches(layout.Disk(record))) return false;
    const std::uint32_t size = layout.Size(record);
    // Both limits are inclusive: with a minimum of 1024, a file of 1024 bytes passes and one of
    // 1023 does not. The default maximum is above any 32-bit size. A minimum above the maximum
    // matches nothing.
    if (size < min_size || size > max_size) return false;
    // Without a description pattern the record has already passed. Otherwise the stored length
    // goes along with the field, so the pattern is told how much of it is meaningful.
    return !description ||
           description->Matches(layout.Description(record), layout.Meaningful(record));
  }
};

// The matches of one run, written as the command line asks.
class Found {
 public:
  // kRows covers both CSV and JSON; RowFormatOf picks between them for the RowWriter.
  enum class Mode { kLines, kRows, kCount };

  // Members are initialised in the order they are declared: counts_as_rows_ feeds mode_, and both
  // decide how rows_ is built, so moving the declarations would read unset values. --count wins
  // over the row forms, yet with --csv or --json the counts still go out as rows with their own
  // two columns.
  Found(const CommandLine& line, TextOut& text, const Arguments& files)
      : text_(text),
        counts_as_rows_(line.Has("csv") || line.Has("json")),
        mode_(line.Has("count") ? Mode::kCount
              : counts_as_rows_ ? Mode::kRows
                                : Mode::kLines),
        rows_(text, RowFormatOf(line),
              mode_ == Mode::kCount ? std::vector<std::string>{"catalogue", "count"}
                                    : std::vector<std::string>{"catalogue", "record", "file_name",
                                                               "disk_name", "size", "description"},
              CellStyleOf(line)) {
    // The widest name over the whole list is needed before the first line, so that the columns
    // line up across files.
    for (const std::string& file : files) file_width_ = std::max(file_width_, Columns(Shown(file)));
    if (counts_as_rows_) rows_.Header();
  }

  // Resets the count, which FindCommand reads after the search to learn whether this file matched.
  void File(const std::string& file) {
    shown_ = Shown(file);
    file_ = file;
    count_ = 0;
  }

  void Record(std::int64_t n, const std::uint8_t* record, const RecordLayout& layout) {
    // Counted before the mode is looked at, since the exit status depends on it in the other modes
    // as well.
    ++count_;
    switch (mode_) {
      case Mode::kCount:
        return;
      case Mode::kRows:
        rows_.Text(file_)
            .Number(static_cast<std::uint64_t>(n))
            .InRecord(layout.Name(record))
            .InRecord(layout.Disk(record))
            .Number(layout.Size(record))
            .InRecord(layout.Description(record), layout.Meaningful(record))
            .End();
        return;
      case Mode::kLines:
        break;
    }
    text_.Put(shown_);
    // Cannot go below zero, because file_width_ is the maximum over the same list of files this
    // name came from. A name of 5 columns where the widest has 9 gets 6 blanks.
    Blanks(file_width_ - Columns(shown_) + 2);
    Padded(layout.Disk(record), std::string_view::npos);
    Blanks(2);
    Padded(layout.Name(record), std::string_view::npos);
    const std::string size = Grouped(std::uint64_t{layout.Size(record)});
    // Aligns sizes on the right in 13 columns after a gap of 2: a size of 5 characters gets 10
    // blanks before it. The count is unsigned, so a text longer than 15 characters would wrap it
    // to a huge number.
    Blanks(2 + 13 - size.size());
    text_.Put(size);
    const std::string_view description = layout.Description(record);
    // The stored length is capped at the field's width before trimming, so an oversized length
    // byte cannot read past the field. An empty description adds nothing, leaving no blanks at the
    // end of the line.
    const std::size_t length =
        TrimmedLength(reinterpret_cast<const std::uint8_t*>(description.data()),
                      std::min(layout.Meaningful(record), description.size()));
    if (length > 0) {
      Blanks(2);
      PutStoredText(text_, reinterpret_cast<const std::uint8_t*>(description.data()), length,
                    TextEscape::kNone);
    }
    text_.Put('\n');
  }

  // After a file was searched (or failed, part of it).
  void EndFile() {
    // The other modes have already written their records. In count mode a file without matches
    // still gets its line, with 0.
    if (mode_ != Mode::kCount) return;
    if (counts_as_rows_) {
      rows_.Text(file_).Number(count_).End();
      return;
    }
    text_.Put(shown_);
    text_.Put(':');
    text_.PutNumber(count_);
    text_.Put('\n');
  }

  std::uint64_t Count() const { return count_; }

 private:
  void Blanks(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) text_.Put(' ');
  }
  // A stored text without its closing blanks, then blanks to its width.
  void Padded(std::string_view field, std::size_t meaningful) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(field.data());
    const std::size_t length = TrimmedLength(bytes, std::min(meaningful, field.size()));
    PutStoredText(text_, bytes, length, TextEscape::kNone);
    // Counts stored characters, not the bytes written, since one character of code page 437 may
    // take several bytes in UTF-8. A 12-character field with 5 in use gets 7 blanks.
    Blanks(field.size() - length);
  }

  // Shared with rows_, which writes to the same TextOut; it must outlive this object.
  TextOut& text_;
  bool counts_as_rows_;  // --csv or --json
  Mode mode_;
  RowWriter rows_;
  std::size_t file_width_ = 0;
  std::string shown_, file_;
  std::uint64_t count_ = 0;
};

// Expects at least one operand, which FindCommand has checked. --regex applies to the name and the
// disk but not to the description, which is a plain search for contained text.
Query QueryOf(const CommandLine& line) {
  const bool regex = line.Has("regex");
  Query query{
      TextPattern::Pattern(line.Operands()[0], regex, catalogue::kFileNameLength, "find: PATTERN"),
      std::nullopt, std::nullopt};
  if (const auto disk = line.Value("disk")) {
    query.disk = TextPattern::Pattern(*disk, regex, catalogue::kDiskNameLength, "find: --disk");
  }
  if (const auto text = line.Value("description")) {
    query.description =
        TextPattern::Containing(*text, catalogue::kDescriptionLength, "find: --description");
  }
  query.min_size = BytesOf(line, "min-size", "find").value_or(0);
  query.max_size = BytesOf(line, "max-size", "find").value_or(UINT64_MAX);
  return query;
}

// Searches one file; its records are read once, a run of the read-ahead window at a time.
void Search(const std::string& file, const CommandLine& line, const Query& query, Found& found,
            Progress& progress, std::ostream& err, bool& trouble) {
  const bool is_swap = line.Has("swap") || LooksLikeSwapList(file);
  const RecordLayout& layout = is_swap ? kSwapLayout : kCatalogueLayout;
  auto records = OpenInputFile(file, layout.length, is_swap ? "swap list" : "catalogue", is_swap);
  const std::string name = records.Path().string();
  const std::uint64_t bytes = records.Length();
  records.HoldLength(bytes, "the search");
  // Division drops a partial last record: 200 bytes of 88-byte records give 2 to search and 24
  // left over. That is noted rather than thrown, so the whole records are still searched, but the
  // exit status becomes 2.
  const auto whole = static_cast<std::int64_t>(bytes / layout.length);
  if (bytes % layout.length != 0) {
    Note(err, PartialRecordError(name, bytes % layout.length, layout.length).what() +
                  std::string("; its whole records are searched"));
    trouble = true;
  }
  progress.Phase("searching " + name, whole);
  ForEachRecord(records, layout, whole, progress, [&](std::int64_t n, const std::uint8_t* record) {
    if (query.Matches(record, layout)) found.Record(n, record, layout);
  });
}

}  // namespace

const std::span<const ToolOption> kFindOptions = kOptions;

int FindCommand(const CommandLine& line, std::ostream& out, std::ostream& err) {
  const Arguments& operands = line.Operands();
  if (operands.size() < 2) throw UsageError("find: give a PATTERN and at least one FILE");
  if (line.Has("csv") && line.Has("json")) throw UsageError("find: --csv or --json, not both");
  const Query query = QueryOf(line);
  const Arguments files(operands.begin() + 1, operands.end());

  bool trouble = false, matched = false;
  {
    Progress progress(line, out, err);
    TextOut text(out);
    Found found(line, text, files);
    for (const std::string& file : files) {
      found.File(file);
      // A failure ends only this file's search. Matches found before it stay printed and counted,
      // and the progress line is cleared first so that the note does not run into it.
      try {
        Search(file, line, query, found, progress, err, trouble);
      } catch (const ToolError& error) {
        progress.Clear();
        Note(err, error.what());
        trouble = true;
      } catch (const FileFailure& failure) {
        progress.Clear();
        Note(err, failure.what());
        trouble = true;
      }
      // Must be read before the next call of File sets the count back to 0.
      matched = matched || found.Count() > 0;
      found.EndFile();
      // Once the output has failed, reading the remaining files would serve nothing.
      if (!out) break;
    }
    progress.End();
  }
  // An output that could not be written is reported by the dispatch, with this status.
  out.flush();
  // Tested before the matches are considered, so a failed output never yields 0 or 1.
  if (!out) return kTrouble;
  return trouble ? kTrouble : matched ? kMatched : kNoneMatched;
}

}  // namespace tp::catalogue_tool
