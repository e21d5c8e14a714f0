// SPDX-License-Identifier: MIT
// A file's content sums, computed as its data is read, and its date, for the sums beside a
// catalogue.
#pragma once

#include <string>

#include "catalogue_tool/ContentSums.h"
#include "catalogue_tool/files/HostFile.h"

namespace tp::catalogue_tool {

// The CRC-32 (zlib's) and SHA-1 (OpenSSL's) of every byte of file, and its date. A file
// whose data cannot be read to its size (a read fails, the disk ends first) has no sums, and
// unread says why; its date is kept all the same.
RecordSums ReadSums(ByteReader& file, std::string& unread);

}  // namespace tp::catalogue_tool
