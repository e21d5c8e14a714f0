// SPDX-License-Identifier: MIT
// A disk image held in a host file, for the sources that find one: the image source (a file or
// a device given to build) and the ZIP source (an image unpacked into a temporary file).
#pragma once

#include <memory>
#include <string>

#include "catalogue_tool/files/HostFile.h"
#include "catalogue_tool/sources/RecordSource.h"

namespace tp::catalogue_tool {

// The disks of the image in file, read through The Sleuth Kit: a FAT12, FAT16, FAT32 or ISO
// 9660 file system, or a partition table whose FAT partitions are a disk each. None when file
// holds none of these. shown names the image in notes and errors; a disk without a label (or
// told to) is named after file_name without its extension.
std::unique_ptr<RecordSource> OpenDiskImage(std::unique_ptr<HostFile> file, std::string shown,
                                            const std::string& file_name,
                                            const SourceOptions& options);

}  // namespace tp::catalogue_tool
