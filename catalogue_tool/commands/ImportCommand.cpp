// SPDX-License-Identifier: MIT
// import LISTING -o FILE: a catalogue from a readable listing, one line per file.
#include <cstdint>
#include <memory>
#include <string>

#include "catalogue_tool/Messages.h"
#include "catalogue_tool/Progress.h"
#include "catalogue_tool/ToolError.h"
#include "catalogue_tool/commands/Commands.h"
#include "catalogue_tool/files/OutputFile.h"
#include "catalogue_tool/records/CatalogueWriter.h"
#include "catalogue_tool/records/SummedCatalogue.h"
#include "catalogue_tool/sources/RecordSource.h"

namespace tp::catalogue_tool {

// Builds a catalogue from a text listing or a DAT by having a source push what it reads into a
// sink. Control passes to source->Read, which calls ImportSink back: a disk name is kept, and each
// file after it becomes an encoded record under that disk, added with its sums to SummedRecords.
// The catalogue is not written until the source has been read to its end; WriteTo then puts out
// the gathered records, sorted unless the order is to be kept.
const char* const kImportHelp =
    "Usage: tradepal-catalogue import [OPTIONS] LISTING -o FILE\n"
    "Writes the catalogue FILE from LISTING, a UTF-8 text file with one line per\n"
    "catalogued file:  NAME | DISK | SIZE | DESCRIPTION  (blanks around the fields\n"
    "are dropped; the description may be empty). Blank lines and lines starting\n"
    "with # are skipped. Names are cut to 12 characters, disks to 11, descriptions\n"
    "to 30, each cut noted on standard error. A line longer than 64 KiB is refused.\n"
    "LISTING - is standard input. On a terminal, a line on standard error tells how\n"
    "far it is while it runs.\n"
    "LISTING may instead be a DAT file, told by what it holds: a Logiqx XML\n"
    "datafile, clrmamepro's text form, or either as the one file inside a ZIP. A\n"
    "rom is a record: its name the last part of the rom's path cut to 12, its disk\n"
    "the game's name cut to 11 (two games that cutting makes one are told apart\n"
    "with ~2, ~3... at the end), its description the game's cut to 30, its size;\n"
    "its crc and sha1 (and date) go to FILE.sums beside FILE. Roms marked nodump\n"
    "are passed over, other elements ignored. No external entity or DTD is read,\n"
    "and a DAT that declares entities is refused.\n"
    "  -o, --output FILE  the catalogue to write; - is standard output\n"
    "  -o, --output FILE  the catalogue to write; - is standard output (replaced,\n"
    "                     never followed: a link there gives way to it, a FIFO or a\n"
    "                     device there is refused)\n"
    "  -k, --keep-order   keep the listing's order (otherwise sorted by file name)\n"
    "  -f, --force        replace an existing FILE (it keeps its mode)\n"
    "  --progress         tell how far it is on standard error even when that is no\n"
    "                     terminal (a line per update)\n"
    "  --no-progress      no progress line, not even on a terminal\n";

namespace {

constexpr ToolOption kOptions[] = {
    {"output", 'o', "FILE"}, {"keep-order", 'k'}, {"force", 'f'}, {"progress"}, {"no-progress"}};

// Each line's file as a record, on the disk its line names.
class ImportSink : public RecordSink {
 public:
  // Holds references, so records and progress must outlive the sink.
  ImportSink(SummedRecords& records, Progress& progress) : records_(records), progress_(progress) {}
  void Disk(const Cp437Text& name, const std::string&) override { disk_ = name.bytes; }
  void File(const FoundFile& file) override {
    // The record and its sums go in with one call, so that they stay paired when WriteTo sorts.
    records_.Add(EncodeRecord({file.name.bytes, disk_, static_cast<std::uint32_t>(file.size),
                               file.description}),
                 file.sums);
    progress_.Advance();
  }
  // A listing tells of what it cuts itself.
  void Note(const std::string&) override {}
  void Warning(const std::string&) override {}

 private:
  SummedRecords& records_;
  Progress& progress_;
  // The disk named last, used for each file until the next Disk call; a source must therefore name
  // a disk before its files. Empty until the first one.
  std::string disk_;
};

}  // namespace

const std::span<const ToolOption> kImportOptions = kOptions;

int ImportCommand(const CommandLine& command_line, std::ostream& out, std::ostream& err) {
  if (command_line.Operands().empty()) throw UsageError("import: missing LISTING");
  if (command_line.Operands().size() > 1) throw UsageError("import: more than one LISTING");
  const std::string& listing = command_line.Operands()[0];
  // A missing -o and an empty name both become "" and meet the same refusal below.
  const std::string output = command_line.Value("output").value_or("");
  const bool keep_order = command_line.Has("keep-order"), force = command_line.Has("force");
  if (output.empty()) throw UsageError("import: give the catalogue to write with -o FILE");

  // Both checks come before the listing is read. With --force an existing output may be replaced,
  // so a listing named as its own output has to be caught first.
  RefuseOutputAmongSources(output, {listing});
  CheckOutputName(output, force);
  // A DAT file (its sums go beside the catalogue), else a listing.
  std::unique_ptr<RecordSource> source = OpenDatSource(listing, err);
  // Null means that LISTING is no DAT. This is noted before source is set again, since afterwards
  // the pointer no longer tells the two kinds apart.
  const bool dat = source != nullptr;
  if (!dat) source = OpenListingSource(listing, err);
  Progress progress(command_line, out, err);
  // How many files there are is not known before the source has been read, hence a phase without a
  // total.
  progress.Phase(dat ? "reading the DAT" : "reading the listing", Progress::kUnknown, "files");
  SummedRecords records(/*with_sums=*/dat);
  ImportSink sink(records, progress);
  source->Read(sink);
  // An exception from Read passes this by, so a listing that is refused leaves the output
  // unwritten.
  records.WriteTo(output, /*sorted=*/!keep_order, force, &progress, err);
  progress.End();
  SayWritten(output, Counted(records.Count(), "file", "files"), out, err);
  return 0;
}

}  // namespace tp::catalogue_tool
