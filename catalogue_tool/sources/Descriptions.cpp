// SPDX-License-Identifier: MIT
#include "catalogue_tool/sources/Descriptions.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <exception>
#include <vector>

#include "catalogue/CatalogueRecord.h"
#include "catalogue_tool/files/HostText.h"
#include "catalogue_tool/sources/AnsiText.h"
#include "catalogue_tool/sources/ArchiveSignature.h"
#include "catalogue_tool/sources/LibArchive.h"

namespace tp::catalogue_tool {
namespace {

constexpr std::size_t kReadBytes = 16 * 1024;
// Of a line, what a name and a description can use; the rest of a longer line is passed over.
constexpr std::size_t kKeptLineBytes = 1024;
// How much of a FILE_ID.DIZ is looked through for its first non-blank line.
constexpr std::size_t kDizBytes = 64 * 1024;

constexpr char kCtrlD = '\x04';  // 4DOS: other programs' data follows the description
constexpr char kCtrlZ = '\x1a';  // DOS: the end of a text file

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The lines of a text file, without their ends (CR LF, LF or CR) and ANSI escape sequences, up
// to its end, a Ctrl-Z or kDescriptionFileBytes; each cut to kKeptLineBytes.
class TextLines {
 public:
  explicit TextLines(ByteReader& file) : file_(file), buffer_(kReadBytes) {}

  bool Next(std::string& line) {
    line.clear();
    bool any = false;
    for (;;) {
      if (begin_ == end_) {
        if (ended_) return any;
        if (offset_ >= kDescriptionFileBytes) {
          cut_ = file_.Size() > offset_;
          ended_ = true;
          return any;
        }
        end_ = file_.ReadAt(offset_, buffer_);
        begin_ = 0;
        offset_ += end_;
        if (end_ == 0) {
          ended_ = true;
          return any;
        }
      }
      // CR LF, LF, or CR alone (as some editors and boards wrote them) ends a line.
      if (after_cr_) {
        after_cr_ = false;
        if (buffer_[begin_] == '\n') {
          ++begin_;
          continue;
        }
      }
      // The line's bytes up to its end or the buffer's, taken at once.
      const char* const from = buffer_.data() + begin_;
      const char* const to = buffer_.data() + end_;
      const char* const stop =
          std::find_if(from, to, [](char c) { return c == '\n' || c == '\r' || c == kCtrlZ; });
      const auto taken = static_cast<std::size_t>(stop - from);
      if (taken > 0) any = true;
      const std::size_t room = kKeptLineBytes - std::min(line.size(), kKeptLineBytes);
      line.append(from, std::min(taken, room));
      begin_ += taken;
      if (stop == to) continue;
      const char c = buffer_[begin_++];
      any = true;
      if (c == kCtrlZ) {
        ended_ = true;
        begin_ = end_;
        break;
      }
      after_cr_ = c == '\r';
      break;
    }
    // The line as its reader saw it: without its colours and cursor moves.
    if (line.find('\x1b') != std::string::npos) line = WithoutEscapes(line);
    return true;
  }

  // Whether the file went on past kDescriptionFileBytes.
  bool Cut() const { return cut_; }

 private:
  ByteReader& file_;
  std::vector<char> buffer_;
  std::uint64_t offset_ = 0;
  std::size_t begin_ = 0, end_ = 0;
  bool ended_ = false;
  bool after_cr_ = false;  // the last byte ended a line with CR: an LF after it is that end's
  bool cut_ = false;
};

void Keep(std::unordered_map<std::string, std::string>& found,
          std::span<const std::string_view> wanted, std::string_view name,
          std::string_view description) {
  std::string matched = MatchedName(name);
  if (matched.empty() || !std::binary_search(wanted.begin(), wanted.end(), matched)) return;
  found.emplace(std::move(matched), DescriptionText(description));  // the first line stays
}

// libarchive reads the file through these, with the failure of a read kept for the caller.
struct ArchiveInput {
  ByteReader& file;
  std::uint64_t position = 0;
  std::vector<char> buffer;
  std::exception_ptr failure;
};

la_ssize_t ReadArchive(struct archive* archive, void* data, const void** block) {
  auto& in = *static_cast<ArchiveInput*>(data);
  try {
    const std::size_t got = in.file.ReadAt(in.position, in.buffer);
    in.position += got;
    *block = in.buffer.data();
    return static_cast<la_ssize_t>(got);
  } catch (...) {
    in.failure = std::current_exception();
    LibArchive().archive_set_error(archive, EIO, "cannot read");
    return -1;
  }
}

la_int64_t SeekArchive(struct archive*, void* data, la_int64_t offset, int whence) {
  auto& in = *static_cast<ArchiveInput*>(data);
  const auto size = static_cast<la_int64_t>(in.file.Size());
  la_int64_t base = 0;
  if (whence == SEEK_CUR) base = static_cast<la_int64_t>(in.position);
  if (whence == SEEK_END) base = size;
  const la_int64_t target = std::clamp<la_int64_t>(base + offset, 0, size);
  in.position = static_cast<std::uint64_t>(target);
  return target;
}

la_int64_t SkipArchive(struct archive*, void* data, la_int64_t request) {
  auto& in = *static_cast<ArchiveInput*>(data);
  const auto left = static_cast<la_int64_t>(in.file.Size() - std::min(in.position, in.file.Size()));
  const la_int64_t skipped = std::clamp<la_int64_t>(request, 0, left);
  in.position += static_cast<std::uint64_t>(skipped);
  return skipped;
}

bool IsFileIdDiz(const char* path) {
  if (path == nullptr) return false;
  std::string_view name = path;
  if (name.starts_with("./")) name.remove_prefix(2);
  return AsciiUpper(name) == "FILE_ID.DIZ";
}

// The first line of text with something besides blanks and control bytes.
std::string FirstNonBlankLine(std::string_view text) {
  while (!text.empty()) {
    const std::size_t end = std::min(text.find_first_of("\r\n\x1a"), text.size());
    const std::string description = DescriptionText(text.substr(0, end));
    if (!description.empty() || (end < text.size() && text[end] == kCtrlZ)) return description;
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return {};
}

}  // namespace

std::string DescriptionText(std::string_view cp437) {
  std::string text(cp437);
  for (char& c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) c = ' ';
  }
  return std::string(TrimBlanks(TrimBlanks(text).substr(0, catalogue::kDescriptionLength)));
}

std::string MatchedName(std::string_view cp437_name) {
  // DOS matched names in upper case by its country table: of code page 437 the letters that
  // have both cases too (müller.txt is MÜLLER.TXT).
  static constexpr std::pair<unsigned char, unsigned char> kCases[] = {
      {0x81, 0x9a}, {0x82, 0x90}, {0x84, 0x8e}, {0x86, 0x8f},
      {0x87, 0x80}, {0x91, 0x92}, {0x94, 0x99}, {0xa4, 0xa5}};
  std::string name = AsciiUpper(TrimBlanks(cp437_name));
  for (char& c : name) {
    if (static_cast<unsigned char>(c) < 0x80) continue;
    for (const auto& [lower, upper] : kCases) {
      if (static_cast<unsigned char>(c) == lower) c = static_cast<char>(upper);
    }
  }
  return name;
}

bool FolderDescriptions::ReadDescriptIon(ByteReader& file,
                                         std::span<const std::string_view> wanted) {
  TextLines lines(file);
  std::string line;
  while (lines.Next(line)) {
    std::string_view rest = line;
    std::string_view name;
    if (rest.starts_with('"')) {
      const std::size_t close = rest.find('"', 1);
      if (close == std::string_view::npos) continue;
      name = rest.substr(1, close - 1);
      rest.remove_prefix(close + 1);
    } else {
      const std::size_t blank = std::min(rest.find_first_of(" \t"), rest.size());
      name = rest.substr(0, blank);
      rest.remove_prefix(blank);
    }
    rest = rest.substr(0, rest.find(kCtrlD));
    Keep(descript_ion_, wanted, name, rest);
  }
  return !lines.Cut();
}

bool FolderDescriptions::ReadFilesBbs(ByteReader& file, std::span<const std::string_view> wanted) {
  TextLines lines(file);
  std::string line;
  while (lines.Next(line)) {
    if (line.empty() || IsBlank(line.front())) continue;
    const std::string_view rest = line;
    const std::size_t blank = std::min(rest.find_first_of(" \t"), rest.size());
    Keep(files_bbs_, wanted, rest.substr(0, blank), rest.substr(blank));
  }
  return !lines.Cut();
}

const std::string* FolderDescriptions::Find(const std::string& matched_name) const {
  for (const auto* found : {&descript_ion_, &files_bbs_}) {
    const auto it = found->find(matched_name);
    if (it != found->end()) return &it->second;
  }
  return nullptr;
}

std::string ArchiveDescription(ByteReader& file) {
  // Only a file that starts as an archive does is handed to the library.
  std::array<char, kSignatureBytes> start{};
  const std::size_t start_bytes = file.ReadAt(0, start);
  if (!MayHoldDiz(KindOfStart(std::span<const char>(start.data(), start_bytes), &file))) return {};
  const ArchiveFunctions& la = LibArchive();
  const std::unique_ptr<struct archive, ArchiveCloser> archive(la.archive_read_new());
  if (!archive) return {};
  // Formats only: no filter, so that no file can make libarchive start another program.
  for (const auto support :
       {la.archive_read_support_format_zip, la.archive_read_support_format_lha,
        la.archive_read_support_format_rar, la.archive_read_support_format_rar5,
        la.archive_read_support_format_7zip, la.archive_read_support_format_cab,
        la.archive_read_support_format_tar}) {
    support(archive.get());
  }
  ArchiveInput in{file, 0, std::vector<char>(kReadBytes), nullptr};
  la.archive_read_set_read_callback(archive.get(), ReadArchive);
  la.archive_read_set_seek_callback(archive.get(), SeekArchive);
  la.archive_read_set_skip_callback(archive.get(), SkipArchive);
  la.archive_read_set_callback_data(archive.get(), &in);
  std::string description;
  if (la.archive_read_open1(archive.get()) == ARCHIVE_OK) {
    struct archive_entry* entry = nullptr;
    for (;;) {
      const int status = la.archive_read_next_header(archive.get(), &entry);
      if (status != ARCHIVE_OK && status != ARCHIVE_WARN) break;
      if (!IsFileIdDiz(la.archive_entry_pathname(entry))) continue;
      std::string text(kDizBytes, '\0');
      std::size_t used = 0;
      while (used < text.size()) {
        const la_ssize_t got =
            la.archive_read_data(archive.get(), text.data() + used, text.size() - used);
        if (got <= 0) break;
        used += static_cast<std::size_t>(got);
      }
      description = FirstNonBlankLine(WithoutEscapes(std::string_view(text).substr(0, used)));
      break;
    }
  }
  if (in.failure) std::rethrow_exception(in.failure);
  return description;
}

}  // namespace tp::catalogue_tool
