// SPDX-License-Identifier: MIT
#include "catalogue_tool/sources/DataSums.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <memory>
#include <vector>

#include "catalogue_tool/ToolError.h"

namespace tp::catalogue_tool {
namespace {

// Reads a file once from start to end and feeds each chunk to both a CRC-32 and a SHA-1. The date
// is taken before the first read, so it stays in the result when reading stops early. Sums are
// stored only once the loop has reached the file's size: a failed read goes into unread instead,
// while a digest that cannot be set up or finished throws.
constexpr std::size_t kChunkBytes = 256 * 1024;

struct ContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

}  // namespace

RecordSums ReadSums(ByteReader& file, std::string& unread) {
  RecordSums result;
  if (const auto modified = file.ModifiedTime()) result.date = DateOf(*modified);
  const std::unique_ptr<EVP_MD_CTX, ContextFree> sha1(EVP_MD_CTX_new());
  if (!sha1 || EVP_DigestInit_ex(sha1.get(), EVP_sha1(), nullptr) != 1) {
    throw ToolError("cannot compute SHA-1 sums (OpenSSL)");
  }
  uLong crc = crc32(0, nullptr, 0);
  std::vector<char> buffer(kChunkBytes);
  const std::uint64_t size = file.Size();
  std::uint64_t done = 0;
  try {
    while (done < size) {
      const std::size_t got = file.ReadAt(done, buffer);
      // Without this exit a read of zero bytes would leave done where it is and the loop would not
      // end.
      if (got == 0) {
        unread = "its data ends before its size";
        return result;
      }
      crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(got));
      EVP_DigestUpdate(sha1.get(), buffer.data(), got);
      done += got;
    }
  } catch (const ToolError& error) {
    unread = error.what();
    return result;
  }
  ContentSums sums;
  sums.crc32 = static_cast<std::uint32_t>(crc);
  unsigned int length = 0;
  // A SHA-1 is 20 bytes long.
  if (EVP_DigestFinal_ex(sha1.get(), sums.sha1.data(), &length) != 1 || length != 20) {
    throw ToolError("cannot compute SHA-1 sums (OpenSSL)");
  }
  result.sums = sums;
  return result;
}

}  // namespace tp::catalogue_tool
