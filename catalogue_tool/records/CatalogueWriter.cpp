// SPDX-License-Identifier: MIT
#include "catalogue_tool/records/CatalogueWriter.h"

#include <unistd.h>

#include <cstring>
#include <iostream>
#include <system_error>

#include "catalogue_tool/Messages.h"
#include "catalogue_tool/Progress.h"
#include "catalogue_tool/ToolError.h"
#include "catalogue_tool/files/HostText.h"
#include "catalogue_tool/files/OutputFile.h"
#include "catalogue_tool/files/TempFiles.h"

namespace tp::catalogue_tool {
namespace {

namespace fs = std::filesystem;

// Encodes catalogue entries as fixed-length records and gathers them in an unlinked temporary
// file, from which they are written out or handed back, sorted or in the order added. The writer
// buffers, and it shares one descriptor, and so one file position, with whatever reads the records
// back. Each way out therefore flushes the writer and returns to the start first, and no record
// may be added while such a reading is under way.
constexpr std::size_t kBufferBytes = 1 << 20;

// Copies the whole text without a check, so callers must cut it to its field first.
void Put(CatalogueRecordBytes& record, std::size_t offset, const std::string& text) {
  std::memcpy(record.data() + offset, text.data(), text.size());
}

}  // namespace

CatalogueRecordBytes EncodeRecord(const CatalogueEntry& entry) {
  using namespace catalogue;
  CatalogueRecordBytes record{};
  Put(record, kFileNameOffset, FitField(entry.file_name, kFileNameLength));
  Put(record, kDiskNameOffset, FitField(entry.disk_name, kDiskNameLength));
  // Lowest byte first, whatever the host's own order: 0x00012345 is stored as 45 23 01 00.
  for (std::size_t i = 0; i < kFileSizeLength; ++i) {
    record[kFileSizeOffset + i] = static_cast<std::uint8_t>(entry.file_size >> (8 * i));
  }
  const std::string description = entry.description.substr(0, kDescriptionLength);
  record[kDescLengthOffset] = static_cast<std::uint8_t>(description.size());
  Put(record, kDescriptionOffset, description);
  return record;
}

// The descriptor must be open before the writer is made on it; the order of the members in the
// class ensures this.
CatalogueRecords::CatalogueRecords()
    : fd_(AnonymousFile(TemporaryParent(""))),
      writer_(std::make_unique<RecordWriter>(
          fd_, "the records gathered in a temporary file in " + TemporaryParent("").string(),
          kBufferBytes)) {}

CatalogueRecords::~CatalogueRecords() {
  ::close(fd_);
}

void CatalogueRecords::Add(const CatalogueRecordBytes& record) {
  writer_->Append(record);
  ++count_;
}

void CatalogueRecords::DropAfter(std::int64_t count) {
  if (count >= count_) return;
  // Records still in the buffer must reach the file before the cut, or they would be written after
  // it.
  writer_->Flush();
  const auto length =
      static_cast<off_t>(count) * static_cast<off_t>(catalogue::kCatalogueRecordLength);
  // Cutting a file does not move its position. Without the seek, the next record would land past
  // the new end and leave a gap of zeros; keeping 2 records means going on at byte 176.
  if (::ftruncate(fd_, length) != 0 || ::lseek(fd_, length, SEEK_SET) != length) {
    throw ToolError("cannot shorten a temporary file");
  }
  count_ = count;
}

void CatalogueRecords::WriteTo(const fs::path& path, bool sorted, bool replace,
                               Progress* progress) {
  // Both refusals come before the output is opened and before any sorting is done.
  if (count_ == 0) throw ToolError("no files to catalogue; " + path.string() + " not written");
  CheckOutputName(path.string(), replace);
  writer_->Flush();
  if (::lseek(fd_, 0, SEEK_SET) != 0) throw ToolError("cannot read a temporary file");
  OutputFile file(path.string(), std::cout);
  if (sorted) {
    SortOptions options;
    options.temp_parent = TemporaryParent("");
    options.progress = progress;
    SortedRecords records(fd_, "a temporary file", options);
    if (progress) progress->Phase(records.SpilledRuns() > 0 ? "merging" : "writing", count_);
    while (records.Next()) {
      file.Append(records.Record());
      if (progress) progress->Advance();
    }
  } else {
    if (progress) progress->Phase("writing", count_);
    RecordReader records(fd_, "a temporary file", catalogue::kCatalogueRecordLength, kBufferBytes);
    for (const std::uint8_t* record = records.Next(); record != nullptr; record = records.Next()) {
      file.Append({record, catalogue::kCatalogueRecordLength});
      if (progress) progress->Advance();
    }
  }
  // Reached only when all records were appended; an exception on the way leaves the output
  // uncommitted.
  file.Commit();
}

SortedRecords CatalogueRecords::Sorted(const SortOptions& options) {
  writer_->Flush();
  if (::lseek(fd_, 0, SEEK_SET) != 0) throw ToolError("cannot read a temporary file");
  return SortedRecords(fd_, "a temporary file", options);
}

RecordReader CatalogueRecords::InOrder() {
  writer_->Flush();
  if (::lseek(fd_, 0, SEEK_SET) != 0) throw ToolError("cannot read a temporary file");
  return RecordReader(fd_, "a temporary file", catalogue::kCatalogueRecordLength, kBufferBytes);
}

void SayWritten(const fs::path& path, const std::string& what, std::ostream& out,
                std::ostream& err) {
  if (path == "-") {
    Note(err, "standard output: " + what);
  } else {
    out << Shown(path.string() + ": " + what) << '\n';
  }
}

}  // namespace tp::catalogue_tool
