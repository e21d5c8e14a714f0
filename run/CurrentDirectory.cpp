// SPDX-License-Identifier: MIT
#include "run/CurrentDirectory.h"

#include <unistd.h>

namespace tp::run {

// unlink's result is dropped, so callers cannot tell a failed delete from a missing file.
void DeleteIfPresent(Context& ctx, std::string_view name) {
  ::unlink(ctx.drives.InCurrentDir(name).c_str());
}

}  // namespace tp::run
