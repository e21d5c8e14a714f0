// SPDX-License-Identifier: MIT
// build SOURCE... -o FILE: catalogues folders, disk images and ZIPs holding one, a disk each.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "catalogue_tool/Figures.h"
#include "catalogue_tool/Messages.h"
#include "catalogue_tool/Progress.h"
#include "catalogue_tool/ToolError.h"
#include "catalogue_tool/commands/Commands.h"
#include "catalogue_tool/files/HostText.h"
#include "catalogue_tool/records/CatalogueWriter.h"
#include "catalogue_tool/records/SummedCatalogue.h"
#include "catalogue_tool/sources/RecordSource.h"
#include "ui/Cp437.h"

namespace tp::catalogue_tool {

const char* const kBuildHelp =
    "Usage: tradepal-catalogue build [OPTIONS] SOURCE... -o FILE\n"
    "Catalogues each SOURCE into FILE in the 88-byte record format, every file of\n"
    "every folder of it. A SOURCE is, by what it holds:\n"
    "  a folder          one disk, named after the folder\n"
    "  a disk image      FAT12, FAT16, FAT32 (floppy, Zip and hard-disk images, or a\n"
    "                    device) or ISO 9660 (CD images): one disk, named after its\n"
    "                    volume label, else after the file without its extension;\n"
    "                    of a partitioned image each FAT partition is a disk\n"
    "  a ZIP             that holds one disk image: that image\n"
    "Files on FAT go by their 8.3 names (LONGFI~1.TXT), on ISO 9660 by their level-1\n"
    "names without the ;1. A file's description is its line in DESCRIPT.ION of its\n"
    "folder, else in FILES.BBS, else the first line of the FILE_ID.DIZ inside it when\n"
    "it is an archive (ZIP, LZH, RAR, ...), read as code page 437 and cut to 30.\n"
    "Disk names are cut to 11 characters, file names to 12; the unused bytes are\n"
    "zeros. The records are sorted by file name, as the comparison expects. Names\n"
    "are stored in code page 437 (a character it lacks becomes ?). At the end it\n"
    "says how many names it cut and how many cut names are the same as another name\n"
    "on their disk. A SOURCE that cannot be read stops the build, and FILE is not\n"
    "written, unless --keep-going. On a terminal, a line on standard error tells how\n"
    "far it is while it runs.\n"
    "  -o, --output FILE      the catalogue to write; - is standard output\n"
    "  -u, --upper            store names in upper case, as DOS shows them\n"
    "      --disk-name KIND   name disks after their label (label, the default) or\n"
    "                         after their file or folder (file)\n"
    "      --no-descriptions  leave every description empty\n"
    "      --no-sums          write no FILE.sums beside FILE (see below), and read no\n"
    "                         file's data beyond what descriptions need\n"
    "      --keep-going       pass over a SOURCE that cannot be read, saying so; the\n"
    "                         status is 1 all the same\n"
    "  -f, --force            replace an existing FILE (it keeps its mode)\n"
    "  -q, --quiet            say nothing but errors\n"
    "  -v, --verbose          list each disk with its files and bytes, every cut name\n"
    "                         and every name stored with ?\n"
    "      --progress         tell how far it is on standard error even when that is\n"
    "                         no terminal (a line per update)\n"
    "      --no-progress      no progress line, not even on a terminal\n"
    "Beside FILE goes FILE.sums, a line for each record in the catalogue's order:\n"
    "the file's CRC-32 and SHA-1 and its date and time as the disk keeps them (see\n"
    "the manual). FILE and FILE.sums are put in place together, or neither is. A\n"
    "file whose data cannot be read has no sums, and a note says so.\n";

namespace {

namespace fs = std::filesystem;

constexpr ToolOption kOptions[] = {
    {"output", 'o', "FILE"}, {"upper", 'u'},   {"disk-name", 0, "KIND"},
    {"no-descriptions"},     {"keep-going"},   {"force", 'f'},
    {"quiet", 'q'},          {"verbose", 'v'}, {"progress"},
    {"no-progress"},         {"no-sums"}};

struct Options {
  const Arguments* sources = nullptr;  // the operands, as given: a path each (no copies)
  fs::path output;
  SourceOptions source;
  bool upper = false;
  bool keep_going = false;
  bool force = false;
  bool quiet = false;
  bool verbose = false;
};

Options Parse(const CommandLine& line) {
  Options options;
  options.sources = &line.Operands();
  options.output = line.Value("output").value_or("");
  options.upper = line.Has("upper");
  options.keep_going = line.Has("keep-going");
  options.force = line.Has("force");
  options.quiet = line.Has("quiet");
  options.verbose = line.Has("verbose") && !options.quiet;
  options.source.descriptions = !line.Has("no-descriptions");
  options.source.sums = !line.Has("no-sums");
  const std::string naming = line.Value("disk-name").value_or("label");
  if (naming != "label" && naming != "file") {
    throw UsageError("build: --disk-name is label or file, not " + naming);
  }
  options.source.disk_naming = naming == "file" ? DiskNaming::kFile : DiskNaming::kLabel;
  if (options.quiet && line.Has("verbose"))
    throw UsageError("build: --quiet or --verbose, not both");
  if (options.sources->empty()) throw UsageError("build: give at least one SOURCE");
  if (options.output.empty()) throw UsageError("build: give the catalogue to write with -o FILE");
  return options;
}

// What the build counts across its disks.
struct Counts {
  std::int64_t disks = 0, cut = 0, colliding = 0, unmapped = 0, unread = 0;
};

// The records of the files the sources find, and what the walk noticed, told at the end: once
// in sum, or name by name with --verbose.
class BuildSink : public RecordSink {
 public:
  BuildSink(const Options& options, SummedRecords& records, Progress& progress, std::ostream& err)
      : options_(options), records_(records), progress_(progress), err_(err) {}

  void Disk(const Cp437Text& name, const std::string& where) override {
    EndOfDisk();
    disk_name_ = StoredName(name, where);
    disk_where_ = where;
    on_disk_ = true;
  }

  void File(const FoundFile& file) override {
    CatalogueEntry entry;
    entry.file_name = StoredName(file.name, file.where);
    entry.disk_name = disk_name_;
    entry.file_size = StoredSize(file.size, file.where);
    entry.description = file.description;
    records_.Add(EncodeRecord(entry), file.sums);
    if (!file.unread.empty()) NoteUnread(file);
    progress_.Advance();
    const std::string kept = FitField(entry.file_name, catalogue::kFileNameLength);
    ++names_on_disk_[kept];
    if (entry.file_name.size() > catalogue::kFileNameLength)
      cut_on_disk_.push_back({kept, file.where});
    ++files_on_disk_;
    bytes_on_disk_ += file.size;
  }

  // A source notes between its disks: the last one is over.
  void Note(const std::string& message) override {
    EndOfDisk();
    if (options_.verbose) catalogue_tool::Note(err_, message);
  }

  // The source's last disk is over.
  void EndOfSource() { EndOfDisk(); }

  // What has been taken so far, to go back to when a source fails half way.
  struct Mark {
    std::int64_t records;
    Counts counts;
  };
  Mark Marked() const { return {records_.Count(), counts_}; }
  void Rollback(const Mark& mark) {
    records_.DropAfter(mark.records);
    counts_ = mark.counts;
    names_on_disk_.clear();
    cut_on_disk_.clear();
    on_disk_ = false;
  }

  std::int64_t Disks() const { return counts_.disks; }

  void Summary() const {
    if (options_.quiet) return;
    if (counts_.cut > 0) {
      catalogue_tool::Note(err_, Counted(counts_.cut, "name", "names") + " cut to 12 characters; " +
                                     Grouped(counts_.colliding) +
                                     " of them the same as another name on their disk" +
                                     (options_.verbose ? "" : " (--verbose lists them)"));
    }
    if (counts_.unread > 0) {
      catalogue_tool::Note(err_, Counted(counts_.unread, "file", "files") +
                                     " whose data cannot be read, without sums" +
                                     (options_.verbose ? "" : " (--verbose lists them)"));
    }
    if (counts_.unmapped > 0) {
      catalogue_tool::Note(err_, Counted(counts_.unmapped, "name", "names") +
                                     " with characters code page 437 lacks stored with ?" +
                                     (options_.verbose ? "" : " (--verbose lists them)"));
    }
  }

 private:
  struct Cut {
    std::string kept;
    std::string where;
  };

  std::string StoredName(const Cp437Text& text, const std::string& where) {
    if (!text.all_mapped) {
      ++counts_.unmapped;
      if (options_.verbose)
        catalogue_tool::Note(err_, where + ": characters code page 437 lacks stored as ?");
    }
    return options_.upper ? AsciiUpper(text.bytes) : text.bytes;
  }

  void NoteUnread(const FoundFile& file) {
    ++counts_.unread;
    if (options_.verbose) catalogue_tool::Note(err_, file.where + ": no sums: " + file.unread);
  }

  std::uint32_t StoredSize(std::uint64_t size, const std::string& where) {
    constexpr auto kMax = std::numeric_limits<std::uint32_t>::max();
    if (size <= kMax) return static_cast<std::uint32_t>(size);
    if (!options_.quiet) {
      catalogue_tool::Note(
          err_, where + ": larger than 4 GiB; size stored as " + Grouped(std::uint64_t{kMax}));
    }
    return kMax;
  }

  // The disk's walk is over: its cut names are counted, and those the same as another name.
  void EndOfDisk() {
    if (!on_disk_) return;
    const std::string disk = ui::Cp437ToUtf8(disk_name_.substr(0, catalogue::kDiskNameLength));
    for (const Cut& cut : cut_on_disk_) {
      const bool collides = names_on_disk_[cut.kept] > 1;
      ++counts_.cut;
      if (collides) ++counts_.colliding;
      if (options_.verbose) {
        catalogue_tool::Note(
            err_, cut.where + ": name cut to 12 characters, " + ui::Cp437ToUtf8(cut.kept) +
                      (collides ? ", the same as another name on disk " + disk : ""));
      }
    }
    if (options_.verbose) {
      catalogue_tool::Note(err_, "disk " + disk + " (" + disk_where_ +
                                     "): " + Counted(files_on_disk_, "file", "files") + ", " +
                                     ByteCount(bytes_on_disk_));
    }
    ++counts_.disks;
    names_on_disk_.clear();
    cut_on_disk_.clear();
    files_on_disk_ = 0;
    bytes_on_disk_ = 0;
    on_disk_ = false;
  }

  const Options& options_;
  SummedRecords& records_;
  Progress& progress_;
  std::ostream& err_;
  std::string disk_name_, disk_where_;
  bool on_disk_ = false;
  std::map<std::string, std::int64_t> names_on_disk_;
  std::vector<Cut> cut_on_disk_;
  std::int64_t files_on_disk_ = 0;
  std::uint64_t bytes_on_disk_ = 0;
  Counts counts_;
};

}  // namespace

const std::span<const ToolOption> kBuildOptions = kOptions;

int BuildCommand(const CommandLine& line, std::ostream& out, std::ostream& err) {
  const Options options = Parse(line);
  SummedRecords records(options.source.sums);
  Progress progress(line, out, err);
  BuildSink sink(options, records, progress, err);
  std::int64_t skipped = 0;
  const Arguments& sources = *options.sources;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    // A source may hold more than one disk (the partitions of an image): sources are counted.
    progress.Phase("cataloguing source " + Grouped(static_cast<std::int64_t>(i + 1)) + " of " +
                       Grouped(static_cast<std::int64_t>(sources.size())),
                   Progress::kUnknown, "files", 64);
    const fs::path path = sources[i];
    const BuildSink::Mark mark = sink.Marked();
    try {
      OpenBuildSource(path, options.source)->Read(sink);
      sink.EndOfSource();
    } catch (const ToolError& error) {
      if (!options.keep_going) throw;
      sink.Rollback(mark);
      Note(err, std::string(error.what()) + "; passed over");
      ++skipped;
    }
  }
  records.WriteTo(options.output, /*sorted=*/true, options.force, &progress, err);
  progress.End();
  if (!options.quiet) {
    sink.Summary();
    SayWritten(
        options.output,
        Counted(records.Count(), "file", "files") + " on " + Counted(sink.Disks(), "disk", "disks"),
        out, err);
  }
  if (skipped > 0) {
    Note(err, Counted(skipped, "source", "sources") + " passed over");
    return kExitFailure;
  }
  return 0;
}

}  // namespace tp::catalogue_tool
