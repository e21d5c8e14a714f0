// SPDX-License-Identifier: MIT
// The libraries of disk images (The Sleuth Kit) and of archives (libarchive), loaded by their
// sonames only when build first needs one: linked, they would be loaded with the 45 libraries
// they bring by every command, --version included, at every start. A library stays loaded
// until the tool ends; its functions are looked up once, into a table of pointers named as
// the functions are (SleuthKit.h, LibArchive.h), typed by the library's own header.
#pragma once

#include <string>

#include "catalogue_tool/ToolError.h"

// A member of a table of functions: a pointer of the function's type, under its name.
#define TRADEPAL_FUNCTION_POINTER(name) decltype(&::name) name = nullptr;

// Defines accessor(), the table (a Functions of the names in the X-macro list) of the library
// soname, loaded and looked up by its first call; ToolError "purpose: ..." when it cannot be.
// clang-format off
#define TRADEPAL_LIBRARY_ACCESSOR(Functions, accessor, list, soname, purpose) \
  const Functions& accessor() {                                               \
    static const Functions functions = [] {                                   \
      const SharedLibrary library(soname, purpose);                           \
      Functions found;                                                        \
      list(TRADEPAL_FIND_FUNCTION)                                            \
      return found;                                                           \
    }();                                                                      \
    return functions;                                                         \
  }
#define TRADEPAL_FIND_FUNCTION(name) library.Find(found.name, #name);
// clang-format on

namespace tp::catalogue_tool {

class SharedLibrary {
 public:
  // Loads the library. ToolError "PURPOSE: SONAME is not installed" when the system has none
  // of that soname, else "PURPOSE: cannot load SONAME: REASON". A soname that the variable
  // TRADEPAL_HIDDEN_LIBRARIES lists (colons between) is taken as not installed, for the tests
  // of that failure: the variable can keep a library from loading, never name one to load.
  SharedLibrary(std::string soname, std::string purpose);

  // Sets function to the library's function of that name; ToolError when the library lacks it.
  template <typename Function>
  void Find(Function*& function, const char* name) const {
    function = reinterpret_cast<Function*>(Symbol(name));
  }

 private:
  void* Symbol(const char* name) const;

  std::string soname_, purpose_;
  void* handle_ = nullptr;
};

// Makes sure of a library where a source first needs it, through its table's accessor (Tsk,
// LibArchive), so that a missing library names that source: "games.img: cannot read disk
// images: libtsk.so.19 is not installed".
template <typename Functions>
void RequireLibrary(const Functions& (*functions)(), const std::string& where) {
  try {
    functions();
  } catch (const ToolError& error) {
    throw ToolError(where + ": " + error.what(), error.status);
  }
}

}  // namespace tp::catalogue_tool
