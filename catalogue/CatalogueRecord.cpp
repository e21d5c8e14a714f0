// SPDX-License-Identifier: MIT
#include "catalogue/CatalogueRecord.h"

#include <cstdint>
#include <string>

#include "run/Failures.h"

namespace tp::catalogue {

// Turns a record's stored description into blank-padded text of 30 characters; both decoders rely
// on the one length check in DecodeDescriptionText.
void FailDescriptionLength(int length) {
  throw FileFailure("description length " + std::to_string(length) + " above 30");
}

DescriptionText DecodeDescriptionText(const CatalogueRecord& record) {
  const int length = record.DescLength();
  // Must precede PutDescription, whose mask starts at 32 - length and would wrap from 33 up; a
  // length of 5 keeps 5 characters and adds 25 blanks.
  if (length > static_cast<int>(kDescriptionLength)) FailDescriptionLength(length);
  DescriptionText text;
  PutDescription(reinterpret_cast<const std::uint8_t*>(record.Description().data()),
                 static_cast<std::size_t>(length), reinterpret_cast<std::uint8_t*>(text.data()));
  return text;
}

std::string DecodeDescription(const CatalogueRecord& record) {
  const DescriptionText text = DecodeDescriptionText(record);
  return {text.data(), text.size()};
}

}  // namespace tp::catalogue
