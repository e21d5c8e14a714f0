// SPDX-License-Identifier: MIT
// Disk images are read in a child process, the reader, under a time bound: The Sleuth Kit can
// loop for ever or wait on its own lock over a damaged image, and no call of it can be broken
// off. The tool hands the reader each image's descriptor through a socket, and the reader hands
// back its disks, files and notes as it finds them; a reader serves image after image (a
// process per image would cost more than the reading of a floppy). When it goes a while
// (TRADEPAL_READ_LIMIT seconds, 20 by default) without reading a byte of the image or handing
// over a file, it is killed, the image counts as damaged ("the reader did not finish") and the
// next image gets a new reader. A reader that ends on a signal (a crash in the library) is
// damage of its image too. Build opens each image a turn ahead, so two readers take turns: one
// reads the next image while the tool takes the records of the one before.
#pragma once

#include <memory>
#include <string>

#include "catalogue_tool/files/HostFile.h"
#include "catalogue_tool/sources/RecordSource.h"

namespace tp::catalogue_tool {

// OpenDiskImage (DiskImage.h) in this process: what the child runs (ImageSource.cpp).
std::unique_ptr<RecordSource> OpenDiskImageInProcess(std::unique_ptr<HostFile> file,
                                                     std::string shown,
                                                     const std::string& file_name,
                                                     const SourceOptions& options);

// Called as the reader reads the image's bytes: in the child, tells the tool now and then that
// the reading goes on; elsewhere nothing.
void ReaderGoesOn();

}  // namespace tp::catalogue_tool
