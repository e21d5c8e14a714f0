// SPDX-License-Identifier: MIT
// The mutator of tools/fuzz-images.sh: writes COUNT damaged copies of a disk image, each the
// seed with a few of its bytes changed the ways damage and hostile hands change them (bits
// flipped, fields set to edge values, runs zeroed or copied from elsewhere, the end cut off),
// most of them in the regions given, where the file systems keep their structures (the first
// 96 KiB when none are given). The same seed number gives the same copies.
//
//   mutate-image SEED_IMAGE OUT_PREFIX COUNT SEED_NUMBER [OFFSET:LENGTH...]
//
// writes OUT_PREFIX-0.img ... OUT_PREFIX-(COUNT-1).img.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

struct Region {
  std::size_t offset, length;
};

constexpr std::uint32_t kEdges[] = {0,       1,          2,          0x7f,       0x80,
                                    0xff,    0x100,      0x7fff,     0x8000,     0xffff,
                                    0x10000, 0x7fffffff, 0x80000000, 0xfffffffe, 0xffffffff};

std::uint32_t Big32(const Bytes& image, std::size_t at) {
  return at + 4 > image.size()
             ? 0
             : (std::uint32_t{image[at]} << 24 | std::uint32_t{image[at + 1]} << 16 |
                std::uint32_t{image[at + 2]} << 8 | image[at + 3]);
}

// The fields hostile hands aim at: of every ISO 9660 directory record its length, extent, size,
// flags and name length, and the length of each of its System Use entries; of every FAT folder
// entry in the regions its first byte, attributes, first cluster and size.
std::vector<std::size_t> Targets(const Bytes& image, const std::vector<Region>& regions) {
  std::vector<std::size_t> targets;
  constexpr std::size_t kSector = 2048, kPvd = 16 * kSector;
  if (image.size() > kPvd + 190 && image[kPvd] == 1 && image[kPvd + 1] == 'C') {
    std::vector<std::pair<std::size_t, std::size_t>> folders{
        {std::size_t{Big32(image, kPvd + 156 + 6)} * kSector, Big32(image, kPvd + 156 + 14)}};
    for (std::size_t f = 0; f < folders.size() && f < 4096; ++f) {
      const auto [extent, length] = folders[f];
      for (std::size_t at = extent; at < extent + length && at + 34 < image.size();) {
        const std::size_t record_length = image[at];
        if (record_length < 34) {
          at = (at / kSector + 1) * kSector;
          continue;
        }
        for (const std::size_t field : {0, 2, 6, 10, 14, 25, 32}) targets.push_back(at + field);
        const std::size_t name_length = image[at + 32];
        if ((image[at + 25] & 2) != 0 && !(name_length == 1 && image[at + 33] <= 1)) {
          folders.emplace_back(std::size_t{Big32(image, at + 6)} * kSector, Big32(image, at + 14));
        }
        for (std::size_t su = at + 33 + name_length + (name_length % 2 == 0 ? 1 : 0);
             su + 4 <= at + record_length && image[su + 2] >= 4; su += image[su + 2]) {
          targets.push_back(su + 2);
          if (image[su] == 'C' && image[su + 1] == 'E') targets.push_back(su + 8);
        }
        at += record_length;
      }
    }
    return targets;
  }
  for (const Region& region : regions) {
    for (std::size_t at = region.offset / 32 * 32;
         at + 32 <= region.offset + region.length && at + 32 <= image.size(); at += 32) {
      const unsigned char first = image[at], attributes = image[at + 11];
      const bool name = first > 0x20 && first != 0xe5 && first < 0x7f;
      if (name && (attributes == 0x10 || attributes == 0x20 || attributes == 0x08)) {
        for (const std::size_t field : {0, 11, 20, 26, 28}) targets.push_back(at + field);
      }
    }
  }
  return targets;
}

class Mutator {
 public:
  Mutator(const Bytes& seed, std::uint64_t number, std::vector<Region> regions)
      : seed_(seed),
        random_(number),
        regions_(std::move(regions)),
        targets_(Targets(seed_, regions_)) {}

  Bytes Next() {
    Bytes image = seed_;
    const int changes = 1 + static_cast<int>(Below(8));
    for (int i = 0; i < changes; ++i) Change(image);
    return image;
  }

 private:
  std::uint64_t Below(std::uint64_t bound) {
    return bound == 0 ? 0 : std::uniform_int_distribution<std::uint64_t>(0, bound - 1)(random_);
  }

  // Where the structures are: mostly in one of the regions (a floppy's boot sector, FATs and
  // root, a CD's volume descriptors, path tables and first folders), else anywhere.
  std::size_t Place(const Bytes& image) {
    if (Below(4) == 0 || regions_.empty()) return static_cast<std::size_t>(Below(image.size()));
    const Region& region = regions_[Below(regions_.size())];
    const std::size_t at = region.offset + static_cast<std::size_t>(Below(region.length));
    return at < image.size() ? at : static_cast<std::size_t>(Below(image.size()));
  }

  void Put(Bytes& image, std::size_t at, std::uint32_t value, int width, bool big) {
    for (int i = 0; i < width && at + static_cast<std::size_t>(i) < image.size(); ++i) {
      const int shift = 8 * (big ? width - 1 - i : i);
      image[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(value >> shift);
    }
  }

  void Change(Bytes& image) {
    if (image.empty()) return;
    if (!targets_.empty() && Below(3) == 0) {  // a field aimed at, set to an edge value
      const std::size_t at = targets_[Below(targets_.size())];
      const std::uint32_t value =
          Below(2) != 0 ? kEdges[Below(std::size(kEdges))] : static_cast<std::uint32_t>(Below(256));
      Put(image, at, value, Below(2) != 0 ? 1 : 4, /*big=*/Below(2) != 0);
      return;
    }
    const std::size_t at = Place(image);
    switch (Below(7)) {
      case 0:  // bits flipped
        image[at] ^= static_cast<unsigned char>(1u << Below(8));
        break;
      case 1:  // a byte of noise
        image[at] = static_cast<unsigned char>(Below(256));
        break;
      case 2:
      case 3: {  // a field set to an edge value, in either byte order (ISO 9660 keeps both)
        const int widths[] = {1, 2, 4};
        const int width = widths[Below(3)];
        const std::uint32_t value = kEdges[Below(std::size(kEdges))];
        const bool both = width > 1 && Below(2) != 0;
        Put(image, at, value, width, /*big=*/false);
        if (both) Put(image, at + static_cast<std::size_t>(width), value, width, /*big=*/true);
        break;
      }
      case 4: {  // a run zeroed
        const std::size_t length = 1 + static_cast<std::size_t>(Below(Below(2) ? 32 : 2048));
        for (std::size_t i = at; i < at + length && i < image.size(); ++i) image[i] = 0;
        break;
      }
      case 5: {  // a run copied from elsewhere (an entry doubled, a folder linked twice)
        const std::size_t from = Place(image);
        const std::size_t length = 1 + static_cast<std::size_t>(Below(64));
        for (std::size_t i = 0; i < length && at + i < image.size() && from + i < image.size();
             ++i) {
          image[at + i] = image[from + i];
        }
        break;
      }
      default:  // the end cut off, now and then
        if (Below(8) == 0) image.resize(at + 1);
        break;
    }
  }

  const Bytes& seed_;
  std::mt19937_64 random_;
  std::vector<Region> regions_;
  std::vector<std::size_t> targets_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(
        stderr, "usage: mutate-image SEED_IMAGE OUT_PREFIX COUNT SEED_NUMBER [OFFSET:LENGTH...]\n");
    return 2;
  }
  std::vector<Region> regions;
  for (int i = 5; i < argc; ++i) {
    char* colon = nullptr;
    const std::size_t offset = std::strtoull(argv[i], &colon, 10);
    if (*colon != ':') {
      std::fprintf(stderr, "mutate-image: %s is no OFFSET:LENGTH\n", argv[i]);
      return 2;
    }
    regions.push_back({offset, std::strtoull(colon + 1, nullptr, 10)});
  }
  if (regions.empty()) regions.push_back({0, 96 * 1024});
  std::ifstream in(argv[1], std::ios::binary);
  const Bytes seed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.eof() && !in) {
    std::fprintf(stderr, "mutate-image: cannot read %s\n", argv[1]);
    return 1;
  }
  const long count = std::strtol(argv[3], nullptr, 10);
  Mutator mutator(seed, std::strtoull(argv[4], nullptr, 10), regions);
  for (long i = 0; i < count; ++i) {
    const Bytes image = mutator.Next();
    const std::string name = std::string(argv[2]) + "-" + std::to_string(i) + ".img";
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()),
              static_cast<std::streamsize>(image.size()));
    if (!out) {
      std::fprintf(stderr, "mutate-image: cannot write %s\n", name.c_str());
      return 1;
    }
  }
  return 0;
}
