// SPDX-License-Identifier: MIT
// Running part of a test as the user nobody, where a file's mode must count (root ignores
// modes; the tests run as root in CI).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

namespace tp::test {

// Runs body in a child process as nobody and gives its exit status (body's result, or 255 if
// it threw). nullopt when this process is not root and cannot become nobody: skip then. The
// child ends with _exit, so nothing of the parent (temporary folders) is undone by it.
std::optional<int> RunAsNobody(const std::function<int()>& body);

// Gives a file or folder to nobody, as root can.
void GiveToNobody(const std::filesystem::path& path);

}  // namespace tp::test
