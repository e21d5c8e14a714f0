// SPDX-License-Identifier: MIT
#include "catalogue_tool/records/TextOut.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "platform/ShownText.h"
#include "ui/Cp437.h"

namespace tp::catalogue_tool {
namespace {

constexpr std::size_t kBufferBytes = std::size_t{1} << 16;

// Into a pipe: the pipe made to hold up to kPipeBytes (where the system allows as much) and
// handed a quarter of it at a time, so that the writer seldom waits for the reader and the
// reader takes large pieces. In 64 KB, the pipe's own size, the writer waited for every piece.
constexpr std::size_t kPipeBytes = std::size_t{1} << 20;
constexpr std::size_t kPipeBufferBytes = kPipeBytes / 4;

// The buffer's size for out: larger where it is standard output and that is a pipe, which is
// then enlarged (a failure leaves it as it is: only slower).
std::size_t BufferBytesFor(const std::ostream& out) {
  struct stat status {};
  if (&out != &std::cout || ::fstat(STDOUT_FILENO, &status) != 0 || !S_ISFIFO(status.st_mode)) {
    return kBufferBytes;
  }
  std::size_t most = kPipeBytes;
  std::ifstream limit("/proc/sys/fs/pipe-max-size");
  if (std::size_t allowed = 0; limit >> allowed) most = std::min(most, allowed);
  const int now = ::fcntl(STDOUT_FILENO, F_GETPIPE_SZ);
  if (now >= 0 && static_cast<std::size_t>(now) < most) {
    (void)::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, static_cast<int>(most));
  }
  return kPipeBufferBytes;
}

// A byte's text in the output: up to four bytes, of which length count.
struct Glyph {
  std::uint8_t length;
  std::array<char, 4> bytes;
};
using GlyphTable = std::array<Glyph, 256>;

GlyphTable MakeGlyphs(TextEscape escape) {
  GlyphTable table{};
  for (std::size_t b = 0; b < 256; ++b) {
    std::string utf8;
    ui::AppendUtf8(utf8, ui::Cp437ToUnicode(static_cast<std::uint8_t>(b)));
    if (b == '"' && escape != TextEscape::kNone) {
      utf8 = escape == TextEscape::kCsv ? "\"\"" : "\\\"";
    }
    if (b == '\\' && escape == TextEscape::kJson) utf8 = "\\\\";
    table[b].length = static_cast<std::uint8_t>(utf8.size());
    std::memcpy(table[b].bytes.data(), utf8.data(), utf8.size());
  }
  return table;
}

const GlyphTable& Glyphs(TextEscape escape) {
  static const GlyphTable csv = MakeGlyphs(TextEscape::kCsv);
  static const GlyphTable json = MakeGlyphs(TextEscape::kJson);
  static const GlyphTable none = MakeGlyphs(TextEscape::kNone);
  return escape == TextEscape::kCsv ? csv : escape == TextEscape::kJson ? json : none;
}

constexpr std::uint64_t kOnes = 0x0101010101010101u;
constexpr std::uint64_t kHigh = 0x8080808080808080u;

std::uint64_t Load(const std::uint8_t* p) {
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  return word;
}

// The high bit of each byte of word that equals c; exact for every byte (no carry crosses).
std::uint64_t Equal(std::uint64_t word, std::uint8_t c) {
  const std::uint64_t x = word ^ (kOnes * c);
  return ~(((x & ~kHigh) + ~kHigh) | x) & kHigh;
}

// The high bit of each byte that is not printable ASCII (below 32, 127, 128 and above) or is
// one of the two that escape treats.
std::uint64_t Care(std::uint64_t word, TextEscape escape) {
  const std::uint64_t below_blank = ~((word & ~kHigh) + kOnes * (0x80 - 0x20)) & kHigh;
  const std::uint64_t controls = (word & kHigh) | below_blank | Equal(word, 0x7F);
  switch (escape) {
    case TextEscape::kCsv:
      return controls | Equal(word, '"') | Equal(word, ',');
    case TextEscape::kJson:
      return controls | Equal(word, '"') | Equal(word, '\\');
    case TextEscape::kNone:
      break;
  }
  return controls;
}

}  // namespace

char* PutLongDecimal(char* to, std::uint64_t value) {
  char digits[20];
  char* at = digits + 20;
  do {
    *--at = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  const auto count = static_cast<std::size_t>(digits + 20 - at);
  std::memcpy(to, at, count);
  return to + count;
}

TextOut::TextOut(std::ostream& out) : out_(out), size_(BufferBytesFor(out)) {
  buffer_.reset(new char[size_]);
  at_ = buffer_.get();
  end_ = buffer_.get() + size_;
}

TextOut::~TextOut() {
  Flush();
}

void TextOut::Put(std::string_view text) {
  char* to = Room(text.size());
  std::memcpy(to, text.data(), text.size());
  at_ += text.size();
}

void TextOut::PutNumber(std::uint64_t value) {
  at_ = PutDecimal(Room(20), value);
}

void TextOut::Flush() {
  const auto used = static_cast<std::streamsize>(at_ - buffer_.get());
  if (used > 0) out_.write(buffer_.get(), used);
  at_ = buffer_.get();
}

void TextOut::MakeRoom(std::size_t bytes) {
  Flush();
  if (bytes > size_) {
    size_ = bytes;
    buffer_.reset(new char[size_]);
    at_ = buffer_.get();
  }
  end_ = buffer_.get() + size_;
}

bool NeedsCare(const std::uint8_t* field, std::size_t length, TextEscape escape) {
  if (length < 8) {
    // The bytes past length masked off, little end first.
    const std::uint64_t bytes = length == 0 ? 0 : ~std::uint64_t{0} >> (64 - 8 * length);
    std::uint64_t word = Load(field);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    return (Care(word, escape) & bytes) != 0;
  }
  std::uint64_t care = 0;
  std::size_t at = 0;
  for (; at + 8 <= length; at += 8) care |= Care(Load(field + at), escape);
  // The last bytes in a word that ends with them (testing some twice).
  if (at < length) care |= Care(Load(field + length - 8), escape);
  return care != 0;
}

void PutStoredText(TextOut& out, const std::uint8_t* field, std::size_t length, TextEscape escape) {
  if (NeedsCare(field, length, escape)) {
    PutGlyphs(out, field, length, escape);
  } else {
    PutPlainText(out, field, length);
  }
}

void PutPlainText(TextOut& out, const std::uint8_t* field, std::size_t length) {
  {
    char* to = out.Room(length + TextOut::kSlack);
    // Whole words, the last one ending with the text (or the first eight bytes of a short
    // one: the slack takes what lies beyond it).
    std::size_t at = 0;
    for (; at + 8 <= length; at += 8) std::memcpy(to + at, field + at, 8);
    if (length >= 8) {
      if (at < length) std::memcpy(to + length - 8, field + length - 8, 8);
    } else {
      std::memcpy(to, field, 8);
    }
    out.Commit(to + length);
  }
}

void PutGlyphs(TextOut& out, const std::uint8_t* field, std::size_t length, TextEscape escape) {
  out.Commit(CopyGlyphs(out.Room(4 * length + 4), field, length, escape));
}

char* CopyGlyphs(char* to, const std::uint8_t* field, std::size_t length, TextEscape escape) {
  const GlyphTable& glyphs = Glyphs(escape);
  for (std::size_t i = 0; i < length; ++i) {
    const Glyph& glyph = glyphs[field[i]];
    std::memcpy(to, glyph.bytes.data(), 4);
    to += glyph.length;
  }
  return to;
}

std::size_t Columns(std::string_view utf8) {
  std::size_t columns = 0;
  for (const char c : utf8) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return columns;
}

void PutJsonString(TextOut& out, std::string_view host_text) {
  const std::string shown = platform::Shown(host_text);
  out.Put('"');
  for (const char c : shown) {
    if (c == '"' || c == '\\') out.Put('\\');
    out.Put(c);
  }
  out.Put('"');
}

}  // namespace tp::catalogue_tool
