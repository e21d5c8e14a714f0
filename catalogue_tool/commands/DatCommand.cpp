// SPDX-License-Identifier: MIT
// dat FILE -o OUT.dat: a catalogue or a swap list as a Logiqx XML datafile.
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "catalogue_tool/Messages.h"
#include "catalogue_tool/Progress.h"
#include "catalogue_tool/ToolError.h"
#include "catalogue_tool/commands/Commands.h"
#include "catalogue_tool/files/HostText.h"
#include "catalogue_tool/files/InputFile.h"
#include "catalogue_tool/files/OutputFile.h"
#include "catalogue_tool/records/DatWriter.h"
#include "catalogue_tool/records/Sidecar.h"

namespace tp::catalogue_tool {

// Describes the options declared in kOptions below; a change to either needs the same change in
// the other.
const char* const kDatHelp =
    "Usage: tradepal-catalogue dat [--swap] [--name NAME] [--author NAME] [-T DIR]\n"
    "                              [--progress | --no-progress] FILE -o OUT\n"
    "Writes the catalogue or swap list FILE as a Logiqx XML datafile, the form ROM\n"
    "managers read: a header (the name from --name, else FILE's; today's date; the\n"
    "author), a game a disk (named and described after the disk, in disk order), a\n"
    "rom a file with its name and size and, where FILE.sums beside FILE knows them,\n"
    "its crc, sha1 and date. A second file of one name on one disk is the rom\n"
    "#2/NAME (the third #3/NAME...), a path whose last part is the name. Text is\n"
    "code page 437 as UTF-8, escaped for XML. A swap list with sums makes a fixdat:\n"
    "what one side lacks, for a ROM manager to look for. A FILE whose name ends in\n"
    ".SWP (any case) is read as a swap list. OUT is written whole or not at all; -\n"
    "is standard output.\n"
    "  -o, --output OUT               the datafile to write\n"
    "      --swap                     read FILE as a swap list\n"
    "      --name NAME                the datafile's name (default: FILE's name)\n"
    "      --author NAME              its author (default: tradepal-catalogue)\n"
    "  -T, --temporary-directory DIR  where the sort by disk works (default:\n"
    "                                 $TMPDIR, else /tmp)\n"
    "      --progress                 tell how far it is on standard error even\n"
    "                                 when that is no terminal (a line per update)\n"
    "      --no-progress              no progress line, not even on a terminal\n";

namespace {

// Each entry holds the long name, the letter of the short form (0 for none) and the word for the
// value. An entry with just a name is a switch that takes no value.
constexpr ToolOption kOptions[] = {{"output", 'o', "OUT"},
                                   {"swap"},
                                   {"name", 0, "NAME"},
                                   {"author", 0, "NAME"},
                                   {"temporary-directory", 'T', "DIR"},
                                   {"progress"},
                                   {"no-progress"}};

// The date is the local one, not UTC. The ten characters of YYYY-MM-DD and the closing null fit in
// the 16 bytes; if the time cannot be broken down, text stays empty and so does the date.
std::string Today() {
  const std::time_t now = std::time(nullptr);
  std::tm fields{};
  char text[16] = "";
  if (::localtime_r(&now, &fields) != nullptr)
    std::strftime(text, sizeof text, "%Y-%m-%d", &fields);
  return text;
}

}  // namespace

// The span only refers to kOptions, which has static storage and so lasts as long as the program.
const std::span<const ToolOption> kDatOptions = kOptions;

// Settles the kind of FILE and the header first, then has WriteDat write the whole datafile to an
// OutputFile, which is committed only after WriteDat has returned.
int DatCommand(const CommandLine& line, std::ostream& out, std::ostream& err) {
  if (line.Operands().size() != 1) throw UsageError("dat: give one FILE");
  const std::string& file = line.Operands()[0];
  const auto output = line.Value("output");
  if (!output) throw UsageError("dat: give the datafile to write with -o OUT");
  const std::string base = std::filesystem::path(file).filename().string();
  // The length is tested first because size() - 4 would wrap round for a shorter name. For
  // "club.swp" the last four characters become ".SWP" and it is read as a swap list; "a.b" has
  // three and is read as a catalogue.
  const bool is_swap =
      line.Has("swap") || (base.size() >= 4 && AsciiUpper(base.substr(base.size() - 4)) == ".SWP");
  const RecordKind kind = is_swap ? RecordKind::kSwapList : RecordKind::kCatalogue;

  DatHeader header;
  // Standard input has no file name to use, so it gets a wording of its own in place of "-".
  header.name = line.Value("name").value_or(file == "-" ? "standard input" : base);
  header.description = header.name;
  header.date = Today();
  // The datafile has no version number of its own: the day it was made serves as one.
  header.version = header.date;
  header.author = line.Value("author").value_or(std::string(kProgram));
  // Null when there are no sums beside FILE. The datafile is still written, and the last line of
  // output says which it was.
  const std::unique_ptr<SidecarReader> sums = SidecarReader::Open(file, kind);
  Progress progress(line, out, err);
  SortOptions options = SortOptionsOf(line);
  options.progress = &progress;
  // An error thrown from WriteDat passes over Commit, which is how OUT comes to be written whole
  // or not at all.
  OutputFile result(*output, out);
  const DatCounts counts = WriteDat(file, kind, sums.get(), header, options, result);
  result.Commit();
  progress.End();
  if (counts.renamed > 0) {
    Note(err, Counted(counts.renamed, "file", "files") +
                  " of a name another file has on its disk named #N/NAME");
  }
  // With -o - the datafile itself is on standard output, and a summary line after it would spoil
  // the XML.
  if (*output != "-") {
    out << Shown(*output + ": " + Counted(counts.games, "game", "games") + ", " +
                 Counted(counts.roms, "rom", "roms") + (sums ? ", with sums" : ", without sums"))
        << '\n';
  }
  return 0;
}

}  // namespace tp::catalogue_tool
