// SPDX-License-Identifier: MIT
// sort IN -o OUT | sort --check IN: catalogues in the order the comparison needs.
#include <string>

#include "catalogue_tool/Messages.h"
#include "catalogue_tool/Progress.h"
#include "catalogue_tool/ToolError.h"
#include "catalogue_tool/commands/Commands.h"
#include "catalogue_tool/files/OutputFile.h"
#include "catalogue_tool/files/TempFiles.h"
#include "catalogue_tool/records/CatalogueOrder.h"
#include "catalogue_tool/records/RecordSort.h"
#include "catalogue_tool/records/SummedCatalogue.h"

namespace tp::catalogue_tool {

// Tests a catalogue for name order or writes it out sorted. With --check the command reports the
// first record out of place through the exit code and a note. Otherwise it takes one of two ways:
// if sums stand beside the input, records and sums are gathered in SummedRecords and written
// together; if not, SortCatalogue takes in the input and its result is drawn record by record into
// the output. Options and the output's name are checked before either way reads the catalogue.
const char* const kSortHelp =
    "Usage: tradepal-catalogue sort IN -o OUT [-T DIR] [--max-input BYTES]\n"
    "                               [--progress | --no-progress]\n"
    "       tradepal-catalogue sort --check IN [--max-input BYTES]\n"
    "Writes the catalogue IN to OUT in the order the comparison needs: ascending by\n"
    "file name, character by character by code (upper and lower case differ, blanks\n"
    "count), files of the same name in the order IN holds them. Sorted once,\n"
    "catalogues give exact swap lists in the program and in compare. OUT is written\n"
    "through a temporary file renamed at the end, so it may be IN itself; a link at\n"
    "OUT is replaced, never followed, and a FIFO or a device there is refused. \"-\"\n"
    "is standard input or output.\n"
    "Catalogues larger than the memory the sort takes (64 MiB) are sorted in runs\n"
    "kept in temporary files. On a terminal, a line on standard error tells how far\n"
    "the sort is while it runs. The sums beside IN (IN.sums) go with their records\n"
    "to OUT.sums, written with OUT as one set; OUT written without sums loses an\n"
    "OUT.sums that stood beside it.\n"
    "  -o, --output OUT               the sorted catalogue (replaced if it exists)\n"
    "  -c, --check                    write nothing: exit 0 if IN is in order, else\n"
    "                                 1 and name the first record out of place on\n"
    "                                 standard error\n"
    "  -T, --temporary-directory DIR  where runs go (default: $TMPDIR, else /tmp)\n"
    "  --max-input BYTES              the most taken of standard input (IN -) when\n"
    "                                 it is a pipe or a device (K, M or G after the\n"
    "                                 number for KiB, MiB or GiB; default 16G); more\n"
    "                                 is refused\n"
    "  --progress                     tell how far it is on standard error even\n"
    "                                 when that is no terminal (a line per update)\n"
    "  --no-progress                  no progress line, not even on a terminal\n";

namespace {

constexpr ToolOption kOptions[] = {
    {"output", 'o', "OUT"},    {"check", 'c'}, {"temporary-directory", 'T', "DIR"},
    {"max-input", 0, "BYTES"}, {"progress"},   {"no-progress"}};

}  // namespace

const std::span<const ToolOption> kSortOptions = kOptions;

// Sets the folder for temporary files alone; an absent option goes to TemporaryParent as "", which
// settles the default. The other members keep their initial values until the caller sets them.
SortOptions SortOptionsOf(const CommandLine& line) {
  SortOptions options;
  options.temp_parent = TemporaryParent(line.Value("temporary-directory").value_or(""));
  return options;
}

int SortCommand(const CommandLine& line, std::ostream& out, std::ostream& err) {
  const Arguments& files = line.Operands();
  if (files.size() != 1) throw UsageError("sort: give one catalogue IN");
  const std::string& in = files[0];

  if (line.Has("check")) {
    if (line.Has("output")) throw UsageError("sort: --check writes nothing; drop -o");
    // A partial last record is refused here as by the sort itself.
    const auto place = FindFirstOutOfOrder(in, /*whole_records=*/true, MaxInputOf(line, "sort"));
    // No place found means in order, exit 0. Being out of order is an answer and not an error, so
    // it is returned as a code instead of thrown.
    if (!place) return 0;
    Note(err, in + " is not in name order: " + DescribeOutOfOrder(*place));
    return kExitFailure;
  }

  const auto output = line.Value("output");
  if (!output) throw UsageError("sort: give the sorted catalogue's name with -o OUT");
  // Sort has no --force: an existing OUT may be replaced, which also lets OUT be IN.
  CheckOutputName(*output, /*replace=*/true);
  Progress progress(line, out, err);
  SortOptions options = SortOptionsOf(line);
  options.max_input_bytes = MaxInputOf(line, "sort");
  // options keeps the address, so progress must live as long as the sort uses it.
  options.progress = &progress;
  // Sums beside IN go with their records, to OUT.sums beside OUT.
  if (const auto sums = SidecarReader::Open(in, RecordKind::kCatalogue)) {
    // Given the same folder for temporary files as the plain sort, so -T holds here too.
    SummedRecords records(/*with_sums=*/true, options.temp_parent);
    ReadSummedCatalogue(in, *sums, records, &progress);
    records.WriteTo(*output, /*sorted=*/true, /*replace=*/true, &progress, err);
    return 0;
  }
  SortedRecords sorted = SortCatalogue(in, options);
  // With runs spilled, the merge goes on while the loop below draws records, so the phase is named
  // for it.
  progress.Phase(sorted.SpilledRuns() > 0 ? "merging" : "writing", sorted.Count());
  OutputFile result(*output, out);
  // Next moves to the following record and Record gives that one, so Record is called after a Next
  // that returned true.
  while (sorted.Next()) {
    result.Append(sorted.Record());
    progress.Advance();
  }
  result.Commit();
  // Must follow Commit: if the writing fails before it, the old OUT is still in place and keeps
  // its sums.
  RemoveStaleSidecar(*output);
  return 0;
}

}  // namespace tp::catalogue_tool
