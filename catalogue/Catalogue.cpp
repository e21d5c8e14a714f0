#include "catalogue/Catalogue.h"

#include <fcntl.h>
#include <string>

#include "catalogue/CatalogueRecord.h"

namespace tp::catalogue {

// Placeholder until the catalogue work lands: opens an existing file for reading.
RecordFile OpenCatalogue(app::Context& ctx, std::string_view drive, std::string_view path) {
  const std::string name = std::string(drive) + ":" + std::string(path);
  const auto host = ctx.drives.Resolve(name);
  const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw FileFailure("cannot open " + name);
  return RecordFile(fd, kCatalogueRecordLength, host);
}

}  // namespace tp::catalogue
