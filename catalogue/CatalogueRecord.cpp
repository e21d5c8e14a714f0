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

float DecodeFileSize(const FileSizeBytes& b) {
  const std::uint32_t low = static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1])
                                                                   << 8;
  const std::uint32_t high = static_cast<std::uint32_t>(b[2]) | static_cast<std::uint32_t>(b[3])
                                                                    << 8;
  const std::uint64_t size = static_cast<std::uint64_t>(high) * 65536u + low;
  return static_cast<float>(size);  // one rounding, to nearest
}

}  // namespace tp::catalogue
