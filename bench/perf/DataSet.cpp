// SPDX-License-Identifier: MIT
#include "DataSet.h"

#include <cstdio>

#include "CatalogueGenerator.h"
#include "catalogue/CatalogueRecord.h"

namespace tp::bench {
namespace {

namespace fs = std::filesystem;

// Judges a file by its length alone: 10000 records of 88 bytes must be exactly 880000 bytes. A
// kept file isn't remade when the generator changes but the length doesn't, so delete the old ones
// after such a change.
bool Present(const fs::path& path, long long records) {
  std::error_code error;
  return fs::file_size(path, error) ==
             static_cast<std::uintmax_t>(records) * catalogue::kCatalogueRecordLength &&
         !error;
}

}  // namespace

// The larger unit is tried first and only exact multiples are shortened: 2000000 gives "2M",
// 2500000 gives "2500K" and 1500 stays "1500". Different counts thus never share a file name.
std::string SizeTag(long long records) {
  if (records % 1000000 == 0) return std::to_string(records / 1000000) + "M";
  if (records % 1000 == 0) return std::to_string(records / 1000) + "K";
  return std::to_string(records);
}

CataloguePair SortedPair(const fs::path& data_dir, long long records) {
  CataloguePair pair{"H" + SizeTag(records) + ".DTA", "V" + SizeTag(records) + ".DTA"};
  // If either file is missing or has the wrong length, both are generated again, since the names
  // they share come from one call.
  if (!Present(data_dir / pair.home, records) || !Present(data_dir / pair.visitor, records)) {
    std::fprintf(stderr, "generating %s and %s\n", pair.home.c_str(), pair.visitor.c_str());
    // The seed depends only on the count, so a deleted pair comes back the same: 10000 records use
    // 0x5EED2710.
    GenerateSortedPair(data_dir / pair.home, data_dir / pair.visitor, records,
                       0x5EED0000ULL + static_cast<std::uint64_t>(records));
  }
  return pair;
}

CataloguePair ShuffledPair(const fs::path& data_dir, long long records) {
  const CataloguePair sorted = SortedPair(data_dir, records);
  CataloguePair pair{"HU" + SizeTag(records) + ".DTA", "VU" + SizeTag(records) + ".DTA"};
  if (!Present(data_dir / pair.home, records) || !Present(data_dir / pair.visitor, records)) {
    // Each catalogue gets its own seed, so the two aren't shuffled from the same random sequence.
    WriteShuffled(data_dir / sorted.home, data_dir / pair.home, 1);
    WriteShuffled(data_dir / sorted.visitor, data_dir / pair.visitor, 2);
  }
  return pair;
}

CataloguePair DisjointPair(const fs::path& data_dir, long long records) {
  const CataloguePair sorted = SortedPair(data_dir, records);
  // Only the home catalogue is a new file; the visitor is the sorted pair's own.
  CataloguePair pair{"HD" + SizeTag(records) + ".DTA", sorted.visitor};
  if (!Present(data_dir / pair.home, records)) {
    WriteDisjointSorted(data_dir / sorted.home, data_dir / pair.home);
  }
  return pair;
}

CataloguePair LargeWritePair(const fs::path& data_dir, long long records) {
  const CataloguePair sorted = SortedPair(data_dir, records);
  CataloguePair pair{"HL" + SizeTag(records) + ".DTA", "VL" + SizeTag(records) + ".DTA"};
  // There is no Present test here: both copies are rewritten on each call, even when files of the
  // right length exist.
  std::fprintf(stderr, "writing %s and %s\n", pair.home.c_str(), pair.visitor.c_str());
  CopyInLargeWrites(data_dir / sorted.home, data_dir / pair.home, false);
  CopyInLargeWrites(data_dir / sorted.visitor, data_dir / pair.visitor, false);
  return pair;
}

CataloguePair LateDisorderPair(const fs::path& data_dir, long long records) {
  const CataloguePair sorted = SortedPair(data_dir, records);
  CataloguePair pair{"HX" + SizeTag(records) + ".DTA", "VL" + SizeTag(records) + ".DTA"};
  std::fprintf(stderr, "writing %s\n", pair.home.c_str());
  CopyInLargeWrites(data_dir / sorted.home, data_dir / pair.home, true);
  // This is the same VL file that LargeWritePair writes, so one already there is reused, while the
  // home copy above is rewritten each time.
  if (!Present(data_dir / pair.visitor, records)) {
    CopyInLargeWrites(data_dir / sorted.visitor, data_dir / pair.visitor, false);
  }
  return pair;
}

}  // namespace tp::bench
