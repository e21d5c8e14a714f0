// SPDX-License-Identifier: MIT
// A listing as import reads it: a UTF-8 text file with one line per catalogued file,
// NAME | DISK | SIZE | DESCRIPTION.
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/CatalogueRecord.h"
#include "catalogue_tool/Figures.h"
#include "catalogue_tool/Messages.h"
#include "catalogue_tool/ToolError.h"
#include "catalogue_tool/files/InputFile.h"
#include "catalogue_tool/sources/RecordSource.h"

namespace tp::catalogue_tool {
namespace {

// The longest line a listing may hold: far above any real line of four short fields, so that
// input without line ends (a device, a binary file) cannot fill the memory.
constexpr std::size_t kMaxLineBytes = 64 * 1024;

// Reads the next line into line, without its end; false at the end of the input (or when it
// cannot be read: in.bad()). A line longer than kMaxLineBytes is an error naming where.
bool ReadLine(std::istream& in, std::vector<char>& buffer, std::string& line,
              const std::string& where) {
  buffer.resize(kMaxLineBytes + 1);
  in.getline(buffer.data(), static_cast<std::streamsize>(buffer.size()));
  const auto got = static_cast<std::size_t>(in.gcount());
  if (in.bad() || (got == 0 && in.eof())) return false;
  if (in.fail()) {
    throw ToolError(where + ": the line is longer than " + Grouped(std::uint64_t{kMaxLineBytes}) +
                    " bytes; not a listing");
  }
  line.assign(buffer.data(), in.eof() ? got : got - 1);  // the line end was taken too
  return true;
}

std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// One field as stored (a name's control characters as ?); a cut or a character without a
// glyph is noted.
Cp437Text Field(std::string_view text, std::size_t width, const std::string& where,
                const char* what, std::ostream& err, bool is_name = true) {
  Cp437Text stored = is_name ? NameToCp437(Trim(text)) : Utf8ToCp437(Trim(text));
  if (!stored.all_mapped) {
    Note(err, where + ": " + what + " has characters code page 437 lacks, stored as ?");
  }
  if (stored.bytes.size() > width) {
    Note(err, where + ": " + what + " cut to " + std::to_string(width) + " characters");
    stored.bytes.resize(width);
  }
  return stored;
}

class ListingSource : public RecordSource {
 public:
  ListingSource(const std::string& listing, std::ostream& err)
      : from_input_(listing == kStandardStream),
        name_(from_input_ ? "standard input" : listing),
        err_(err) {
    if (!from_input_) {
      file_.open(listing, std::ios::binary);
      if (!file_) throw ToolError(name_ + ": cannot read the listing: " + SystemReason());
    }
  }

  void Read(RecordSink& sink) override {
    std::istream& in = from_input_ ? std::cin : file_;
    std::vector<char> buffer;
    std::string line;
    errno = 0;
    for (int number = 1; ReadLine(in, buffer, line, Where(number)); ++number) {
      const std::string_view content = Trim(line);
      if (content.empty() || content.front() == '#') continue;
      Parse(line, Where(number), sink);
    }
    if (in.bad()) throw ToolError(name_ + ": cannot read the listing: " + SystemReason());
  }

 private:
  std::string Where(int number) const { return name_ + ":" + std::to_string(number); }

  void Parse(std::string_view line, const std::string& where, RecordSink& sink) {
    std::vector<std::string_view> fields;
    for (int i = 0; i < 3; ++i) {
      const auto bar = line.find('|');
      if (bar == std::string_view::npos) {
        throw ToolError(where + ": expected NAME | DISK | SIZE | DESCRIPTION");
      }
      fields.push_back(line.substr(0, bar));
      line.remove_prefix(bar + 1);
    }
    fields.push_back(line);  // the description may hold "|" itself
    FoundFile file;
    file.where = where;
    file.name = Field(fields[0], catalogue::kFileNameLength, where, "the name", err_);
    if (file.name.bytes.empty()) throw ToolError(where + ": the name is empty");
    const Cp437Text disk = Field(fields[1], catalogue::kDiskNameLength, where, "the disk", err_);
    const std::string_view size = Trim(fields[2]);
    std::uint32_t size_value = 0;
    const auto [end, ec] = std::from_chars(size.data(), size.data() + size.size(), size_value);
    if (size.empty() || ec != std::errc{} || end != size.data() + size.size()) {
      throw ToolError(where + ": the size must be a whole number from 0 to 4294967295");
    }
    file.size = size_value;
    file.description =
        Field(fields[3], catalogue::kDescriptionLength, where, "the description", err_,
              /*is_name=*/false)
            .bytes;
    if (disk.bytes != disk_) {
      disk_ = disk.bytes;
      sink.Disk(disk, where);
    }
    sink.File(file);
  }

  bool from_input_;
  std::string name_;
  std::ostream& err_;
  std::ifstream file_;
  std::string disk_;
};

}  // namespace

std::unique_ptr<RecordSource> OpenListingSource(const std::string& listing, std::ostream& err) {
  return std::make_unique<ListingSource>(listing, err);
}

}  // namespace tp::catalogue_tool
