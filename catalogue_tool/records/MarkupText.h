// SPDX-License-Identifier: MIT
// Text as the character data or an attribute value of XML and HTML alike (the DAT files and
// the web page): & < > " ' as references, and the C0 controls that neither can hold (all but
// tab and the line ends) as U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace tp::catalogue_tool {

std::string MarkupEscaped(std::string_view utf8);

}  // namespace tp::catalogue_tool
