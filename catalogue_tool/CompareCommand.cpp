// compare HOME VISITOR [--out DIR]: the interactive comparison, run headless.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <system_error>

#include "catalogue/CatalogueRecord.h"
#include "catalogue_tool/Commands.h"
#include "catalogue_tool/CompareInputs.h"
#include "catalogue_tool/Figures.h"
#include "catalogue_tool/HostText.h"
#include "catalogue_tool/InputFile.h"
#include "catalogue_tool/Messages.h"
#include "catalogue_tool/OutputFile.h"
#include "catalogue_tool/TempFiles.h"
#include "catalogue_tool/ToolError.h"
#include "platform/Drives.h"
#include "platform/FileOps.h"
#include "platform/Printer.h"
#include "run/Context.h"
#include "run/CurrentDirectory.h"
#include "run/Failures.h"
#include "swap/Comparison.h"
#include "swap/SwapList.h"
#include "swap/SwapRecord.h"
#include "ui/Screen.h"
#include "ui/ScriptedKeys.h"

namespace tp::catalogue_tool {

// Runs the interactive comparison without a user: it builds a run context with two mounted drives,
// a scripted key and a printer that refuses work, calls CompareCollections on it, then counts what
// the two lists hold. The inputs are checked before old lists are deleted from DIR. New lists are
// written in a staging folder, and Publish moves them into DIR only after the comparison and any
// conflicts file have been written. Summarise reads the lists from DIR, so it has to follow
// Publish.
const char* const kCompareHelp =
    "Usage: tradepal-catalogue compare HOME VISITOR [--out DIR] [--sorted]\n"
    "                                 [--conflicts FILE] [--spreadsheet] [--padded]\n"
    "                                 [-T DIR]\n"
    "Compares the owner's catalogue HOME with the visitor's catalogue VISITOR\n"
    "exactly as \"Compare Collections\" does, and writes VISITOR.SWP (the owner's\n"
    "files the visitor lacks) and HOME.SWP (the visitor's files the owner lacks)\n"
    "into DIR (default: the current directory; made when missing), replacing the\n"
    "lists there. Prints the number of files and their total size in each list. Both\n"
    "catalogues must exist and not be empty; neither is changed. After a failure, or\n"
    "when a signal (interrupt, termination, hang-up, quit) ends it, neither list is\n"
    "left in DIR, nor the conflicts.\n"
    "The lists are exact only when both catalogues are in name order (see sort): a\n"
    "catalogue out of order is named on standard error with its first record out of\n"
    "place.\n"
    "  --out DIR                      where the lists go (default: the current\n"
    "                                 directory)\n"
    "  --sorted                       compare sorted copies (temporary) of the\n"
    "                                 catalogues instead\n"
    "  --conflicts FILE               also write the names both hold at different\n"
    "                                 sizes, as CSV:\n"
    "                                 file_name,home_disk,home_size,visitor_disk,\n"
    "                                 visitor_size (the first file of the name in\n"
    "                                 each, in name order); \"-\" is standard\n"
    "                                 output, and the counts then go to standard\n"
    "                                 error\n"
    "  --spreadsheet                  in the conflicts, put ' before a field that\n"
    "                                 begins with =, +, -, @, a tab or a CR\n"
    "  --padded                       in the conflicts, keep the blanks that fill\n"
    "                                 names and disks to their widths\n"
    "  -T, --temporary-directory DIR  where sorting works (default: $TMPDIR, else\n"
    "                                 /tmp)\n";

namespace {

namespace fs = std::filesystem;

// A 0 means the option has no short letter; an entry without a value name is a flag.
constexpr ToolOption kOptions[] = {{"out", 0, "DIR"},        {"sorted", 0},
                                   {"conflicts", 0, "FILE"}, {"temporary-directory", 'T', "DIR"},
                                   {"spreadsheet"},          {"padded"}};

constexpr char kHomeLetter = 'H';
constexpr char kVisitorLetter = 'V';

// The comparison prints nothing; a printer that is never asked for anything.
class NoPrinter final : public platform::Printer {
 public:
  // Begin and Write throw, so that a request to print shows up as a failure instead of vanishing.
  // End and Abandon do nothing, as no print job can have begun.
  void Begin() override { throw PrinterFailure("no printer"); }
  void Write(std::string_view) override { throw PrinterFailure("no printer"); }
  void End() override {}
  void Abandon() noexcept override {}
};

// The DOS path "\NAME" of a catalogue in its mounted folder.
std::string DosPathOf(const fs::path& file) {
  const Cp437Text name = Utf8ToCp437(file.filename().string());
  // The comparison finds the catalogue by this name, and a name with a replaced character would no
  // longer be that of the file, so it is refused here.
  if (!name.all_mapped) {
    throw ToolError(file.string() + ": the file name has characters code page 437 lacks");
  }
  return "\\" + name.bytes;
}

struct ListSummary {
  std::int64_t files = 0;
  double total_bytes = 0;
};

// Counts the records of one list and adds up their sizes; a list without records gives zero for
// both.
ListSummary Summarise(const fs::path& path) {
  auto list = OpenInputFile(path, swap::kSwapRecordLength, "swap list", true);
  ListSummary summary;
  // A read that comes up short sets the end flag, so only whole records count: 120 bytes of
  // 57-byte records are 2 files, and the last 6 bytes are left out.
  for (list.ReadNext(); !list.AtEnd(); list.ReadNext()) {
    ++summary.files;
    // Added in double precision, which keeps whole numbers exact up to 2^53. In single precision
    // the sum would round beyond 2^24: 16777216 + 1 stays 16777216.
    summary.total_bytes +=
        static_cast<double>(catalogue::DecodeFileSize(swap::SwapRecord(list.Record()).FileSize()));
  }
  return summary;
}

// The total is a sum of whole sizes, so the cast to an integer drops no fraction.
void PrintSummary(std::ostream& out, const char* name, const ListSummary& summary,
                  const char* meaning) {
  out << name << ": " << Counted(summary.files, "file", "files") << ", "
      << ByteCount(static_cast<std::uint64_t>(summary.total_bytes)) << ": " << meaning << '\n';
}

}  // namespace

const std::span<const ToolOption> kCompareOptions = kOptions;

int CompareCommand(const CommandLine& line, std::ostream& out, std::ostream& err) {
  const Arguments& files = line.Operands();
  const std::string out_dir = line.Value("out").value_or(".");
  if (files.size() != 2) throw UsageError("compare: give HOME and VISITOR");

  // Checked first: the comparison would create a missing catalogue and delete an empty one.
  for (const std::string& file : files) CheckInputFile(file, "catalogue");
  // The lists are written in a folder of their own inside DIR and moved in at the end; those
  // there (by a name in any case) go first, as the comparison deletes them first: a failure or
  // a signal leaves none.
  FolderOutputs lists(out_dir);
  const platform::Drives out_folder(fs::absolute(out_dir), {});
  // Works on DIR itself, unlike discard_lists below, which works on the staging folder. It runs
  // once before the comparison and again if the conflicts cannot be put in place. The result of
  // unlink is not looked at, since a list may well not be there.
  const auto delete_lists = [&] {
    for (const char* list : {swap::kVisitorSwapList, swap::kHomeSwapList}) {
      ::unlink(out_folder.InCurrentDir(list).c_str());
    }
  };
  delete_lists();
  // The folder is taken from the first staged path; it becomes the current directory of the drives
  // below, which is where the comparison writes its lists.
  const fs::path staged = lists.Stage(swap::kVisitorSwapList).parent_path();
  lists.Stage(swap::kHomeSwapList);
  // Both the comparison and WriteConflicts work from these inputs, which may be temporary sorted
  // copies, so the object has to live until both are done.
  const CompareInputs inputs(line, files[0], files[1], err);
  const fs::path home = fs::absolute(inputs.Home());
  const fs::path visitor = fs::absolute(inputs.Visitor());

  // Each catalogue's own folder is mounted as a drive, so the DOS path needs no more than the file
  // name.
  platform::Drives drives(fs::absolute(staged), {{kHomeLetter, home.parent_path()},
                                                 {kVisitorLetter, visitor.parent_path()}});
  ui::ScriptedKeys keys{ui::keys::kEnter};  // the closing "Press Any Key" prompt
  ui::CountingSpeaker speaker;
  ui::Screen screen(keys, speaker);
  NoPrinter printer;
  run::Context ctx{run::RunState{}, screen, drives, printer, platform::SystemFileOps()};
  // CompareCollections gets nothing but ctx, so the names, drives and paths it works with have to
  // be set here before the call.
  ctx.run.PadSpaces = std::string(32, ' ');
  ctx.run.VisitorName = "Visitor";
  ctx.run.settings.HomeDrive = std::string(1, kHomeLetter);
  ctx.run.settings.HomePath = DosPathOf(home);
  ctx.run.settings.VisitorDrive = std::string(1, kVisitorLetter);
  ctx.run.settings.VisitorPath = DosPathOf(visitor);

  // As the program's own route does, and HOME.SWP too: a list cut short is no answer, nor
  // lists without the conflicts asked for.
  const auto discard_lists = [&] {
    run::DeleteIfPresent(ctx, swap::kVisitorSwapList);
    run::DeleteIfPresent(ctx, swap::kHomeSwapList);
  };
  try {
    swap::CompareCollections(ctx);
  } catch (...) {
    // Done before the exception is sorted by type, so that the lists go whatever was thrown. The
    // inner rethrow then turns the two expected kinds into a ToolError; others pass on unchanged.
    discard_lists();
    try {
      throw;
    } catch (const FileFailure& failure) {
      throw ToolError(std::string("compare: ") + failure.what());
    } catch (const RouteEntry&) {
      throw ToolError("compare: a catalogue went missing or became empty during the comparison");
    }
  }

  const auto conflicts = line.Value("conflicts");
  std::optional<OutputFile> conflicts_file;
  if (conflicts) {
    // Written before the lists are published, so that a failure here comes while DIR still holds
    // neither list.
    conflicts_file.emplace(*conflicts, out);
    WriteConflicts(line, inputs, *conflicts_file);
  }
  {
    // The lists and the conflicts are put in place as one set: no signal comes between.
    const HeldSignals held;
    lists.Publish();
    if (conflicts_file) {
      try {
        conflicts_file->Commit();
      } catch (...) {
        // Publish has already moved the lists into DIR, so they are removed from there, not from
        // the staging folder.
        delete_lists();
        throw;
      }
    }
  }
  // With the conflicts on standard output, the counts go to standard error.
  std::ostream& summary = conflicts == "-" ? err : out;
  try {
    // Summarise runs before PrintSummary is entered, so a list that cannot be read fails before
    // any part of its line is printed.
    PrintSummary(summary, swap::kVisitorSwapList, Summarise(lists.InFolder(swap::kVisitorSwapList)),
                 "the owner's files the visitor lacks");
    PrintSummary(summary, swap::kHomeSwapList, Summarise(lists.InFolder(swap::kHomeSwapList)),
                 "the visitor's files the owner lacks");
  } catch (const FileFailure& failure) {
    throw ToolError(std::string("compare: ") + failure.what());
  }
  return 0;
}

}  // namespace tp::catalogue_tool
