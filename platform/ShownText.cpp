// SPDX-License-Identifier: MIT
#include "platform/ShownText.h"

#include <cstdint>

#include "ui/Cp437.h"

namespace tp::platform {
namespace {

// Copies text into a displayable form: printable ASCII passes as is, multi-byte characters pass
// once validated or converted, and whatever is left becomes a hex escape. Shown drives the scan
// and asks PrintableUtf8 for a length, where 0 sends the current byte alone to Escape.
void Escape(std::string& out, unsigned char byte) {
  constexpr char kHex[] = "0123456789abcdef";
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 0xf];
}

// The length of the well-formed UTF-8 character at text[i] that is not a C1 control, or 0.
std::size_t PrintableUtf8(std::string_view text, std::size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  std::size_t length = 0;
  std::uint32_t code = 0;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2, code = lead & 0x1fu;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3, code = lead & 0x0fu;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4, code = lead & 0x07u;
  } else {
    return 0;
  }
  // A character cut off by the end of the text is refused here, before the loop could read past
  // it.
  if (i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xc0) != 0x80) return 0;
    code = (code << 6) | (next & 0x3fu);
  }
  const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  // The table is indexed by length and refuses overlong forms: e0 80 af decodes to 0x2f, below
  // 0x800, so the result is 0.
  if (code < least[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
  if (code >= 0x80 && code <= 0x9f) return 0;  // C1 controls: a terminal obeys them too
  return length;
}

}  // namespace

std::string Shown(std::string_view text, bool cp437) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20 && byte < 0x7f) {
      out += static_cast<char>(byte);
      ++i;
    } else if (cp437 && byte >= 0x80) {
      ui::AppendUtf8(out, ui::Cp437ToUnicode(byte));
      ++i;
    } else if (const std::size_t length = byte >= 0x80 ? PrintableUtf8(text, i) : 0) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      // Just one byte is consumed, so the scan resumes at the next: without cp437, c2 9b comes out
      // as \xc2\x9b.
      Escape(out, byte);
      ++i;
    }
  }
  return out;
}

}  // namespace tp::platform
