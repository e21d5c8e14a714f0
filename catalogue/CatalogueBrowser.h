// SPDX-License-Identifier: MIT
// The catalogue browser of the ARKVIEW menu.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "run/Context.h"

namespace tp::catalogue {

enum class CatalogueListing { kHome, kVisitor, kAlternate };

// Shows the catalogue at drive and path on the list screen until Esc. Failures go through
// FileErrorRoute (it installs it).
void BrowseCatalogue(run::Context& ctx, std::string_view drive, std::string_view path,
                     CatalogueListing listing);

// The 61-character row of a catalogue record: FileName, 3 blanks, the decoded description,
// 5 blanks, DiskName. A DescLength above 30 is a FileFailure.
std::string FormatCatalogueRow(std::span<const std::uint8_t> record);

}  // namespace tp::catalogue
