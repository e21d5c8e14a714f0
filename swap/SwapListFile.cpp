// SPDX-License-Identifier: MIT
#include "swap/SwapListFile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "run/CurrentDirectory.h"
#include "swap/SwapList.h"
#include "swap/SwapRecord.h"

namespace tp::swap {

catalogue::RecordFile OpenSwapList(run::Context& ctx, std::string_view name) {
  const auto path = ctx.drives.InCurrentDir(name);
  ctx.failures.Naming(name, path.string());
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    // A missing list is created, but never through a symbolic link: a link to nothing is a
    // list that cannot be opened, and the link stays.
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      throw FileFailure("a link to nothing: " + path.string());
    }
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  }
  if (fd < 0) throw SystemFileFailure("cannot open", path.string());
  return catalogue::RecordFile(fd, kSwapRecordLength, path);
}

void DiscardEmptySwapList(run::Context& ctx, catalogue::RecordFile& list, std::string_view name,
                          ErrorRoute route) {
  list.Close();
  run::DeleteIfPresent(ctx, name);
  throw RouteEntry{route, {std::string(name), "missing or empty (compare the collections first)"}};
}

void CloseSwapList(catalogue::RecordFile& list) {
  list.Close();
}

void DeleteSwapLists(run::Context& ctx) {
  run::DeleteIfPresent(ctx, kHomeSwapList);
  run::DeleteIfPresent(ctx, kVisitorSwapList);
}

}  // namespace tp::swap
