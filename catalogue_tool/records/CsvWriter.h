// SPDX-License-Identifier: MIT
// The fast CSV writer: a line built straight in a TextOut's buffer, a field after the other,
// for the commands that write a row a record (dump). A stored field is looked at sixteen bytes
// at a time: where every byte is printable ASCII other than a comma and a double quote (the
// common case) it is copied as it is; otherwise each byte goes through the code page 437 table
// and the field is quoted where it holds a comma or a double quote (RFC 4180), as TextCell
// writes it.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "catalogue_tool/records/RecordCells.h"
#include "catalogue_tool/records/TextOut.h"

namespace tp::catalogue_tool {

// Writes a stored field of shape (which needed care) as a CSV field at to (room for 4 x its
// length and 8 more): quoted where it must be, ' first where style asks for the spreadsheet's
// guard, blanks after it where padded. Where it ends.
char* CopyCsvWithCare(char* to, const std::uint8_t* field, const StoredShape& shape,
                      const CellStyle& style);

class CsvLine {
 public:
  // The most bytes a line of a record takes: its numbers and the glyphs of its texts.
  static constexpr std::size_t kMostBytes = 512;

  CsvLine(TextOut& out, const CellStyle& style)
      : out_(out), style_(style), to_(out.Room(kMostBytes)) {}

  // (Each cell works on copies of the line's end and style: a store through a char pointer
  // could change any object, the line's own members too, which would then be read again.)
  CsvLine& Number(std::uint64_t value) {
    char* to = PutDecimal(to_, value);
    *to++ = ',';
    to_ = to;
    return *this;
  }
  CsvLine& Number(const DecimalCounter& counter) {
    char* to = counter.Put(to_);
    *to++ = ',';
    to_ = to;
    return *this;
  }
  // A stored text inside a record (sixteen bytes readable from its start, at most 32 wide),
  // its first meaningful bytes the text and the rest blanks.
  CsvLine& InRecord(std::string_view field, std::size_t meaningful = std::string_view::npos) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(field.data());
    const CellStyle style = style_;
    char* to = to_;
    const StoredShape shape =
        ShapeInRecord(bytes, field.size(), meaningful, style.padded, TextEscape::kCsv);
    if (shape.care) {
      to = CopyCsvWithCare(to, bytes, shape, style);
    } else {
      if (style.spreadsheet && shape.length > 0 && IsFormulaStart(bytes[0])) *to++ = '\'';
      to = CopyPlainInRecord(to, bytes, field.size(), shape);
    }
    *to++ = ',';
    to_ = to;
    return *this;
  }
  // Ends the line (its last comma becomes the line end).
  void End() {
    to_[-1] = '\n';
    out_.Commit(to_);
  }

  // A field that a spreadsheet would take for a formula begins so.
  static bool IsFormulaStart(std::uint8_t byte) {
    return byte == '=' || byte == '+' || byte == '-' || byte == '@';
  }

 private:
  TextOut& out_;
  const CellStyle style_;
  char* to_;
};

// The plain line of a record (no padding, no spreadsheet's guard) in one go, where none of its
// three texts needs a glyph or quotes (the common case): its number, name (12 bytes), disk (11),
// size and description (its first meaningful bytes of 30), each field inside the record as
// CsvLine::InRecord has them. False, with nothing written, where a text needs care: CsvLine
// writes that line.
inline bool PutPlainRecordLine(TextOut& out, const DecimalCounter& number, const std::uint8_t* name,
                               const std::uint8_t* disk, std::uint64_t size,
                               const std::uint8_t* description, std::size_t meaningful) {
#if defined(__SSE2__)
  const __m128i blank = _mm_set1_epi8(' ');
  const auto masks = [&](const std::uint8_t* at, std::uint32_t& kept, std::uint32_t& care) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    kept = ~static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(v, blank), blank)));
    const __m128i controls =
        _mm_or_si128(_mm_cmplt_epi8(v, blank), _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F)));
    const __m128i quotes =
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8(',')));
    care = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_or_si128(controls, quotes)));
  };
  const auto length = [](std::uint32_t kept) -> std::size_t {
    return kept == 0 ? 0 : 32 - static_cast<std::size_t>(__builtin_clz(kept));
  };
  std::uint32_t name_kept, name_care, disk_kept, disk_care, text_kept, text_care;
  masks(name, name_kept, name_care);
  masks(disk, disk_kept, disk_care);
  masks(description, text_kept, text_care);
  // The description's last sixteen bytes too, whatever its length (the bits past it are masked
  // off below): a branch on the length would go wrong about every other record.
  std::uint32_t end_kept, end_care;
  masks(description + 14, end_kept, end_care);
  text_kept = (text_kept & 0x3FFF) | end_kept << 14;
  text_care = (text_care & 0x3FFF) | end_care << 14;
  const std::size_t name_length = length(name_kept & 0xFFF);
  const std::size_t disk_length = length(disk_kept & 0x7FF);
  const std::size_t text_length = length(text_kept & ((std::uint32_t{1} << meaningful) - 1));
  const std::uint32_t care = (name_care & ((std::uint32_t{1} << name_length) - 1)) |
                             (disk_care & ((std::uint32_t{1} << disk_length) - 1)) |
                             (text_care & ((std::uint32_t{1} << text_length) - 1));
  if (care != 0) return false;
  char* to = out.Room(CsvLine::kMostBytes);
  to = number.Put(to);
  *to++ = ',';
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(name)));
  to += name_length;
  *to++ = ',';
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(disk)));
  to += disk_length;
  *to++ = ',';
  to = PutDecimal(to, size);
  *to++ = ',';
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(description)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 14),
                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(description + 14)));
  to += text_length;
  *to++ = '\n';
  out.Commit(to);
  return true;
#else
  (void)out, (void)number, (void)name, (void)disk, (void)size, (void)description, (void)meaningful;
  return false;
#endif
}

}  // namespace tp::catalogue_tool
