// SPDX-License-Identifier: MIT
#include "support/TempDir.h"

#include <stdlib.h>

#include <cstdio>
#include <stdexcept>

namespace tp::test {

TempDir::TempDir() {
  // mkdtemp replaces the six X in place with a unique ending, so the pattern must be a writable
  // string and is the real path afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "tradepal-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code form reports a failed removal here instead of throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::FILE* out = std::fopen(path.c_str(), "wb");
  const bool ok = out != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  // Buffered bytes may reach the disk only at fclose, so its result counts too. It also runs after
  // a short write, before the throw below, so the handle is not leaked.
  if (out != nullptr && std::fclose(out) != 0)
    throw std::runtime_error("cannot write " + path.string());
  if (!ok) throw std::runtime_error("cannot write " + path.string());
}

std::string ReadFile(const std::filesystem::path& path) {
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) throw std::runtime_error("cannot read " + path.string());
  std::string bytes;
  char chunk[65536];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;) bytes.append(chunk, n);
  std::fclose(in);
  return bytes;
}

}  // namespace tp::test
