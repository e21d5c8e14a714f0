// build DIR... -o FILE: catalogues directory trees, one disk for each top folder.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <string>
#include <system_error>

#include "catalogue_tool/CatalogueWriter.h"
#include "catalogue_tool/Commands.h"
#include "catalogue_tool/Figures.h"
#include "catalogue_tool/HostText.h"
#include "catalogue_tool/Messages.h"
#include "catalogue_tool/ToolError.h"
#include "ui/Cp437.h"

namespace tp::catalogue_tool {

// Walks the given folders, turns each regular file it finds into one catalogue record, and writes
// the records, sorted, in one go at the end. Parse settles the command line first; a Notes object
// then converts names and sizes for BuildCommand and counts what was lost on the way. For each
// folder, StoredName and StoredSize come before File, and EndOfDisk follows once the walk is over,
// because it needs all the names of that disk. Summary comes last. An error during a walk ends the
// command before anything is written.
const char* const kBuildHelp =
    "Usage: tradepal-catalogue build [OPTIONS] DIR... -o FILE\n"
    "Catalogues the files under each DIR (and its subfolders) into FILE in the\n"
    "88-byte record format: each DIR is one disk named after the folder, cut to 11\n"
    "characters; file names are cut to 12 characters; descriptions are left empty;\n"
    "the unused bytes are zeros. The records are sorted by file name, as the\n"
    "comparison expects. Names are stored in code page 437 (a character it lacks\n"
    "becomes ?). At the end it says how many names it cut and how many cut names are\n"
    "the same as another name on their disk.\n"
    "  -o, --output FILE  the catalogue to write; - is standard output\n"
    "  -u, --upper        store names in upper case, as DOS shows them\n"
    "  -f, --force        replace an existing FILE (it keeps its mode)\n"
    "  -q, --quiet        say nothing but errors\n"
    "  -v, --verbose      list every cut name and every name stored with ?\n";

namespace {

namespace fs = std::filesystem;

// An entry without a value name is a flag. Parse looks options up by these long names, so a name
// changed here must change there too.
constexpr ToolOption kOptions[] = {
    {"output", 'o', "FILE"}, {"upper", 'u'}, {"force", 'f'}, {"quiet", 'q'}, {"verbose", 'v'}};

struct Options {
  std::vector<fs::path> dirs;
  fs::path output;
  bool upper = false;
  bool force = false;
  bool quiet = false;
  bool verbose = false;
};

Options Parse(const CommandLine& line) {
  Options options;
  for (const std::string& dir : line.Operands()) options.dirs.emplace_back(dir);
  // Without -o the path is empty, just as with an empty value after -o; the check below refuses
  // both alike.
  options.output = line.Value("output").value_or("");
  options.upper = line.Has("upper");
  options.force = line.Has("force");
  options.quiet = line.Has("quiet");
  options.verbose = line.Has("verbose") && !options.quiet;
  if (options.quiet && line.Has("verbose"))
    throw UsageError("build: --quiet or --verbose, not both");
  if (options.dirs.empty()) throw UsageError("build: give at least one DIR");
  if (options.output.empty()) throw UsageError("build: give the catalogue to write with -o FILE");
  return options;
}

// The folder's own name, also for "." and "dir/".
std::string FolderName(const fs::path& dir) {
  std::error_code ec;
  // The last part of "." is "." itself, so the path is made absolute and resolved first: "."
  // inside /data/GAMES gives GAMES. Resolving also follows links, so a link given as DIR yields
  // the name of the folder it points to.
  const fs::path canonical = fs::weakly_canonical(fs::absolute(dir), ec);
  return (ec ? dir : canonical).filename().string();
}

// What the walk noticed, told at the end: once in sum, or name by name with --verbose.
class Notes {
 public:
  Notes(const Options& options, std::ostream& err) : options_(options), err_(err) {}

  // Serves the disk's name as well as file names, so a folder name with unmapped characters adds
  // to unmapped_ too. The name is not cut here, because File needs its full length.
  std::string StoredName(const std::string& host_name, const fs::path& where) {
    Cp437Text text = Utf8ToCp437(host_name);
    if (!text.all_mapped) {
      ++unmapped_;
      if (options_.verbose)
        Note(err_, where.string() + ": characters code page 437 lacks stored as ?");
    }
    return options_.upper ? AsciiUpper(text.bytes) : text.bytes;
  }

  // A size beyond 32 bits is held at the limit instead of wrapping: 5000000000 bytes are stored as
  // 4294967295, where a plain cast would leave 705032704. The note is given at once unless
  // --quiet, and is not repeated in Summary.
  std::uint32_t StoredSize(std::uintmax_t size, const fs::path& file) {
    constexpr auto kMax = std::numeric_limits<std::uint32_t>::max();
    if (size <= kMax) return static_cast<std::uint32_t>(size);
    if (!options_.quiet) {
      Note(err_,
           file.string() + ": larger than 4 GiB; size stored as " + Grouped(std::uint64_t{kMax}));
    }
    return kMax;
  }

  // One file of the disk being walked; its name is cut when longer than 12 characters.
  void File(const std::string& stored_name, const fs::path& file) {
    const std::string kept = FitField(stored_name, catalogue::kFileNameLength);
    // Uncut names are counted too, so that a cut name can be found equal to a short one. The
    // length tested below is that of the code page text, one byte for each character.
    ++names_on_disk_[kept];
    if (stored_name.size() > catalogue::kFileNameLength) cut_on_disk_.push_back({kept, file});
  }

  // The disk's walk is over: its cut names are counted, and those the same as another name.
  void EndOfDisk(const std::string& disk_name) {
    for (const Cut& cut : cut_on_disk_) {
      // Decided only now, since a later file can take the same name. LONGFILENAME1.TXT and
      // LONGFILENAME2.TXT are both kept as LONGFILENAME, whose count is 2, so both are cut and
      // both collide; beside an uncut LONGFILENAME, a single cut name adds 1.
      const bool collides = names_on_disk_[cut.kept] > 1;
      ++cut_;
      if (collides) ++colliding_;
      if (options_.verbose) {
        Note(err_,
             cut.file.string() + ": name cut to 12 characters, " + ui::Cp437ToUtf8(cut.kept) +
                 (collides ? ", the same as another name on disk " + ui::Cp437ToUtf8(disk_name)
                           : ""));
      }
    }
    // Names are compared within one disk, so these start empty for the next folder, while the
    // three totals run on over all disks.
    names_on_disk_.clear();
    cut_on_disk_.clear();
  }

  void Summary() const {
    if (options_.quiet) return;
    if (cut_ > 0) {
      Note(err_, Counted(cut_, "name", "names") + " cut to 12 characters; " + Grouped(colliding_) +
                     " of them the same as another name on their disk" +
                     (options_.verbose ? "" : " (--verbose lists them)"));
    }
    if (unmapped_ > 0) {
      Note(err_, Counted(unmapped_, "name", "names") +
                     " with characters code page 437 lacks stored with ?" +
                     (options_.verbose ? "" : " (--verbose lists them)"));
    }
  }

 private:
  struct Cut {
    std::string kept;
    fs::path file;
  };
  // Held by reference, like the stream, so both must outlive this object.
  const Options& options_;
  std::ostream& err_;
  std::map<std::string, std::int64_t> names_on_disk_;
  std::vector<Cut> cut_on_disk_;
  std::int64_t cut_ = 0, colliding_ = 0, unmapped_ = 0;
};

}  // namespace

const std::span<const ToolOption> kBuildOptions = kOptions;

int BuildCommand(const CommandLine& line, std::ostream& out, std::ostream& err) {
  const Options options = Parse(line);
  Notes notes(options, err);
  CatalogueRecords records;
  for (const fs::path& dir : options.dirs) {
    std::error_code ec;
    const auto status = fs::status(dir, ec);
    // A path that exists but is no directory sets no error, so the message has to give that reason
    // itself.
    if (ec || !fs::is_directory(status)) {
      throw ToolError(dir.string() + ": no such directory" +
                      (ec                   ? " (" + ec.message() + ")"
                       : fs::exists(status) ? " (not a directory)"
                                            : ""));
    }
    const std::string disk_name = notes.StoredName(FolderName(dir), dir);
    // One ec serves the whole walk: a failure to open the folder skips the loop, a failure to
    // advance ends it, and the check after the loop throws for either. With no directory options
    // set, an unreadable subfolder is such a failure, and links to folders are not entered.
    fs::recursive_directory_iterator it(dir, fs::directory_options::none, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      if (!it->is_regular_file(ec)) continue;  // follows a link to a file
      const fs::path& file = it->path();
      const auto size = it->file_size(ec);
      if (ec) throw ToolError(file.string() + ": " + ec.message());
      CatalogueEntry entry;
      entry.file_name = notes.StoredName(file.filename().string(), file);
      entry.disk_name = disk_name;
      entry.file_size = notes.StoredSize(size, file);
      notes.File(entry.file_name, file);
      records.Add(EncodeRecord(entry));
    }
    if (ec) throw ToolError(dir.string() + ": " + ec.message());
    notes.EndOfDisk(disk_name.substr(0, catalogue::kDiskNameLength));
  }
  // Comes before the summary, so that a write that throws is not followed by totals for a
  // catalogue that was not written.
  records.WriteTo(options.output, /*sorted=*/true, options.force);
  if (!options.quiet) {
    notes.Summary();
    SayWritten(options.output,
               Counted(records.Count(), "file", "files") + " on " +
                   Counted(static_cast<std::int64_t>(options.dirs.size()), "disk", "disks"),
               out, err);
  }
  return 0;
}

}  // namespace tp::catalogue_tool
