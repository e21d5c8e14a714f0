/*
 * Encodes catalogue entries as fixed-length records, sorts them and writes them to a file or
 * standard output. WriteCatalogue neither encodes nor sorts, so the caller must run EncodeRecord
 * and SortByFileName first; the records land in the file in the order given.
 */
#include "catalogue_tool/CatalogueWriter.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <system_error>

#include "catalogue_tool/HostText.h"
#include "catalogue_tool/Messages.h"
#include "catalogue_tool/OutputFile.h"
#include "catalogue_tool/ToolError.h"

namespace tp::catalogue_tool {
namespace {

namespace fs = std::filesystem;

// Copies without a length check, so the text must already be cut to its field.
void Put(CatalogueRecordBytes& record, std::size_t offset, const std::string& text) {
  std::memcpy(record.data() + offset, text.data(), text.size());
}

}  // namespace

CatalogueRecordBytes EncodeRecord(const CatalogueEntry& entry) {
  using namespace catalogue;
  CatalogueRecordBytes record{};
  Put(record, kFileNameOffset, FitField(entry.file_name, kFileNameLength));
  Put(record, kDiskNameOffset, FitField(entry.disk_name, kDiskNameLength));
  for (std::size_t i = 0; i < kFileSizeLength; ++i) {
    // Low byte first: a size of 0x12345 begins with the bytes 45 23 01.
    record[kFileSizeOffset + i] = static_cast<std::uint8_t>(entry.file_size >> (8 * i));
  }
  // Cut but not filled with blanks like the names; the length byte marks its end and zeros follow.
  const std::string description = entry.description.substr(0, kDescriptionLength);
  record[kDescLengthOffset] = static_cast<std::uint8_t>(description.size());
  Put(record, kDescriptionOffset, description);
  return record;
}

void SortByFileName(std::vector<CatalogueRecordBytes>& records) {
  std::stable_sort(records.begin(), records.end(),
                   [](const CatalogueRecordBytes& a, const CatalogueRecordBytes& b) {
                     return catalogue::CompareFileNames(a.data() + catalogue::kFileNameOffset,
                                                        b.data() + catalogue::kFileNameOffset) < 0;
                   });
}

void WriteCatalogue(const fs::path& path, const std::vector<CatalogueRecordBytes>& records,
                    bool replace) {
  if (records.empty()) throw ToolError("no files to catalogue; " + path.string() + " not written");
  std::error_code ec;
  // symlink_status looks at the link itself, so a link whose target is gone still counts as
  // existing and needs replace.
  if (path != "-" && fs::exists(fs::symlink_status(path, ec)) && !replace) {
    throw ToolError(path.string() + " exists; give --force to replace it");
  }
  OutputFile file(path.string(), std::cout);
  for (const auto& record : records) file.Append(record);
  file.Commit();
}

void SayWritten(const fs::path& path, const std::string& what, std::ostream& out,
                std::ostream& err) {
  // Standard output already carries the catalogue's bytes, and a message there would become part
  // of it.
  if (path == "-") {
    Note(err, "standard output: " + what);
  } else {
    out << Shown(path.string() + ": " + what) << '\n';
  }
}

}  // namespace tp::catalogue_tool
