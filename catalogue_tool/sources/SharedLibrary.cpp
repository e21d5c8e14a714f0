// SPDX-License-Identifier: MIT
#include "catalogue_tool/sources/SharedLibrary.h"

#include <dlfcn.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace tp::catalogue_tool {
namespace {

// Loads one shared library at run time and hands out its functions by name. The constructor checks
// the soname against a colon-separated environment list, then calls dlopen and throws on failure,
// so a constructed object holds a handle that Symbol can pass to dlsym unchecked. Failures come
// out as ToolErrors that begin with the purpose.
constexpr const char* kHiddenLibrariesVariable = "TRADEPAL_HIDDEN_LIBRARIES";

bool Hidden(std::string_view soname) {
  const char* hidden = std::getenv(kHiddenLibrariesVariable);
  for (std::string_view rest = hidden ? hidden : ""; !rest.empty();) {
    const std::size_t colon = std::min(rest.find(':'), rest.size());
    if (rest.substr(0, colon) == soname) return true;
    // The last name has no colon after it, so the min keeps remove_prefix in range: "a:b" leaves
    // "b", then nothing.
    rest.remove_prefix(std::min(colon + 1, rest.size()));
  }
  return false;
}

}  // namespace

SharedLibrary::SharedLibrary(std::string soname, std::string purpose)
    : soname_(std::move(soname)), purpose_(std::move(purpose)) {
  const std::string not_installed = purpose_ + ": " + soname_ + " is not installed";
  if (Hidden(soname_)) throw ToolError(not_installed);
  // RTLD_NOW makes an unresolved function fail here, where it can be reported, not at its first
  // call.
  handle_ = ::dlopen(soname_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_) return;
  const char* error = ::dlerror();
  const std::string reason = error ? error : "the system gives no reason";
  // The dynamic loader's words for a soname it finds in none of its folders.
  if (reason == soname_ + ": cannot open shared object file: " + std::strerror(ENOENT)) {
    throw ToolError(not_installed);
  }
  throw ToolError(purpose_ + ": cannot load " + soname_ + ": " + reason);
}

void* SharedLibrary::Symbol(const char* name) const {
  ::dlerror();
  void* symbol = ::dlsym(handle_, name);
  if (!symbol) {
    throw ToolError(purpose_ + ": " + soname_ + " has no function " + name +
                    " (another version of the library?)");
  }
  return symbol;
}

}  // namespace tp::catalogue_tool
