// SPDX-License-Identifier: MIT
#include "catalogue_tool/LibArchive.h"

namespace tp::catalogue_tool {

// Looks up the listed libarchive functions by name on the first call and keeps them in a static
// table that later calls share.
const ArchiveFunctions& LibArchive() {
  static const ArchiveFunctions functions = [] {
    const SharedLibrary library(TRADEPAL_LIBARCHIVE_SONAME, "cannot read archives");
    ArchiveFunctions found;
#define TRADEPAL_FIND(name) library.Find(found.name, #name);
    TRADEPAL_LIBARCHIVE_FUNCTIONS(TRADEPAL_FIND)
#undef TRADEPAL_FIND
    return found;
  }();
  return functions;
}

}  // namespace tp::catalogue_tool
