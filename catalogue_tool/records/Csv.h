// SPDX-License-Identifier: MIT
// CSV output (RFC 4180): a field is quoted when it holds a comma, a double quote or a line end.
#pragma once

#include <string>
#include <string_view>

namespace tp::catalogue_tool {

std::string CsvField(std::string_view text);

}  // namespace tp::catalogue_tool
