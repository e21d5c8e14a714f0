// SPDX-License-Identifier: MIT
#include "support/AsNobody.h"

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace tp::test {
namespace {

// The entry lives in storage owned by the C library, and a later passwd lookup may overwrite it,
// so use it at once.
const passwd& Nobody() {
  const passwd* pw = ::getpwnam("nobody");
  if (pw == nullptr) throw std::runtime_error("no user nobody");
  return *pw;
}

}  // namespace

std::optional<int> RunAsNobody(const std::function<int()>& body) {
  if (::geteuid() != 0) return std::nullopt;
  // Looked up before the fork, so a missing user throws in the parent.
  const passwd& nobody = Nobody();
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    int status = 255;
    // The user id goes last: once it is given up, the process may no longer change its groups.
    if (::setgroups(0, nullptr) == 0 && ::setgid(nobody.pw_gid) == 0 &&
        ::setuid(nobody.pw_uid) == 0) {
      try {
        status = body();
      } catch (...) {
        status = 255;
      }
    }
    ::_exit(status);
  }
  int status = 0;
  // A signal can interrupt the wait, so it is repeated.
  while (::waitpid(child, &status, 0) < 0) {
  }
  // A child killed by signal 9 gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void GiveToNobody(const std::filesystem::path& path) {
  const passwd& nobody = Nobody();
  if (::lchown(path.c_str(), nobody.pw_uid, nobody.pw_gid) != 0) {
    throw std::runtime_error("cannot give " + path.string() + " to nobody");
  }
}

}  // namespace tp::test
