// SPDX-License-Identifier: MIT
// Opening a catalogue by drive and path.
#pragma once

#include <string_view>

#include "catalogue/RecordFile.h"
#include "run/Context.h"

namespace tp::catalogue {

// Opens the catalogue named drive + ":" + path for reading. A missing file in an existing
// folder, or a file of length 0, leaves no file behind and enters FileErrorRouteWithDiscard
// directly (throws RouteEntry); a drive or folder that does not exist or a refused name is a
// FileFailure for the installed route.
RecordFile OpenCatalogue(run::Context& ctx, std::string_view drive, std::string_view path);

}  // namespace tp::catalogue
