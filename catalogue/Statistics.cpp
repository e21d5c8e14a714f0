#include "catalogue/Statistics.h"

namespace tp::catalogue {

// Placeholder until the catalogue work lands: the key is valid and does nothing visible.
void CalculateStats(app::Context&, std::string_view, std::string_view) {}

}  // namespace tp::catalogue
