// SPDX-License-Identifier: MIT
#include "platform/Drives.h"

#include <algorithm>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/Failures.h"
#include "ui/Cp437.h"

namespace tp::platform {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxComponentBytes = 255;

// DOS names have no case: A-Z and a-z match, every other byte only itself (whatever the
// locale says).
char FoldCase(char ch) {
  return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return FoldCase(x) == FoldCase(y);
         });
}

bool IsDriveLetter(std::string_view letter) {
  return letter.size() == 1 && FoldCase(letter[0]) >= 'A' && FoldCase(letter[0]) <= 'Z';
}

bool IsDirectory(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);  // follows symbolic links
}

// The entry of folder dir called name: an exact match first, otherwise the first entry in byte
// order whose name differs only in case; the name as given when there is none.
fs::path MatchEntry(const fs::path& dir, const std::string& name) {
  std::error_code ec;
  if (fs::exists(fs::symlink_status(dir / name, ec))) return dir / name;
  std::vector<std::string> matches;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string entry = it->path().filename().string();
    if (SameIgnoringCase(entry, name)) matches.push_back(std::move(entry));
  }
  if (matches.empty()) return dir / name;
  return dir / *std::min_element(matches.begin(), matches.end());
}

// A DOS name component as its host file name: bytes 128-255 as the UTF-8 of their glyphs.
std::string HostName(std::string_view component) {
  return ui::HighBytesToUtf8(component);
}

void CheckComponent(std::string_view component, std::string_view whole) {
  for (char ch : component) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 32 || std::string_view("*?\"<>|").find(ch) != std::string_view::npos) {
      throw FileFailure("refused file name " + std::string(whole));
    }
  }
  if (HostName(component).size() > kMaxComponentBytes) {
    throw FileFailure("refused file name " + std::string(whole));
  }
}

}  // namespace

Drives::Drives(fs::path current_dir, std::map<char, fs::path> mounts)
    : current_dir_(std::move(current_dir)) {
  for (auto& [letter, dir] : mounts) mounts_[FoldCase(letter)] = std::move(dir);
}

fs::path Drives::Root(std::string_view dos_name) const {
  const auto colon = dos_name.find(':');
  if (colon == std::string_view::npos) throw FileFailure("no drive in " + std::string(dos_name));
  const std::string_view letter = dos_name.substr(0, colon);
  if (!IsDriveLetter(letter)) throw FileFailure("no such drive " + std::string(letter));
  const char upper = FoldCase(letter[0]);
  fs::path root;
  if (auto it = mounts_.find(upper); it != mounts_.end()) {
    root = it->second;
  } else {
    const fs::path drives = current_dir_ / "drives";
    const char lower = static_cast<char>(upper - 'A' + 'a');
    if (IsDirectory(drives / std::string(1, upper))) {
      root = drives / std::string(1, upper);
    } else if (IsDirectory(drives / std::string(1, lower))) {
      root = drives / std::string(1, lower);
    }
  }
  if (root.empty() || !IsDirectory(root)) throw FileFailure("no such drive " + std::string(letter));
  return root;
}

fs::path Drives::Resolve(std::string_view dos_name) const {
  const fs::path root = Root(dos_name);
  const std::string_view path = dos_name.substr(dos_name.find(':') + 1);

  // Split at \ or /; skip empty parts and "."; ".." goes up but never above the root.
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '\\' || path[i] == '/') {
      const std::string_view part = path.substr(start, i - start);
      start = i + 1;
      if (part.empty() || part == ".") continue;
      if (part == "..") {
        if (!parts.empty()) parts.pop_back();
        continue;
      }
      CheckComponent(part, dos_name);
      parts.push_back(part);
    }
  }
  // A path that names no file (empty, only the root, or ending in a separator) is refused.
  if (parts.empty() || path.back() == '\\' || path.back() == '/') {
    throw FileFailure("refused file name " + std::string(dos_name));
  }
  fs::path result = root;
  for (std::string_view part : parts) result = MatchEntry(result, HostName(part));
  return result;
}

fs::path Drives::InCurrentDir(std::string_view name) const {
  return MatchEntry(current_dir_, std::string(name));
}

}  // namespace tp::platform
