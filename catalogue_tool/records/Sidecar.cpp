// SPDX-License-Identifier: MIT
#include "catalogue_tool/records/Sidecar.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <system_error>

#include "catalogue/CatalogueRecord.h"
#include "catalogue_tool/ToolError.h"
#include "catalogue_tool/files/InputFile.h"
#include "swap/SwapRecord.h"

namespace tp::catalogue_tool {
namespace {

// Writes and reads a file of checksums kept beside a record file: a header of fixed length, then
// one line of fixed length for each record, in record order. The header carries the record count
// and a SHA-1 over the names, disks and sizes, which ties the sums to their records. SidecarWriter
// digests records as it appends lines and fills in the header at Commit. SidecarReader checks the
// header at Open and gives lines in turn or by index; CheckBinding then compares the records'
// digest with the header's.
constexpr std::string_view kMagic = "tradepal-sums 1 records=";
constexpr std::string_view kDigestField = " names-sizes-sha1=";
constexpr std::size_t kBufferBytes = 1 << 20;
// A line is CRC-32, blank, SHA-1, blank, date and line end: 8 + 1 + 40 + 1 + 19 + 1 = 70
// characters. ParseLineSums relies on these positions.
constexpr std::size_t kCrcWidth = 8, kSha1Width = 40, kDateWidth = 19;
// The fields of dashes that say unknown.
constexpr std::string_view kNoCrc = "--------";
constexpr std::string_view kNoSha1 = "----------------------------------------";
constexpr std::string_view kNoDate = "-------------------";
static_assert(kNoCrc.size() == kCrcWidth && kNoSha1.size() == kSha1Width &&
              kNoDate.size() == kDateWidth);

struct Fields {
  std::size_t name, disk, size;
};

Fields FieldsOf(RecordKind kind) {
  if (kind == RecordKind::kCatalogue) {
    return {catalogue::kFileNameOffset, catalogue::kDiskNameOffset, catalogue::kFileSizeOffset};
  }
  // In a swap record the name starts at 0 and the disk at 12; the four size bytes at 53 to 56 end
  // its 57 bytes.
  return {0, 12, 53};
}

// Eight hex digits (either case) to four bytes, a word at a time: a line is read for every
// record of every comparison by content. False where one of them is no hex digit.
bool HexWord(const char* text, std::uint8_t* out) {
  // Multiplying a byte value by kOnes repeats it in all eight bytes.
  constexpr std::uint64_t kOnes = 0x0101010101010101u, kHigh = 0x8080808080808080u;
  std::uint64_t x = 0;
  std::memcpy(&x, text, 8);
  // Puts the first character in the lowest byte on either byte order, which the shifts below count
  // on.
  if constexpr (std::endian::native == std::endian::big) x = __builtin_bswap64(x);
  // The top bit of each byte: whether the byte is at least k (for bytes below 128 no carry
  // crosses into the next byte).
  const auto at_least = [](std::uint64_t v, std::uint64_t k) {
    // For '0' (0x30) this adds 0x50 to each byte: '5' (0x35) becomes 0x85 with the top bit set,
    // while '/' (0x2f) becomes 0x7f without it.
    return (v + (0x80 - k) * kOnes) & kHigh;
  };
  // Setting this bit turns A to F into a to f, so one range test covers both cases.
  const std::uint64_t lower = x | 0x20 * kOnes;
  const std::uint64_t digit = at_least(x, '0') & ~at_least(x, '9' + 1);
  const std::uint64_t letter = at_least(lower, 'a') & ~at_least(lower, 'f' + 1);
  // Bytes of 128 and above may have carried into their neighbours in the tests, so they are
  // refused here whatever digit and letter say.
  if ((x & kHigh) != 0 || (digit | letter) != kHigh) return false;
  // The low four bits of a digit are its value; a letter needs 9 more, as 'b' (0x62) gives 2 + 9 =
  // 11.
  const std::uint64_t value = (x & 0x0f * kOnes) + (letter >> 7) * 9;
  // Joins each first digit, shifted up, with the second from the next byte. "12345678" gives 0x12,
  // 0x34, 0x56 and 0x78, each in a 16-bit unit of its own; the next two steps close the gaps
  // between them.
  std::uint64_t pairs = ((value & 0x00ff00ff00ff00ffu) << 4) | ((value >> 8) & 0x00ff00ff00ff00ffu);
  pairs = (pairs | (pairs >> 8)) & 0x0000ffff0000ffffu;
  pairs = (pairs | (pairs >> 16)) & 0xffffffffu;
  for (std::size_t i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(pairs >> (8 * i));
  return true;
}

// Sixteen hex digits (either case) to eight bytes, all sixteen at once in a vector register;
// false where one of them is no hex digit.
bool HexSixteen(const char* text, std::uint8_t* out) {
  using Bytes = std::uint8_t __attribute__((vector_size(16)));
  using Pairs = std::uint16_t __attribute__((vector_size(16)));
  Bytes x;
  std::memcpy(&x, text, 16);
  const Bytes lower = x | 0x20;
  // A comparison of vectors gives 0xff in each byte where it holds and 0 elsewhere. The bytes are
  // unsigned, so those of 128 and above fail both upper bounds and need no test of their own.
  const Bytes digit = (x >= '0') & (x <= '9');
  const Bytes letter = (lower >= 'a') & (lower <= 'f');
  const Bytes valid = digit | letter;
  std::uint64_t halves[2];
  std::memcpy(halves, &valid, 16);
  // The AND of both halves is all ones only if all sixteen characters are digits.
  if ((halves[0] & halves[1]) != ~std::uint64_t{0}) return false;
  // letter is 0xff for a letter, so the mask adds 9 there and nothing to a digit.
  const Bytes value = (x & 0x0f) + (letter & 9);
  Pairs pairs;
  std::memcpy(&pairs, &value, 16);
  if constexpr (std::endian::native == std::endian::little) {
    // "4f" reads as 0x0f04 here: the low byte shifted up gives 0x40, and the high byte adds 0x0f
    // for 0x4f.
    pairs = ((pairs & 0xff) << 4) | (pairs >> 8);  // the first digit of a pair in its low byte
  } else {
    pairs = ((pairs >> 8) << 4) | (pairs & 0xff);
  }
  // Keeps the low byte of each of the eight units.
  const auto bytes = __builtin_convertvector(pairs, std::uint8_t __attribute__((vector_size(8))));
  std::memcpy(out, &bytes, 8);
  return true;
}

// Two hex digits a byte, count bytes (a multiple of 4); false where a digit is none.
bool HexBytes(const char* text, std::uint8_t* out, std::size_t count) {
  bool all = true;
  std::size_t at = 0;
  // For a SHA-1 of 20 bytes this runs at 0 and 8, and HexWord does the last four. A bad digit does
  // not stop the loops, so after false the contents of out must not be used.
  for (; at + 8 <= count; at += 8) all &= HexSixteen(text + 2 * at, out + at);
  for (; at < count; at += 4) all &= HexWord(text + 2 * at, out + at);
  return all;
}

ToolError NotBelonging(const std::string& sidecar, const std::string& file,
                       const std::string& why) {
  return ToolError(sidecar + " does not belong to " + file + " (" + why +
                   "); make the sums again or remove " + sidecar);
}

}  // namespace

std::size_t RecordLengthOf(RecordKind kind) {
  return kind == RecordKind::kCatalogue ? catalogue::kCatalogueRecordLength
                                        : swap::kSwapRecordLength;
}

std::filesystem::path SidecarPath(const std::filesystem::path& file) {
  std::error_code ec;
  // The sums stand beside the file that a link leads to, so each link to it finds the same ones.
  // If the link cannot be resolved, the name falls back to the link's own.
  if (file != "-" && std::filesystem::is_symlink(std::filesystem::symlink_status(file, ec))) {
    const std::filesystem::path target = std::filesystem::canonical(file, ec);
    if (!ec) return target.string() + ".sums";
  }
  return file.string() + ".sums";
}

// The bytes of a few hundred records go to the digest at once: a call of its own for each
// record's 27 bytes cost more than the SHA-1 of them.
constexpr std::size_t kDigestedBytes =
    catalogue::kFileNameLength + catalogue::kDiskNameLength + catalogue::kFileSizeLength;
constexpr std::size_t kPendingRecords = 512;

struct NamesDigest::Context {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  std::array<std::uint8_t, kDigestedBytes * kPendingRecords> pending;
  std::size_t pending_bytes = 0;
  ~Context() { EVP_MD_CTX_free(context); }
  void Flush() {
    // Also correct with nothing pending, when it adds no bytes to the digest.
    EVP_DigestUpdate(context, pending.data(), pending_bytes);
    pending_bytes = 0;
  }
};

NamesDigest::NamesDigest(RecordKind kind) : kind_(kind), context_(std::make_unique<Context>()) {
  // The null test comes first, so a failed allocation is never passed on to OpenSSL.
  if (!context_->context || EVP_DigestInit_ex(context_->context, EVP_sha1(), nullptr) != 1) {
    throw ToolError("cannot compute SHA-1 sums (OpenSSL)");
  }
}

NamesDigest::~NamesDigest() = default;

void NamesDigest::Add(const std::uint8_t* record) {
  const Fields fields = FieldsOf(kind_);
  Context& c = *context_;
  // The buffer's size is a whole multiple of one record's bytes, so it fills exactly and equality
  // is enough.
  if (c.pending_bytes == c.pending.size()) c.Flush();
  std::uint8_t* bytes = &c.pending[c.pending_bytes];
  // Always name, disk, size, wherever the record keeps them, so both kinds of record give the same
  // digest for the same field bytes.
  std::memcpy(bytes, record + fields.name, catalogue::kFileNameLength);
  std::memcpy(bytes + catalogue::kFileNameLength, record + fields.disk, catalogue::kDiskNameLength);
  std::memcpy(bytes + catalogue::kFileNameLength + catalogue::kDiskNameLength, record + fields.size,
              catalogue::kFileSizeLength);
  c.pending_bytes += kDigestedBytes;
  ++count_;
}

std::string NamesDigest::Hex() const {
  // Finalizing ends a digest, so it is done on a copy. The pending bytes go into the copy only and
  // stay pending here, which lets Add continue afterwards and Hex be called again.
  EVP_MD_CTX* copy = EVP_MD_CTX_new();
  std::array<std::uint8_t, 20> sha1{};
  unsigned int length = 0;
  const bool done =
      copy && EVP_MD_CTX_copy_ex(copy, context_->context) == 1 &&
      EVP_DigestUpdate(copy, context_->pending.data(), context_->pending_bytes) == 1 &&
      EVP_DigestFinal_ex(copy, sha1.data(), &length) == 1 && length == 20;
  EVP_MD_CTX_free(copy);
  if (!done) throw ToolError("cannot compute SHA-1 sums (OpenSSL)");
  return Sha1Hex(sha1);
}

std::string SumsLine(const RecordSums& sums) {
  std::string line;
  line.reserve(kSumsLineLength);
  line += sums.sums ? Crc32Hex(sums.sums->crc32) : std::string(kCrcWidth, '-');
  line += ' ';
  line += sums.sums ? Sha1Hex(sums.sums->sha1) : std::string(kSha1Width, '-');
  line += ' ';
  // A text that is no date is written as unknown, because ParseLineSums would refuse the line
  // otherwise.
  line += IsDate(sums.date) ? sums.date : std::string(kDateWidth, '-');
  line += '\n';
  return line;
}

std::optional<RecordSums> ParseSumsLine(std::string_view line) {
  RecordSums sums;
  if (!ParseLineSums(line, sums.sums)) return std::nullopt;
  // ParseLineSums has already checked the length, so this cannot start past the end.
  const std::string_view date = line.substr(50, kDateWidth);
  if (date != kNoDate) sums.date = std::string(date);
  return sums;
}

bool ParseLineSums(std::string_view line, std::optional<ContentSums>& sums) {
  // The length is tested first, which keeps the fixed positions after it in range.
  if (line.size() != kSumsLineLength || line[8] != ' ' || line[49] != ' ' || line[69] != '\n') {
    return false;
  }
  const std::string_view crc = line.substr(0, kCrcWidth), sha1 = line.substr(9, kSha1Width),
                         date = line.substr(50, kDateWidth);
  if (date != kNoDate && !IsDate(date)) return false;
  const bool no_crc = crc == kNoCrc, no_sha1 = sha1 == kNoSha1;
  // Both sums are known or neither is; a line with just one of them is malformed.
  if (no_crc != no_sha1) return false;
  // From here on a false result leaves sums empty, while the earlier ones leave it untouched.
  sums.reset();
  if (no_crc) return true;
  // Hex digits by a table: a line is read for every record of every comparison by content.
  ContentSums parsed;
  std::uint8_t bytes[4];
  if (!HexBytes(crc.data(), bytes, 4) || !HexBytes(sha1.data(), parsed.sha1.data(), 20)) {
    return false;
  }
  // The first digits are the highest: "12345678" becomes 0x12345678.
  parsed.crc32 = std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
                 std::uint32_t{bytes[2]} << 8 | bytes[3];
  sums = parsed;
  return true;
}

SidecarWriter::SidecarWriter(const std::filesystem::path& path, RecordKind kind)
    : path_(path), digest_(kind) {
  // O_EXCL makes this fail when the path already exists, so no existing file is overwritten.
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd_ < 0) throw ToolError("cannot make " + path.string() + ": " + SystemReason());
  writer_.emplace(fd_, path.string(), kBufferBytes);
  // Holds the header's place with blanks, as the count and digest are known only at the end. Open
  // refuses a file still in this state, since it lacks the opening words.
  writer_->Append(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(std::string(kSumsHeaderLength, ' ').data()),
      kSumsHeaderLength));
}

SidecarWriter::~SidecarWriter() {
  if (fd_ >= 0) ::close(fd_);
}

void SidecarWriter::Add(const std::uint8_t* record, const RecordSums& sums) {
  AddLine(record, SumsLine(sums));
}

// The line has to have the full fixed length with its line end, and lines have to come in record
// order: Open works out the file's size from the count, and At finds a line by multiplying.
void SidecarWriter::AddLine(const std::uint8_t* record, std::string_view line) {
  digest_.Add(record);
  writer_->Append(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(line.data()),
                                                line.size()));
}

void SidecarWriter::Commit() {
  // The buffered bytes include the blank header, so they have to reach the file before the real
  // one is written over it.
  writer_->Flush();
  std::string header = std::string(kMagic) + std::to_string(digest_.Count()) +
                       std::string(kDigestField) + digest_.Hex();
  // Pads with blanks so that the header ends exactly where the first line begins.
  header.resize(kSumsHeaderLength - 1, ' ');
  header += '\n';
  if (::pwrite(fd_, header.data(), header.size(), 0) != static_cast<ssize_t>(header.size()) ||
      ::fsync(fd_) != 0) {
    throw ToolError("cannot write " + path_.string() + ": " + SystemReason());
  }
  const int fd = fd_;
  // Cleared before close, so the destructor does not close the same descriptor again if this
  // throws.
  fd_ = -1;
  if (::close(fd) != 0) throw ToolError("cannot write " + path_.string() + ": " + SystemReason());
}

// Null means that there are no sums: the input is standard input or the sidecar does not exist.
// Other failures throw, so a damaged sidecar is not taken for a missing one.
std::unique_ptr<SidecarReader> SidecarReader::Open(const std::string& file, RecordKind kind) {
  if (file == "-") return nullptr;
  const std::string name = SidecarPath(file).string();
  // Without O_NONBLOCK, opening a pipe that has no writer would wait here; the check for a regular
  // file then refuses it.
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) return nullptr;
    throw ToolError(name + ": cannot open: " + SystemReason());
  }
  // The reader owns the descriptor from here on, so each throw below closes it.
  std::unique_ptr<SidecarReader> reader(new SidecarReader(file, name, fd, kind));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    throw ToolError(name + ": not a regular file; no sums of " + file + " read");
  }
  char header[kSumsHeaderLength];
  const ssize_t got = ::pread(fd, header, sizeof header, 0);
  const std::string_view text(header, got > 0 ? static_cast<std::size_t>(got) : 0);
  const auto refuse = [&] {
    return ToolError(name + ": not the sums of a catalogue (its first line); " + file +
                     " used without them would be a guess, so nothing was done");
  };
  if (text.size() != kSumsHeaderLength || !text.starts_with(kMagic) || text.back() != '\n') {
    throw refuse();
  }
  const std::size_t at = text.find(kDigestField);
  if (at == std::string_view::npos) throw refuse();
  const std::string_view count = text.substr(kMagic.size(), at - kMagic.size());
  const auto [end, ec] = std::from_chars(count.data(), count.data() + count.size(), reader->count_);
  // The number has to fill the whole text between the two markers. from_chars accepts a minus
  // sign, hence the test for negative counts.
  if (ec != std::errc() || end != count.data() + count.size() || reader->count_ < 0) {
    throw refuse();
  }
  reader->digest_ = std::string(text.substr(at + kDigestField.size(), kSha1Width));
  if (!ParseSha1(reader->digest_)) throw refuse();
  // With 70 characters a line, three records need the header and 210 bytes more. Any other size
  // means lines were lost or added.
  const auto expected = static_cast<std::uint64_t>(kSumsHeaderLength) +
                        static_cast<std::uint64_t>(reader->count_) * kSumsLineLength;
  if (static_cast<std::uint64_t>(st.st_size) != expected) {
    throw ToolError(name + ": cut or changed (" + std::to_string(st.st_size) + " bytes where " +
                    std::to_string(reader->count_) + " records need " + std::to_string(expected) +
                    "); not used with " + file);
  }
  // pread left the file position at the start, and the line reader reads from the current
  // position.
  if (::lseek(fd, static_cast<off_t>(kSumsHeaderLength), SEEK_SET) < 0) throw refuse();
  reader->lines_.emplace(fd, name, kSumsLineLength, kBufferBytes);
  return reader;
}

void SidecarReader::Rewind() {
  // The old reader goes first, and with it the lines it had buffered; the new one starts at the
  // first line.
  lines_.reset();
  if (::lseek(fd_, static_cast<off_t>(kSumsHeaderLength), SEEK_SET) < 0) {
    throw ToolError(name_ + ": cannot read: " + SystemReason());
  }
  lines_.emplace(fd_, name_, kSumsLineLength, kBufferBytes);
  read_ = 0;
}

SidecarReader::SidecarReader(std::string file, std::string name, int fd, RecordKind kind)
    : file_(std::move(file)), name_(std::move(name)), fd_(fd), kind_(kind) {}

SidecarReader::~SidecarReader() {
  ::close(fd_);
}

std::string_view SidecarReader::NextUncheckedLine() {
  const std::uint8_t* line = lines_->Next();
  if (line == nullptr) {
    throw ToolError(name_ + ": ends before record " + std::to_string(read_ + 1) + " of " + file_);
  }
  // All the sequential methods come through here and share this position, so each call uses up one
  // record's line.
  ++read_;
  return {reinterpret_cast<const char*>(line), kSumsLineLength};
}

ToolError SidecarReader::Malformed() const {
  return ToolError(name_ + ": line " + std::to_string(read_ + 1) +
                   " is not a line of sums; not used with " + file_);
}

RecordSums SidecarReader::Next() {
  const auto sums = ParseSumsLine(NextUncheckedLine());
  if (!sums) throw Malformed();
  return *sums;
}

// An empty result means that the line marks its sums as unknown; a malformed line throws instead.
std::optional<ContentSums> SidecarReader::NextSums() {
  std::optional<ContentSums> sums;
  if (!ParseLineSums(NextUncheckedLine(), sums)) throw Malformed();
  return sums;
}

std::string_view SidecarReader::NextCheckedLine() {
  return CheckedLine(NextUncheckedLine());
}

// An error names the line last read, so the line has to be checked before another one is taken.
std::string_view SidecarReader::CheckedLine(std::string_view line) const {
  std::optional<ContentSums> sums;
  if (!ParseLineSums(line, sums)) throw Malformed();
  return line;
}

RecordSums SidecarReader::At(std::int64_t index) const {
  char line[kSumsLineLength];
  const auto offset = static_cast<off_t>(kSumsHeaderLength) +
                      static_cast<off_t>(index) * static_cast<off_t>(kSumsLineLength);
  // An index out of range skips the read and ends in the same error as a short one. pread does not
  // move the file position, so the sequential reading goes on undisturbed.
  const ssize_t got = index < 0 || index >= count_ ? 0 : ::pread(fd_, line, sizeof line, offset);
  if (got != static_cast<ssize_t>(sizeof line)) {
    throw ToolError(name_ + ": cannot read the sums of record " + std::to_string(index + 1));
  }
  const auto sums = ParseSumsLine({line, sizeof line});
  if (!sums) {
    throw ToolError(name_ + ": line " + std::to_string(index + 2) +
                    " is not a line of sums; not used with " + file_);
  }
  return *sums;
}

// digest has to have been given each record of the file, in order. The counts are compared first,
// which gives a clearer message than differing digests would.
void SidecarReader::CheckBinding(const NamesDigest& digest) const {
  if (digest.Count() != count_) {
    throw NotBelonging(name_, file_,
                       "made for " + std::to_string(count_) + " records, " + file_ + " has " +
                           std::to_string(digest.Count()));
  }
  if (digest.Hex() != digest_) {
    throw NotBelonging(name_, file_, "made for other names or sizes than " + file_ + " holds");
  }
}

void SidecarReader::CheckAgainstFile() const {
  // Reads the records through a descriptor of its own, from the start of the file, so it does not
  // disturb the reading of lines.
  const int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw ToolError(file_ + ": cannot open: " + SystemReason());
  NamesDigest digest(kind_);
  try {
    RecordReader records(fd, file_, RecordLengthOf(kind_), kBufferBytes);
    for (const std::uint8_t* record = records.Next(); record != nullptr; record = records.Next()) {
      digest.Add(record);
    }
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
  CheckBinding(digest);
}

}  // namespace tp::catalogue_tool
