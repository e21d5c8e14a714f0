// SPDX-License-Identifier: MIT
// A disk image given to build, or a device holding a disk (a floppy or CD drive): a file
// system at its start is one disk; else each FAT partition of its partition table is one.
#include <sys/stat.h>

#include <filesystem>

#include "catalogue/CatalogueRecord.h"
#include "catalogue_tool/Messages.h"
#include "catalogue_tool/ToolError.h"
#include "catalogue_tool/sources/DiskImage.h"
#include "catalogue_tool/sources/ImageChecks.h"
#include "catalogue_tool/sources/ReaderProcess.h"
#include "catalogue_tool/sources/SleuthKit.h"

namespace tp::catalogue_tool {
namespace {

namespace fs = std::filesystem;

class ImageSource : public RecordSource {
 public:
  ImageSource(std::unique_ptr<SleuthKitImage> image, FileSystem whole,
              std::vector<SleuthKitImage::Partition> partitions, std::string shown,
              std::string stem, const SourceOptions& options)
      : image_(std::move(image)),
        whole_(std::move(whole)),
        partitions_(std::move(partitions)),
        shown_(std::move(shown)),
        stem_(std::move(stem)),
        options_(options) {}

  void Read(RecordSink& sink) override {
    if (whole_) {
      ReadFileSystem(*whole_, shown_, sink);
      return;
    }
    int disks = 0;
    for (std::size_t i = 0; i < partitions_.size(); ++i) {
      const SleuthKitImage::Partition& partition = partitions_[i];
      const std::string where = shown_ + ", partition " + std::to_string(partition.number);
      const FileSystem fs = image_->OpenFileSystem(partition.offset, /*iso=*/false);
      if (!fs) {
        SleuthKitReason();  // its words are the library's: the partition is named instead
        if (partition.description.find("FAT") != std::string::npos) {
          throw ToolError(UnreadFatPartition(*image_, partition, where));
        }
        sink.Note(where + " (" + partition.description + ") holds no FAT file system; passed over");
        continue;
      }
      ReadFileSystem(*fs, where, sink, partitions_.size() > 1 ? i + 1 : 0);
      ++disks;
    }
    if (disks == 0) throw ToolError(shown_ + ": no FAT partition in its partition table");
  }

 private:
  // partition: the partition's number where the image has more than one (else 0), for the
  // name of a disk without a label.
  void ReadFileSystem(TSK_FS_INFO& fs, const std::string& where, RecordSink& sink,
                      std::size_t partition = 0) {
    // A FAT image cut short (a broken download, a failing disk): its files are all there when
    // its folders are (the walk refuses a folder past the end), though some files' data is not.
    const std::uint64_t missing = IsFat(fs) ? FatMissingBytes(fs) : 0;
    if (missing > 0 && (options_.strict || !FatStructuresWithinImage(fs))) {
      throw ToolError(where + ": damaged " + FileSystemName(fs) +
                      " file system: " + FatCutShort(fs));
    }
    SleuthKitTree tree(fs, where);
    CheckedTree checked(tree, fs, *image_, where, sink);
    std::string label;
    if (options_.disk_naming == DiskNaming::kLabel) {
      label = IsFat(fs) ? tree.FatLabel() : image_->IsoVolumeId();
    }
    Cp437Text name = NameToCp437(label.empty() ? stem_ : label);
    if (label.empty() && partition > 0) {
      // HARDDISK-1, HARDDISK-2: the partitions of one disk told apart, the file's name cut
      // to leave room for the number.
      std::string number(1, '-');
      number += std::to_string(partition);
      name.bytes = name.bytes.substr(0, catalogue::kDiskNameLength - number.size()) + number;
    }
    sink.Disk(name, where);
    WalkDisk(checked, options_, sink);
    if (missing > 0) {
      sink.Warning(
          where + ": cut short, " + Counted(static_cast<std::int64_t>(missing), "byte", "bytes") +
          " missing; the data of " + Counted(tree.FilesPastEnd(), "file lies", "files lie") +
          " past its end; catalogued all the same (--strict refuses it)");
    }
  }

  std::unique_ptr<SleuthKitImage> image_;
  FileSystem whole_;
  std::vector<SleuthKitImage::Partition> partitions_;
  std::string shown_, stem_;
  SourceOptions options_;
};

}  // namespace

std::unique_ptr<RecordSource> OpenDiskImageInProcess(std::unique_ptr<HostFile> file,
                                                     std::string shown,
                                                     const std::string& file_name,
                                                     const SourceOptions& options) {
  if (file->Size() == 0) return nullptr;
  auto image = std::make_unique<SleuthKitImage>(std::move(file));
  FileSystem whole = image->OpenFileSystem(0, /*iso=*/true);
  std::vector<SleuthKitImage::Partition> partitions;
  if (!whole) {
    SleuthKitReason();  // not a file system at the start: no failure of its own
    partitions = image->Partitions();
    if (partitions.empty()) return nullptr;
  }
  return std::make_unique<ImageSource>(std::move(image), std::move(whole), std::move(partitions),
                                       std::move(shown), fs::path(file_name).stem().string(),
                                       options);
}

std::unique_ptr<RecordSource> OpenImageSource(const fs::path& path, const SourceOptions& options) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))) {
    return nullptr;
  }
  return OpenDiskImage(HostFile::Open(path), path.string(), path.filename().string(), options);
}

}  // namespace tp::catalogue_tool
