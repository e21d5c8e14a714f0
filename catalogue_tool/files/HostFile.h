// SPDX-License-Identifier: MIT
// A file of the host read by offset, for the sources: a file in a catalogued folder, an image,
// an image unpacked from a ZIP.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace tp::catalogue_tool {

// A file's bytes, read anywhere. ReadAt returns the bytes read (fewer only at the end) and
// throws ToolError when the bytes cannot be read.
class ByteReader {
 public:
  virtual ~ByteReader() = default;
  virtual std::uint64_t Size() const = 0;
  virtual std::size_t ReadAt(std::uint64_t offset, std::span<char> buffer) = 0;
  // When the file was last written, in seconds since 1970 as the C library counts them;
  // none when its disk keeps no time.
  virtual std::optional<std::int64_t> ModifiedTime() const { return std::nullopt; }
};

// Where the bytes read stand in the host file: all of it as it is, or the user bytes of its
// fixed-size sectors from one on (a CD's data track in a .bin: 2048 of each 2352).
struct SectorLayout {
  std::size_t sector_bytes = 0;  // 0: the whole file as it is
  std::size_t user_at = 0;       // where the user bytes stand in a sector
  std::size_t user_bytes = 0;
  std::uint64_t start = 0;    // the first sector
  std::uint64_t sectors = 0;  // how many, at most
};

// A file of the host by its descriptor.
class HostFile : public ByteReader {
 public:
  // Takes fd (open for reading), closed with the object; name is how errors name the file.
  // Its size is the file's, or a device's (a floppy or CD drive) as far as it reads; with a
  // layout of sectors, that of their user bytes.
  HostFile(int fd, std::string name, const SectorLayout& layout = {});
  ~HostFile() override;
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;

  // Opens path for reading; ToolError "PATH: cannot open: REASON".
  static std::unique_ptr<HostFile> Open(const std::filesystem::path& path);

  std::uint64_t Size() const override { return size_; }
  // ToolError "NAME: cannot read: REASON" when a read fails.
  std::size_t ReadAt(std::uint64_t offset, std::span<char> buffer) override;
  std::optional<std::int64_t> ModifiedTime() const override { return modified_; }
  int Descriptor() const { return fd_; }
  const std::string& Name() const { return name_; }
  const SectorLayout& Layout() const { return layout_; }

 private:
  // The bytes at offset in the host file itself.
  std::size_t ReadWhole(std::uint64_t offset, std::span<char> buffer, std::uint64_t end);

  int fd_;
  std::string name_;
  std::uint64_t size_ = 0;
  std::uint64_t host_size_ = 0;  // with a layout of sectors: the host file's own size
  std::optional<std::int64_t> modified_;
  SectorLayout layout_;
};

}  // namespace tp::catalogue_tool
