// SPDX-License-Identifier: MIT
// The sums beside a catalogue or a swap list FILE: the text file FILE.sums, a line for each
// record in record order after a first line that binds it to FILE.
//
//   tradepal-sums 1 records=3 names-sizes-sha1=5f0c...e1            (blanks to 127, newline)
//   1a2b3c4d 6f7e...40 hex digits...0a 1994-03-02T10:20:00
//   -------- ---------------------------------------- 1994-03-02T10:21:00
//
// Every line after the first is 70 bytes: the CRC-32 (8 hex digits), the SHA-1 (40) and the
// date and time as the disk keeps them (19), a blank between, lower-case hex; a field of
// dashes is unknown. The first line (128 bytes with its newline) gives the number of records
// and the SHA-1 of their names, disks and sizes as stored (12, 11 and 4 bytes a record), so
// that a FILE changed, replaced or cut after its sums were made is told apart.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "catalogue_tool/ContentSums.h"
#include "catalogue_tool/ToolError.h"
#include "catalogue_tool/files/RecordIo.h"

namespace tp::catalogue_tool {

inline constexpr std::size_t kSumsHeaderLength = 128;
inline constexpr std::size_t kSumsLineLength = 70;

// The records a sidecar goes with: their names and sizes stand at other places.
enum class RecordKind { kCatalogue, kSwapList };

std::size_t RecordLengthOf(RecordKind kind);

// FILE.sums; beside the file it names when FILE is a symbolic link.
std::filesystem::path SidecarPath(const std::filesystem::path& file);

// The SHA-1 of the records' names, disks and sizes, in record order, and their number.
class NamesDigest {
 public:
  explicit NamesDigest(RecordKind kind);
  ~NamesDigest();
  NamesDigest(const NamesDigest&) = delete;
  NamesDigest& operator=(const NamesDigest&) = delete;
  void Add(const std::uint8_t* record);
  std::int64_t Count() const { return count_; }
  // Lower-case hex; the digest of the records added so far (more may follow).
  std::string Hex() const;

 private:
  RecordKind kind_;
  struct Context;
  std::unique_ptr<Context> context_;
  std::int64_t count_ = 0;
};

// A line of the sidecar, its newline included; and back (none when it is no such line).
std::string SumsLine(const RecordSums& sums);
std::optional<RecordSums> ParseSumsLine(std::string_view line);
// The sums alone of such a line (none where unknown); false when it is no such line.
bool ParseLineSums(std::string_view line, std::optional<ContentSums>& sums);

// Writes a sidecar at path, a new file (the staged name of a set of outputs), record by
// record; its first line is written last. Without Commit nothing is promised of the file.
class SidecarWriter {
 public:
  SidecarWriter(const std::filesystem::path& path, RecordKind kind);
  ~SidecarWriter();
  SidecarWriter(const SidecarWriter&) = delete;
  SidecarWriter& operator=(const SidecarWriter&) = delete;
  void Add(const std::uint8_t* record, const RecordSums& sums);
  // A line as another sidecar holds it (checked there), for record.
  void AddLine(const std::uint8_t* record, std::string_view line);
  // The first line, then the data synced and the file closed. ToolError on failure.
  void Commit();

 private:
  std::filesystem::path path_;
  int fd_ = -1;
  std::optional<RecordWriter> writer_;
  NamesDigest digest_;
};

// The sidecar of a catalogue or swap list, read line by line alongside its records.
class SidecarReader {
 public:
  // The sidecar beside file; none when there is none (or file is "-"). ToolError when
  // FILE.sums is there but is no sidecar, or holds another number of lines than its first
  // line says: refused, naming both.
  static std::unique_ptr<SidecarReader> Open(const std::string& file, RecordKind kind);
  ~SidecarReader();
  SidecarReader(const SidecarReader&) = delete;
  SidecarReader& operator=(const SidecarReader&) = delete;

  std::int64_t Count() const { return count_; }
  // The next record's sums; ToolError naming the sidecar for a line that is malformed.
  RecordSums Next();
  // The next record's sums without its date; the next line as it stands, checked.
  std::optional<ContentSums> NextSums();
  std::string_view NextCheckedLine();
  // The next line as it stands, unchecked (for a glance at many lines); and the line last
  // read so, checked as NextCheckedLine checks it.
  std::string_view NextUncheckedLine();
  std::string_view CheckedLine(std::string_view line) const;
  // The sums of the record index (from 0), read where their line stands, whatever Next has
  // read; ToolError as Next.
  RecordSums At(std::int64_t index) const;
  // Back to the first record's line.
  void Rewind();
  // Refuses (ToolError, status 1, one line naming both) a sidecar that was not made for the
  // records digest was given.
  void CheckBinding(const NamesDigest& digest) const;
  // Reads the records of file (the one Open was given) to check the binding before use.
  void CheckAgainstFile() const;
  const std::string& Name() const { return name_; }

 private:
  SidecarReader(std::string file, std::string name, int fd, RecordKind kind);
  ToolError Malformed() const;
  std::string file_, name_;
  int fd_ = -1;
  RecordKind kind_;
  std::int64_t count_ = 0, read_ = 0;
  std::string digest_;
  std::optional<RecordReader> lines_;
};

}  // namespace tp::catalogue_tool
