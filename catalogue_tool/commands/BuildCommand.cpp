// SPDX-License-Identifier: MIT
// build SOURCE... -o FILE: catalogues folders, disk images and ZIPs holding one, a disk each.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "catalogue_tool/Figures.h"
#include "catalogue_tool/Messages.h"
#include "catalogue_tool/Progress.h"
#include "catalogue_tool/ToolError.h"
#include "catalogue_tool/commands/Commands.h"
#include "catalogue_tool/files/HostText.h"
#include "catalogue_tool/files/InputFile.h"
#include "catalogue_tool/files/OutputFile.h"
#include "catalogue_tool/records/CatalogueWriter.h"
#include "catalogue_tool/records/SummedCatalogue.h"
#include "catalogue_tool/sources/FolderOfImages.h"
#include "catalogue_tool/sources/RecordSource.h"
#include "ui/Cp437.h"

namespace tp::catalogue_tool {

const char* const kBuildHelp =
    "Usage: tradepal-catalogue build [OPTIONS] SOURCE... -o FILE\n"
    "       tradepal-catalogue build [OPTIONS] --from LIST [SOURCE...] -o FILE\n"
    "Catalogues each SOURCE into FILE in the 88-byte record format, every file of\n"
    "every folder of it. A SOURCE is, by what it holds:\n"
    "  a folder          one disk, named after the folder\n"
    "  a disk image      FAT12, FAT16, FAT32 (floppy, Zip and hard-disk images, or a\n"
    "                    device) or ISO 9660 (CD images): one disk, named after its\n"
    "                    volume label, else after the file without its extension;\n"
    "                    of a partitioned image each FAT partition is a disk, one\n"
    "                    without a label named after the file and its number\n"
    "                    (HARDDISK-1); an image cut short whose folders are all\n"
    "                    there is read, saying how much it lacks\n"
    "  a ZIP             that holds one disk image: that image (a file is a ZIP only\n"
    "                    when it starts as one)\n"
    "  an IMD or TD0     an ImageDisk or Teledisk floppy: as its raw image\n"
    "  a .cue            a CD as BIN/CUE: its first data track (MODE1/2352,\n"
    "                    MODE2/2352, MODE1/2048) in the .bin beside it\n"
    "With --images, a folder is no disk: every disk image under it (by what the\n"
    "file holds; a ZIP of one) is a disk of its own, the other files passed over.\n"
    "Without it, a folder whose files include images says so in a note.\n"
    "Files on FAT go by their 8.3 names as their entries hold them (LONGFI~1.TXT,\n"
    "letters of code page 437 as stored), on ISO 9660 by their level-1 names\n"
    "without the ;1. A file's description is its line in DESCRIPT.ION of its\n"
    "folder, else in FILES.BBS, else the first line of the FILE_ID.DIZ inside it\n"
    "when it is an archive (ZIP, LZH, RAR, ...; in a host folder, one named as one),\n"
    "read as code page 437 without its ANSI escape sequences and cut to 30.\n"
    "DESCRIPT.ION and FILES.BBS are read (up to 1 MiB), not catalogued (unless\n"
    "--all-files). A file or folder gone from a folder since it was listed is\n"
    "passed over, saying so.\n"
    "Disk names are cut to 11 characters, file names to 12; the unused bytes are\n"
    "zeros. The records are sorted by file name, as the comparison expects. Names\n"
    "are stored in code page 437 (a character it lacks, or a control character,\n"
    "becomes ?). At the end it says how many names it cut and how many cut names are\n"
    "the same as another name on their disk, and how many disk names it cut; two\n"
    "disks of one name are named in a warning. A SOURCE that cannot be read stops\n"
    "the build, and FILE is not written, unless --keep-going. FILE is replaced,\n"
    "never followed: a symbolic link there gives way to it, a FIFO or a device there\n"
    "is refused; a FILE that is a SOURCE, or lies in a folder SOURCE, is refused. On\n"
    "a terminal, a line on standard error tells how far it is while it runs.\n"
    "  -o, --output FILE      the catalogue to write; - is standard output\n"
    "  -u, --upper            store names in upper case, as DOS shows them\n"
    "      --images           take the disk images in each folder SOURCE, a disk each\n"
    "      --from LIST        read more SOURCEs from the file LIST, one a line (- is\n"
    "                         standard input), for more than a command line holds\n"
    "      --disk-name KIND   name disks after their label (label, the default) or\n"
    "                         after their file or folder (file)\n"
    "      --no-descriptions  leave every description empty\n"
    "      --all-files        catalogue DESCRIPT.ION and FILES.BBS too\n"
    "      --strict           refuse an image cut short, even one whose folders are\n"
    "                         all there\n"
    "      --max-unpacked SIZE\n"
    "                         the largest image unpacked from a ZIP (K, M or G\n"
    "                         after the number for KiB, MiB or GiB; default 4G): a\n"
    "                         larger one is refused, by the size the ZIP states or\n"
    "                         as it unpacks\n"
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

constexpr ToolOption kOptions[] = {{"output", 'o', "FILE"},
                                   {"upper", 'u'},
                                   {"disk-name", 0, "KIND"},
                                   {"no-descriptions"},
                                   {"keep-going"},
                                   {"force", 'f'},
                                   {"quiet", 'q'},
                                   {"verbose", 'v'},
                                   {"progress"},
                                   {"no-progress"},
                                   {"all-files"},
                                   {"strict"},
                                   {"max-unpacked", 0, "SIZE"},
                                   {"images"},
                                   {"from", 0, "LIST"},
                                   {"no-sums"}};

struct Options {
  const Arguments* sources = nullptr;  // the operands, as given: a path each (no copies)
  fs::path output;
  SourceOptions source;
  bool upper = false;
  bool keep_going = false;
  bool force = false;
  bool quiet = false;
  bool verbose = false;
  bool images = false;
  std::optional<std::string> from;  // the list of more sources, - for standard input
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
  options.images = line.Has("images");
  options.from = line.Value("from");
  options.source.descriptions = !line.Has("no-descriptions");
  options.source.all_files = line.Has("all-files");
  options.source.strict = line.Has("strict");
  options.source.max_unpacked =
      BytesOf(line, "max-unpacked", "build").value_or(kDefaultMaxUnpacked);
  options.source.sums = !line.Has("no-sums");
  const std::string naming = line.Value("disk-name").value_or("label");
  if (naming != "label" && naming != "file") {
    throw UsageError("build: --disk-name is label or file, not " + naming);
  }
  options.source.disk_naming = naming == "file" ? DiskNaming::kFile : DiskNaming::kLabel;
  if (options.quiet && line.Has("verbose"))
    throw UsageError("build: --quiet or --verbose, not both");
  if (options.sources->empty() && !options.from) {
    throw UsageError("build: give at least one SOURCE");
  }
  if (options.output.empty()) throw UsageError("build: give the catalogue to write with -o FILE");
  return options;
}

std::string Unpadded(const std::string& field) {
  return field.substr(0, field.find_last_not_of(' ') + 1);
}

// What the build counts across its disks.
struct Counts {
  std::int64_t disks = 0, cut = 0, colliding = 0, unmapped = 0, cut_disks = 0, unread = 0;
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

  void Warning(const std::string& message) override {
    if (!options_.quiet) catalogue_tool::Note(err_, message);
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
    std::size_t disks_named;
  };
  Mark Marked() const { return {records_.Count(), counts_, disks_named_.size()}; }
  void Rollback(const Mark& mark) {
    records_.DropAfter(mark.records);
    counts_ = mark.counts;
    for (std::size_t i = mark.disks_named; i < disks_named_.size(); ++i) {
      disk_sources_.erase(disks_named_[i]);
    }
    disks_named_.resize(mark.disks_named);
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
    if (counts_.cut_disks > 0) {
      catalogue_tool::Note(err_, Counted(counts_.cut_disks, "disk name", "disk names") +
                                     " cut to 11 characters" +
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

  // The disk's name, once its walk is over: cut to fit, or the same as another disk's.
  void CheckDiskName() {
    const std::string kept = FitField(disk_name_, catalogue::kDiskNameLength);
    if (disk_name_.size() > catalogue::kDiskNameLength) {
      ++counts_.cut_disks;
      if (options_.verbose) {
        catalogue_tool::Note(err_, disk_where_ + ": disk name cut to 11 characters, " +
                                       ui::Cp437ToUtf8(Unpadded(kept)));
      }
    }
    // The comparison tells disks apart by their names alone.
    const auto [first, added] = disk_sources_.emplace(kept, disk_where_);
    if (added) {
      disks_named_.push_back(kept);
    } else if (!options_.quiet) {
      catalogue_tool::Note(err_, "two disks named " + ui::Cp437ToUtf8(Unpadded(kept)) + ": " +
                                     first->second + " and " + disk_where_ +
                                     "; neither the comparison nor find can tell them apart");
    }
  }

  // The disk's walk is over: its cut names are counted, and those the same as another name.
  void EndOfDisk() {
    if (!on_disk_) return;
    CheckDiskName();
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
  // Each disk name of the build (as stored, 11 bytes) with the first source of it, and the
  // names in the order they came, to forget those of a source passed over.
  std::map<std::string, std::string> disk_sources_;
  std::vector<std::string> disks_named_;
};

// The sources to read, one at a time: the operands, then the lines of --from's list (a line
// each, blank lines passed over). Memory: one line, however long the list.
class SourceList {
 public:
  explicit SourceList(const Options& options) : options_(options) {
    if (!options.from || *options.from == kStandardStream) return;
    file_.open(*options.from, std::ios::binary);
    if (!file_) throw ToolError(*options.from + ": cannot read the list: " + SystemReason());
  }

  std::optional<fs::path> Next() {
    if (next_operand_ < options_.sources->size()) return (*options_.sources)[next_operand_++];
    if (!options_.from) return std::nullopt;
    std::istream& in = *options_.from == kStandardStream ? std::cin : file_;
    const std::string name = *options_.from == kStandardStream ? "standard input" : *options_.from;
    for (;;) {
      line_.resize(kMostPathBytes + 1);
      in.getline(line_.data(), static_cast<std::streamsize>(line_.size()));
      const auto got = static_cast<std::size_t>(in.gcount());
      if (in.bad()) throw ToolError(name + ": cannot read the list: " + SystemReason());
      if (got == 0 && in.eof()) return std::nullopt;
      ++line_number_;
      if (in.fail()) {
        throw ToolError(name + ":" + std::to_string(line_number_) + ": longer than " +
                        Grouped(std::uint64_t{kMostPathBytes}) + " bytes; not a path");
      }
      std::string path(line_.data(), in.eof() ? got : got - 1);
      if (!path.empty() && path.back() == '\r') path.pop_back();
      if (!path.empty()) return fs::path(path);
    }
  }

  // The number of sources, when the command line gave them all.
  std::int64_t Total() const {
    return options_.from ? Progress::kUnknown : static_cast<std::int64_t>(options_.sources->size());
  }

 private:
  static constexpr std::size_t kMostPathBytes = 4096;  // PATH_MAX
  const Options& options_;
  std::size_t next_operand_ = 0;
  std::ifstream file_;
  std::vector<char> line_;
  int line_number_ = 0;
};

// The sources in the order build takes them, each opened a turn ahead: while one is catalogued,
// the next one's reader is already reading it, and the tool's own opening of it (its look at the
// first bytes, the start of its reader) is done meanwhile. What opening threw is thrown in its
// turn, so that records, notes and errors come as they would a source at a time. A folder read as
// one disk is opened in its turn. Memory: one source ahead.
class SourcesAhead {
 public:
  struct Step {
    fs::path path;
    bool folder = false;      // a folder taken for a disk
    bool image_file = false;  // a file of a folder of images (--images)
    bool unlisted = false;    // a folder of the pile that could not be listed: failed says why
    bool stop = true;         // failed ends the build whatever --keep-going says
    std::unique_ptr<RecordSource> source;  // none for a folder or a file that is no image
    std::string why;                       // why a file of the pile is none, when it says
    std::exception_ptr failed;             // what opening it threw
  };

  SourcesAhead(SourceList& sources, const Options& options)
      : sources_(sources), options_(options) {}

  std::optional<Step> Next() {
    if (!started_) {
      ahead_ = Open();
      started_ = true;
    }
    std::optional<Step> step = std::move(ahead_);
    ahead_.reset();
    if (step) ahead_ = Open();
    return step;
  }

 private:
  std::optional<Step> Open() {
    Step step;
    try {
      for (;;) {
        if (files_) {
          std::optional<fs::path> file;
          try {
            file = files_->Next();
          } catch (const ToolError&) {
            step.unlisted = true;
            step.stop = false;
            throw;
          }
          if (file) {
            step.stop = false;
            step.path = *file;
            step.image_file = true;
            step.source = OpenImageFile(*file, options_.source, step.why);
            return step;
          }
          files_.reset();
        }
        const std::optional<fs::path> path = sources_.Next();
        if (!path) return std::nullopt;
        std::error_code ec;
        step.folder = fs::is_directory(*path, ec);
        if (step.folder && options_.images) {
          files_.emplace(*path);
          continue;
        }
        step.stop = false;
        step.path = *path;
        if (!step.folder) step.source = OpenBuildSource(*path, options_.source);
        return step;
      }
    } catch (...) {
      step.failed = std::current_exception();
      return step;
    }
  }

  SourceList& sources_;
  const Options& options_;
  std::optional<FilesUnderFolder> files_;
  std::optional<Step> ahead_;
  bool started_ = false;
};

// The Sleuth Kit turns every FAT date it reads into local time; with TZ unset the C library
// reads /etc/localtime again for each one. TZ naming that same file (the system's zone, so
// nothing changes that a user sees) lets it read the zone once.
void ZoneReadOnce() {
  if (std::getenv("TZ") == nullptr) ::setenv("TZ", ":/etc/localtime", 0);
}

}  // namespace

const std::span<const ToolOption> kBuildOptions = kOptions;

int BuildCommand(const CommandLine& line, std::ostream& out, std::ostream& err) {
  const Options options = Parse(line);
  // Before a source is read: a walk of hours must not end in a refused name.
  RefuseOutputAmongSources(options.output.string(), *options.sources);
  CheckOutputName(options.output.string(), options.force);
  SummedRecords records(options.source.sums);
  Progress progress(line, out, err);
  BuildSink sink(options, records, progress, err);
  ZoneReadOnce();
  std::int64_t skipped = 0, number = 0;
  SourceList sources(options);
  // Reads one source: none from open (a file of a folder of images that is none) is no disk.
  const auto read = [&](const fs::path& path, const auto& open) {
    // A source may hold more than one disk (the partitions of an image): sources are counted.
    const std::int64_t total = sources.Total();
    progress.Phase(
        "cataloguing source " + Grouped(++number) +
            (total == Progress::kUnknown || options.images ? "" : " of " + Grouped(total)),
        Progress::kUnknown, "files", 64);
    const BuildSink::Mark mark = sink.Marked();
    try {
      open(path, sink);
      sink.EndOfSource();
    } catch (const ToolError& error) {
      if (!options.keep_going) throw;
      sink.Rollback(mark);
      // An error in a folder names a file or folder in it: what goes is the whole source.
      std::error_code ec;
      Note(err, std::string(error.what()) + (fs::is_directory(path, ec)
                                                 ? "; the whole folder " + path.string() +
                                                       " passed over, none of its files catalogued"
                                                 : "; passed over"));
      ++skipped;
    }
  };
  SourcesAhead ahead(sources, options);
  while (const std::optional<SourcesAhead::Step> step = ahead.Next()) {
    if (step->failed && step->stop) std::rethrow_exception(step->failed);
    if (step->unlisted) {  // a folder of the pile that cannot be listed
      try {
        std::rethrow_exception(step->failed);
      } catch (const ToolError& error) {
        if (!options.keep_going) throw;
        Note(err, std::string(error.what()) + "; passed over");
        ++skipped;
      }
      continue;
    }
    if (step->image_file) {
      read(step->path, [&](const fs::path& image, RecordSink& to) {
        if (step->failed) std::rethrow_exception(step->failed);
        if (step->source) {
          step->source->Read(to);
        } else if (options.verbose) {
          const std::string& why = step->why;
          Note(err, (why.empty() ? image.string() + ": no disk image" : why) + "; passed over");
        }
      });
      continue;
    }
    read(step->path, [&](const fs::path& source, RecordSink& to) {
      if (step->failed) std::rethrow_exception(step->failed);
      if (!step->folder) return step->source->Read(to);
      // A folder of images taken for a disk: one note says so.
      DiskImageCounter counter(to);
      OpenBuildSource(source, options.source)->Read(counter);
      if (counter.Count() > 0 && !options.quiet) {
        Note(err, source.string() + ": " + Grouped(counter.Count()) + " of its files " +
                      (counter.Count() == 1 ? "is a disk image" : "are disk images") +
                      ": give them as sources or use --images");
      }
    });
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
