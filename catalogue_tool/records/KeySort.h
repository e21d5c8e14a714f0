// SPDX-License-Identifier: MIT
// Keys of a fixed length (a few dozen bytes) in byte order, in bounded memory whatever their
// number: held in memory and sorted there while they fit the memory given, past that sorted
// in runs kept in temporary files and merged as they are read. Unlike RecordSort.h, which
// orders whole records by their names, the order is the keys' bytes alone (as memcmp orders
// them), and the first 32 bytes of any two keys differ: a key's 32nd byte at the latest tells
// it apart (a member and a record number end the content keys), what follows rides along.
#pragma once

#include <cstdint>
#include <memory>

#include "catalogue_tool/records/RecordSort.h"

namespace tp::catalogue_tool {

class SortedKeys {
 public:
  // key_length: 32 or 56 bytes; options: the memory, temporary folder and progress.
  SortedKeys(std::size_t key_length, const SortOptions& options);
  ~SortedKeys();
  SortedKeys(const SortedKeys&) = delete;
  SortedKeys& operator=(const SortedKeys&) = delete;

  void Add(const std::uint8_t* key);
  std::int64_t Count() const;
  // After the last Add: the next key in byte order (valid until the next call), nullptr at
  // the end.
  const std::uint8_t* Next();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tp::catalogue_tool
