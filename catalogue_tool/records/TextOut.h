// SPDX-License-Identifier: MIT
// A command's output built in a buffer of its own and handed to the stream in large pieces:
// no iostream formatting per field. Stored texts (code page 437) go in as UTF-8 through a
// table, eight bytes at a time where they need nothing but a copy.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string_view>

namespace tp::catalogue_tool {

class TextOut {
 public:
  explicit TextOut(std::ostream& out);
  // Hands what is left to the stream.
  ~TextOut();
  TextOut(const TextOut&) = delete;
  TextOut& operator=(const TextOut&) = delete;

  void Put(char c) {
    Room(1);
    *at_++ = c;
  }
  void Put(std::string_view text);
  void PutNumber(std::uint64_t value);

  // Room for at least bytes more; where they go. Commit says where the written ones end.
  char* Room(std::size_t bytes) {
    if (static_cast<std::size_t>(end_ - at_) < bytes) MakeRoom(bytes);
    return at_;
  }
  void Commit(char* end) { at_ = end; }

  // Hands the buffer to the stream (which keeps its own state: a failed write shows there).
  void Flush();

  // The bytes written past its end to copy a text in whole words; a caller's Room covers them.
  static constexpr std::size_t kSlack = 8;

 private:
  void MakeRoom(std::size_t bytes);

  std::ostream& out_;
  std::unique_ptr<char[]> buffer_;
  std::size_t size_;
  char* at_;
  char* end_;
};

// How a stored text is written: kCsv doubles a double quote (the caller quotes the field),
// kJson escapes a double quote and a backslash, kNone leaves both (lines for people). Every
// other byte is its glyph in UTF-8, so that no control byte of a record reaches the output raw.
enum class TextEscape { kCsv, kJson, kNone };

// The length of a stored field without the blanks and zero bytes (shown as blanks) that end it.
inline std::size_t TrimmedLength(const std::uint8_t* field, std::size_t length) {
  while (length > 0 && (field[length - 1] == ' ' || field[length - 1] == 0)) --length;
  return length;
}

// Whether the first length bytes of field hold a byte other than printable ASCII, or one
// that escape must treat (a comma or a double quote for CSV, a double quote or a backslash
// for JSON; none for kNone). Reads the eight bytes from field even when length is smaller: the
// caller's field is at least eight bytes wide.
bool NeedsCare(const std::uint8_t* field, std::size_t length, TextEscape escape);

// Writes the first length bytes of a stored field as UTF-8 (escaped as escape says), without
// quotes. The field is at least eight bytes wide.
void PutStoredText(TextOut& out, const std::uint8_t* field, std::size_t length, TextEscape escape);
// Its two ways: bytes that NeedsCare found nothing in, copied; any bytes, each as its glyph.
void PutPlainText(TextOut& out, const std::uint8_t* field, std::size_t length);
void PutGlyphs(TextOut& out, const std::uint8_t* field, std::size_t length, TextEscape escape);

// The columns a UTF-8 text takes on a terminal: its characters, UTF-8's continuations not.
std::size_t Columns(std::string_view utf8);

// Host text (a file's path, a member's name) in a JSON string, quotes included: controls and
// bytes that are not UTF-8 as platform::Shown gives them, then escaped.
void PutJsonString(TextOut& out, std::string_view host_text);

}  // namespace tp::catalogue_tool
