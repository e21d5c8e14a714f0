// SPDX-License-Identifier: MIT
#include "catalogue_tool/sources/LibArchive.h"

namespace tp::catalogue_tool {

// Defines LibArchive() from the same list that declares the ArchiveFunctions pointers, so a new
// function is added only there.
TRADEPAL_LIBRARY_ACCESSOR(ArchiveFunctions, LibArchive, TRADEPAL_LIBARCHIVE_FUNCTIONS,
                          TRADEPAL_LIBARCHIVE_SONAME, "cannot read archives")

}  // namespace tp::catalogue_tool
