// SPDX-License-Identifier: MIT
#include "platform/StandardStreams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace tp::platform {

void OpenClosedStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free descriptor is fd itself: those below it are open by now.
    int opened = ::open("/dev/null", O_RDONLY);
    if (opened < 0) opened = ::open("/", O_PATH | O_DIRECTORY);  // no /dev: any descriptor will do
    if (opened >= 0 && opened != fd) ::close(opened);
  }
}

}  // namespace tp::platform
