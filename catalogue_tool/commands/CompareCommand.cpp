// SPDX-License-Identifier: MIT
// compare HOME VISITOR [--out DIR]: the interactive comparison, run headless.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <system_error>

#include "catalogue_tool/Figures.h"
#include "catalogue_tool/Messages.h"
#include "catalogue_tool/Progress.h"
#include "catalogue_tool/ToolError.h"
#include "catalogue_tool/commands/Commands.h"
#include "catalogue_tool/commands/CompareInputs.h"
#include "catalogue_tool/files/HostText.h"
#include "catalogue_tool/files/InputFile.h"
#include "catalogue_tool/files/OutputFile.h"
#include "catalogue_tool/files/TempFiles.h"
#include "catalogue_tool/records/CatalogueOrder.h"
#include "catalogue_tool/records/Sidecar.h"
#include "platform/Drives.h"
#include "platform/FileOps.h"
#include "platform/Printer.h"
#include "run/Context.h"
#include "run/CurrentDirectory.h"
#include "run/Failures.h"
#include "swap/Comparison.h"
#include "swap/SwapList.h"
#include "ui/Screen.h"
#include "ui/ScriptedKeys.h"

namespace tp::catalogue_tool {

const char* const kCompareHelp =
    "Usage: tradepal-catalogue compare HOME VISITOR [--out DIR] [--sorted]\n"
    "                                 [--conflicts FILE] [--spreadsheet] [--padded]\n"
    "                                 [-T DIR] [--progress | --no-progress]\n"
    "       tradepal-catalogue compare --by-content HOME VISITOR [--out DIR]\n"
    "                                 [--renamed FILE] [--spreadsheet] [--padded]\n"
    "                                 [-T DIR] [--progress | --no-progress]\n"
    "Compares the owner's catalogue HOME with the visitor's catalogue VISITOR\n"
    "exactly as \"Compare Collections\" does, and writes VISITOR.SWP (the owner's\n"
    "files the visitor lacks) and HOME.SWP (the visitor's files the owner lacks)\n"
    "into DIR (default: the current directory; made when missing), replacing the\n"
    "lists there. Prints the number of files and their total size in each list. Both\n"
    "catalogues must exist and not be empty (otherwise DIR is left as it was);\n"
    "neither is changed, and one whose length changes during the comparison is a\n"
    "failure. After a failure, or when a signal (interrupt, termination, hang-up,\n"
    "quit) ends it, neither list is left in DIR, nor the conflicts.\n"
    "The lists are exact only when both catalogues are in name order (see sort): the\n"
    "first catalogue found out of order is named on standard error with its first\n"
    "record out of place. When both catalogues have sums beside them (FILE.sums,\n"
    "see build), VISITOR.SWP.sums and HOME.SWP.sums go beside the lists (not with\n"
    "--sorted). A catalogue's file name may hold any character (the program never\n"
    "shows it).\n"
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
    "                                 error; a link at FILE is replaced, never\n"
    "                                 followed, a FIFO or a device refused\n"
    "  --spreadsheet                  in the conflicts, put ' before a field that\n"
    "                                 begins with =, +, -, @, a tab or a CR\n"
    "  --padded                       in the conflicts, keep the blanks that fill\n"
    "                                 names and disks to their widths\n"
    "  -T, --temporary-directory DIR  where sorting works (default: $TMPDIR, else\n"
    "                                 /tmp)\n"
    "  --by-content                   a file counts as had when the other side\n"
    "                                 holds a file of the same size, CRC-32 and\n"
    "                                 SHA-1 (from the sums), whatever its name; one\n"
    "                                 without sums, or against one without, by its\n"
    "                                 name; catalogues in any order\n"
    "  --renamed FILE                 with --by-content, also write the pairs that\n"
    "                                 are one content under two names, as CSV:\n"
    "                                 home_name,home_disk,visitor_name,\n"
    "                                 visitor_disk,size,crc32 (\"-\" is standard\n"
    "                                 output)\n"
    "  --progress                     tell how far it is on standard error even\n"
    "                                 when that is no terminal (a line per update)\n"
    "  --no-progress                  no progress line, not even on a terminal\n";

namespace {

namespace fs = std::filesystem;

constexpr ToolOption kOptions[] = {{"out", 0, "DIR"},
                                   {"sorted", 0},
                                   {"conflicts", 0, "FILE"},
                                   {"temporary-directory", 'T', "DIR"},
                                   {"spreadsheet"},
                                   {"padded"},
                                   {"progress"},
                                   {"no-progress"},
                                   {"by-content"},
                                   {"renamed", 0, "FILE"}};

constexpr char kHomeLetter = 'H';
constexpr char kVisitorLetter = 'V';

// The comparison prints nothing; a printer that is never asked for anything.
class NoPrinter final : public platform::Printer {
 public:
  void Begin() override { throw PrinterFailure("no printer"); }
  void Write(std::string_view) override { throw PrinterFailure("no printer"); }
  void End() override {}
  void Abandon() noexcept override {}
};

// The DOS path "\NAME" of a catalogue in its mounted folder.
std::string DosPathOf(const fs::path& file) {
  const Cp437Text name = Utf8ToCp437(file.filename().string());
  if (!name.all_mapped) {
    throw ToolError(file.string() + ": the file name has characters code page 437 lacks");
  }
  return "\\" + name.bytes;
}

// The comparison's display, for the progress line: a frame is due as often as the line may
// change, and each frame tells the line the count that row 16 shows.
class ProgressDisplay final : public ui::Presenter {
 public:
  explicit ProgressDisplay(Progress& progress) : progress_(progress) {}

  bool FrameDue() override {
    const auto now = std::chrono::steady_clock::now();
    if (now < next_frame_) return false;
    next_frame_ = now + std::chrono::milliseconds(100);
    return true;
  }
  void Present(const ui::Screen& screen) override {
    const auto shown = swap::ProgressShown(screen);
    if (!shown) return;
    if (shown->pass != pass_ || shown->done < done_) {  // a new pass, or the passes after the walk
      pass_ = shown->pass;
      done_ = 0;
      progress_.Phase(
          pass_ == 1 ? "comparing the home catalogue" : "comparing the visitor catalogue",
          shown->total, "records", 1);
    }
    if (shown->done > done_) {
      progress_.Advance(shown->done - done_);
      done_ = shown->done;
    }
  }

 private:
  Progress& progress_;
  std::chrono::steady_clock::time_point next_frame_{};
  int pass_ = 0;
  std::int64_t done_ = 0;
};

void PrintSummary(std::ostream& out, const char* name, const swap::ListTally& summary,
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
  if (line.Has("by-content")) return CompareByContent(line, out, err);
  if (line.Has("renamed")) throw UsageError("compare: --renamed goes with --by-content");

  // Checked first: the comparison would create a missing catalogue and delete an empty one.
  for (const std::string& file : files) CheckInputFile(file, "catalogue");
  if (const auto conflicts = line.Value("conflicts")) CheckOutputName(*conflicts, /*replace=*/true);
  // The lists are written in a folder of their own inside DIR and moved in at the end; those
  // there (by a name in any case) go first, as the comparison deletes them first: a failure or
  // a signal leaves none.
  FolderOutputs lists(out_dir);
  const platform::Drives out_folder(fs::absolute(out_dir), {});
  const auto delete_lists = [&] {
    for (const char* list : {swap::kVisitorSwapList, swap::kHomeSwapList}) {
      ::unlink(out_folder.InCurrentDir(list).c_str());
    }
  };
  delete_lists();
  const fs::path staged = lists.Stage(swap::kVisitorSwapList).parent_path();
  lists.Stage(swap::kHomeSwapList);
  Progress progress(line, out, err);
  const CompareInputs inputs(line, files[0], files[1], &progress);
  // The comparison opens a catalogue by a DOS name, in code page 437. The name a catalogue
  // has on the host is never shown, so one with characters that code page lacks (Jiří.dta)
  // is reached through a link of a plain name in a private folder of its own.
  std::optional<TempFolder> plain_names;
  const auto reachable = [&](const fs::path& file, const char* plain) {
    if (Utf8ToCp437(file.filename().string()).all_mapped) return file;
    if (!plain_names) plain_names.emplace(SortOptionsOf(line).temp_parent);
    const fs::path link = plain_names->Path() / plain;
    plain_names->Track(link, /*folder=*/false);
    std::error_code ec;
    fs::create_symlink(file, link, ec);
    if (ec) throw ToolError("cannot make a link to " + file.string() + ": " + ec.message());
    return link;
  };
  const fs::path home = reachable(fs::absolute(inputs.Home()), "HOME.DTA");
  const fs::path visitor = reachable(fs::absolute(inputs.Visitor()), "VISITOR.DTA");

  platform::Drives drives(fs::absolute(staged), {{kHomeLetter, home.parent_path()},
                                                 {kVisitorLetter, visitor.parent_path()}});
  ui::ScriptedKeys keys{ui::keys::kEnter};  // the closing "Press Any Key" prompt
  ui::CountingSpeaker speaker;
  ui::Screen screen(keys, speaker);
  ProgressDisplay display(progress);
  screen.SetPresenter(&display);
  NoPrinter printer;
  run::Context ctx{run::RunState{}, screen, drives, printer, platform::SystemFileOps()};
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
  swap::ComparisonReport report;
  try {
    report = swap::CompareCollections(ctx);
  } catch (...) {
    discard_lists();
    try {
      throw;
    } catch (const FileFailure& failure) {
      throw ToolError(std::string("compare: ") + failure.what());
    } catch (const RouteEntry&) {
      throw ToolError("compare: a catalogue went missing or became empty during the comparison");
    }
  }

  screen.SetPresenter(nullptr);
  progress.End();

  // The walk met a record out of name order and compared as the two passes do.
  if (const auto& place = report.out_of_order) {
    Note(err, "warning: " + files[place->in_home ? 0 : 1] + " is not in name order: " +
                  DescribeOutOfOrder({place->record, place->name, place->previous_name}) +
                  "; the lists can hold files the other side has (sort the catalogues once, or "
                  "give --sorted)");
  }

  // Sums beside the lists when both catalogues have them, and the lists are in their order.
  const bool list_sums =
      !line.Has("sorted") && fs::exists(SidecarPath(files[0])) && fs::exists(SidecarPath(files[1]));
  if (list_sums) {
    for (const auto& [list, catalogue] :
         {std::pair{swap::kVisitorSwapList, files[0]}, std::pair{swap::kHomeSwapList, files[1]}}) {
      StageSwapListSums(catalogue, staged / list, lists.Stage(std::string(list) + ".sums"));
    }
  }
  const auto conflicts = line.Value("conflicts");
  std::optional<OutputFile> conflicts_file;
  if (conflicts) {
    conflicts_file.emplace(*conflicts, out);
    WriteConflicts(line, inputs, *conflicts_file);
  }
  {
    // The lists and the conflicts are put in place as one set: no signal comes between.
    const HeldSignals held;
    lists.Publish();
    if (!list_sums) {
      for (const char* list : {swap::kVisitorSwapList, swap::kHomeSwapList}) {
        ::unlink(lists.InFolder(std::string(list) + ".sums").c_str());
      }
    }
    if (conflicts_file) {
      try {
        conflicts_file->Commit();
      } catch (...) {
        delete_lists();
        throw;
      }
    }
  }
  // With the conflicts on standard output, the counts go to standard error. They are those of
  // the records written.
  std::ostream& summary = conflicts == "-" ? err : out;
  PrintSummary(summary, swap::kVisitorSwapList, report.visitor_list,
               "the owner's files the visitor lacks");
  PrintSummary(summary, swap::kHomeSwapList, report.home_list,
               "the visitor's files the owner lacks");
  return 0;
}

}  // namespace tp::catalogue_tool
