// SPDX-License-Identifier: MIT
#include "CatalogueGenerator.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/CatalogueRecord.h"
#include "swap/SwapRecord.h"

namespace tp::bench {
namespace {

using Name = std::array<char, catalogue::kFileNameLength>;
using Record = std::array<std::uint8_t, catalogue::kCatalogueRecordLength>;

// A small, fast, deterministic generator (splitmix64).
class Random {
 public:
  // The whole sequence follows from the seed, so the same seed and the same order of calls give
  // the same bytes again. Adding, removing or reordering a draw anywhere below changes every
  // catalogue generated after it.
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // A whole number in [0, n).
  std::size_t Below(std::size_t n) { return static_cast<std::size_t>(Next() % n); }
  template <typename T, std::size_t N>
  const T& Pick(const std::array<T, N>& items) {
    // Each slot is equally likely, so an entry listed several times in a table is picked that much
    // more often.
    return items[Below(N)];
  }

 private:
  std::uint64_t state_;
};

// No stem is longer than six letters. MakeName subtracts the stem's length from 9, so a stem of
// nine letters would make it ask for a number below zero choices, a division by zero.
constexpr std::array<std::string_view, 48> kStems = {
    "PKZ",   "ARJ",  "LHA",   "DOOM", "WOLF", "KEEN", "TETRIS", "QEDIT", "DEMO",  "GAME",
    "UTIL",  "DISK", "SCAN",  "VIR",  "NC",   "PROC", "COMM",   "TELE",  "MODEM", "BBS",
    "DOOR",  "FONT", "PIC",   "GIF",  "MOD",  "SND",  "BLAST",  "PAINT", "CAD",   "DBASE",
    "LOTUS", "WP",   "EDIT",  "ZAP",  "STAR", "MAZE", "CHESS",  "GOLF",  "FLY",   "SIM",
    "ASM",   "TPAS", "BASIC", "CLIP", "TREE", "MENU", "BACKUP", "SORT"};
// Repeated entries are weights: ZIP fills 3 of 24 slots, so it turns up in about one name in
// eight.
constexpr std::array<std::string_view, 24> kExtensions = {
    "ZIP", "ZIP", "ZIP", "ARJ", "LZH", "EXE", "EXE", "COM", "TXT", "DOC", "GIF", "PCX",
    "MOD", "BAS", "PAS", "C",   "H",   "ASM", "DAT", "ARC", "ZOO", "BAT", "SYS", ""};
// At most six letters each, because MakeRecord pads the word to six and stores a fixed length for
// the whole disk name.
constexpr std::array<std::string_view, 12> kDiskWords = {"GAMES", "UTILS", "PICS",  "MUSIC",
                                                         "DEMOS", "TEXTS", "SHARE", "BBS",
                                                         "CODE",  "ARCH",  "DISK",  "BACKUP"};
constexpr std::array<std::string_view, 24> kWords = {
    "shareware", "game", "utility", "with",   "source",    "demo",   "version", "for",
    "VGA",       "EGA",  "mouse",   "sound",  "fast",      "disk",   "copier",  "text",
    "editor",    "the",  "best",    "arcade", "adventure", "viewer", "archive", "tool"};

Name MakeName(Random& random) {
  std::string stem(random.Pick(kStems));
  // The bound leaves room for eight characters in the stem and allows at most five digits. NC (2
  // letters) draws 0 to 5 digits, since 7 is above 5; TETRIS (6 letters) draws from Below(3), so 0
  // to 2.
  const std::size_t digits = random.Below(9 - stem.size() > 5 ? 6 : 9 - stem.size());
  for (std::size_t i = 0; i < digits && stem.size() < 8; ++i) {
    stem += static_cast<char>('0' + random.Below(10));
  }
  // Now and then a letter instead of a digit, as in PKZ204G.
  if (stem.size() < 8 && random.Below(4) == 0) stem += static_cast<char>('A' + random.Below(26));
  const std::string_view extension = random.Pick(kExtensions);
  std::string text = extension.empty() ? stem : stem + "." + std::string(extension);
  Name name;
  // Blanks fill the unused tail, so names compare bytewise at full width and MakeRecord can find
  // the end of the text.
  name.fill(' ');
  std::memcpy(name.data(), text.data(), std::min(text.size(), name.size()));
  return name;
}

// `count` distinct names in ascending byte order.
std::vector<Name> DistinctSortedNames(std::size_t count, Random& random) {
  std::vector<Name> names;
  names.reserve(count + count / 8);
  // Duplicates are removed after each round, so the loop repeats until enough distinct names
  // remain. It ends only if MakeName can form clearly more than `count` different names.
  while (names.size() < count) {
    // Asks for more than is missing to make up for duplicates: for 1600 names the first round
    // makes 1600 + 100 + 16 = 1716.
    const std::size_t want = count - names.size() + count / 16 + 16;
    for (std::size_t i = 0; i < want; ++i) names.push_back(MakeName(random));
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
  }
  // Drop the surplus at random places so that the names stay spread over the whole range.
  std::vector<bool> dropped(names.size(), false);
  // Only a first hit on an index lowers the surplus, so exactly names.size() - count entries are
  // marked however often the draws repeat.
  for (std::size_t surplus = names.size() - count; surplus > 0;) {
    const std::size_t i = random.Below(names.size());
    if (!dropped[i]) {
      dropped[i] = true;
      --surplus;
    }
  }
  // Moves the kept names forward in place; `kept` never passes `i`, so nothing unread is
  // overwritten and the ascending order survives.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!dropped[i]) names[kept++] = names[i];
  }
  names.resize(count);
  return names;
}

// Fills exactly `width` bytes: longer text is cut, shorter text is padded with blanks.
void PutText(Record& record, std::size_t offset, std::size_t width, std::string_view text) {
  for (std::size_t i = 0; i < width; ++i) {
    record[offset + i] = static_cast<std::uint8_t>(i < text.size() ? text[i] : ' ');
  }
}

Record MakeRecord(const Name& name, std::int64_t index, Random& random) {
  Record record{};
  // Byte 0 holds the name's length without its trailing blanks (the system never reads it).
  const auto name_end = std::find_if(name.rbegin(), name.rend(), [](char c) { return c != ' '; });
  // The reverse search stops at the last non-blank character, so its distance from rend() is the
  // length: a name NC7.ZIP followed by blanks gives 7.
  record[0] = static_cast<std::uint8_t>(name.rend() - name_end);
  std::memcpy(record.data() + catalogue::kFileNameOffset, name.data(), name.size());
  // A disk of about 300 files, named by its category and number.
  char disk[16];
  // Always 11 characters, the length stored in byte 27: index 700 with GAMES gives "GAMES", two
  // blanks and "0002". The remainder keeps the number at four digits, so it starts again at 0000
  // from index 3,000,000.
  std::snprintf(disk, sizeof disk, "%-6s %04d", std::string(random.Pick(kDiskWords)).c_str(),
                static_cast<int>((index / 300) % 10000));
  record[27] = 11;
  PutText(record, catalogue::kDiskNameOffset, catalogue::kDiskNameLength, disk);
  // Date and time bytes, which the system never reads.
  for (std::size_t i = 39; i < 48; ++i) record[i] = static_cast<std::uint8_t>(random.Below(256));
  // Sizes spread over five orders of magnitude; one in a hundred above 2^24.
  std::uint32_t size;
  if (random.Below(100) == 0) {
    // The largest result is 2^24 + 0xFF000000 - 1 = 2^32 - 1, which still fits the 32-bit field.
    size = static_cast<std::uint32_t>((1ULL << 24) + random.Below(0xFF000000ULL));
  } else {
    std::uint64_t magnitude = 100;
    for (std::size_t steps = random.Below(5); steps > 0; --steps) magnitude *= 10;
    // Gives a size from the magnitude up to just below ten times it: two steps make 10,000, so the
    // size lies between 10,000 and 99,999.
    size = static_cast<std::uint32_t>(magnitude + random.Below(magnitude * 9));
  }
  for (std::size_t i = 0; i < 4; ++i) {
    // Lowest byte first, whatever the byte order of the machine.
    record[catalogue::kFileSizeOffset + i] = static_cast<std::uint8_t>(size >> (8 * i));
  }
  // A description of a few words; the bytes after DescLength hold leftovers, as edited
  // catalogues do.
  std::string description;
  while (description.size() < 34) {
    if (!description.empty()) description += ' ';
    description += random.Pick(kWords);
  }
  // The + 1 makes a completely full description possible, and 0 is possible too. The length is
  // drawn apart from the text, which is why text remains beyond it.
  const std::size_t length = random.Below(catalogue::kDescriptionLength + 1);
  record[catalogue::kDescLengthOffset] = static_cast<std::uint8_t>(length);
  PutText(record, catalogue::kDescriptionOffset, catalogue::kDescriptionLength, description);
  return record;
}

void Write(std::ofstream& out, const Record& record) {
  out.write(reinterpret_cast<const char*>(record.data()),
            static_cast<std::streamsize>(record.size()));
}

std::ofstream OpenOut(const std::filesystem::path& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path.string());
  return out;
}

// Holds the whole file in memory. A partial record at the end fails the read and is left out
// without an error.
std::vector<Record> ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::vector<Record> records;
  Record record;
  while (in.read(reinterpret_cast<char*>(record.data()),
                 static_cast<std::streamsize>(record.size()))) {
    records.push_back(record);
  }
  return records;
}

void WriteAll(const std::filesystem::path& path, const std::vector<Record>& records) {
  std::ofstream out = OpenOut(path);
  for (const Record& record : records) Write(out, record);
  // A failed write leaves the stream in its error state, so this one check after the loop also
  // covers the earlier writes.
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

bool NameLess(const Record& a, const Record& b) {
  return std::memcmp(a.data() + catalogue::kFileNameOffset, b.data() + catalogue::kFileNameOffset,
                     catalogue::kFileNameLength) < 0;
}

}  // namespace

// Both catalogues hold `records` records and share nine tenths of their names. For 1000 there are
// 900 shared names and 100 for each side, so 1100 names are drawn. Only the names agree: the other
// fields of a shared file are drawn separately for each side.
void GenerateSortedPair(const std::filesystem::path& home, const std::filesystem::path& visitor,
                        std::int64_t records, std::uint64_t seed) {
  Random random(seed);
  const auto n = static_cast<std::size_t>(records);
  const std::size_t shared = n * 9 / 10;
  const std::size_t own = n - shared;
  const std::vector<Name> names = DistinctSortedNames(shared + 2 * own, random);

  // Which side holds each name: both, home only or visitor only, in a random arrangement.
  enum Side : std::uint8_t { kBoth, kHomeOnly, kVisitorOnly };
  std::vector<std::uint8_t> sides(names.size(), kBoth);
  std::fill(sides.begin() + static_cast<std::ptrdiff_t>(shared),
            sides.begin() + static_cast<std::ptrdiff_t>(shared + own), kHomeOnly);
  std::fill(sides.begin() + static_cast<std::ptrdiff_t>(shared + own), sides.end(), kVisitorOnly);
  // A Fisher-Yates shuffle only moves the marks, so the number of names on each side stays exact.
  for (std::size_t i = sides.size(); i > 1; --i) std::swap(sides[i - 1], sides[random.Below(i)]);

  std::ofstream home_out = OpenOut(home);
  std::ofstream visitor_out = OpenOut(visitor);
  std::int64_t home_index = 0, visitor_index = 0;
  // One pass over the sorted names leaves both files in ascending order without sorting them
  // again. Each side counts its own index, so disk numbers follow the position in that catalogue.
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (sides[i] != kVisitorOnly) Write(home_out, MakeRecord(names[i], home_index++, random));
    if (sides[i] != kHomeOnly) Write(visitor_out, MakeRecord(names[i], visitor_index++, random));
  }
  if (!home_out.flush() || !visitor_out.flush())
    throw std::runtime_error("cannot write catalogues");
}

void WriteShuffled(const std::filesystem::path& from, const std::filesystem::path& to,
                   std::uint64_t seed) {
  // The source is read completely before the target is opened, so both may be the same path.
  std::vector<Record> records = ReadAll(from);
  Random random(seed);
  for (std::size_t i = records.size(); i > 1; --i)
    std::swap(records[i - 1], records[random.Below(i)]);
  WriteAll(to, records);
}

void WriteDisjointSorted(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::vector<Record> records = ReadAll(from);
  // Generated names start with a letter, so none of the changed names occurs in a generated
  // catalogue.
  for (Record& record : records) record[catalogue::kFileNameOffset] = '~';
  // Losing the first letter breaks the old order: ARJ came before BBS, but ~RJ comes after ~BS.
  // Names can also become equal, as WOLF.ZIP and GOLF.ZIP do; both records stay, in their earlier
  // order.
  std::stable_sort(records.begin(), records.end(), NameLess);
  WriteAll(to, records);
}

void CopyInLargeWrites(const std::filesystem::path& from, const std::filesystem::path& to,
                       bool swap_last_two) {
  constexpr std::size_t kChunk = 8u << 20;  // a whole number of records would not matter
  std::ifstream in(from, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + from.string());
  std::FILE* out = std::fopen(to.c_str(), "wb");
  if (out == nullptr) throw std::runtime_error("cannot write " + to.string());
  // Must come before any other operation on the stream.
  std::setvbuf(out, nullptr, _IONBF, 0);  // each chunk one write
  // Mapped apart and unmapped at the end: the benchmark's own memory, which every workload it
  // forks starts with, stays as small as before.
  void* const mapped =
      ::mmap(nullptr, kChunk, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::runtime_error("cannot copy " + from.string());
  struct Unmap {
    void* p;
    // Runs on return and also when one of the throws below leaves the function.
    ~Unmap() { ::munmap(p, kChunk); }
  } unmap{mapped};
  const std::span<char> chunk(static_cast<char*>(mapped), kChunk);
  const auto length = std::filesystem::file_size(from);
  std::uintmax_t done = 0;
  while (done < length) {
    // The last chunk takes what is left: 20 MiB is copied as 8, 8 and 4 MiB. An empty source skips
    // the loop and gives an empty target.
    const std::size_t n = static_cast<std::size_t>(std::min<std::uintmax_t>(kChunk, length - done));
    if (!in.read(chunk.data(), static_cast<std::streamsize>(n))) {
      throw std::runtime_error("cannot read " + from.string());
    }
    done += n;
    const std::size_t record = catalogue::kCatalogueRecordLength;
    // Chunk borders may cut through records, but when the length is a whole number of records the
    // last two end exactly at the end of the final chunk. They are exchanged only if that chunk
    // holds both completely; otherwise the copy is unchanged.
    if (swap_last_two && done == length && n >= 2 * record && length % record == 0) {
      std::swap_ranges(chunk.data() + n - 2 * record, chunk.data() + n - record,
                       chunk.data() + n - record);
    }
    if (std::fwrite(chunk.data(), 1, n, out) != n) {
      throw std::runtime_error("cannot write " + to.string());
    }
  }
  // Closing can still report a write error, so its result counts as part of the copy.
  if (std::fclose(out) != 0) throw std::runtime_error("cannot write " + to.string());
}

// Turns the first `records` records of the catalogue into swap records, in the same order. If the
// catalogue is shorter it throws, and the entries written so far may remain in the target.
void WriteSwapListFrom(const std::filesystem::path& catalogue, const std::filesystem::path& to,
                       std::int64_t records) {
  std::ifstream in(catalogue, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + catalogue.string());
  std::ofstream out = OpenOut(to);
  Record record;
  for (std::int64_t i = 0; i < records; ++i) {
    if (!in.read(reinterpret_cast<char*>(record.data()),
                 static_cast<std::streamsize>(record.size()))) {
      throw std::runtime_error(catalogue.string() + " has too few records");
    }
    // Starts as zeros, so bytes outside the copied fields have a fixed value.
    swap::SwapRecordBytes swap_record{};
    std::memcpy(swap_record.data() + swap::kSwapFileNameOffset,
                record.data() + catalogue::kFileNameOffset, catalogue::kFileNameLength);
    std::memcpy(swap_record.data() + swap::kSwapDiskNameOffset,
                record.data() + catalogue::kDiskNameOffset, catalogue::kDiskNameLength);
    const std::size_t length = record[catalogue::kDescLengthOffset];
    for (std::size_t c = 0; c < catalogue::kDescriptionLength; ++c) {
      // Only the first DescLength characters count; the leftovers behind them become blanks. With
      // a length of 5, five bytes are copied and the rest of the field is blank.
      swap_record[swap::kSwapDescriptionOffset + c] =
          c < length ? record[catalogue::kDescriptionOffset + c] : std::uint8_t{' '};
    }
    // Copied as raw bytes, so the size keeps the byte order it has in the catalogue.
    std::memcpy(swap_record.data() + swap::kSwapFileSizeOffset,
                record.data() + catalogue::kFileSizeOffset, catalogue::kFileSizeLength);
    out.write(reinterpret_cast<const char*>(swap_record.data()),
              static_cast<std::streamsize>(swap_record.size()));
  }
  if (!out.flush()) throw std::runtime_error("cannot write " + to.string());
}

}  // namespace tp::bench
