#include "catalogue/CatalogueBrowser.h"

#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueRecord.h"
#include "catalogue/RecordBrowser.h"
#include "ui/Furniture.h"

namespace tp::catalogue {
namespace {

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

constexpr char kLeftBracket[] = "\xB5";   // ╡
constexpr char kRightBracket[] = "\xC6";  // ╞

}  // namespace

std::string FormatCatalogueRow(std::span<const std::uint8_t> bytes) {
  const CatalogueRecord record(bytes);
  const DescriptionText description = DecodeDescriptionText(record);
  std::string row;
  row.reserve(61);
  row.append(record.FileName());
  row.append(3, ' ');
  row.append(description.data(), description.size());
  row.append(5, ' ');
  row.append(record.DiskName());
  return row;
}

void BrowseCatalogue(app::Context& ctx, std::string_view drive, std::string_view path,
                     CatalogueListing listing) {
  ui::Screen& screen = ctx.screen;
  ctx.Install(ErrorRoute::kFileError);
  RecordFile file = OpenCatalogue(ctx, drive, path);

  screen.SetColour(1, 3);
  ui::DrawHelpFrame(screen);
  const ListingTitle title = TitleOf(listing);
  screen.Locate(5, title.column);
  screen.SetColour(1, 3);
  screen.PrintText(kLeftBracket);
  screen.SetColour(15, 3);
  screen.PrintText(title.text);
  screen.SetColour(1, 3);
  screen.PrintText(kRightBracket, ui::kLineEnd);

  screen.SetColour(8, 3);
  ui::DrawListHeadings(screen);
  screen.SetColour(14, 3);
  ctx.run.TopRecord = 1;
  RecordBrowser(ctx, file, FormatCatalogueRow);
  file.Close();
}

}  // namespace tp::catalogue
