#include "swap/SwapListFile.h"

#include <fcntl.h>

#include <string>

#include "swap/SwapRecord.h"

namespace tp::swap {

catalogue::RecordFile OpenSwapList(run::Context& ctx, std::string_view name) {
  const auto path = ctx.drives.InCurrentDir(name);
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) throw SystemFileFailure("cannot open", path.string());
  return catalogue::RecordFile(fd, kSwapRecordLength, path);
}

void CloseSwapList(catalogue::RecordFile& list) {
  list.Close();
}

}  // namespace tp::swap
