// SPDX-License-Identifier: MIT
#include "catalogue_tool/records/TextPattern.h"

// Compiles a search text, wildcard pattern or regular expression into a TextPattern and runs it
// over stored code page 437 fields. Plain and wildcard patterns are turned into code page 437 and
// folded to upper case once, when built; a field gets the same folding at each match, so the
// comparison is byte by byte. Expressions go to PCRE2 instead, which gets the field as UTF-8 and
// handles case itself. Building a plain or wildcard pattern also prepares the masks that MayMatch
// reads, a cheap test that can only rule a field out; Matches gives the verdict.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <array>
#include <string>

#include "catalogue_tool/ToolError.h"
#include "catalogue_tool/files/HostText.h"
#include "ui/Cp437.h"

namespace tp::catalogue_tool {
namespace {

// Code page 437's letters in both cases: ASCII and the pairs among its accented and Greek
// letters (the others have no partner in the code page).
constexpr std::array<std::pair<std::uint8_t, std::uint8_t>, 10> kPairs = {{{0x87, 0x80},
                                                                           {0x81, 0x9A},
                                                                           {0x82, 0x90},
                                                                           {0x84, 0x8E},
                                                                           {0x86, 0x8F},
                                                                           {0x91, 0x92},
                                                                           {0x94, 0x99},
                                                                           {0xA4, 0xA5},
                                                                           {0xE5, 0xE4},
                                                                           {0xED, 0xE8}}};

std::array<std::uint8_t, 256> MakeUpper() {
  std::array<std::uint8_t, 256> upper{};
  for (std::size_t b = 0; b < 256; ++b) upper[b] = static_cast<std::uint8_t>(b);
  for (std::size_t b = 'a'; b <= 'z'; ++b) upper[b] = static_cast<std::uint8_t>(b - 'a' + 'A');
  for (const auto& [lower, capital] : kPairs) upper[lower] = capital;
  // Fields and patterns fold through this same table, so a zero byte in a field meets a blank in
  // the pattern.
  upper[0] = ' ';
  return upper;
}

const std::array<std::uint8_t, 256> kUpper = MakeUpper();

// The other byte of the same letter in the other case; the byte itself where it has none.
std::uint8_t OtherCase(std::uint8_t byte) {
  if (byte >= 'A' && byte <= 'Z') return static_cast<std::uint8_t>(byte - 'A' + 'a');
  for (const auto& [lower, capital] : kPairs) {
    if (byte == capital) return lower;
  }
  return byte;
}

// The shell's match of folded text against a folded pattern: `*` any run, `?` one character.
// One step back to the last `*` on a mismatch is enough (the classic linear walk).
bool WildcardsMatch(std::string_view pattern, const std::uint8_t* text, std::size_t length) {
  // star is the last `*` passed and resume the text position its run now ends at. With `*AB` over
  // AAB, the first A matches, B fails against the second A, so resume goes to 1 and AB then
  // matches from there.
  std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < length) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || static_cast<std::uint8_t>(pattern[p]) == text[t])) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

std::uint8_t FoldCase(std::uint8_t byte) {
  return kUpper[byte];
}

// Owns both PCRE2 objects. The free functions accept null, so an object whose compilation failed
// can be destroyed as it is.
struct TextPattern::Regex {
  pcre2_code* code = nullptr;
  pcre2_match_data* data = nullptr;
  ~Regex() {
    pcre2_match_data_free(data);
    pcre2_code_free(code);
  }
};

TextPattern::TextPattern(Kind kind, std::string folded, std::size_t width)
    : kind_(kind), folded_(std::move(folded)), width_(width) {}
// Defaulted here and not in the header, as unique_ptr needs the complete Regex to destroy it.
TextPattern::TextPattern(TextPattern&&) noexcept = default;
TextPattern& TextPattern::operator=(TextPattern&&) noexcept = default;
TextPattern::~TextPattern() = default;

TextPattern TextPattern::Pattern(std::string_view pattern, bool regex, std::size_t width,
                                 std::string_view option) {
  if (!regex) {
    if (pattern.find_first_of("*?") == std::string_view::npos) {
      return Containing(pattern, width, option);
    }
    TextPattern wild = Containing(pattern, width, option);
    wild.kind_ = pattern == "*.*" || pattern.find_first_not_of('*') == std::string_view::npos
                     ? Kind::kAll
                     : Kind::kWildcards;
    // Computed again because the kind has changed. For `*.*`, Containing had prepared a look for
    // the dot, which would turn away names without one; under kAll this call switches it off.
    wild.SetQuickLook();
    return wild;
  }
  // Here folded_ keeps the expression as given, in UTF-8; folding it would change escapes such as
  // \d into \D.
  TextPattern result(Kind::kRegex, std::string(pattern), width);
  int error = 0;
  PCRE2_SIZE offset = 0;
  result.regex_ = std::make_unique<Regex>();
  result.regex_->code =
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                    PCRE2_UTF | PCRE2_UCP | PCRE2_CASELESS, &error, &offset, nullptr);
  if (result.regex_->code == nullptr) {
    std::array<PCRE2_UCHAR, 256> message{};
    pcre2_get_error_message(error, message.data(), message.size());
    // PCRE2 counts the offset from 0, the message from 1.
    throw UsageError(std::string(option) + ": " + reinterpret_cast<const char*>(message.data()) +
                     " at character " + std::to_string(offset + 1) + " of the expression");
  }
  // The compiled machine code where the system allows it; the interpreter otherwise.
  pcre2_jit_compile(result.regex_->code, PCRE2_JIT_COMPLETE);
  // Matching writes into this block even though Matches is const, so one object can run only one
  // expression match at a time.
  result.regex_->data = pcre2_match_data_create_from_pattern(result.regex_->code, nullptr);
  return result;
}

TextPattern TextPattern::Containing(std::string_view text, std::size_t width,
                                    std::string_view option) {
  const Cp437Text stored = Utf8ToCp437(text);
  if (!stored.all_mapped) {
    throw UsageError(std::string(option) + ": \"" + std::string(text) +
                     "\" holds a character that code page 437 lacks, which no record holds");
  }
  std::string folded = stored.bytes;
  for (char& c : folded) c = static_cast<char>(FoldCase(static_cast<std::uint8_t>(c)));
  // An empty text is contained in every field, so it needs no comparison.
  const Kind kind = folded.empty() ? Kind::kAll : Kind::kContains;
  TextPattern result(kind, std::move(folded), width);
  result.SetQuickLook();
  return result;
}

void TextPattern::SetQuickLook() {
  quick_ = false;
  if (kind_ != Kind::kContains && kind_ != Kind::kWildcards) return;
  // The longest run of the pattern without wildcards.
  std::string_view literal, pattern = folded_;
  for (std::size_t at = 0; at < pattern.size();) {
    const std::size_t end = std::min(pattern.find_first_of("*?", at), pattern.size());
    // Only a longer run replaces the one held, so the first of equals stays: `AB*CD?` gives AB.
    if (end - at > literal.size()) literal = pattern.substr(at, end - at);
    at = end + 1;
  }
  // A blank stands for a zero byte too, and the quick look compares bytes.
  if (literal.empty() || literal.size() > width_ || literal.find(' ') != std::string_view::npos) {
    return;
  }
#if defined(__SSE2__)
  const auto both = [](std::uint8_t c, __m128i* out) {
    out[0] = _mm_set1_epi8(static_cast<char>(c));
    out[1] = _mm_set1_epi8(static_cast<char>(OtherCase(c)));
  };
  // MayMatch sees the field's bytes unfolded, hence both cases of each character.
  both(static_cast<std::uint8_t>(literal[0]), first_);
  two_ = literal.size() >= 2;
  if (two_) both(static_cast<std::uint8_t>(literal[1]), second_);
  // One bit for each position where the literal still fits: width 12 and three characters give ten
  // bits, 0x3FF, for starts 0 to 9. The size check above keeps the subtraction from wrapping.
  starts_ = (1u << (width_ - literal.size() + 1)) - 1;
  quick_ = true;
#endif
}

bool TextPattern::Matches(std::string_view field, std::size_t meaningful) const {
  if (kind_ == Kind::kAll) return true;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(field.data());
  std::size_t length = std::min(meaningful, field.size());
  while (length > 0 && (bytes[length - 1] == ' ' || bytes[length - 1] == 0)) --length;
  if (kind_ == Kind::kRegex) {
    const std::string utf8 = ui::Cp437ToUtf8(field.substr(0, length));
    // Skipping the UTF check relies on Cp437ToUtf8 giving well-formed text. No match and errors
    // are both negative, so an error counts as no match.
    return pcre2_match(regex_->code, reinterpret_cast<PCRE2_SPTR>(utf8.data()), utf8.size(), 0,
                       PCRE2_NO_UTF_CHECK, regex_->data, nullptr) >= 0;
  }
  std::array<std::uint8_t, 256> folded{};
  // Keeps the folding loop inside the array.
  length = std::min(length, folded.size());
  for (std::size_t i = 0; i < length; ++i) folded[i] = kUpper[bytes[i]];
  // Wildcards must account for the whole trimmed text, while a plain text may stand anywhere in
  // it: `A?` takes AB but not ABC, which AB alone does find.
  if (kind_ == Kind::kWildcards) return WildcardsMatch(folded_, folded.data(), length);
  const std::string_view text(reinterpret_cast<const char*>(folded.data()), length);
  return text.find(folded_) != std::string_view::npos;
}

}  // namespace tp::catalogue_tool
