// SPDX-License-Identifier: MIT
#include "catalogue/CatalogueBrowser.h"

#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueRecord.h"
#include "catalogue/RecordBrowser.h"

namespace tp::catalogue {
namespace {

// Opens the requested catalogue, draws the list screen under its title and hands scrolling to
// RecordBrowser, which calls FormatCatalogueRow for each row it draws.
struct ListingTitle {
  int column;  // of the left bracket; the title follows it, the right bracket after that
  const char* text;
};

ListingTitle TitleOf(CatalogueListing listing) {
  switch (listing) {
    case CatalogueListing::kHome:
      return {29, " HOME ARKIVAR LISTING "};
    case CatalogueListing::kVisitor:
      return {27, " VISITOR ARKIVAR LISTING "};
    case CatalogueListing::kAlternate:
      break;
  }
  return {26, " ALTERNATE ARKIVAR LISTING "};
}

}  // namespace

std::string FormatCatalogueRow(std::span<const std::uint8_t> bytes) {
  const CatalogueRecord record(bytes);
  // A length byte above 30 throws here; RecordBrowser's drawing loop adds the record number to
  // that failure.
  const DescriptionText description = DecodeDescriptionText(record);
  std::string row;
  // 12 + 3 + 30 + 5 + 11 characters, so the appends never reallocate.
  row.reserve(61);
  row.append(record.FileName());
  row.append(3, ' ');
  row.append(description.data(), description.size());
  row.append(5, ' ');
  row.append(record.DiskName());
  return row;
}

void BrowseCatalogue(run::Context& ctx, std::string_view drive, std::string_view path,
                     CatalogueListing listing) {
  // Installed before the open, so that a failure there already takes this route.
  ctx.Install(ErrorRoute::kFileError);
  RecordFile file = OpenCatalogue(ctx, drive, path);

  const ListingTitle title = TitleOf(listing);
  DrawListScreen(ctx.screen, title.column, title.text);
  // RecordBrowser starts from whatever position the shared run state holds, so it is reset for
  // each listing.
  ctx.run.TopRecord = 1;
  RecordBrowser(ctx, file, FormatCatalogueRow);
  file.Close();
}

}  // namespace tp::catalogue
