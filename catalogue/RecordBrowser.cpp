#include "catalogue/RecordBrowser.h"

namespace tp::catalogue {

// Placeholder until the catalogue browser lands.
void RecordBrowser(app::Context&, RecordFile&, RowFormatter) {}

}  // namespace tp::catalogue
