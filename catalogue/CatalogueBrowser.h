// The catalogue browser of the ARKVIEW menu.
#pragma once

#include <string_view>

#include "app/Context.h"

namespace tp::catalogue {

enum class CatalogueListing { kHome, kVisitor, kAlternate };

// Shows the catalogue at drive and path on the list screen until Esc. Failures go through
// FileErrorRoute (it installs it).
void BrowseCatalogue(app::Context& ctx, std::string_view drive, std::string_view path,
                     CatalogueListing listing);

}  // namespace tp::catalogue
