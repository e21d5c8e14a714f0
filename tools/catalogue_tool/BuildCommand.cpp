// build DIR... -o FILE: catalogues directory trees, one disk for each top folder.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>

#include "catalogue_tool/CatalogueWriter.h"
#include "catalogue_tool/Commands.h"
#include "catalogue_tool/HostText.h"
#include "catalogue_tool/ToolError.h"

namespace tp::catalogue_tool {

const char* const kBuildHelp =
    "Usage: tradepal-catalogue build DIR... -o FILE [--upper] [--force]\n"
    "Catalogues the files under each DIR (and its subfolders) into FILE in the 88-byte record\n"
    "format: each DIR is one disk named after the folder, cut to 11 characters; file names are\n"
    "cut to 12 characters; descriptions are left empty; the unused bytes are zeros. The records\n"
    "are sorted by file name, as the comparison expects. Names are stored in code page 437\n"
    "(a character it lacks becomes ?). --upper stores names in upper case, as DOS shows them.\n"
    "An existing FILE is replaced only with --force.\n";

namespace {

namespace fs = std::filesystem;

// Only output names a value; the other two are plain flags.
constexpr OptionSpec kOptions[] = {{"output", 'o', "FILE"}, {"upper", 'u'}, {"force", 'f'}};

struct Options {
  std::vector<fs::path> dirs;
  fs::path output;
  bool upper = false;
  bool force = false;
};

Options Parse(const CommandLine& line) {
  Options options;
  for (const std::string& dir : line.Operands()) options.dirs.emplace_back(dir);
  // A missing -o becomes an empty path, so the check below catches both that and an empty value.
  options.output = line.Value("output").value_or("");
  options.upper = line.Has("upper");
  options.force = line.Has("force");
  if (options.dirs.empty()) throw UsageError("build: give at least one DIR");
  if (options.output.empty()) throw UsageError("build: give the catalogue to write with -o FILE");
  return options;
}

// The folder's own name, also for "." and "dir/".
std::string FolderName(const fs::path& dir) {
  std::error_code ec;
  // The filename of "dir/" is empty and that of "." is a dot, so the path is made absolute and
  // normalised first. This also resolves links, so a linked folder gives its target's name. The
  // root folder has no name and yields an empty string.
  const fs::path canonical = fs::weakly_canonical(fs::absolute(dir), ec);
  return (ec ? dir : canonical).filename().string();
}

// Converts first and changes case afterwards, on the code page 437 bytes. The name is not
// shortened here; what only serves to say in the warning which path is meant.
std::string StoredName(const std::string& host_name, bool upper, const std::string& what,
                       std::ostream& err) {
  Cp437Text text = Utf8ToCp437(host_name);
  if (!text.all_mapped) {
    err << "tradepal-catalogue: " << what << ": characters code page 437 lacks stored as ?\n";
  }
  return upper ? AsciiUpper(text.bytes) : text.bytes;
}

std::uint32_t StoredSize(std::uintmax_t size, const fs::path& file, std::ostream& err) {
  constexpr auto kMax = std::numeric_limits<std::uint32_t>::max();
  // A plain cast would keep just the low 32 bits: 5,000,000,000 bytes would be stored as
  // 705,032,704. The largest value is stored instead.
  if (size <= kMax) return static_cast<std::uint32_t>(size);
  err << "tradepal-catalogue: " << file.string() << ": larger than 4 GiB; size stored as " << kMax
      << '\n';
  return kMax;
}

}  // namespace

const std::span<const OptionSpec> kBuildOptions = kOptions;

// Collects the records of all folders before anything is written, so a folder that fails leaves no
// catalogue of the others. Failures leave as exceptions, which RunCommand turns into the exit
// status.
int BuildCommand(const CommandLine& line, std::ostream& out, std::ostream& err) {
  const Options options = Parse(line);
  std::vector<CatalogueRecordBytes> records;
  for (const fs::path& dir : options.dirs) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) throw ToolError(dir.string() + ": no such directory");
    // Worked out once for each folder, so a warning about its name appears once and not for every
    // file.
    const std::string disk_name = StoredName(FolderName(dir), options.upper, dir.string(), err);
    // With these options links to folders are not entered, and a folder that may not be read is an
    // error. A failure to open dir skips the loop and is thrown after it.
    fs::recursive_directory_iterator it(dir, fs::directory_options::none, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      if (!it->is_regular_file(ec)) continue;  // follows a link to a file
      const fs::path& file = it->path();
      const auto size = it->file_size(ec);
      if (ec) throw ToolError(file.string() + ": " + ec.message());
      CatalogueEntry entry;
      entry.file_name = StoredName(file.filename().string(), options.upper, file.string(), err);
      entry.disk_name = disk_name;
      entry.file_size = StoredSize(size, file, err);
      // Measured after conversion, when each character is one byte, so an accented letter counts
      // once. The cut itself is made by EncodeRecord.
      if (entry.file_name.size() > catalogue::kFileNameLength) {
        err << "tradepal-catalogue: " << file.string() << ": name cut to 12 characters\n";
      }
      records.push_back(EncodeRecord(entry));
    }
    if (ec) throw ToolError(dir.string() + ": " + ec.message());
  }
  // Sorted over all folders together; files of the same name stay in the order their folders were
  // given.
  SortByFileName(records);
  WriteCatalogue(options.output, records, options.force);
  out << options.output.string() << ": " << records.size() << " files on " << options.dirs.size()
      << (options.dirs.size() == 1 ? " disk\n" : " disks\n");
  return 0;
}

}  // namespace tp::catalogue_tool
