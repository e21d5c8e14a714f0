// SPDX-License-Identifier: MIT
// The sums beside a catalogue (FILE.sums): made by build from the bytes on real images and
// folders, kept in step by sort and compare, refused where they do not belong, shown by
// dump, and the comparison by content they make possible.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/AsNobody.h"
#include "support/DiskImages.h"
#include "support/TempDir.h"
#include "support/ToolRun.h"

namespace tp {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::RunTool;
using test::ToolRun;
using test::WriteFile;

// Two lower-case digits for each byte, high half first: 0xA9 becomes "a9". The bytes are unsigned,
// so the shift gives 0 to 15 and stays inside the table. The case matters, since the tests compare
// whole lines of text with what the tool wrote.
std::string Hex(const unsigned char* bytes, std::size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < n; ++i) {
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 15];
  }
  return text;
}

// Digests in one call and lets the library set the length: 20 bytes, so 40 digits. Empty input has
// a digest too, which the line expected for EMPTY.DAT relies on.
std::string Sha1(std::string_view bytes) {
  unsigned char sum[20];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), sum, &length, EVP_sha1(), nullptr);
  return Hex(sum, length);
}

std::string Crc32(std::string_view bytes) {
  // zlib's running CRC starts from 0, so no bytes at all give 0, printed as "00000000".
  const uLong crc =
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
  // Eight digits and the terminator. The value has 32 bits even where uLong has 64, so it fits,
  // and the zero padding keeps the columns of a sums line fixed.
  char text[9];
  std::snprintf(text, sizeof text, "%08lx", crc);
  return text;
}

// The line FILE.sums holds for a file of these bytes and this date.
std::string SumsLine(std::string_view bytes, const std::string& date) {
  // The columns are fixed: CRC-32 at 0 to 7, a space, SHA-1 at 9 to 48, a space, and the date from
  // 50. Tests below that change part of a line count on these offsets.
  return Crc32(bytes) + " " + Sha1(bytes) + " " + date + "\n";
}

// Puts back the newline that getline takes off, so a line can be compared with one from SumsLine.
// Empty text gives no lines, and a last line without a newline comes back with one.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line + "\n");
  return lines;
}

// The catalogue's records from dump, with the columns asked for.
std::string Dumped(const fs::path& file, const std::vector<std::string>& options = {}) {
  // A failed run is recorded with EXPECT and its output returned all the same, because gtest's
  // ASSERT macros work only in functions that return void.
  std::vector<std::string> args{"dump", file.string()};
  args.insert(args.end(), options.begin(), options.end());
  const ToolRun run = RunTool(args);
  EXPECT_EQ(run.status, 0) << run.err;
  return run.out;
}

// The suffix goes after the whole name, extension included: HOME.DTA has its sums in
// HOME.DTA.sums.
fs::path SidecarPathOf(const fs::path& file) {
  return file.string() + ".sums";
}

// The time carries no zone, so touch takes it as local time. The tests expect the same clock time
// back in the sums line.
void SetTime(const fs::path& file, const char* when) {
  test::RunProgram({"touch", "-d", when, file.string()});
}

// Reads the same three files once from a floppy image and once from a folder, and expects
// identical sums lines from both. Then builds again without sums, and once to standard output,
// where there is no file name to put sums beside.
TEST(CatalogueSums, BuildSumsTheBytesOfAnImageAndAFolderWithTheirDates) {
  test::TempDir dir;
  // 300,000 bytes cover hundreds of disk sectors, so a sum over just the first block read would
  // not match. The empty file covers the other end.
  const std::string big(300000, 'x'), small = "hello, world";
  WriteFile(dir / "src/BIG.BIN", big);
  WriteFile(dir / "src/SMALL.TXT", small);
  WriteFile(dir / "src/EMPTY.DAT", "");
  // FAT keeps times in steps of two seconds, so a time on an even second comes through the image
  // unchanged.
  for (const char* name : {"BIG.BIN", "SMALL.TXT", "EMPTY.DAT"}) {
    SetTime(dir / "src" / name, "1994-03-02 10:20:00");
  }
  const fs::path image = dir / "floppy.img";
  // The label given here is what the image's rows must show as disk_name; the folder's rows show
  // the folder's own name, "src".
  test::MakeFatImage(image, 1440, 12, "SUMS");
  // mcopy -m keeps the files' times.
  test::RunProgram({"mcopy", "-m", "-i", image.string(), (dir / "src/BIG.BIN").string(),
                    (dir / "src/SMALL.TXT").string(), (dir / "src/EMPTY.DAT").string(), "::/"});
  const std::vector<std::string> expected{
      "-", SumsLine(big, "1994-03-02T10:20:00"), SumsLine("", "1994-03-02T10:20:00"),
      SumsLine(small, "1994-03-02T10:20:00")};  // in name order: BIG, EMPTY, SMALL
  for (const fs::path& source : {image, dir / "src"}) {
    const fs::path out = dir / "OUT.DTA";
    // Both passes write to OUT.DTA, so the second one finds the first one's output there and must
    // replace it, sums included.
    const ToolRun run = RunTool({"build", source.string(), "-fo", out.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> lines = Lines(ReadFile(dir / "OUT.DTA.sums"));
    ASSERT_EQ(lines.size(), 4u);
    // The header is padded to a fixed size: 127 characters and the newline. With three records its
    // text takes 83 characters, so 44 spaces follow. WriteWithSums builds the same form.
    EXPECT_EQ(lines[0].size(), 128u);
    EXPECT_TRUE(lines[0].starts_with("tradepal-sums 1 records=3 names-sizes-sha1=")) << lines[0];
    for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(lines[i], expected[i]) << source;
    // dump shows them, checked against the catalogue.
    const std::vector<std::string> rows = Lines(Dumped(out, {"--hashes", "--dates"}));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], "record,file_name,disk_name,size,description,crc32,sha1,date\n");
    // The two commas after the size enclose an empty description. Apart from disk_name the row is
    // the same for both sources.
    EXPECT_EQ(rows[1], "1,BIG.BIN," + std::string(source == image ? "SUMS" : "src") + ",300000,," +
                           Crc32(big) + "," + Sha1(big) + ",1994-03-02T10:20:00\n");
  }

  // --no-sums: none, and the one an earlier build left beside it goes.
  ASSERT_EQ(
      RunTool({"build", (dir / "src").string(), "--no-sums", "-fo", (dir / "OUT.DTA").string()})
          .status,
      0);
  EXPECT_FALSE(fs::exists(dir / "OUT.DTA.sums"));
  // With --hashes the two columns are there even when the catalogue has no sums; their cells are
  // just empty, so each row ends in three commas.
  EXPECT_EQ(Dumped(dir / "OUT.DTA", {"--hashes"}),
            "record,file_name,disk_name,size,description,crc32,sha1\n"
            "1,BIG.BIN,src,300000,,,\n2,EMPTY.DAT,src,0,,,\n3,SMALL.TXT,src,12,,,\n");
  // To standard output: the catalogue alone, and a note.
  const ToolRun piped = RunTool({"build", (dir / "src").string(), "-o", "-"});
  // Leaving out the sums is a note on standard error and not a failure, so the status stays 0.
  EXPECT_EQ(piped.status, 0);
  EXPECT_NE(piped.err.find("no sums"), std::string::npos) << piped.err;
}

// Mode 0 does not keep root from reading a file, so the build runs as nobody; otherwise the test
// would fail wherever the tests run as root.
TEST(CatalogueSums, AFileThatCannotBeReadHasNoSumsAndANote) {
  test::TempDir dir;
  WriteFile(dir / "src/OPEN.TXT", "open");
  WriteFile(dir / "src/SHUT.TXT", "shut");
  ::chmod((dir / "src/SHUT.TXT").c_str(), 0);
  // The build writes A.DTA and its sums into this folder, so the user it runs as needs the right
  // to create files here.
  test::GiveToNobody(dir.path());
  test::GiveToNobody(dir / "src");
  // The checks come back as the lambda's result, 0 when all of them hold and 1 otherwise. No
  // result at all means the change of user failed, and the test is skipped.
  const std::optional<int> status = test::RunAsNobody([&] {
    const ToolRun run = RunTool({"build", (dir / "src").string(), "-v", "--no-descriptions", "-o",
                                 (dir / "A.DTA").string()});
    const std::vector<std::string> lines = Lines(ReadFile(dir / "A.DTA.sums"));
    // Two notes are wanted: one naming the file and the reason, and one with the total.
    const bool noted =
        run.err.find("SHUT.TXT: no sums: cannot be opened") != std::string::npos &&
        run.err.find("1 file whose data cannot be read, without sums\n") != std::string::npos;
    // Three lines are the header, OPEN.TXT and SHUT.TXT, in name order. The unreadable file keeps
    // its line, with dashes in place of the sums, so that line n + 1 still belongs to record n.
    return run.status == 0 && noted && lines.size() == 3 && lines[1].starts_with(Crc32("open")) &&
                   lines[2].starts_with("-------- ----")
               ? 0
               : 1;
  });
  if (!status) GTEST_SKIP() << "cannot become nobody";
  EXPECT_EQ(*status, 0);
}

// A catalogue of these records and its sums, the first line made for them.
void WriteWithSums(const fs::path& path, const std::vector<std::string>& records,
                   const std::vector<std::string>& lines) {
  // The header's digest covers 27 bytes of each record: the name (12 from offset 1), the disk (11
  // from 28) and the size (4 from 48). They are joined in record order, so the same records in
  // another order need another header.
  std::string bytes, names, text;
  for (const std::string& record : records) {
    bytes += record;
    names += record.substr(1, 12) + record.substr(28, 11) + record.substr(48, 4);
  }
  // The lines must bring their own newlines and stand in the order of the records, one for each.
  // Nothing here checks that, so a test can also pass in a damaged line.
  for (const std::string& line : lines) text += line;
  std::string header = "tradepal-sums 1 records=" + std::to_string(records.size()) +
                       " names-sizes-sha1=" + Sha1(names);
  // Pads with spaces to 127; the newline added on writing makes the 128 bytes that the build test
  // checks.
  header.resize(127, ' ');
  WriteFile(path, bytes);
  WriteFile(path.string() + ".sums", header + "\n" + text);
}

// An 88-byte record as build writes it.
std::string Record(const std::string& name, const std::string& disk, std::uint32_t size) {
  // Starts from 88 zero bytes and fills in three fields, so the description stays empty. Name and
  // disk are padded with spaces, or cut, to exactly 12 and 11 characters; a replacement of any
  // other length would change the record's size and shift the fields behind it.
  std::string record(88, '\0');
  record.replace(1, 12, (name + std::string(12, ' ')).substr(0, 12));
  record.replace(28, 11, (disk + std::string(11, ' ')).substr(0, 11));
  // Lowest byte first: 300000 is 0x000493E0 and is stored as E0 93 04 00.
  for (std::size_t i = 0; i < 4; ++i) record[48 + i] = static_cast<char>(size >> (8 * i));
  return record;
}

// A catalogue of two disks: the owner's and the visitor's, built from folders.
struct TwoCollections {
  // Two catalogues of four records each, one from each folder, that cover the cases a comparison
  // must tell apart: one content under two names (PKZ204G.EXE and PKZIP204.EXE), one name with two
  // contents (README.TXT), the same name and content (SAME.TXT), and a file on one side only. The
  // builds are checked with EXPECT because ASSERT cannot be used in a constructor.
  explicit TwoCollections(const test::TempDir& dir)
      : home(dir / "HOME.DTA"), visitor(dir / "VISIT.DTA") {
    WriteFile(dir / "home/PKZ204G.EXE", "the archiver, version 2.04g");
    WriteFile(dir / "home/README.TXT", "the owner's readme");
    WriteFile(dir / "home/ONLYHOME.TXT", "only the owner has this");
    WriteFile(dir / "home/SAME.TXT", "one name, one content");
    WriteFile(dir / "visitor/PKZIP204.EXE", "the archiver, version 2.04g");
    WriteFile(dir / "visitor/README.TXT", "the visitor's readme");
    WriteFile(dir / "visitor/ONLYVIS.TXT", "only the visitor has this");
    WriteFile(dir / "visitor/SAME.TXT", "one name, one content");
    EXPECT_EQ(RunTool({"build", (dir / "home").string(), "-o", home.string()}).status, 0);
    EXPECT_EQ(RunTool({"build", (dir / "visitor").string(), "-o", visitor.string()}).status, 0);
  }
  fs::path home, visitor;
};

// Joins the file_name column of a swap list, with a space after each name, so an empty list gives
// "". CSV quoting is left as it stands, and a name with a comma in it would be cut there.
std::string Names(const fs::path& list) {
  std::string names;
  for (const std::string& line : Lines(Dumped(list, {"--swap"}))) {
    if (line.starts_with("record,")) continue;
    // The name is the second cell: in "1,README.TXT,home" it starts at 2 and runs to the next
    // comma.
    const std::size_t first = line.find(',') + 1;
    names += line.substr(first, line.find(',', first) - first) + " ";
  }
  return names;
}

// Runs one pair of catalogues three ways: by content, by name, and by content after one side has
// lost its sums. Each run writes to the same folder, so the lists of the run before must be
// replaced.
TEST(CatalogueSums, CompareByContentCountsRenamedCopiesAsHadAndListsThem) {
  test::TempDir dir;
  const TwoCollections c(dir);
  const fs::path out = dir / "lists";
  const ToolRun run = RunTool({"compare", "--by-content", c.home.string(), c.visitor.string(),
                               "--out", out.string(), "--renamed", (dir / "renamed.csv").string()});
  ASSERT_EQ(run.status, 0) << run.err;
  // Renamed copies are had; one name with other content is not.
  EXPECT_EQ(Names(out / "VISITOR.SWP"), "ONLYHOME.TXT README.TXT ");
  EXPECT_EQ(Names(out / "HOME.SWP"), "ONLYVIS.TXT README.TXT ");
  // One row, for the one content held under different names. SAME.TXT is paired as well but has
  // not been renamed, so it is not listed.
  EXPECT_EQ(ReadFile(dir / "renamed.csv"),
            "home_name,home_disk,visitor_name,visitor_disk,size,crc32\n"
            "PKZ204G.EXE,home,PKZIP204.EXE,visitor,27," +
                Crc32("the archiver, version 2.04g") + "\n");
  // The lists' sums are those of their records.
  EXPECT_EQ(Lines(Dumped(out / "VISITOR.SWP", {"--hashes"}))[2],
            "2,README.TXT,home,18,," + Crc32("the owner's readme") + "," +
                Sha1("the owner's readme") + "\n");

  // By name, the renamed copies are on both lists, and the lists have sums as well.
  ASSERT_EQ(RunTool({"compare", c.home.string(), c.visitor.string(), "--out", out.string()}).status,
            0);
  // The other way round from the comparison by content: README.TXT exists on both sides and counts
  // as had, while the archiver has two names and is listed.
  EXPECT_EQ(Names(out / "VISITOR.SWP"), "ONLYHOME.TXT PKZ204G.EXE ");
  EXPECT_EQ(Lines(Dumped(out / "VISITOR.SWP", {"--hashes"}))[2],
            "2,PKZ204G.EXE,home,27,," + Crc32("the archiver, version 2.04g") + "," +
                Sha1("the archiver, version 2.04g") + "\n");

  // Without the visitor's sums, its files go by name: README.TXT counts as had again, and the
  // lists have no sums.
  fs::remove(SidecarPathOf(c.visitor));
  ASSERT_EQ(RunTool({"compare", "--by-content", c.home.string(), c.visitor.string(), "--out",
                     out.string()})
                .status,
            0);
  EXPECT_EQ(Names(out / "VISITOR.SWP"), "ONLYHOME.TXT PKZ204G.EXE ");
  // The run before left a sums file beside this list. It has to go, or it would stand beside a
  // list it was not made for.
  EXPECT_FALSE(fs::exists(out / "VISITOR.SWP.sums"));
}

// Both catalogues have four records, so the count alone would let the visitor's sums pass for the
// owner's; the digest over names and sizes tells them apart.
TEST(CatalogueSums, ASidecarThatDoesNotBelongIsRefusedWhereverItWouldBeUsed) {
  test::TempDir dir;
  const TwoCollections c(dir);
  // Another catalogue's sums, the same count of records: the names differ.
  fs::copy_file(SidecarPathOf(c.visitor), SidecarPathOf(c.home),
                fs::copy_options::overwrite_existing);
  const std::string sums = c.home.string() + ".sums";
  // The plain comparison and sort are here although neither matches by sums: both carry sums over
  // to what they write, and so would pass on wrong ones.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"dump", "--hashes", c.home.string()},
        {"compare", "--by-content", c.home.string(), c.visitor.string(), "--out",
         (dir / "o").string()},
        {"compare", c.home.string(), c.visitor.string(), "--out", (dir / "o").string()},
        {"sort", c.home.string(), "-o", (dir / "S.DTA").string()}}) {
    const ToolRun run = RunTool(args);
    EXPECT_EQ(run.status, 1) << args[0];
    EXPECT_EQ(run.err, "tradepal-catalogue: " + sums + " does not belong to " + c.home.string() +
                           " (made for other names or sizes than " + c.home.string() +
                           " holds); make the sums again or remove " + sums + "\n")
        << args[0];
    // The refusal comes before the first row is printed, so nothing that reads standard output
    // gets part of a dump.
    EXPECT_EQ(run.out, "");
  }
  EXPECT_FALSE(fs::exists(dir / "o/VISITOR.SWP"));
  EXPECT_FALSE(fs::exists(dir / "S.DTA"));
  // A catalogue cut by a record, and sums that are not sums.
  const std::string bytes = ReadFile(c.visitor);
  // The owner's file now holds the visitor's first three records, with the visitor's sums for four
  // still beside it. This time the count differs, and the message names both numbers.
  WriteFile(c.home, bytes.substr(0, bytes.size() - 88));
  EXPECT_NE(RunTool({"dump", "--dates", c.home.string()})
                .err.find("made for 4 records, " + c.home.string() + " has 3"),
            std::string::npos);
  WriteFile(sums, "crc32 sha1\n");
  EXPECT_NE(RunTool({"dump", "--dates", c.home.string()}).err.find("not the sums of a catalogue"),
            std::string::npos);
  // Without --hashes or --dates dump has no use for them.
  EXPECT_EQ(RunTool({"dump", c.home.string()}).status, 0);
}

// Turns a sorted catalogue and its sums round together, sorts it, and expects the very bytes that
// build wrote. Sums left in their old order would still be valid lines, but each beside the wrong
// record.
TEST(CatalogueSums, SortKeepsEachSumWithItsRecord) {
  test::TempDir dir;
  const TwoCollections c(dir);
  // The owner's catalogue and its sums reversed, the first line made anew for that order.
  const std::string bytes = ReadFile(c.home);
  const std::vector<std::string> lines = Lines(ReadFile(SidecarPathOf(c.home)));
  std::vector<std::string> records, reversed_lines;
  // The test lowers n before the body runs, so four records are visited as 3, 2, 1, 0 and the
  // unsigned counter does not wrap inside the loop. The sums of record n are at lines[n + 1],
  // after the header.
  for (std::size_t n = bytes.size() / 88; n-- > 0;) {
    records.push_back(bytes.substr(n * 88, 88));
    reversed_lines.push_back(lines[n + 1]);
  }
  const fs::path in = dir / "REV.DTA";
  WriteWithSums(in, records, reversed_lines);
  // Kept to show at the end that the input and its sums were not changed, even by sorting through
  // a link to it.
  const std::string before = Dumped(in, {"--hashes", "--dates"});

  ASSERT_EQ(RunTool({"sort", in.string(), "-o", (dir / "SORTED.DTA").string()}).status, 0);
  EXPECT_EQ(ReadFile(dir / "SORTED.DTA"), bytes);
  // The header is part of this comparison: its digest depends on the order of the records, so sort
  // has to make it anew and not copy it from the input.
  EXPECT_EQ(ReadFile(dir / "SORTED.DTA.sums"), ReadFile(SidecarPathOf(c.home)));
  // Onto a link to its input: the link gives way to the sorted catalogue and its sums (an
  // output's name is replaced, never followed), the file it named is left as it was.
  fs::create_symlink(in, dir / "LINK.DTA");
  // No LINK.DTA.sums exists before this run, so the sums in the output can only come from those
  // beside REV.DTA, the file the link names.
  ASSERT_EQ(
      RunTool({"sort", (dir / "LINK.DTA").string(), "-o", (dir / "LINK.DTA").string()}).status, 0);
  EXPECT_FALSE(fs::is_symlink(dir / "LINK.DTA"));
  EXPECT_EQ(ReadFile(dir / "LINK.DTA"), bytes);
  EXPECT_EQ(ReadFile(dir / "LINK.DTA.sums"), ReadFile(SidecarPathOf(c.home)));
  EXPECT_EQ(before, Dumped(in, {"--hashes", "--dates"}));
}

// The owner has 5,000 copies of one content and one other file; the visitor has that content once,
// under another name. That single copy must cover all 5,000, or the visitor's list would fill up
// with files already had.
TEST(CatalogueSums, ThousandsOfCopiesOfOneContentAreCountedAll) {
  // More copies of one content than are held in memory at once: the rest wait in a file.
  test::TempDir dir;
  const std::string copy = SumsLine("one archive", "1994-03-02T10:20:00");
  std::vector<std::string> records, lines;
  for (int i = 0; i < 5000; ++i) {
    // Counting from 10000 gives every name the same length, so the order by name is also the order
    // by number. The size 11 is the length of "one archive".
    records.push_back(Record("F" + std::to_string(10000 + i) + ".ZIP", "DISK", 11));
    lines.push_back(copy);
  }
  records.push_back(Record("LAST.TXT", "DISK", 4));
  lines.push_back(SumsLine("last", "1994-03-02T10:20:00"));
  WriteWithSums(dir / "HOME.DTA", records, lines);
  WriteWithSums(dir / "VISIT.DTA", {Record("ARCHIVE.ZIP", "V", 11)}, {copy});
  const ToolRun run =
      RunTool({"compare", "--by-content", (dir / "HOME.DTA").string(), (dir / "VISIT.DTA").string(),
               "--out", (dir / "o").string(), "--renamed", (dir / "r.csv").string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Names(dir / "o/VISITOR.SWP"), "LAST.TXT ");
  EXPECT_EQ(Names(dir / "o/HOME.SWP"), "");
  // 5,000 is over the limit of 4,096, so this content is left out of the pairing for the list of
  // renamed copies and noted once. The swap lists checked above are complete all the same.
  EXPECT_NE(run.err.find("1 content held more than 4,096 times not paired"), std::string::npos);
  const ToolRun duplicates = RunTool({"duplicates", "--by-content", (dir / "HOME.DTA").string()});
  // One row for each of the 5,000 copies, and the column line.
  EXPECT_EQ(Lines(duplicates.out).size(), 5001u);
  // One copy counts as the original, so 5,000 copies make 4,999 extra.
  EXPECT_NE(duplicates.err.find("4,999 extra copies"), std::string::npos) << duplicates.err;
}

TEST(CatalogueSums, ARecordWithoutSumsGoesByNameAmongSummedOnes) {
  // Both catalogues have sums but one record has none: that record goes by its name, the
  // others by content (sums in upper case are the same sums). A line that is no line of sums
  // is refused.
  test::TempDir dir;
  const std::string date = "1994-03-02T10:20:00";
  // As wide as a real line, with dashes for both sums; the date is still there, because a file's
  // date can be known when its data is not.
  const std::string none = std::string(8, '-') + " " + std::string(40, '-') + " " + date + "\n";
  std::string upper = SumsLine("an archive", date);
  // The first 49 characters are the CRC-32 (8), a space and the SHA-1 (40). The date behind them
  // is left as it was.
  std::transform(upper.begin(), upper.begin() + 49, upper.begin(), ::toupper);
  WriteWithSums(dir / "HOME.DTA", {Record("A.ZIP", "H", 10), Record("NOSUMS.TXT", "H", 4)},
                {SumsLine("an archive", date), none});
  WriteWithSums(dir / "VISIT.DTA",
                {Record("B.ZIP", "V", 10), Record("NOSUMS.TXT", "V", 4), Record("C.TXT", "V", 1)},
                {upper, SumsLine("text", date), SumsLine("c", date)});
  const std::vector<std::string> compare{"compare",
                                         "--by-content",
                                         (dir / "HOME.DTA").string(),
                                         (dir / "VISIT.DTA").string(),
                                         "--out",
                                         (dir / "o").string(),
                                         "--renamed",
                                         (dir / "r.csv").string()};
  const ToolRun run = RunTool(compare);
  ASSERT_EQ(run.status, 0) << run.err;
  // A.ZIP is matched by content with B.ZIP. NOSUMS.TXT has sums on the visitor's side only, which
  // leaves nothing to compare them with, so its name decides.
  EXPECT_EQ(Names(dir / "o/VISITOR.SWP"), "");
  EXPECT_EQ(Names(dir / "o/HOME.SWP"), "C.TXT ");
  // The CRC is in lower case although the visitor's line has it in upper case. NOSUMS.TXT has one
  // name on both sides and does not appear.
  EXPECT_EQ(ReadFile(dir / "r.csv"),
            "home_name,home_disk,visitor_name,visitor_disk,size,crc32\n"
            "A.ZIP,H,B.ZIP,V,10," +
                Crc32("an archive") + "\n");

  std::string bad = SumsLine("c", date);
  bad[20] = 'g';
  WriteWithSums(dir / "VISIT.DTA",
                {Record("B.ZIP", "V", 10), Record("NOSUMS.TXT", "V", 4), Record("C.TXT", "V", 1)},
                {upper, SumsLine("text", date), bad});
  const ToolRun refused = RunTool(compare);
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("VISIT.DTA.sums: line 4 is not a line of sums"), std::string::npos)
      << refused.err;
}

// Adds a third name for the archiver and two empty files to the owner's folder, then looks for
// copies within one catalogue and across both.
TEST(CatalogueSums, DuplicatesAndClubByContentFindCopiesUnderAnyName) {
  test::TempDir dir;
  const TwoCollections c(dir);
  WriteFile(dir / "home/COPY/PKZIP.EXE", "the archiver, version 2.04g");
  WriteFile(dir / "home/EMPTY1.TXT", "");
  WriteFile(dir / "home/EMPTY2.TXT", "");
  // The fixture has already built HOME.DTA, so this build must replace it, along with its sums, to
  // take in the files just added.
  ASSERT_EQ(RunTool({"build", (dir / "home").string(), "-fo", c.home.string()}).status, 0);
  const std::string archiver =
      Crc32("the archiver, version 2.04g") + "," + Sha1("the archiver, version 2.04g");
  const ToolRun duplicates = RunTool({"duplicates", "--by-content", c.home.string()});
  ASSERT_EQ(duplicates.status, 0) << duplicates.err;
  EXPECT_EQ(duplicates.out,
            "file_name,disk_name,size,crc32,sha1,names_agree\n"
            "PKZ204G.EXE,home,27," +
                archiver +
                ",no\n"
                "PKZIP.EXE,home,27," +
                archiver + ",no\n");
  // Two copies make one extra, and the bytes counted are those of the extra copy alone. Empty
  // files all share one content, so they are passed over and counted apart instead of being
  // reported as copies.
  EXPECT_EQ(duplicates.err,
            "tradepal-catalogue: 1 content held more than once; 1 extra copy of 27 bytes\n"
            "tradepal-catalogue: passed over: 0 files without sums, 2 empty files\n");

  // The club: the archiver is one content under three names; the READMEs are two.
  const ToolRun club = RunTool({"club", "--by-content", c.home.string(), c.visitor.string(),
                                "--names", "owner,visitor", "--out", (dir / "needs").string()});
  ASSERT_EQ(club.status, 0) << club.err;
  const std::vector<std::string> rows = Lines(club.out);
  EXPECT_EQ(rows[0], "file_name,owner,visitor,size,crc32,names_agree\n");
  // The row bears the first of the three names and shows the disk on which each member has the
  // content. The last column is "no" because the names differ.
  EXPECT_NE(
      std::find(rows.begin(), rows.end(),
                "PKZ204G.EXE,home,visitor,27," + Crc32("the archiver, version 2.04g") + ",no\n"),
      rows.end())
      << club.out;
  EXPECT_NE(std::find(rows.begin(), rows.end(),
                      "README.TXT,,visitor,20," + Crc32("the visitor's readme") + ",yes\n"),
            rows.end())
      << club.out;
  std::string visitor_needs = Names(dir / "needs/visitor.NEEDS");
  // Comparing the length accepts the names in any order and either of the two empty files, as
  // EMPTY1.TXT and EMPTY2.TXT are equally long. Just one of them is needed, since both are the
  // same content.
  EXPECT_EQ(visitor_needs.size(), std::string("ONLYHOME.TXT README.TXT EMPTY1.TXT ").size())
      << visitor_needs;
  EXPECT_NE(visitor_needs.find("ONLYHOME.TXT"), std::string::npos);
  EXPECT_NE(visitor_needs.find("README.TXT"), std::string::npos);
  // A wrong use of the command gives status 2, where a sums file that is refused gives 1. Sums are
  // found by adding to a file's name, and "-" names no file.
  EXPECT_EQ(RunTool({"duplicates", "--by-content", "-"}).status, 2);
}

// The datafile DTD the tests validate against.
const fs::path kDatafileDtd = fs::path(TRADEPAL_FIXTURES) / "datafile.dtd";

// xmllint's verdict on a datafile (its status; never a fetch from the network).
int Validate(const fs::path& dat) {
  // The DOCTYPE inside the datafile does not choose the DTD: --dtdvalid checks against the local
  // copy, and --nonet keeps xmllint off the network.
  const std::string command = "xmllint --noout --nonet --dtdvalid " + kDatafileDtd.string() + " " +
                              dat.string() + " 2>/dev/null";
  // This is the status as system() returns it, good for a comparison with 0 but not the exit code
  // itself. If xmllint is not installed it is not 0 either, so the test fails instead of passing
  // unchecked.
  return std::system(command.c_str());
}

// Takes a catalogue out to a datafile and back again, then makes a datafile from a swap list and
// tries one from an empty list.
TEST(CatalogueDat, ACatalogueWithItsSumsBecomesAValidDatafileAndReadsBack) {
  test::TempDir dir;
  const TwoCollections c(dir);
  // Both collections in one catalogue, and a second README.TXT on the owner's disk.
  WriteFile(dir / "home/SUB/README.TXT", "an older <readme> & more");
  ASSERT_EQ(RunTool({"build", (dir / "home").string(), (dir / "visitor").string(), "-o",
                     (dir / "BOTH.DTA").string()})
                .status,
            0);
  const fs::path dat = dir / "both.dat";
  const ToolRun run = RunTool({"dat", (dir / "BOTH.DTA").string(), "-o", dat.string(), "--name",
                               "Club & friends", "--author", "Tester"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Each disk becomes a game and each file a rom: five files from home, with the second
  // README.TXT, and four from visitor.
  EXPECT_EQ(run.out, dat.string() + ": 2 games, 9 roms, with sums\n");
  EXPECT_EQ(Validate(dat), 0) << ReadFile(dat);
  const std::string text = ReadFile(dat);
  EXPECT_NE(text.find("<name>Club &amp; friends</name>"), std::string::npos);
  EXPECT_NE(text.find("<author>Tester</author>"), std::string::npos);
  EXPECT_NE(text.find("<game name=\"home\">\n\t\t<description>home</description>"),
            std::string::npos);
  const std::string readme = "the owner's readme";
  EXPECT_NE(text.find("name=\"README.TXT\" size=\"18\" crc=\"" + Crc32(readme) + "\" sha1=\"" +
                      Sha1(readme) + "\""),
            std::string::npos)
      << text;
  // Two roms of one game may not share a name, so the second README.TXT gets the prefix "#2/". Its
  // size of 24 tells it from the first, which has 18.
  EXPECT_NE(text.find("<rom name=\"#2/README.TXT\" size=\"24\""), std::string::npos) << text;
  EXPECT_EQ(run.err,
            "tradepal-catalogue: 1 file of a name another file has on its disk named "
            "#N/NAME\n");

  // Read back: the same records and sums (the description is the game's: the disk's name).
  ASSERT_EQ(RunTool({"import", dat.string(), "-o", (dir / "BACK.DTA").string()}).status, 0);
  // Blanks cell 4, the description, in every row, the column line included, so that the other
  // columns can be compared as text. Splitting at each comma is enough because no name here holds
  // one.
  const auto strip_descriptions = [](const std::string& csv) {
    std::string out;
    for (const std::string& row : Lines(csv)) {
      std::vector<std::string> cells;
      std::istringstream in(row.substr(0, row.size() - 1));
      for (std::string cell; std::getline(in, cell, ',');) cells.push_back(cell);
      cells[4].clear();
      for (const std::string& cell : cells) out += cell + ",";
      out += "\n";
    }
    return out;
  };
  // The names must match as well, so import has to drop the "#2/" again and end up with two
  // records called README.TXT.
  EXPECT_EQ(strip_descriptions(Dumped(dir / "BACK.DTA", {"--hashes", "--dates"})),
            strip_descriptions(Dumped(dir / "BOTH.DTA", {"--hashes", "--dates"})));

  // A swap list with sums is a fixdat of what one side lacks; without sums, names and sizes.
  ASSERT_EQ(RunTool({"compare", "--by-content", c.home.string(), c.visitor.string(), "--out",
                     (dir / "lists").string()})
                .status,
            0);
  ASSERT_EQ(
      RunTool({"dat", (dir / "lists/HOME.SWP").string(), "-o", (dir / "fix.dat").string()}).status,
      0);
  EXPECT_EQ(Validate(dir / "fix.dat"), 0);
  // HOME.SWP lists what the owner lacks, with the visitor's sums, so the datafile made from it
  // carries a crc for each such file.
  EXPECT_NE(ReadFile(dir / "fix.dat").find("name=\"ONLYVIS.TXT\" size=\"25\" crc="),
            std::string::npos);
  // An empty list makes no datafile (one holds at least a game).
  WriteFile(dir / "EMPTY.SWP", "");
  EXPECT_EQ(RunTool({"dat", (dir / "EMPTY.SWP").string(), "-o", (dir / "e.dat").string()}).status,
            1);
  EXPECT_FALSE(fs::exists(dir / "e.dat"));
}

// A reference set as its DAT gives it, in both forms: long names in folders, two games one
// when cut to 11, a nodump rom, elements of its own.
const char* const kLogiqx = R"DAT(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE datafile PUBLIC "-//Logiqx//DTD ROM Management Datafile//EN" "http://www.logiqx.com/Dats/datafile.dtd">
<datafile>
  <header><name>DOS shareware</name><description>x</description><version>1</version><author>a</author></header>
  <game name="Commander Keen 1 (1990)">
    <description>Commander Keen - Marooned on Mars &amp; more</description>
    <dosinfo players="1"/>
    <rom name="KEEN/KEEN1.EXE" size="27" crc="CRC_A" sha1="SHA_A" date="1990-12-14 01:00:00"/>
    <rom name="KEEN\A LONG &quot;DOCUMENT&quot; NAME.TXT" size="7" crc="00000000"/>
    <rom name="BAD.BIN" size="1" status="nodump"/>
  </game>
  <game name="Commander Keen 2 (1990)">
    <description>Commander Keen - The Earth Explodes</description>
    <rom name="KEEN2.EXE" size="18" crc="CRC_B" sha1="SHA_B"/>
  </game>
</datafile>
)DAT";

// The same set as kLogiqx in the other syntax, so one expected result serves both. Here a
// backslash before a quote escapes it, while the one after KEEN divides folder and name; nodump is
// a flag and not a status.
const char* const kClrmamepro = R"DAT(clrmamepro (
	name "DOS shareware"
)

game (
	name "Commander Keen 1 (1990)"
	description "Commander Keen - Marooned on Mars & more"
	rom ( name KEEN/KEEN1.EXE size 27 crc CRC_A sha1 SHA_A date "1990-12-14 01:00:00" )
	rom ( name "KEEN\A LONG \"DOCUMENT\" NAME.TXT" size 7 crc 00000000 )
	rom ( name BAD.BIN size 1 flags nodump )
)

game (
	name "Commander Keen 2 (1990)"
	description "Commander Keen - The Earth Explodes"
	rom ( name KEEN2.EXE size 18 crc CRC_B sha1 SHA_B )
)
)DAT";

// Puts real sums in place of the four marks, each of which stands once in the text. A mark that is
// missing would make replace throw, so a changed text does not go by unnoticed.
std::string WithSums(std::string text) {
  const std::pair<std::string, std::string> sums[] = {
      {"CRC_A", Crc32("the archiver, version 2.04g")},
      {"SHA_A", Sha1("the archiver, version 2.04g")},
      {"CRC_B", Crc32("the owner's readme")},
      {"SHA_B", Sha1("the owner's readme")}};
  for (const auto& [from, to] : sums) text.replace(text.find(from), from.size(), to);
  return text;
}

// Imports one reference set from XML, from the clrmamepro form and from a zip holding the XML, and
// expects the same catalogue each time.
TEST(CatalogueDat, ImportReadsLogiqxClrmameproAndZippedDats) {
  test::TempDir dir;
  WriteFile(dir / "ref.dat", WithSums(kLogiqx));
  WriteFile(dir / "ref.txt", WithSums(kClrmamepro));
  WriteFile(dir / "inner/ref.xml", WithSums(kLogiqx));
  test::MakeZip(dir / "ref.zip", {dir / "inner/ref.xml"});
  // Shows each limit of a record. The name is the part after the last slash or backslash, cut to
  // 12 characters; the disk is the game's name cut to 11, with the second "Commander K" made
  // "Commander~2"; the description is cut to 30. A crc of all zeros on a file of 7 bytes counts as
  // no sum, so its cell is empty.
  const std::string expected =
      "record,file_name,disk_name,size,description,crc32,sha1,date\n"
      "1,\"A LONG \"\"DOCU\",Commander K,7,Commander Keen - Marooned on M,,,\n"
      "2,KEEN1.EXE,Commander K,27,Commander Keen - Marooned on M," +
      Crc32("the archiver, version 2.04g") + "," + Sha1("the archiver, version 2.04g") +
      ",1990-12-14T01:00:00\n"
      "3,KEEN2.EXE,Commander~2,18,Commander Keen - The Earth Exp," +
      Crc32("the owner's readme") + "," + Sha1("the owner's readme") + ",\n";
  for (const char* name : {"ref.dat", "ref.txt", "ref.zip"}) {
    const fs::path out = dir / (std::string(name) + ".dta");
    const ToolRun run = RunTool({"import", (dir / name).string(), "-o", out.string()});
    ASSERT_EQ(run.status, 0) << name << run.err;
    EXPECT_EQ(Dumped(out, {"--hashes", "--dates"}), expected) << name;
    // Only the long document name counts here; the two disk names, which were cut as well, are not
    // part of this number.
    EXPECT_NE(run.err.find("1 name cut to 12 characters; 0 of them the same as another name"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("1 rom marked nodump passed over"), std::string::npos);
  }
}

// Two datafiles declare entities themselves and are refused outright; a third merely points to a
// DTD outside and is imported without that DTD being read.
TEST(CatalogueDat, ImportReadsNoEntityAndNoExternalDtd) {
  test::TempDir dir;
  WriteFile(dir / "secret", "SECRET");
  const std::string game =
      "<datafile><game name=\"x\"><description>&e;</description><rom name=\"a\" "
      "size=\"1\"/></game></datafile>\n";
  // The first entity is 10 characters long, and each of the four after it repeats the one before
  // 64 times, so expanding &e; in the description would give 10 * 64^4, about 168 million
  // characters.
  std::string bomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE datafile [\n<!ENTITY a \"aaaaaaaaaa\">\n";
  for (char c = 'b'; c <= 'e'; ++c) {
    bomb += std::string("<!ENTITY ") + c + " \"" + [&] {
      std::string refs;
      for (int i = 0; i < 64; ++i) refs += std::string("&") + static_cast<char>(c - 1) + ";";
      return refs;
    }() + "\">\n";
  }
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"bomb.dat", bomb + "]>\n" + game},
      {"xxe.dat", "<?xml version=\"1.0\"?>\n<!DOCTYPE datafile [ <!ENTITY e SYSTEM \"file://" +
                      (dir / "secret").string() + "\"> ]>\n" + game}};
  for (const auto& [name, text] : cases) {
    WriteFile(dir / name, text);
    const ToolRun run = RunTool({"import", (dir / name).string(), "-o", (dir / "x.dta").string()});
    EXPECT_EQ(run.status, 1) << name;
    // Both cases get the same message, because the declaration is enough to refuse the file; what
    // the entity holds plays no part.
    EXPECT_EQ(run.err, "tradepal-catalogue: " + (dir / name).string() +
                           ": declares an entity; a datafile has none, and none is expanded or "
                           "read\n");
    EXPECT_FALSE(fs::exists(dir / "x.dta"));
  }
  // An external DTD is never read: the entity it would declare stays unknown.
  WriteFile(dir / "evil.dtd", "<!ENTITY e SYSTEM \"file://" + (dir / "secret").string() + "\">\n");
  WriteFile(dir / "ext.dat", "<?xml version=\"1.0\"?>\n<!DOCTYPE datafile SYSTEM \"" +
                                 (dir / "evil.dtd").string() + "\">\n" + game);
  ASSERT_EQ(RunTool({"import", (dir / "ext.dat").string(), "-o", (dir / "x.dta").string()}).status,
            0);
  // The loop above has checked that x.dta was not left behind, so this reads what the last import
  // wrote.
  EXPECT_EQ(ReadFile(dir / "x.dta").find("SECRET"), std::string::npos);
}

// WithSums gives KEEN1.EXE the archiver's sums and KEEN2.EXE those of the owner's readme, so a
// reference set can be checked against a collection whose files have quite different names.
TEST(CatalogueDat, AComparisonByContentWithAReferenceDatGivesWhatOneLacks) {
  test::TempDir dir;
  const TwoCollections c(dir);
  WriteFile(dir / "ref.dat", WithSums(kLogiqx));
  ASSERT_EQ(
      RunTool({"import", (dir / "ref.dat").string(), "-o", (dir / "REF.DTA").string()}).status, 0);
  ASSERT_EQ(
      RunTool({"compare", "--by-content", c.home.string(), (dir / "REF.DTA").string(), "--out",
               (dir / "lists").string(), "--renamed", (dir / "renamed.csv").string()})
          .status,
      0);
  // The owner has KEEN1.EXE as PKZ204G.EXE and KEEN2.EXE as README.TXT: all that is lacking is
  // the document without sums, which goes by its name.
  EXPECT_EQ(Names(dir / "lists/HOME.SWP"), "\"A LONG \"\"DOCU\" ");
  // The column line and the two renamed files.
  EXPECT_EQ(Lines(ReadFile(dir / "renamed.csv")).size(), 3u);
}

}  // namespace
}  // namespace tp
