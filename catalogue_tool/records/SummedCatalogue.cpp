// SPDX-License-Identifier: MIT
#include "catalogue_tool/records/SummedCatalogue.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <iostream>
#include <system_error>

#include "catalogue_tool/Messages.h"
#include "catalogue_tool/Progress.h"
#include "catalogue_tool/ToolError.h"
#include "catalogue_tool/files/InputFile.h"
#include "catalogue_tool/files/OutputFile.h"
#include "catalogue_tool/files/TempFiles.h"

namespace tp::catalogue_tool {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kLength = catalogue::kCatalogueRecordLength;
constexpr std::size_t kLineOffset = catalogue::kFileNameOffset + catalogue::kFileNameLength;
static_assert(kLineOffset + kSumsLineLength <= kLength);

// The record that stands for a record's sums in their sort: its name, where the sort reads
// it, then the sums' line.
CatalogueRecordBytes ShadowOf(const CatalogueRecordBytes& record, const RecordSums& sums) {
  // Bytes outside the name and the line stay zero, so shadows differ only in those two fields.
  CatalogueRecordBytes shadow{};
  std::memcpy(shadow.data() + catalogue::kFileNameOffset,
              record.data() + catalogue::kFileNameOffset, catalogue::kFileNameLength);
  const std::string line = SumsLine(sums);
  std::memcpy(shadow.data() + kLineOffset, line.data(), line.size());
  return shadow;
}

// Turns a shadow back into sums by parsing the line it carries. A line that no longer parses stops
// the writing with a ToolError.
RecordSums SumsOfShadow(const std::uint8_t* shadow) {
  const auto sums =
      ParseSumsLine({reinterpret_cast<const char*>(shadow + kLineOffset), kSumsLineLength});
  if (!sums) throw ToolError("a temporary file of sums was changed");
  return *sums;
}

}  // namespace

// A catalogue written without sums would otherwise keep the sidecar of its former contents.
// Failures are swallowed in ec, so the caller isn't told when the old file stays.
void RemoveStaleSidecar(const fs::path& path) {
  if (path == "-") return;
  std::error_code ec;
  const fs::path sidecar = SidecarPath(path);
  // The status is that of the name itself, so a symbolic link or a folder called FILE.sums is left
  // alone.
  if (fs::is_regular_file(fs::symlink_status(sidecar, ec))) fs::remove(sidecar, ec);
}

// Whether shadows_ is filled is settled here for good; the other methods test it to know if sums
// are kept.
SummedRecords::SummedRecords(bool with_sums, fs::path temp_parent)
    : temp_parent_(temp_parent.empty() ? TemporaryParent("") : std::move(temp_parent)) {
  if (with_sums) shadows_.emplace();
}

// Record and shadow are added in step, so the shadow at a position belongs to the record at that
// position. DropAfter must cut both lists alike, or later pairs would be shifted.
void SummedRecords::Add(const CatalogueRecordBytes& record, const RecordSums& sums) {
  records_.Add(record);
  if (shadows_) shadows_->Add(ShadowOf(record, sums));
}

void SummedRecords::DropAfter(std::int64_t count) {
  records_.DropAfter(count);
  if (shadows_) shadows_->DropAfter(count);
}

// Returns true only when a sidecar was written with the catalogue. Without sums, or for a target
// written in place, the records go out alone and the result is false.
bool SummedRecords::WriteTo(const fs::path& path, bool sorted, bool replace, Progress* progress,
                            std::ostream& err) {
  std::error_code ec;
  const fs::path& target = path;  // a name replaced, never followed
  const auto status = fs::symlink_status(target, ec);
  // Standard output and existing things such as a device can't be replaced by a renamed file. A
  // missing name, a regular file or a symbolic link takes the staged path instead.
  const bool in_place = path == "-" || (fs::exists(status) && !fs::is_regular_file(status) &&
                                        !fs::is_symlink(status));
  if (!shadows_ || in_place) {
    records_.WriteTo(path, sorted, replace, progress);
    if (!shadows_) RemoveStaleSidecar(path);
    if (shadows_) {
      Note(err, (path == "-" ? std::string("standard output") : path.string()) +
                    ": no sums beside a catalogue that is not written to a file (--no-sums "
                    "says nothing of this)");
    }
    return false;
  }
  if (Count() == 0) throw ToolError("no files to catalogue; " + path.string() + " not written");
  // A dangling symbolic link counts as existing too, since status describes the link and not its
  // target.
  if (fs::exists(status) && !replace) {
    throw ToolError(path.string() + " exists; give --force to replace it");
  }
  // A bare name such as "list" has no parent path, so the outputs are staged in the current
  // folder.
  FolderOutputs outputs(target.has_parent_path() ? target.parent_path() : fs::path("."));
  const std::string name = target.filename().string();
  const fs::path staged = outputs.Stage(name);
  const fs::path staged_sums = outputs.Stage(name + ".sums");
  OutputFile file(staged.string(), std::cout);
  SidecarWriter sums(staged_sums, RecordKind::kCatalogue);
  const auto put = [&](const std::uint8_t* record, const std::uint8_t* shadow) {
    // Running out of shadows before records means the pairing is lost, so nothing gets published.
    if (shadow == nullptr) throw ToolError("a temporary file of sums was cut short");
    file.Append({record, kLength});
    sums.Add(record, SumsOfShadow(shadow));
    if (progress) progress->Advance();
  };
  // Records and shadows are sorted separately and paired again by position. This holds only while
  // the sort goes by the name and leaves equal names in the order they were added; an order that
  // looked at other bytes would give files the wrong sums.
  if (sorted) {
    SortOptions options;
    options.temp_parent = temp_parent_;
    options.memory_bytes = kDefaultSortMemory / 2;  // two sorts at once
    options.progress = progress;
    SortedRecords records = records_.Sorted(options);
    // The second sort covers the same number of entries, and reporting it as well would count them
    // twice.
    options.progress = nullptr;
    SortedRecords shadows = shadows_->Sorted(options);
    if (progress) progress->Phase(records.SpilledRuns() > 0 ? "merging" : "writing", Count());
    while (records.Next()) {
      put(records.Record().data(), shadows.Next() ? shadows.Record().data() : nullptr);
    }
  } else {
    if (progress) progress->Phase("writing", Count());
    RecordReader records = records_.InOrder(), shadows = shadows_->InOrder();
    for (const std::uint8_t* record = records.Next(); record != nullptr; record = records.Next()) {
      put(record, shadows.Next());
    }
  }
  // Both files must be complete before Publish. If either commit throws, Publish is not reached.
  file.Commit();
  sums.Commit();
  outputs.Publish();
  return true;
}

// Records are added while the binding is still unproven, since the digest is complete only after
// the last one. When this throws, records may already be partly filled and must not be used.
void ReadSummedCatalogue(const std::string& path, SidecarReader& sums, SummedRecords& records,
                         Progress* progress) {
  CheckInputFile(path, "catalogue");
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw ToolError(path + ": cannot open: " + SystemReason());
  NamesDigest digest(RecordKind::kCatalogue);
  try {
    RecordReader input(fd, path, kLength, 1 << 20);
    input.WatchInput(kDefaultMaxInput);
    if (progress) progress->Phase("reading", sums.Count());
    for (const std::uint8_t* record = input.Next(); record != nullptr; record = input.Next()) {
      digest.Add(record);
      // The test comes before sums.Next(), which would have no line left: with 3 lines, the fourth
      // record makes the count 4 and ends the loop.
      if (digest.Count() > sums.Count()) break;  // refused below
      CatalogueRecordBytes bytes;
      std::memcpy(bytes.data(), record, kLength);
      records.Add(bytes, sums.Next());
      if (progress) progress->Advance();
    }
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
  // Also catches a catalogue with fewer records than the sidecar has lines, which the loop lets
  // through.
  sums.CheckBinding(digest);
}

}  // namespace tp::catalogue_tool
