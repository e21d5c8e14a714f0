#include "catalogue/CatalogueRecord.h"

#include "run/Failures.h"

namespace tp::catalogue {

DescriptionText DecodeDescriptionText(const CatalogueRecord& record) {
  const int length = record.DescLength();
  if (length > static_cast<int>(kDescriptionLength)) {
    throw FileFailure("description length " + std::to_string(length) + " above 30");
  }
  DescriptionText text;
  text.fill(' ');
  record.Description().copy(text.data(), static_cast<std::size_t>(length));
  return text;
}

std::string DecodeDescription(const CatalogueRecord& record) {
  const DescriptionText text = DecodeDescriptionText(record);
  return {text.data(), text.size()};
}

}  // namespace tp::catalogue
