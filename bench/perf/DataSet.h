// The benchmark's catalogues in its data folder, made once and kept (8.3 DOS names, so that
// the program can name them on drive H).
#pragma once

#include <filesystem>
#include <string>

namespace tp::bench {

struct CataloguePair {
  std::string home;  // file names in the data folder
  std::string visitor;
};

// The sorted pair of `records` records each sharing 90% of their names (H10K.DTA, V10K.DTA).
CataloguePair SortedPair(const std::filesystem::path& data_dir, long long records);
// The same pair with both catalogues' records shuffled (HU10K.DTA, VU10K.DTA).
CataloguePair ShuffledPair(const std::filesystem::path& data_dir, long long records);
// A sorted home catalogue whose names all sort after the sorted visitor's (HD10K.DTA and
// V10K.DTA): no name is found, so every lookup walks the whole visitor catalogue.
CataloguePair DisjointPair(const std::filesystem::path& data_dir, long long records);

// The short text of a record count used in file names: 1K, 10K, 1M, 10M.
std::string SizeTag(long long records);

}  // namespace tp::bench
