// SPDX-License-Identifier: MIT
// Synthetic catalogues for the benchmark: 88-byte records with realistic 8.3 names, disk
// names, sizes and descriptions. Deterministic for a given seed.
#pragma once

#include <cstdint>
#include <filesystem>

namespace tp::bench {

// Writes two catalogues of `records` records each, sorted by FileName bytes, that share 90% of
// their names (each has 10% that the other lacks). Names within one catalogue are distinct.
void GenerateSortedPair(const std::filesystem::path& home, const std::filesystem::path& visitor,
                        std::int64_t records, std::uint64_t seed);

// Copies a catalogue with its records in a random order (for small catalogues: held in memory).
void WriteShuffled(const std::filesystem::path& from, const std::filesystem::path& to,
                   std::uint64_t seed);

// Copies a catalogue with the first character of every name replaced by '~' and the records
// sorted again: every name then sorts after every name of the original, and the two share
// none (the sorted walk's worst case). Small catalogues only (held in memory).
void WriteDisjointSorted(const std::filesystem::path& from, const std::filesystem::path& to);

// Copies a catalogue in writes of 8 MiB (the page cache then keeps it in larger pages than
// those of a file written in small pieces); with swap_last_two, its last two records change
// places. Memory bounded whatever the size.
void CopyInLargeWrites(const std::filesystem::path& from, const std::filesystem::path& to,
                       bool swap_last_two);

// Writes a swap list (57-byte records) made from the first `records` records of a catalogue.
void WriteSwapListFrom(const std::filesystem::path& catalogue, const std::filesystem::path& to,
                       std::int64_t records);

}  // namespace tp::bench
