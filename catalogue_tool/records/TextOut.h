// SPDX-License-Identifier: MIT
// A command's output built in a buffer of its own and handed to the stream in large pieces:
// no iostream formatting per field. Stored texts (code page 437) go in as UTF-8 through a
// table, eight bytes at a time where they need nothing but a copy.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tp::catalogue_tool {

// PutDecimal's way from 10^8 on, a digit at a time (out of line, so that the common way is
// built into its callers).
char* PutLongDecimal(char* to, std::uint64_t value);

// Writes the decimal digits of value at to (room for 20); where they end. Below 10^8 (sizes,
// record numbers) as four pairs of digits from a table in one word, without a loop.
inline char* PutDecimal(char* to, std::uint64_t value) {
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  if (value >= 100'000'000) return PutLongDecimal(to, value);
  const auto rest = static_cast<std::uint32_t>(value);
  const std::uint32_t high = rest / 10000, low = rest % 10000;
  // The four pairs put together in a register: built in memory and read back as a word, the
  // word could not be forwarded from the four smaller stores and would wait for them.
  const auto pair = [](std::uint32_t two_digits, int place) {
    std::uint16_t digits;
    std::memcpy(&digits, kPairs + two_digits * 2, 2);
    const int shift = std::endian::native == std::endian::little ? 16 * place : 16 * (3 - place);
    return std::uint64_t{digits} << shift;
  };
  std::uint64_t word =
      pair(high / 100, 0) | pair(high % 100, 1) | pair(low / 100, 2) | pair(low % 100, 3);
  // Counted without a branch: the lengths of sizes are a coin toss a record.
  const std::size_t count = std::size_t{1} + (rest >= 10) + (rest >= 100) + (rest >= 1'000) +
                            (rest >= 10'000) + (rest >= 100'000) + (rest >= 1'000'000) +
                            (rest >= 10'000'000);
  // The eight digits as a word, the zeros before the number shifted out (the first character
  // is the low byte on a little-endian machine), written whole.
  if constexpr (std::endian::native == std::endian::little) {
    word >>= 8 * (8 - count);
  } else {
    word <<= 8 * (8 - count);
  }
  std::memcpy(to, &word, 8);
  return to + count;
}

// The decimal digits of a number that goes up by one a step: a step changes the digits from the
// right end (nine steps in ten just the last), where writing the number afresh would divide.
// The last eight digits are also kept as a word, stepped in a register and written whole: a
// byte stored into the digits and read back in a word would wait for the store.
class DecimalCounter {
 public:
  explicit DecimalCounter(std::uint64_t value) {
    char* const end = PutDecimal(digits_, value);
    length_ = static_cast<std::size_t>(end - digits_);
    std::memmove(digits_ + kEnd - length_, digits_, length_);
    std::memset(digits_, '0', kEnd - length_);
    std::memcpy(&last_, digits_ + kEnd - 8, 8);
  }
  void Next() {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    if (last_ != kOnes * '9') {
      // The digits as numbers, the last in the low byte; each plus 0xF6, so that adding one
      // carries through the nines (0xFF) as the decimal addition does; the bytes that took a
      // carry are 0, the others lose the 0xF6 again.
      std::uint64_t digits = LowFirst(last_) - kOnes * '0';
      digits += kOnes * 0xF6 + 1;
      digits -= ((digits & kOnes * 0x80) >> 7) * 0xF6;
      const auto shown =
          static_cast<std::size_t>((63 - static_cast<unsigned>(__builtin_clzll(digits))) / 8 + 1);
      if (shown > length_) length_ = shown;
      last_ = LowFirst(digits + kOnes * '0');
      std::memcpy(digits_ + kEnd - 8, &last_, 8);
      return;
    }
    char* at = digits_ + kEnd - 1;
    while (*at == '9') *at-- = '0';
    ++*at;
    if (at < digits_ + kEnd - length_) ++length_;
    std::memcpy(&last_, digits_ + kEnd - 8, 8);
  }
  const char* Digits() const { return digits_ + kEnd - length_; }
  std::size_t Length() const { return length_; }
  // Writes the digits at to (room for 8 bytes or the length); where they end.
  char* Put(char* to) const {
    if (length_ > 8) {
      std::memcpy(to, Digits(), length_);
      return to + length_;
    }
    const unsigned unused = 8 * static_cast<unsigned>(8 - length_);
    const std::uint64_t word =
        std::endian::native == std::endian::little ? last_ >> unused : last_ << unused;
    std::memcpy(to, &word, 8);
    return to + length_;
  }

 private:
  // A word of eight digits as stored, its bytes in the order in which the last digit is the
  // low byte (and back: the same swap).
  static std::uint64_t LowFirst(std::uint64_t word) {
    if constexpr (std::endian::native == std::endian::little) {
      return __builtin_bswap64(word);
    } else {
      return word;
    }
  }

  // Twenty digits at most, zeros before them, then eight bytes to copy a short number whole.
  static constexpr std::size_t kEnd = 24;
  char digits_[kEnd + 8] = {};
  std::size_t length_;
  std::uint64_t last_;  // the last eight digits as stored
};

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

namespace tp::catalogue_tool {

// What a stored field gives: its first length bytes, then blanks; care when a byte among them
// needs its glyph or an escape.
struct StoredShape {
  std::size_t length, blanks;
  bool care;
};

// The shape of a field inside a record, width (at most 32) bytes of which the first meaningful
// count (the rest are blanks), without the blanks that end it unless padded. Reads the sixteen
// bytes from field (and those to its width), as any field of a record has: sixteen at a time
// where the machine has the instructions.
inline StoredShape ShapeInRecord(const std::uint8_t* field, std::size_t width,
                                 std::size_t meaningful, bool padded, TextEscape escape) {
  const std::size_t text = meaningful < width ? meaningful : width;
  StoredShape shape{text, padded ? width - text : 0, false};
#if defined(__SSE2__)
  const char other = escape == TextEscape::kCsv ? ',' : escape == TextEscape::kJson ? '\\' : '"';
  const auto masks = [&](const std::uint8_t* at, std::uint32_t& blank, std::uint32_t& care) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    // A blank or a zero byte: the only two that the blank's bit leaves a blank.
    blank = static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(' ')), _mm_set1_epi8(' '))));
    // Signed, the bytes from 128 are below the blank too.
    const __m128i controls =
        _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F)));
    const __m128i escaped = escape == TextEscape::kNone
                                ? _mm_setzero_si128()
                                : _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')),
                                               _mm_cmpeq_epi8(v, _mm_set1_epi8(other)));
    care = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_or_si128(controls, escaped)));
  };
  std::uint32_t blank, care;
  masks(field, blank, care);
  if (width > 16 && text > 16) {
    std::uint32_t blank_end, care_end;
    masks(field + width - 16, blank_end, care_end);
    blank |= blank_end << (width - 16);
    care |= care_end << (width - 16);
  }
  const std::uint32_t text_bits = (std::uint32_t{1} << text) - 1;
  if (!padded) {
    const std::uint32_t kept = ~blank & text_bits;
    shape.length = kept == 0 ? 0 : 32 - static_cast<std::size_t>(__builtin_clz(kept));
  }
  shape.care = (care & ((std::uint32_t{1} << shape.length) - 1)) != 0;
#else
  if (!padded) shape.length = TrimmedLength(field, text);
  shape.care = NeedsCare(field, shape.length, escape);
#endif
  return shape;
}

// Copies the first length bytes of a field inside a record that need no care to to, and
// blanks after them, in whole pieces of sixteen (to has room for the width and 48 more);
// where they end.
inline char* CopyPlainInRecord(char* to, const std::uint8_t* field, std::size_t width,
                               const StoredShape& shape) {
#if defined(__SSE2__)
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(field)));
  if (shape.length > 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + width - 16),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(field + width - 16)));
  }
  char* end = to + shape.length;
  if (shape.blanks > 0) {
    const __m128i blanks = _mm_set1_epi8(' ');
    _mm_storeu_si128(reinterpret_cast<__m128i*>(end), blanks);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(end + 16), blanks);
    end += shape.blanks;
  }
  return end;
#else
  (void)width;
  for (std::size_t i = 0; i < shape.length; ++i) to[i] = static_cast<char>(field[i]);
  for (std::size_t i = 0; i < shape.blanks; ++i) to[shape.length + i] = ' ';
  return to + shape.length + shape.blanks;
#endif
}

inline void PutPlainInRecord(TextOut& out, const std::uint8_t* field, std::size_t width,
                             const StoredShape& shape) {
  char* to = out.Room(width + 48);
  out.Commit(CopyPlainInRecord(to, field, width, shape));
}

// Writes the first length bytes of field at to, each as its glyph in UTF-8 escaped as escape
// says (to has room for 4 x length); where they end.
char* CopyGlyphs(char* to, const std::uint8_t* field, std::size_t length, TextEscape escape);

}  // namespace tp::catalogue_tool
