// SPDX-License-Identifier: MIT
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

// The sorted pair copied afresh in large writes (HL10K.DTA, VL10K.DTA): written now, so that
// the page cache holds them as written that way.
CataloguePair LargeWritePair(const std::filesystem::path& data_dir, long long records);
// The sorted pair with the home catalogue's last two records swapped, copied in large writes
// (HX10K.DTA, VL10K.DTA): the one walk meets the record out of place at the end, then the two
// passes run.
CataloguePair LateDisorderPair(const std::filesystem::path& data_dir, long long records);

// The short text of a record count used in file names: 1K, 10K, 1M, 10M.
std::string SizeTag(long long records);

}  // namespace tp::bench
