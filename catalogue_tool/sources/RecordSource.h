// SPDX-License-Identifier: MIT
// Where catalogue records come from: a folder, a disk image, a ZIP holding one, a listing.
// Each kind of source is a file of its own behind the same small interface; the commands that
// catalogue (build, import) hand every source the same sink and never ask which kind it is.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "catalogue_tool/ContentSums.h"
#include "catalogue_tool/files/HostText.h"

namespace tp::catalogue_tool {

// One file a source found, its texts as the record will hold them (code page 437), not yet
// cut to their fields.
struct FoundFile {
  Cp437Text name;
  std::uint64_t size = 0;
  std::string description;  // code page 437; empty when there is none
  std::string where;        // where it was found, for notes: a path, IMAGE:PATH, LISTING:LINE
  RecordSums sums;          // what the sums beside the catalogue keep: none unless asked for
  std::string unread;       // why its data could not be read for its sums; empty when it was
};

// What the files of a source go to, disk by disk.
class RecordSink {
 public:
  virtual ~RecordSink() = default;
  // The files handed over from now until the next disk are on the disk named name; where
  // names it for notes (a folder, an image, an image's partition).
  virtual void Disk(const Cp437Text& name, const std::string& where) = 0;
  virtual void File(const FoundFile& file) = 0;
  // Something --verbose tells that stops nothing (a partition passed over).
  virtual void Note(const std::string& message) = 0;
  // Something told unless --quiet that stops nothing: an image cut short read all the same, a
  // file gone from its folder since the listing, the rest of an overlong description file.
  virtual void Warning(const std::string& message) = 0;
};

class RecordSource {
 public:
  virtual ~RecordSource() = default;
  // Hands every disk and file of the source to sink. Throws ToolError, naming the source and
  // the reason, when it cannot be read: sink may have been given part of it by then.
  virtual void Read(RecordSink& sink) = 0;
};

// The largest image build unpacks from a ZIP unless --max-unpacked says otherwise: room for
// every floppy, Zip disk and CD image a collection keeps zipped, not for a ZIP bomb.
inline constexpr std::uint64_t kDefaultMaxUnpacked = std::uint64_t{4} << 30;

// How build names its disks: after the volume label (else the file), or after the file.
enum class DiskNaming { kLabel, kFile };

struct SourceOptions {
  DiskNaming disk_naming = DiskNaming::kLabel;
  bool descriptions = true;  // from DESCRIPT.ION, FILES.BBS and FILE_ID.DIZ
  bool all_files = false;    // the description files too, as records
  bool strict = false;       // an image cut short is refused, though its folders are all there
  // The most bytes an image unpacked from a ZIP may take: a larger one is refused.
  std::uint64_t max_unpacked = kDefaultMaxUnpacked;
  bool sums = false;  // each file's content sums and date, read as its data is
};

// The sources build takes, each by what the path holds. Every one returns none when the path
// is not of its kind and throws ToolError when it is but cannot be opened.
// A folder: one disk, named after the folder.
std::unique_ptr<RecordSource> OpenFolderSource(const std::filesystem::path& path,
                                               const SourceOptions& options);
// A disk image (or a device holding a disk): FAT12/16/32 or ISO 9660, or a partition table
// whose FAT partitions are a disk each.
std::unique_ptr<RecordSource> OpenImageSource(const std::filesystem::path& path,
                                              const SourceOptions& options);
// A ZIP holding one file, a disk image, unpacked into a temporary file.
std::unique_ptr<RecordSource> OpenZipImageSource(const std::filesystem::path& path,
                                                 const SourceOptions& options);

// An ImageDisk (.IMD) or Teledisk (.TD0) floppy, by its signature: its sectors through libdsk,
// then read as a disk image.
std::unique_ptr<RecordSource> OpenDskImageSource(const std::filesystem::path& path,
                                                 const SourceOptions& options);
// A CD as BIN/CUE, given as the .cue: the 2048 user bytes of each sector of its first data
// track (MODE1/2352, MODE2/2352 or MODE1/2048), read as an ISO 9660 image.
std::unique_ptr<RecordSource> OpenCueSource(const std::filesystem::path& path,
                                            const SourceOptions& options);

// The first kind that takes path (the table in BuildSources.cpp); ToolError when none does.
std::unique_ptr<RecordSource> OpenBuildSource(const std::filesystem::path& path,
                                              const SourceOptions& options);

// A listing as import reads it (LISTING - is standard input): one file per line, each with
// its disk. Notes on standard error (err) each field it cuts.
std::unique_ptr<RecordSource> OpenListingSource(const std::string& listing, std::ostream& err);

// A DAT file as import reads it: Logiqx XML, clrmamepro's text form, or either as the one
// file inside a ZIP; none when the file holds none of these (or is standard input). Notes
// on err what it cut and passed over.
std::unique_ptr<RecordSource> OpenDatSource(const std::string& path, std::ostream& err);

}  // namespace tp::catalogue_tool
