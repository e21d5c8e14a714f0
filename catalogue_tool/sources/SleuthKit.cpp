// SPDX-License-Identifier: MIT
#include "catalogue_tool/sources/SleuthKit.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "catalogue_tool/ToolError.h"
#include "catalogue_tool/sources/ImageChecks.h"
#include "catalogue_tool/sources/ReaderProcess.h"

namespace tp::catalogue_tool {
namespace {

// What the library is handed as its image: its own structure first, then ours.
struct ImageHandle {
  // Must stay the first member: ReadImage and CloseImage get a pointer to it and cast that to the
  // whole ImageHandle.
  TSK_IMG_INFO info;
  SleuthKitImage* image;
};

ssize_t ReadImage(TSK_IMG_INFO* info, TSK_OFF_T offset, char* buffer, size_t length) {
  auto* handle = reinterpret_cast<ImageHandle*>(info);
  return static_cast<ssize_t>(
      handle->image->Read(static_cast<std::uint64_t>(offset), buffer, length));
}

// The library's structure holds its 2 MiB read cache: one is kept for the next image, so that
// a build over many images neither maps nor faults in fresh zeros for each. Only the fields
// beside the cache need zeros; a cache entry of length 0 is empty whatever its bytes.
ImageHandle* spare_handle = nullptr;

ImageHandle* NewHandle() {
  ImageHandle* handle = std::exchange(spare_handle, nullptr);
  // Null when memory runs out; the constructor of SleuthKitImage checks for it.
  if (!handle) return static_cast<ImageHandle*>(std::calloc(1, sizeof(ImageHandle)));
  auto* bytes = reinterpret_cast<char*>(handle);
  // The two memsets clear what lies before the cache and everything from cache_off on, the image
  // pointer included, so nothing of the previous image remains but cache bytes that no entry
  // length vouches for.
  std::memset(bytes, 0, offsetof(ImageHandle, info.cache));
  std::memset(bytes + offsetof(ImageHandle, info.cache_off), 0,
              sizeof(ImageHandle) - offsetof(ImageHandle, info.cache_off));
  return handle;
}

void CloseImage(TSK_IMG_INFO* info) {
  auto* handle = reinterpret_cast<ImageHandle*>(info);
  // One spare at most: when two images are open at once, the handle closed second is freed.
  if (spare_handle) {
    std::free(handle);
  } else {
    spare_handle = handle;
  }
}

void ImageStat(TSK_IMG_INFO*, FILE*) {}

// ISO 9660's volume descriptors: 2048-byte sectors from sector 16, up to the terminator.
constexpr std::uint64_t kIsoSector = 2048;
// Byte 32768.
constexpr std::uint64_t kIsoFirstDescriptor = 16 * kIsoSector;
// Ends the scan on an image whose descriptors never reach a terminator.
constexpr int kIsoMostDescriptors = 64;
constexpr unsigned char kIsoPrimary = 1, kIsoSupplementary = 2, kIsoTerminator = 255;
constexpr std::size_t kIsoVolumeIdOffset = 40, kIsoVolumeIdLength = 32;
constexpr std::size_t kIsoEscapesOffset = 88, kIsoEscapesLength = 3;

// The escape sequences for UCS-2 levels 1, 2 and 3, by which a supplementary descriptor is known
// as Joliet.
bool IsJolietEscapes(const char* escapes) {
  return escapes[0] == '%' && escapes[1] == '/' &&
         (escapes[2] == '@' || escapes[2] == 'C' || escapes[2] == 'E');
}

std::string TrimRight(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

}  // namespace

TRADEPAL_LIBRARY_ACCESSOR(SleuthKitFunctions, Tsk, TRADEPAL_SLEUTH_KIT_FUNCTIONS,
                          TRADEPAL_LIBTSK_SONAME, "cannot read disk images")

std::string SleuthKitReason() {
  // The text belongs to the library, so it is copied before the reset clears it.
  const char* text = Tsk().tsk_error_get();
  std::string reason = text ? text : "";
  Tsk().tsk_error_reset();
  std::replace(reason.begin(), reason.end(), '\n', ' ');  // one line, whatever the library says
  while (!reason.empty() && reason.back() == ' ') reason.pop_back();
  return reason.empty() ? "the library gives no reason" : reason;
}

SleuthKitImage::SleuthKitImage(std::unique_ptr<HostFile> file) : file_(std::move(file)) {
  // Comes before any other use of Tsk(), so that the error for a missing library names this image.
  RequireLibrary(Tsk, file_->Name());
  // Done before the library gets the image, so that its first read through Read already finds
  // joliet_offsets_ filled.
  ReadVolumeDescriptors();
  auto* handle = NewHandle();
  if (!handle) throw ToolError(file_->Name() + ": out of memory");
  handle->image = this;
  Tsk().tsk_error_reset();
  image_ = Tsk().tsk_img_open_external(handle, static_cast<TSK_OFF_T>(file_->Size()), 512,
                                       ReadImage, CloseImage, ImageStat);
  if (!image_) {
    // The destructor does not run when a constructor throws, so the handle is given back here.
    CloseImage(&handle->info);
    throw ToolError(file_->Name() + ": " + SleuthKitReason());
  }
}

SleuthKitImage::~SleuthKitImage() {
  // Ends in CloseImage, which keeps or frees the handle. A FileSystem opened on this image still
  // points to it, so it must be closed first.
  Tsk().tsk_img_close(image_);
}

void SleuthKitImage::ReadVolumeDescriptors() {
  char sector[kIsoSector];
  for (int i = 0; i < kIsoMostDescriptors; ++i) {
    const std::uint64_t offset = kIsoFirstDescriptor + static_cast<std::uint64_t>(i) * kIsoSector;
    // Byte 0 is the descriptor's type and bytes 1 to 5 its signature. A short read or another
    // signature ends the scan quietly: a FAT image simply gets no volume identifier and no Joliet
    // offsets.
    if (file_->ReadAt(offset, sector) != kIsoSector || std::memcmp(sector + 1, "CD001", 5) != 0) {
      return;
    }
    const auto type = static_cast<unsigned char>(sector[0]);
    if (type == kIsoTerminator) return;
    // The first identifier that is not blank wins; after a blank one a later primary descriptor
    // may still fill it.
    if (type == kIsoPrimary && iso_volume_id_.empty()) {
      iso_volume_id_ = TrimRight(std::string(sector + kIsoVolumeIdOffset, kIsoVolumeIdLength));
    }
    if (type == kIsoSupplementary && IsJolietEscapes(sector + kIsoEscapesOffset)) {
      // Kept as an offset in the whole image, as Read needs it: for a descriptor in sector 17,
      // 34816 + 88 = 34904.
      joliet_offsets_.push_back(offset + kIsoEscapesOffset);
    }
  }
}

std::int64_t SleuthKitImage::Read(std::uint64_t offset, char* buffer, std::size_t length) {
  ReaderGoesOn();
  std::size_t got = 0;
  try {
    got = file_->ReadAt(offset, {buffer, length});
  } catch (const ToolError& error) {
    // The exception must not pass through the library's C frames, so its text becomes the
    // library's error, where SleuthKitReason finds it later. The "%s" keeps a percent sign in the
    // text from being taken as a format.
    Tsk().tsk_error_reset();
    Tsk().tsk_error_set_errno(TSK_ERR_IMG_READ);
    Tsk().tsk_error_set_errstr("%s", error.what());
    return -1;
  }
  for (const std::uint64_t escapes : joliet_offsets_) {
    // Zeroes just the overlap of the three escape bytes with the bytes really read, wherever the
    // read begins. With escapes at 34904, a read of 512 bytes at 34816 gives from 34904 and to
    // 34907, so buffer bytes 88 to 90 are cleared; a read starting at 34905 clears its bytes 0 and
    // 1. Without its escapes the descriptor no longer passes for Joliet.
    const std::uint64_t from = std::max(escapes, offset);
    const std::uint64_t to = std::min(escapes + kIsoEscapesLength, offset + got);
    if (from < to) std::memset(buffer + (from - offset), 0, to - from);
  }
  return static_cast<std::int64_t>(got);
}

FileSystem SleuthKitImage::OpenFileSystem(std::uint64_t offset, bool iso) {
  Tsk().tsk_error_reset();
  const auto at = static_cast<TSK_OFF_T>(offset);
  // FAT is tried first, and ISO 9660 only when that gives no FAT12, FAT16 or FAT32 and the caller
  // allows it.
  FileSystem fs(Tsk().tsk_fs_open_img(image_, at, TSK_FS_TYPE_FAT_DETECT));
  if (fs && !IsFat(*fs)) fs.reset();  // exFAT came long after DOS
  if (!fs && iso) {
    CheckIsoRecords(*file_, offset, file_->Name());
    // Drops the error of the FAT attempt, so that after a failure SleuthKitReason speaks of the
    // ISO 9660 one.
    Tsk().tsk_error_reset();
    fs.reset(Tsk().tsk_fs_open_img(image_, at, TSK_FS_TYPE_ISO9660_DETECT));
  }
  return fs;
}

std::vector<SleuthKitImage::Partition> SleuthKitImage::Partitions() {
  std::vector<Partition> partitions;
  Tsk().tsk_error_reset();
  TSK_VS_INFO* vs = Tsk().tsk_vs_open(image_, 0, TSK_VS_TYPE_DETECT);
  if (!vs) {
    // An image without a partition table is no failure: the error is dropped and the list stays
    // empty.
    Tsk().tsk_error_reset();
    return partitions;
  }
  for (TSK_PNUM_T i = 0; i < vs->part_count; ++i) {
    const TSK_VS_PART_INFO* part = Tsk().tsk_vs_part_get(vs, i);
    // The library also lists free space and the tables themselves; without this test they would
    // pass for partitions.
    if (!part || (part->flags & TSK_VS_PART_FLAG_ALLOC) == 0) continue;
    // A DOS extended partition's tables hold a logical partition each, numbered on from 5.
    const bool logical = vs->vstype == TSK_VS_TYPE_DOS && part->table_num > 0;
    // Primary slots count from 0, so slot 0 is partition 1; the first logical partition has
    // table_num 1 and becomes 5.
    const int number = logical ? 4 + part->table_num : part->slot_num + 1;
    // The offset is in bytes: a partition starting at block 63 of 512 bytes lies at 32256. The
    // description is copied, since tsk_vs_close frees the library's.
    partitions.push_back(
        {vs->offset + part->start * vs->block_size, part->desc ? part->desc : "", number});
  }
  Tsk().tsk_vs_close(vs);
  return partitions;
}

std::string FileSystemName(const TSK_FS_INFO& fs) {
  switch (fs.ftype) {
    case TSK_FS_TYPE_FAT12:
      return "FAT12";
    case TSK_FS_TYPE_FAT16:
      return "FAT16";
    case TSK_FS_TYPE_FAT32:
      return "FAT32";
    case TSK_FS_TYPE_ISO9660:
      return "ISO 9660";
    default:
      return Tsk().tsk_fs_type_toname(fs.ftype);
  }
}

bool IsFat(const TSK_FS_INFO& fs) {
  return fs.ftype == TSK_FS_TYPE_FAT12 || fs.ftype == TSK_FS_TYPE_FAT16 ||
         fs.ftype == TSK_FS_TYPE_FAT32;
}

}  // namespace tp::catalogue_tool
