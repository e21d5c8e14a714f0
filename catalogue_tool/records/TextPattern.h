// SPDX-License-Identifier: MIT
// Patterns over the stored texts of records (names, disks, descriptions), without regard to
// case, over the text as dump shows it: without the blanks that end it, a zero byte as a
// blank. Wildcards as the shell has them, `*` any run of characters (the dot too) and `?` one;
// `*.*` every name, as DOS has it; a pattern without wildcards is found anywhere in the text.
// Or a Perl-compatible regular expression (PCRE2) over the text in UTF-8.
//
// A name is tested first by a quick look at its bytes, sixteen at a time where the machine
// has the instructions: where two characters of the pattern's longest literal part do not
// stand side by side, the name cannot match and the pattern itself is never run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tp::catalogue_tool {

class TextPattern {
 public:
  enum class Kind { kAll, kContains, kWildcards, kRegex };

  // The pattern of a command line (the host's UTF-8): with regex a regular expression,
  // otherwise wildcards (or a text to contain, where it has none). width: that of the fields
  // it is run over (12 for names, 11 for disks, 30 for descriptions). A wrong expression, or a
  // character that no stored text can hold, is a usage error naming option.
  static TextPattern Pattern(std::string_view pattern, bool regex, std::size_t width,
                             std::string_view option);
  // A text to contain, as it is (no wildcards).
  static TextPattern Containing(std::string_view text, std::size_t width, std::string_view option);

  TextPattern(TextPattern&&) noexcept;
  TextPattern& operator=(TextPattern&&) noexcept;
  ~TextPattern();

  // False where the field (width bytes, sixteen readable from field) cannot match; true where
  // it may.
  bool MayMatch(const std::uint8_t* field) const {
#if defined(__SSE2__)
    if (!quick_) return true;
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(field));
    auto at = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, first_[0]), _mm_cmpeq_epi8(bytes, first_[1]))));
    if (two_) {
      at &= static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
                _mm_cmpeq_epi8(bytes, second_[0]), _mm_cmpeq_epi8(bytes, second_[1])))) >>
            1;
    }
    return (at & starts_) != 0;
#else
    (void)field;
    return true;
#endif
  }

  // Whether the stored text matches: its first meaningful bytes (the rest counts as blanks).
  bool Matches(std::string_view field, std::size_t meaningful = std::string_view::npos) const;

  Kind kind() const {
    return kind_;
  }

 private:
  struct Regex;
  TextPattern(Kind kind, std::string folded, std::size_t width);
  void SetQuickLook();

  Kind kind_;
  std::string folded_;  // the pattern in code page 437, upper case
  std::size_t width_;
  std::unique_ptr<Regex> regex_;
  bool quick_ = false, two_ = false;
  unsigned starts_ = 0;  // where the literal part may begin, a bit a byte
#if defined(__SSE2__)
  __m128i first_[2]{}, second_[2]{};  // its first two characters, each in both cases
#endif
};

// A byte of code page 437 in upper case, where it has one; a zero byte as the blank it shows.
std::uint8_t FoldCase(std::uint8_t byte);

}  // namespace tp::catalogue_tool
