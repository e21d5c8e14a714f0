// SPDX-License-Identifier: MIT
// Fixed-length records read from and written to a descriptor through a buffer: the one way the
// tool's commands move records between files, pipes and temporary runs.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tp::catalogue_tool {

// Reads fixed-length records from a descriptor one after the other, through a buffer.
// A read that fails, or a file that ends inside a record, is a ToolError naming name.
class RecordReader {
 public:
  RecordReader(int fd, std::string name, std::size_t record_length, std::size_t buffer_bytes);
  // The next record, or nullptr at the end.
  const std::uint8_t* Next();
  // Makes this the reader of a catalogue given to the tool, from where the descriptor stands
  // now to its end. A file must keep the length it has now until it has been read: a read
  // past that length, an end before it, or another length at the end is a ToolError (the
  // catalogue changed while it was read). An input that is not a file (a pipe) longer than
  // max_stream_bytes is a ToolError.
  void WatchInput(std::uint64_t max_stream_bytes);

 private:
  // Called as each read returns: whether the bytes read so far still fit the watched length.
  void CheckLength(bool at_end);

  int fd_;
  std::string name_;
  std::size_t record_length_;
  std::vector<std::uint8_t> buffer_;
  std::size_t begin_ = 0, end_ = 0;
  bool eof_ = false;
  std::uint64_t read_ = 0;                 // bytes read so far
  std::uint64_t max_stream_ = UINT64_MAX;  // set by WatchInput
  // A watched file: its length when the watch began, and the bytes then left to read.
  std::optional<std::uint64_t> length_, left_;
};

// Writes records (or any bytes) to a descriptor through a buffer. A failed write is a
// ToolError naming name.
class RecordWriter {
 public:
  RecordWriter(int fd, std::string name, std::size_t buffer_bytes);
  void Append(std::span<const std::uint8_t> bytes);
  void Flush();

 private:
  int fd_;
  std::string name_;
  std::vector<std::uint8_t> buffer_;
  std::size_t used_ = 0;
};

}  // namespace tp::catalogue_tool
