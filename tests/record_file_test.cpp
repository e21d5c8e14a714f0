// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueRecord.h"
#include "catalogue/RecordFile.h"
#include "run/Failures.h"
#include "support/AsNobody.h"
#include "support/CatalogueBuilder.h"
#include "support/Harness.h"

namespace tp {
namespace {

namespace fs = std::filesystem;
using catalogue::CatalogueRecord;
using catalogue::RecordFile;

// A failed open throws std::runtime_error and not FileFailure, so a broken fixture cannot satisfy
// an expectation of FileFailure below.
RecordFile OpenForReading(const fs::path& path, std::size_t record_length) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + path.string());
  return RecordFile(fd, record_length, path);
}

std::string NameOf(const RecordFile& file) {
  return std::string(CatalogueRecord(file.Record()).FileName());
}

// Looks at the current record from index from to its end. A from at or past the record's size
// gives true without looking at a byte, so the answer means something only while the record keeps
// its full length.
bool AllZero(const RecordFile& file, std::size_t from = 0) {
  for (std::size_t i = from; i < file.Record().size(); ++i) {
    if (file.Record()[i] != 0) return false;
  }
  return true;
}

TEST(DecodeFileSize, UnsignedLittleEndianRoundedToSingle) {
  struct Case {
    catalogue::FileSizeBytes bytes;
    float size;
  };
  // The lowest byte comes first: 00 80 00 00 is 0x80 x 256 = 32768, and FF FF FF FF must not turn
  // into -1. A float has 24 significant bits, so 4294967295 becomes 4294967296.
  const Case cases[] = {
      {{0xFF, 0xFF, 0x00, 0x00}, 65535.0f},      {{0x00, 0x00, 0x01, 0x00}, 65536.0f},
      {{0x00, 0x80, 0x00, 0x00}, 32768.0f},      {{0x00, 0x00, 0x00, 0x01}, 16777216.0f},
      {{0x01, 0x00, 0x00, 0x01}, 16777216.0f},  // 2^24 + 1 rounds to 2^24
      {{0x03, 0x00, 0x00, 0x01}, 16777220.0f},  // 2^24 + 3: the tie goes to the even value
      {{0xFF, 0xFF, 0xFF, 0xFF}, 4294967296.0f},
  };
  // Exact comparison is right here because each expected value can be held in a float without
  // rounding.
  for (const Case& c : cases) EXPECT_EQ(catalogue::DecodeFileSize(c.bytes), c.size) << c.size;
}

TEST(DecodeDescription, TakesDescLengthCharactersAndPads) {
  const std::string text = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";  // 30 characters
  struct Case {
    std::uint8_t desc_length;
    std::string expected;
  };
  // Length 0 ignores the stored text and gives 30 spaces. Length 29 drops the final "3" and pads
  // one space, so the result stays 30 characters wide.
  const Case cases[] = {
      {0, std::string(30, ' ')},
      {29, text.substr(0, 29) + " "},
      {30, text},
  };
  for (const Case& c : cases) {
    const std::string bytes = test::CatalogueRecordBytes({"N", "D", 0, text, c.desc_length});
    const CatalogueRecord record(
        {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    EXPECT_EQ(catalogue::DecodeDescription(record), c.expected) << int{c.desc_length};
  }
  // One more than the 30 characters of the text. The record is built outside the expectation, so
  // only the decoding itself can meet it.
  const std::string bytes = test::CatalogueRecordBytes({"N", "D", 0, text, 31});
  const CatalogueRecord record({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  EXPECT_THROW(catalogue::DecodeDescription(record), FileFailure);
}

TEST(RecordFile, RecordNumbersRoundHalfToEven) {
  test::TempDir dir;
  test::CatalogueBuilder b;
  b.AddNumbered(5);
  b.WriteTo(dir / "CAT.DTA");
  RecordFile file = OpenForReading(dir / "CAT.DTA", 88);
  // Record numbers start at 1. 0.5 and -0.5 are ties that go to the even value 0, and 0.49 rounds
  // down to 0, so they are refused just like 0.0.
  for (double bad : {0.0, -8.0, 0.5, 0.49, -0.5}) {
    EXPECT_THROW(RecordFile::RoundRecordNumber(bad), FileFailure) << bad;
  }
  struct Case {
    double n;
    std::int64_t record;
  };
  // 1.5 and 2.5 both give 2, where rounding halves up would give 3 for the second. 4.6 is no tie
  // and gives 5, the last record of the file.
  for (const Case c : {Case{1.5, 2}, Case{2.5, 2}, Case{3.5, 4}, Case{1.0, 1}, Case{4.6, 5}}) {
    const std::int64_t r = RecordFile::RoundRecordNumber(c.n);
    EXPECT_EQ(r, c.record) << c.n;
    file.ReadAt(r);
    EXPECT_EQ(NameOf(file), test::NumberedName(static_cast<int>(c.record))) << c.n;
    EXPECT_EQ(file.CurrentRecord(), c.record) << c.n;
  }
  // ReadAt checks the number itself, so a caller that skips RoundRecordNumber is refused too.
  EXPECT_THROW(file.ReadAt(0), FileFailure);
  EXPECT_THROW(file.ReadAt(-8), FileFailure);
}

TEST(RecordFile, HundredByteFile) {
  test::TempDir dir;
  test::CatalogueBuilder b;
  b.Add("FIRST.DAT", "DISK", 1);
  // One whole record of 88 bytes plus the first 12 bytes of a second make the 100 bytes.
  b.Raw(test::CatalogueRecordBytes({"SECOND.DAT", "DISK", 2, "", std::nullopt}).substr(0, 12));
  b.WriteTo(dir / "CAT.DTA");
  RecordFile file = OpenForReading(dir / "CAT.DTA", 88);
  EXPECT_TRUE(file.AtEnd());  // before the first read
  // The record count keeps its fraction, about 1.14, while the row count takes the partial record
  // as a full row.
  EXPECT_DOUBLE_EQ(file.RecordCount(), 100.0 / 88.0);
  EXPECT_EQ(file.RowCount(), 2);

  file.ReadNext();
  EXPECT_EQ(NameOf(file), "FIRST.DAT   ");
  EXPECT_FALSE(file.AtEnd());

  file.ReadNext();
  EXPECT_TRUE(file.AtEnd());
  // One byte precedes the name in a record, so the 12 bytes present hold 11 characters of it. The
  // twelfth character is fill, a zero and not the space that the whole record would have there.
  EXPECT_EQ(NameOf(file), std::string("SECOND.DAT ") + std::string(1, '\0'));
  // The rest must be zero and not what FIRST.DAT left in the buffer from the read before.
  EXPECT_TRUE(AllZero(file, 12));

  // Record 7 would start at byte 6 x 88 = 528, far past byte 100. That is an end of file with a
  // zeroed record, not a failure.
  file.ReadAt(7);
  EXPECT_TRUE(file.AtEnd());
  EXPECT_TRUE(AllZero(file));

  file.ReadAt(1);  // a complete read clears the end flag again
  EXPECT_FALSE(file.AtEnd());
}

TEST(RecordFile, ByteOffsetsBeyond32BitsFail) {
  test::TempDir dir;
  test::CatalogueBuilder b;
  b.AddNumbered(1);
  b.WriteTo(dir / "CAT.DTA");
  RecordFile file = OpenForReading(dir / "CAT.DTA", 88);
  // 4294967295 / 88 is 48806446, so last is 48806447 and starts at byte 4294967248. The record
  // after it would start at 4294967336, which is above 4294967295.
  const std::int64_t last = 4294967295 / 88 + 1;  // (last - 1) x 88 still fits
  file.ReadAt(last);
  EXPECT_TRUE(AllZero(file));
  // Caught by hand because the failure's subject is checked as well as its type.
  try {
    file.ReadAt(last + 1);
    ADD_FAILURE() << "read past 32 bits";
  } catch (const FileFailure& failure) {
    EXPECT_EQ(failure.detail.subject, (dir / "CAT.DTA").string());  // the file is named
  }
  EXPECT_THROW(file.ReadAt(INT64_MAX), FileFailure);  // never wraps round to a small offset
}

// Reading through the read-ahead window gives what one read per record gives, in any order,
// for records of 88 and of 57 bytes, over a file larger than the window (records straddle
// its page-aligned ends).
TEST(RecordFile, ReadAheadMatchesSingleReads) {
  test::TempDir dir;
  for (std::size_t length : {std::size_t{88}, std::size_t{57}}) {
    std::string bytes;
    // The 30 extra bytes are shorter than either record length, so the file ends in a partial
    // record.
    for (std::size_t i = 0; i < 6000 * length + 30; ++i) {
      // i * 7 alone repeats every 256 bytes. The i / 251 term shifts the pattern, so a read that
      // is off by 256 bytes shows up as a mismatch.
      bytes += static_cast<char>((i * 7 + i / 251) % 256);
    }
    test::WriteFile(dir / "F", bytes);
    RecordFile file = OpenForReading(dir / "F", length);
    // 6000 whole records and the partial one, so 6001.
    const auto rows = static_cast<std::int64_t>(bytes.size() / length + 1);
    std::vector<std::int64_t> order;
    // First straight through to two records past the end, then backwards in steps of 37, so that
    // reads also go to places before the one last read.
    for (std::int64_t r = 1; r <= rows + 2; ++r) order.push_back(r);
    for (std::int64_t r = rows + 2; r >= 1; r -= 37) order.push_back(r);
    for (std::int64_t r : order) {
      file.ReadAt(r);
      const std::size_t offset = static_cast<std::size_t>(r - 1) * length;
      // substr throws when the offset lies beyond the string, so records past the end are given an
      // empty expectation.
      std::string expected = offset < bytes.size() ? bytes.substr(offset, length) : "";
      // Must be taken before the resize below, which makes the length full in each case.
      const bool short_read = expected.size() < length;
      expected.resize(length, '\0');
      const std::string got(reinterpret_cast<const char*>(file.Record().data()), length);
      ASSERT_EQ(got, expected) << "length " << length << " record " << r;
      ASSERT_EQ(file.AtEnd(), short_read) << "length " << length << " record " << r;
      // The whole records held from the current one on are the file's bytes there.
      const auto run = file.RecordsFromCurrent();
      ASSERT_EQ(run.empty(), short_read) << "length " << length << " record " << r;
      ASSERT_EQ(run.size() % length, 0u);
      if (!run.empty()) {
        ASSERT_EQ(std::string(reinterpret_cast<const char*>(run.data()), run.size()),
                  bytes.substr(offset, run.size()))
            << "length " << length << " record " << r;
      }
    }
  }
}

TEST(RecordFile, LengthIsAskedAfresh) {
  test::TempDir dir;
  test::CatalogueBuilder b;
  b.AddNumbered(2);
  b.WriteTo(dir / "CAT.DTA");
  RecordFile file = OpenForReading(dir / "CAT.DTA", 88);
  file.ReadAt(3);
  EXPECT_TRUE(file.AtEnd());
  // The builder keeps its first two records, so the file now has three. Numbering starts again,
  // which is why the third is named NumberedName(1).
  b.AddNumbered(1);
  b.WriteTo(dir / "CAT.DTA");
  EXPECT_DOUBLE_EQ(file.RecordCount(), 3.0);
  // Record 3 was already read as missing. Dropping the window makes the next read go to the file
  // and not to bytes held from before it grew.
  file.DropReadAhead();
  file.ReadAt(3);
  EXPECT_FALSE(file.AtEnd());
  EXPECT_EQ(NameOf(file), test::NumberedName(1));
}

// Opening files as the catalogue operations do, outside the menus.
class OpenCatalogueTest : public ::testing::Test {
 protected:
  RecordFile Open(std::string_view path) { return catalogue::OpenCatalogue(h.ctx, "C", path); }
  // The host's path for a file on drive C. Tests place files through it and open them by their
  // drive path: "ARKIVAR/EMPTY.DTA" here is "\ARKIVAR\EMPTY.DTA" there.
  fs::path File(std::string_view relative) { return h.DriveFile('c', relative); }
  test::Harness h;
};

TEST_F(OpenCatalogueTest, MissingOrEmptyFileLeavesNothingBehind) {
  // The folder has to exist: a missing folder raises FileFailure, while a missing file in an
  // existing one raises RouteEntry.
  fs::create_directories(File("ARKIVAR"));
  try {
    Open("\\ARKIVAR\\ARKIVAR.DTA");
    FAIL() << "a missing catalogue was opened";
  } catch (const RouteEntry& entry) {
    EXPECT_EQ(entry.route, ErrorRoute::kFileErrorWithDiscard);
  }
  EXPECT_TRUE(fs::is_empty(File("ARKIVAR")));

  // An empty file counts as a missing catalogue, and the attempt to open it also removes it.
  test::WriteFile(File("ARKIVAR/EMPTY.DTA"), "");
  EXPECT_THROW(Open("\\ARKIVAR\\EMPTY.DTA"), RouteEntry);
  EXPECT_FALSE(fs::exists(File("ARKIVAR/EMPTY.DTA")));
}

TEST_F(OpenCatalogueTest, UnusableNamesFailAndCreateNothing) {
  fs::create_directories(File("ARKIVAR"));
  fs::create_directories(File("ARKIVAR/FOLDER.DTA"));
  for (const char* path : {"\\NOFOLDER\\ARKIVAR.DTA", "\\ARKIVAR\\BAD*.DTA", "\\ARKIVAR\\", "",
                           "\\ARKIVAR\\FOLDER.DTA"}) {
    EXPECT_THROW(Open(path), FileFailure) << path;
  }
  EXPECT_THROW(catalogue::OpenCatalogue(h.ctx, "Q", "\\ARKIVAR.DTA"), FileFailure);
  EXPECT_THROW(catalogue::OpenCatalogue(h.ctx, "?", "\\ARKIVAR.DTA"), FileFailure);
  // The single entry is FOLDER.DTA, made above, so none of the refused names left a file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(File("ARKIVAR")), fs::directory_iterator()), 1);
  EXPECT_TRUE(fs::is_directory(File("ARKIVAR/FOLDER.DTA")));
}

// Catalogues are read through symbolic links, but nothing is ever created through one, nor
// outside the drive's folder.
TEST_F(OpenCatalogueTest, NothingIsCreatedThroughALinkOrOutsideTheDrive) {
  test::TempDir outside;
  fs::create_directories(File(""));
  test::CatalogueBuilder b;
  b.AddNumbered(1);
  b.WriteTo(outside / "real.dta");
  fs::create_symlink(outside / "real.dta", File("LINKED.DTA"));
  RecordFile linked = Open("\\LINKED.DTA");
  linked.ReadNext();
  EXPECT_EQ(NameOf(linked), test::NumberedName(1));
  linked.Close();

  // A link to nothing is a missing catalogue; the link stays and its target is not made.
  fs::create_symlink(outside / "target.dta", File("DANGLING.DTA"));
  try {
    Open("\\DANGLING.DTA");
    ADD_FAILURE() << "a link to nothing was opened";
  } catch (const RouteEntry& entry) {
    EXPECT_EQ(entry.route, ErrorRoute::kFileErrorWithDiscard);
  }
  EXPECT_TRUE(fs::is_symlink(File("DANGLING.DTA")));
  EXPECT_FALSE(fs::exists(outside / "target.dta"));

  // A missing file in a folder that links out of the drive is not created there.
  fs::create_directory_symlink(outside.path(), File("OUT"));
  // FileFailure here, but RouteEntry for the same target folder below: what differs is whether the
  // link lies inside the drive or is the drive.
  EXPECT_THROW(Open("\\OUT\\MISSING.DTA"), FileFailure);
  EXPECT_FALSE(fs::exists(outside / "MISSING.DTA"));

  // A drive that is itself a link is the drive's folder: a missing catalogue there is missing.
  fs::create_directory_symlink(outside.path(), h.dir / "drives" / "d");
  EXPECT_THROW(catalogue::OpenCatalogue(h.ctx, "D", "\\MISSING.DTA"), RouteEntry);
  EXPECT_FALSE(fs::exists(outside / "MISSING.DTA"));
}

// File operations that refuse every open for writing, as a read-only mount does.
class ReadOnlyMount final : public platform::FileOps {
 public:
  int Open(const char* path, int flags, mode_t mode) override {
    // The access mode is a field and not a single flag, so it is masked out before comparing. This
    // refuses both O_WRONLY and O_RDWR.
    if ((flags & O_ACCMODE) != O_RDONLY) {
      errno = EROFS;
      return -1;
    }
    return FileOps::Open(path, flags, mode);
  }
  int Unlink(const char*) override {
    errno = EROFS;
    return -1;
  }
};

TEST_F(OpenCatalogueTest, WhereWritingIsRefusedTheCatalogueIsReadAlone) {
  ReadOnlyMount read_only;
  // Shares the harness's screen, drives and printer but has its own run state and the refusing
  // file operations. The fixtures are still written directly, so only opens made through this
  // context are refused.
  run::Context ctx{run::RunState{}, h.screen, h.drives, h.printer, read_only};
  test::CatalogueBuilder b;
  b.AddNumbered(2);
  b.WriteTo(File("CAT.DTA"));
  RecordFile file = catalogue::OpenCatalogue(ctx, "C", "\\CAT.DTA");
  file.ReadAt(2);
  EXPECT_EQ(NameOf(file), test::NumberedName(2));
  file.Close();

  // Nothing can be created there, and an empty protected file is not deleted.
  EXPECT_THROW(catalogue::OpenCatalogue(ctx, "C", "\\MISSING.DTA"), FileFailure);
  EXPECT_FALSE(fs::exists(File("MISSING.DTA")));
  test::WriteFile(File("EMPTY.DTA"), "");
  // The same empty file gives RouteEntry where it can be deleted. Here the deletion is refused, so
  // the failure is FileFailure and the file stays.
  EXPECT_THROW(catalogue::OpenCatalogue(ctx, "C", "\\EMPTY.DTA"), FileFailure);
  EXPECT_TRUE(fs::exists(File("EMPTY.DTA")));
}

TEST_F(OpenCatalogueTest, FileMarkedReadOnlyIsRead) {
  test::CatalogueBuilder b;
  b.AddNumbered(1);
  b.WriteTo(File("CAT.DTA"));
  test::GiveToNobody(File("CAT.DTA"));
  // Only the owner may read and nobody may write. Root passes over such permissions, so the open
  // has to run as the file's owner to prove anything.
  fs::permissions(File("CAT.DTA"), fs::perms::owner_read);
  // The other user needs search permission on the harness's folder to reach the file inside it.
  fs::permissions(h.dir.path(), static_cast<fs::perms>(0755));
  // The result comes back as an int, 0 for the right name and 1 for a wrong one. No value means
  // the switch of user was not possible, and the test is skipped.
  const std::optional<int> read = test::RunAsNobody([&] {
    RecordFile file = Open("\\CAT.DTA");
    file.ReadNext();
    return NameOf(file) == test::NumberedName(1) ? 0 : 1;
  });
  if (!read) GTEST_SKIP() << "needs root to run as nobody";
  EXPECT_EQ(*read, 0);
}

}  // namespace
}  // namespace tp
