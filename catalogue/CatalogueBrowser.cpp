#include "catalogue/CatalogueBrowser.h"

namespace tp::catalogue {

// Placeholder until the catalogue work lands: the key is valid and does nothing visible.
void BrowseCatalogue(app::Context&, std::string_view, std::string_view, CatalogueListing) {}

}  // namespace tp::catalogue
