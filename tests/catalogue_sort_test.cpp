// SPDX-License-Identifier: MIT
// Catalogues put in name order, and the tool's commands that stand on it: sort, compare
// --sorted and --conflicts, duplicates and club. Real files in temporary folders.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/CatalogueRecord.h"
#include "catalogue_tool/records/KeySort.h"
#include "catalogue_tool/records/RecordSort.h"
#include "support/AsNobody.h"
#include "support/Harness.h"
#include "support/SmallTmpfs.h"
#include "support/SwapRecords.h"
#include "support/TempDir.h"
#include "support/ToolRun.h"
#include "ui/Key.h"

namespace tp {
namespace {

namespace fs = std::filesystem;
using test::Entry;
using test::ReadFile;
using test::RunTool;
using test::ToolRun;
using test::WriteFile;

// Cuts the bytes into records of one length. A tail shorter than length is dropped without notice,
// so a test that must see a partial record has to look elsewhere. The length must not be 0, or the
// loop would never advance.
std::vector<std::string> Split(const std::string& bytes, std::size_t length) {
  std::vector<std::string> out;
  for (std::size_t at = 0; at + length <= bytes.size(); at += length) {
    out.push_back(bytes.substr(at, length));
  }
  return out;
}

// The 12-byte name field of one record. It starts at byte 1 in a catalogue record and at byte 0 in
// a swap record, so callers with swap records pass 0.
std::string Name(const std::string& record, std::size_t offset = 1) {
  return record.substr(offset, 12);
}

// A newline at the end of the text adds no empty last line: "a\nb\n" gives two lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Splits at every comma and knows nothing of quotes, so a quoted "y, bigger" comes apart into two
// cells. Callers may count cells or index them only where no field holds a comma.
std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  for (std::string cell; std::getline(in, cell, ',');) out.push_back(cell);
  // getline yields nothing after a closing comma, so the empty last cell is added by hand: "a,b,"
  // gives a, b and an empty cell.
  if (!line.empty() && line.back() == ',') out.push_back("");
  return out;
}

// 300 records named from a few names in a scrambled order; each description holds its place.
std::string ScrambledCatalogue() {
  std::vector<test::CatalogueEntry> entries;
  // A fixed start gives the same scramble in every run. The sort --check test relies on it when it
  // expects the first disorder at record 5.
  std::uint32_t state = 12345;
  for (int i = 0; i < 300; ++i) {
    // Unsigned arithmetic wraps modulo 2^32, which is well defined, so the sequence is the same on
    // every platform.
    state = state * 1103515245u + 12345u;
    const char* names[] = {"a.txt", "A.TXT", "B.TXT", " B.TXT", "B.TXT ", "\xE1.DAT", "Z"};
    // The name comes from the upper bits, since the low bits of such a generator repeat after
    // short periods. With 300 records and 7 names, at least one name is used 43 times or more,
    // which gives the stability check equal names to work on.
    entries.push_back(Entry(names[(state >> 16) % 7], "D", state % 1000, std::to_string(i)));
  }
  return test::CatalogueBytes(entries);
}

TEST(CatalogueSort, SortedStablePermutationWhateverTheMemory) {
  test::TempDir dir;
  const std::string input = ScrambledCatalogue();
  WriteFile(dir / "in.dta", input);
  // The sorter gets a temporary folder of its own, so that the check for an empty folder at the
  // end of each round sees nothing but what the sort left.
  fs::create_directory(dir / "tmp");
  // All in memory; a few runs; so many runs that they are merged in groups first.
  for (std::size_t memory : {std::size_t{1} << 20, std::size_t{40 * 104}, std::size_t{2 * 104}}) {
    SCOPED_TRACE(memory);
    catalogue_tool::SortOptions options;
    options.memory_bytes = memory;
    options.temp_parent = dir / "tmp";
    auto sorted = catalogue_tool::SortCatalogue((dir / "in.dta").string(), options);
    // The records are copied out, because the checks below compare neighbours and then the whole
    // set after the sorter has moved on.
    std::vector<std::string> out;
    while (sorted.Next()) out.emplace_back(sorted.Record().begin(), sorted.Record().end());
    EXPECT_EQ(sorted.Count(), 300);
    // The input is 300 records of 88 bytes, 26,400 in all. It fits in the first budget of
    // 1,048,576 bytes and must spill in the other two, of 4,160 and 208 bytes.
    EXPECT_EQ(sorted.SpilledRuns() > 0, memory < (1u << 20));
    for (std::size_t i = 1; i < out.size(); ++i) {
      // The comparison takes a pointer to the name field, which lies one byte into the record.
      const auto* a = reinterpret_cast<const std::uint8_t*>(out[i - 1].data()) + 1;
      const auto* b = reinterpret_cast<const std::uint8_t*>(out[i].data()) + 1;
      const int order = catalogue::CompareFileNames(a, b);
      ASSERT_LE(order, 0) << i;
      // Equal names keep the catalogue's order: their descriptions count up.
      if (order == 0) {
        // Byte 57 holds the description's length and the text starts at byte 58. For record 17 the
        // length is 2 and the text "17", so its place is 17. The cast keeps a length byte above
        // 127 from turning negative.
        const auto place = [](const std::string& r) {
          return std::stoi(r.substr(58, static_cast<unsigned char>(r[57])));
        };
        ASSERT_LT(place(out[i - 1]), place(out[i]));
      }
    }
    // With both sides sorted bytewise, equality means that no record was lost, doubled or changed.
    // The order was checked above, so out may be rearranged now.
    auto expected = Split(input, 88);
    std::sort(expected.begin(), expected.end());
    std::sort(out.begin(), out.end());
    EXPECT_EQ(out, expected);
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));  // runs go with their descriptors
  }
}

TEST(CatalogueSort, KeysComeInByteOrderWhateverTheMemory) {
  // Keys of both lengths, many equal in their first bytes (the size) and some in all but the
  // last (one content's copies): in memory, in a few runs, in so many runs that they are
  // merged in groups first.
  test::TempDir dir;
  // The seed is fixed, and the standard defines this engine's output, so the keys are the same in
  // every run.
  std::mt19937 random(7);
  for (std::size_t length : {std::size_t{32}, std::size_t{56}}) {
    std::vector<std::string> keys;
    for (int i = 0; i < 3000; ++i) {
      std::string key(length, '\0');
      for (char& byte : key) byte = static_cast<char>(random() % 256);
      // Only three values for the first byte, 0 to 2, so that about a third of the keys tie there
      // and the bytes after it have to decide.
      key[0] = static_cast<char>(random() % 3);
      // Every fifth key takes the first 28 bytes of the key before it. This must come after the
      // random fill, which would wipe it out, and the first key has none to copy from.
      if (i % 5 == 0 && !keys.empty()) key.replace(0, 28, keys.back().substr(0, 28));
      // Bytes 30 and 31 hold i: for the last key, 2999, they are 11 and 183. No two keys are
      // equal, so there is just one right order and the result can be compared whole.
      key[31] = static_cast<char>(i % 256);  // the record number tells them apart
      key[30] = static_cast<char>(i / 256);
      keys.push_back(key);
    }
    std::vector<std::string> expected = keys;
    // memcmp orders bytes as unsigned values, so 0x80 comes after 0x7F even where char is signed.
    std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
      return std::memcmp(a.data(), b.data(), a.size()) < 0;
    });
    // The 3000 keys take 96,000 or 168,000 bytes, and both fit in the first budget. The other two
    // are worth 700 and 20 keys, so they grow with the key length and cut both lengths alike.
    for (std::size_t memory : {std::size_t{1} << 20, 700 * length, 20 * length}) {
      SCOPED_TRACE(std::to_string(length) + " bytes a key, memory " + std::to_string(memory));
      catalogue_tool::SortOptions options;
      options.memory_bytes = memory;
      options.temp_parent = dir.path();
      catalogue_tool::SortedKeys sorted(length, options);
      for (const std::string& key : keys) {
        sorted.Add(reinterpret_cast<const std::uint8_t*>(key.data()));
      }
      EXPECT_EQ(sorted.Count(), 3000);
      std::vector<std::string> out;
      // A null pointer ends the keys. Each key is copied before the next call, so nothing here
      // depends on how long the pointer stays good.
      for (const std::uint8_t* key = sorted.Next(); key != nullptr; key = sorted.Next()) {
        out.emplace_back(reinterpret_cast<const char*>(key), length);
      }
      EXPECT_EQ(out, expected);
    }
  }
}

TEST(CatalogueSort, SortAndCheckCommands) {
  test::TempDir dir;
  const std::string in = (dir / "in.dta").string(), out = (dir / "out.dta").string();
  WriteFile(in, ScrambledCatalogue());

  ToolRun check = RunTool({"sort", "--check", in});
  // Status 1 reports a catalogue out of order; a wrong command line gives 2, as the end of this
  // test shows.
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.err.find("is not in name order: record 5 ("), std::string::npos) << check.err;

  ASSERT_EQ(RunTool({"sort", in, "-o", out}).status, 0);
  EXPECT_EQ(RunTool({"sort", "-c", out}).status, 0);
  // The check above proves the order of the output; this proves that it holds the same records as
  // the input, each as often as before.
  auto a = Split(ReadFile(in), 88), b = Split(ReadFile(out), 88);
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  EXPECT_EQ(a, b);

  // To standard output, and in place: the same bytes.
  const ToolRun to_stdout = RunTool({"sort", in, "-o", "-"});
  EXPECT_EQ(to_stdout.out, ReadFile(out));
  // From here on the input file itself is sorted, and the runs below read it in that state.
  ASSERT_EQ(RunTool({"sort", in, "-o", in}).status, 0);
  EXPECT_EQ(ReadFile(in), ReadFile(out));

  // A symbolic link at OUT is replaced, never followed: the file it names stays as it was, and
  // a link to nothing or into a loop gives way all the same, its target never made. A device
  // there is refused and never opened.
  WriteFile(dir / "victim.txt", "victim");
  fs::create_symlink(dir / "victim.txt", dir / "link.dta");
  fs::create_symlink(dir / "nowhere.dta", dir / "dangling.dta");
  fs::create_symlink(dir / "loop2.dta", dir / "loop1.dta");
  fs::create_symlink(dir / "loop1.dta", dir / "loop2.dta");
  for (const char* link : {"link.dta", "dangling.dta", "loop1.dta"}) {
    ASSERT_EQ(RunTool({"sort", in, "-o", (dir / link).string()}).status, 0) << link;
    // symlink_status looks at the link itself. With plain status, a link to a regular file would
    // pass here even if it had not been replaced.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / link))) << link;
    EXPECT_EQ(ReadFile(dir / link), ReadFile(out)) << link;
  }
  EXPECT_EQ(ReadFile(dir / "victim.txt"), "victim");
  // Asking for the status of the name itself also catches a link left there, which exists on the
  // path alone would follow.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "nowhere.dta")));
  const ToolRun full = RunTool({"sort", in, "-o", "/dev/full"});
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.err.find("cannot replace /dev/full: not a regular file or a symbolic link"),
            std::string::npos)
      << full.err;
  // A command that replaced the path by renaming a new file over it would leave a regular file
  // here, which root could do.
  EXPECT_TRUE(fs::is_character_file("/dev/full"));

  // A partial last record is refused, by the check too, and nothing is written; a missing -o is
  // a usage error.
  WriteFile(in, ReadFile(out) + "partial");
  const ToolRun partial = RunTool({"sort", in, "-o", (dir / "new.dta").string()});
  EXPECT_EQ(partial.status, 1);
  EXPECT_NE(partial.err.find("partial record of 7 bytes"), std::string::npos) << partial.err;
  EXPECT_FALSE(fs::exists(dir / "new.dta"));
  const ToolRun partial_check = RunTool({"sort", "--check", in});
  EXPECT_EQ(partial_check.status, 1);
  EXPECT_EQ(partial_check.err, partial.err);
  // A wrong command line gives status 2, while an input that does not exist, on the next line,
  // fails with 1.
  EXPECT_EQ(RunTool({"sort", in}).status, 2);
  EXPECT_EQ(RunTool({"sort", (dir / "none.dta").string(), "-o", out}).status, 1);
}

// Turns a listing into a catalogue through the tool itself. The ASSERT leaves only this function:
// after a failed import the calling test runs on, so its later failures may be mere consequences.
void Import(const std::string& listing, const fs::path& out, bool keep_order = false) {
  fs::create_directories(out.parent_path());
  std::vector<std::string> args{"import", listing, "-o", out.string(), "--force"};
  if (keep_order) args.push_back("--keep-order");
  const ToolRun run = RunTool(args);
  ASSERT_EQ(run.status, 0) << run.err;
}

std::string Demo(const char* name) {
  return (fs::path(TRADEPAL_DEMO_LISTINGS) / name).string();
}

TEST(CatalogueSort, CompareOfAReversedCatalogueWarnsAndSortedIsExact) {
  test::TempDir dir;
  Import(Demo("owner.txt"), dir / "owner.dta");
  Import(Demo("visitor.txt"), dir / "visitor.dta");
  auto records = Split(ReadFile(dir / "owner.dta"), 88);
  // Whole records change places, not bytes, so the catalogue stays valid and only its order is
  // wrong.
  std::reverse(records.begin(), records.end());
  std::string reversed;
  for (const auto& r : records) reversed += r;
  WriteFile(dir / "home.dta", reversed);
  const std::string home = (dir / "home.dta").string(), visitor = (dir / "visitor.dta").string();
  // Each compare writes lists of the same names, so the two runs need folders of their own for
  // both sets to survive.
  fs::create_directories(dir / "plain");
  fs::create_directories(dir / "sorted");

  const ToolRun plain = RunTool({"compare", home, visitor, "--out", (dir / "plain").string()});
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_NE(plain.err.find("home.dta is not in name order: record 2"), std::string::npos);
  // The visitor's catalogue was imported in name order and must not be warned about.
  EXPECT_EQ(plain.err.find("visitor.dta"), std::string::npos);
  EXPECT_NE(plain.out.find("VISITOR.SWP: 277 files"), std::string::npos) << plain.out;

  const ToolRun sorted =
      RunTool({"compare", home, visitor, "--sorted", "--out", (dir / "sorted").string()});
  ASSERT_EQ(sorted.status, 0) << sorted.err;
  EXPECT_EQ(sorted.err, "");
  // The same two catalogues gave 277 files above. The order of the input alone makes the
  // difference, and for that reason the plain compare has to warn.
  EXPECT_NE(sorted.out.find("VISITOR.SWP: 207 files"), std::string::npos) << sorted.out;
  EXPECT_NE(sorted.out.find("HOME.SWP: 49 files"), std::string::npos) << sorted.out;
  EXPECT_EQ(ReadFile(home), reversed);  // the inputs stay as they were

  // The program, given catalogues sorted by the tool, writes the same lists byte for byte.
  test::Harness h;
  h.WriteDefaultSettings();
  fs::create_directories(h.DriveFile('c', "ARKIVAR"));
  fs::create_directories(h.DriveFile('a', ""));
  // The catalogues must lie on the program's drives before it runs: home on c, the visitor's on a.
  ASSERT_EQ(RunTool({"sort", home, "-o", h.DriveFile('c', "ARKIVAR/ARKIVAR.DTA").string()}).status,
            0);
  ASSERT_EQ(RunTool({"sort", visitor, "-o", h.DriveFile('a', "ARKIVAR.DTA").string()}).status, 0);
  h.keys.Add({"2", "2", ui::keys::kEnter});
  h.Run();
  EXPECT_EQ(ReadFile(h.dir / "VISITOR.SWP"), ReadFile(dir / "sorted/VISITOR.SWP"));
  EXPECT_EQ(ReadFile(h.dir / "HOME.SWP"), ReadFile(dir / "sorted/HOME.SWP"));
}

TEST(CatalogueSort, ConflictsAreTheNamesBothHoldAtOtherSizes) {
  test::TempDir dir;
  // Only C (300 and 301) and E (5 and 6) conflict. B has the same size on both sides, and A and D
  // are held by one side only. E stands first here and the import keeps that order, yet the report
  // must come in name order.
  WriteFile(dir / "h.txt", "E.ZIP|H2|5|\nA.ZIP|H1|100|\nB.ZIP|H1|200|\nC.ZIP|H2|300|\n");
  WriteFile(dir / "v.txt", "B.ZIP|V1|200|\nC.ZIP|V1|301|\nD.ZIP|V1|7|\nE.ZIP|V2|6|\n");
  Import((dir / "h.txt").string(), dir / "h.dta", /*keep_order=*/true);
  Import((dir / "v.txt").string(), dir / "v.dta");
  const ToolRun run = RunTool({"compare", (dir / "h.dta").string(), (dir / "v.dta").string(),
                               "--out", dir.path().string(), "--conflicts", "-"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "file_name,home_disk,home_size,visitor_disk,visitor_size\n"
            "C.ZIP,H2,300,V1,301\n"
            "E.ZIP,H2,5,V2,6\n");
  // With the conflicts on standard output, the counts go to standard error, so the CSV can be
  // piped on without stray lines.
  EXPECT_NE(run.err.find("VISITOR.SWP: "), std::string::npos);  // the counts moved aside
  // Padded output keeps the fields at their record widths, 12 for a name and 11 for a disk; the
  // sizes stay plain numbers.
  const ToolRun padded = RunTool({"compare", (dir / "h.dta").string(), (dir / "v.dta").string(),
                                  "--out", dir.path().string(), "--conflicts", "-", "--padded"});
  EXPECT_EQ(padded.out,
            "file_name,home_disk,home_size,visitor_disk,visitor_size\n"
            "C.ZIP       ,H2         ,300,V1         ,301\n"
            "E.ZIP       ,H2         ,5,V2         ,6\n");

  // Conflicts that cannot be written fail the compare: no list is left without them.
  fs::create_directories(dir / "lists");
  const ToolRun failed =
      RunTool({"compare", (dir / "h.dta").string(), (dir / "v.dta").string(), "--out",
               (dir / "lists").string(), "--conflicts", (dir / "no/such/c.csv").string()});
  EXPECT_EQ(failed.status, 1);
  EXPECT_NE(failed.err.find("c.csv: No such file or directory"), std::string::npos) << failed.err;
  // The folder for the lists can be written to, so it is empty only because the failed conflicts
  // file held the lists back too.
  EXPECT_TRUE(fs::is_empty(dir / "lists"));
}

TEST(CatalogueSort, DuplicatesWhateverTheOrder) {
  test::TempDir dir;
  const std::string listing =
      "X.ZIP|D2|10|x again\nY.ZIP|D3|11|y, bigger\nZ.ZIP|D1|1|once\nX.ZIP|D1|10|x\n"
      "Y.ZIP|D1|10|y\nX.ZIP|D1|10|x\n";
  WriteFile(dir / "a.txt", listing);
  std::vector<std::string> lines = Lines(listing);
  // The second catalogue holds the same records in the opposite order and is imported as it
  // stands. Equal output then shows that the report depends on neither the order of names nor that
  // of copies.
  std::reverse(lines.begin(), lines.end());
  std::string shuffled;
  for (const auto& line : lines) shuffled += line + "\n";
  WriteFile(dir / "b.txt", shuffled);
  Import((dir / "a.txt").string(), dir / "a.dta");
  Import((dir / "b.txt").string(), dir / "b.dta", /*keep_order=*/true);

  const ToolRun a = RunTool({"duplicates", (dir / "a.dta").string()});
  const ToolRun b = RunTool({"duplicates", (dir / "b.dta").string()});
  ASSERT_EQ(a.status, 0) << a.err;
  // Z is held once and does not appear. The two equal X records on D1 are both listed, as whole
  // copies are not merged.
  EXPECT_EQ(a.out,
            "file_name,disk_name,size,description,sizes_agree\n"
            "X.ZIP,D1,10,x,yes\n"
            "X.ZIP,D1,10,x,yes\n"
            "X.ZIP,D2,10,x again,yes\n"
            "Y.ZIP,D1,10,y,no\n"
            "Y.ZIP,D3,11,\"y, bigger\",no\n");
  EXPECT_EQ(b.out, a.out);
  EXPECT_EQ(RunTool({"duplicates", (dir / "a.dta").string(), "--padded"}).out,
            "file_name,disk_name,size,description,sizes_agree\n"
            "X.ZIP       ,D1         ,10,x                             ,yes\n"
            "X.ZIP       ,D1         ,10,x                             ,yes\n"
            "X.ZIP       ,D2         ,10,x again                       ,yes\n"
            "Y.ZIP       ,D1         ,10,y                             ,no\n"
            "Y.ZIP       ,D3         ,11,\"y, bigger                     \",no\n");
  // X has three copies and Y two, so 2 + 1 = 3 are extra. Beyond the first row of each name the
  // sizes are 10 + 10 + 11 = 31 bytes.
  EXPECT_EQ(a.err, "tradepal-catalogue: 2 names held more than once; 3 extra copies of 31 bytes\n");

  // Copies on one disk of one size go by their descriptions' text, not by their lengths first.
  WriteFile(dir / "d.txt", "W.ZIP|D1|1|b\nW.ZIP|D1|1|ab\nW.ZIP|D1|1|\n");
  Import((dir / "d.txt").string(), dir / "d.dta", /*keep_order=*/true);
  EXPECT_EQ(RunTool({"duplicates", (dir / "d.dta").string()}).out,
            "file_name,disk_name,size,description,sizes_agree\n"
            "W.ZIP,D1,1,,yes\nW.ZIP,D1,1,ab,yes\nW.ZIP,D1,1,b,yes\n");

  // A name whose copies agree, after the one whose copies differ: it agrees afresh.
  WriteFile(dir / "c.txt", listing + "ZZ.ZIP|D1|5|zz\nZZ.ZIP|D2|5|zz again\n");
  Import((dir / "c.txt").string(), dir / "c.dta");
  const ToolRun c = RunTool({"duplicates", (dir / "c.dta").string()});
  ASSERT_EQ(c.status, 0) << c.err;
  std::vector<std::string> sizes_agree;
  // Only the last cell is used, so the quoted comma in Y's description does no harm although Cells
  // splits there. The header row is read too, hence "sizes_agree" at the head of the expected
  // list.
  for (const std::string& row : Lines(c.out)) sizes_agree.push_back(Cells(row).back());
  EXPECT_EQ(sizes_agree, (std::vector<std::string>{"sizes_agree", "yes", "yes", "yes", "no", "no",
                                                   "yes", "yes"}))
      << c.out;
}

// The demo's three collections as club members, the owner's catalogue out of order.
struct DemoClub {
  DemoClub() {
    Import(Demo("owner.txt"), dir / "owner.dta", /*keep_order=*/true);
    Import(Demo("visitor.txt"), dir / "visitor.dta");
    Import(Demo("club.txt"), dir / "club.dta");
  }
  // The files come in the same order as members, and the tests use one index for both. A change to
  // one must be made to the other.
  std::vector<std::string> Files() const {
    return {(dir / "owner.dta").string(), (dir / "visitor.dta").string(),
            (dir / "club.dta").string()};
  }
  test::TempDir dir;
  const std::vector<std::string> members{"owner", "visitor", "club"};
};

TEST(CatalogueSort, ClubAgreesWithEveryPairwiseComparison) {
  DemoClub club;
  const auto files = club.Files();
  std::vector<std::string> args{"club", "--padded"};  // names as the swap records hold them
  args.insert(args.end(), files.begin(), files.end());
  const ToolRun matrix = RunTool(args);
  ASSERT_EQ(matrix.status, 0) << matrix.err;
  args.insert(args.end(), {"--out", (club.dir / "needs").string()});
  ASSERT_EQ(RunTool(args).status, 0);

  const auto rows = Lines(matrix.out);
  ASSERT_EQ(rows[0], "file_name,owner,visitor,club,size,sizes_agree");
  // Per member, the names it holds, from its column.
  std::vector<std::set<std::string>> holds(3);
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const auto cells = Cells(rows[r]);
    ASSERT_EQ(cells.size(), 6u) << rows[r];
    for (std::size_t m = 0; m < 3; ++m) {
      if (!cells[1 + m].empty()) holds[m].insert(cells[0]);
    }
  }

  // Every list of a pairwise comparison of sorted copies: giver g's files that m lacks.
  std::map<std::pair<std::size_t, std::size_t>, std::vector<std::string>> lists;
  for (std::size_t g = 0; g < 3; ++g) {
    for (std::size_t m = 0; m < 3; ++m) {
      if (g == m) continue;
      test::TempDir out;
      // The giver is passed as home and the member as visitor, so VISITOR.SWP holds what the
      // member lacks. The owner's catalogue is out of order, so --sorted is needed for an exact
      // list.
      ASSERT_EQ(
          RunTool({"compare", files[g], files[m], "--sorted", "--out", out.path().string()}).status,
          0);
      lists[{g, m}] = Split(ReadFile(out / "VISITOR.SWP"), 57);
      std::set<std::string> lacking;
      for (const auto& record : lists[{g, m}]) lacking.insert(Name(record, 0));
      std::set<std::string> expected;
      for (const auto& name : holds[g]) {
        if (!holds[m].count(name)) expected.insert(name);
      }
      EXPECT_EQ(lacking, expected) << club.members[g] << " to " << club.members[m];
    }
  }

  // MEMBER.NEEDS: for every name the member lacks, the first giver's records, as that
  // giver's comparison with the member lists them.
  for (std::size_t m = 0; m < 3; ++m) {
    std::string expected;
    for (std::size_t r = 1; r < rows.size(); ++r) {
      const std::string name = Cells(rows[r])[0];
      if (holds[m].count(name)) continue;
      // The first holder in command-line order gives the file. The member itself is never chosen,
      // as the names it holds were skipped above; if neither of the first two holds the name, the
      // third must, or it would have no row.
      const std::size_t g = holds[0].count(name) ? 0 : holds[1].count(name) ? 1 : 2;
      for (const auto& record : lists[{g, m}]) {
        // A giver may hold a name more than once, and all of its records go into the list, not
        // only the first.
        if (Name(record, 0) == name) expected += record;
      }
    }
    // The bytes are compared whole, so the order of the names and of the records under one name
    // must match as well.
    EXPECT_EQ(ReadFile(club.dir / ("needs/" + club.members[m] + ".NEEDS")), expected)
        << club.members[m];
  }
}

TEST(CatalogueSort, ANeedsListIsBrowsedAndPrintedAsHomeSwp) {
  DemoClub club;
  auto args = club.Files();
  args.insert(args.begin(), "club");
  args.insert(args.end(), {"--out", (club.dir / "needs").string()});
  ASSERT_EQ(RunTool(args).status, 0);
  const auto needs = Split(ReadFile(club.dir / "needs/visitor.NEEDS"), 57);
  ASSERT_EQ(needs.size(), 207u);

  test::Harness h;
  h.WriteDefaultSettings();
  fs::copy_file(club.dir / "needs/visitor.NEEDS", h.dir / "HOME.SWP");
  std::string shown;
  // The row is read at this point between the keys, while the list is on the screen. The lambda
  // writes to shown by reference, so shown must outlive the run. Columns 10 to 21 are the 12 of a
  // name.
  h.keys.Add({"2", "3", "1"}).Do([&] { shown = h.screen.RowText(8, 10, 21); });
  h.keys.Add({ui::keys::kEsc, "3"}).Pause().Add("k");
  h.Run();
  EXPECT_EQ(shown, Name(needs[0], 0));
  // An ASSERT, since the loop below reads the first job and must not do so when there is none.
  ASSERT_EQ(h.printer.jobs.size(), 1u);
  for (const auto& record : needs) {
    EXPECT_NE(h.printer.jobs[0].find(Name(record, 0)), std::string::npos) << Name(record, 0);
  }
}

// sizes_agree looks at every copy of the name in every member, not only at the first ones.
TEST(CatalogueSort, ClubSizesAgreeOnlyWhenEveryCopyDoes) {
  // The odd size sits in a second copy, once in the first member and once in the second. In both
  // cases the first copies agree at 10, so looking at those alone would wrongly give yes.
  const struct {
    const char* a;
    const char* b;
    const char* agree;
  } cases[] = {
      {"X.ZIP|A1|10|\nX.ZIP|A2|12|\n", "X.ZIP|B1|10|\n", "no"},
      {"X.ZIP|A1|10|\n", "X.ZIP|B1|10|\nX.ZIP|B2|11|\n", "no"},
      {"X.ZIP|A1|10|\n", "X.ZIP|B1|10|\nX.ZIP|B2|10|\n", "yes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    test::TempDir dir;
    WriteFile(dir / "a.txt", c.a);
    WriteFile(dir / "b.txt", c.b);
    // Keeping the listing's order makes A1 and B1 the first copies, which are the disks the
    // expected row shows.
    Import((dir / "a.txt").string(), dir / "a.dta", /*keep_order=*/true);
    Import((dir / "b.txt").string(), dir / "b.dta", /*keep_order=*/true);
    const ToolRun run = RunTool({"club", (dir / "a.dta").string(), (dir / "b.dta").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    // at() throws when the row is missing, so the test fails instead of reading past the end.
    EXPECT_EQ(Lines(run.out).at(1), std::string("X.ZIP,A1,B1,10,") + c.agree);
  }
}

// club --out DIR puts all the lists in place or none: on a disk too small for the third list
// the old lists stay, all of them as they were, and nothing else is left in DIR.
TEST(CatalogueSort, ClubOutWritesAllListsOrNone) {
  test::TempDir dir;
  // Three members of 1,000 files each, none held by two: each lacks 2,000 (114,000 bytes).
  for (const char* member : {"a", "b", "c"}) {
    std::string listing;
    for (int i = 0; i < 1000; ++i) listing += member + std::to_string(i) + ".ZIP|D|1|\n";
    WriteFile(dir / (std::string(member) + ".txt"), listing);
    Import((dir / (std::string(member) + ".txt")).string(), dir / (std::string(member) + ".dta"));
  }
  const fs::path needs = dir / "needs";
  // Each list takes 2,000 records of 57 bytes, 114,000 in all. The disk holds 307,200 bytes: two
  // lists of 228,000 together fit, the third brings them to 342,000 and does not. The old lists
  // are written after the mount, which would otherwise hide them.
  const test::SmallTmpfs tmpfs(needs, "300k");
  if (!tmpfs.Mounted()) GTEST_SKIP() << "needs root to mount a small tmpfs";
  for (const char* member : {"a", "b", "c"})
    WriteFile(needs / (member + std::string(".NEEDS")), member);

  const ToolRun run = RunTool({"club", (dir / "a.dta").string(), (dir / "b.dta").string(),
                               (dir / "c.dta").string(), "--out", needs.string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << run.err;
  // Named as the user will look for it, not in the private folder gone by then.
  EXPECT_NE(run.err.find("cannot write " + (needs / "c.NEEDS").string() + ": No space left"),
            std::string::npos)
      << run.err;
  std::set<std::string> left;
  // The iterator also returns names that begin with a dot, so a private folder left behind would
  // show up here.
  for (const auto& entry : fs::directory_iterator(needs)) left.insert(entry.path().filename());
  EXPECT_EQ(left, (std::set<std::string>{"a.NEEDS", "b.NEEDS", "c.NEEDS"}));
  for (const char* member : {"a", "b", "c"}) {
    EXPECT_TRUE(ReadFile(needs / (member + std::string(".NEEDS"))) == member) << member;
  }
}

// In a shared folder (sticky, as /tmp) a list of another user's that may not be replaced fails
// the whole set: the lists replaced before it are put back as they were.
TEST(CatalogueSort, ClubOutInASharedFolderPutsBackWhatItReplaced) {
  test::TempDir dir;
  WriteFile(dir / "a.txt", "A.ZIP|D|1|\n");
  WriteFile(dir / "b.txt", "B.ZIP|D|1|\n");
  Import((dir / "a.txt").string(), dir / "a.dta");
  Import((dir / "b.txt").string(), dir / "b.dta");
  // The command runs as nobody below and must be able to pass through this folder to reach the
  // catalogues and the shared folder.
  fs::permissions(dir.path(), static_cast<fs::perms>(0755));
  const fs::path shared = dir / "shared";
  fs::create_directories(shared);
  // In a sticky folder, only the owner of a file or of the folder, or root, may rename or delete
  // it. The mode is set apart from the creation, where the umask would have trimmed it.
  fs::permissions(shared, static_cast<fs::perms>(01777));
  WriteFile(shared / "a.NEEDS", "old a");
  WriteFile(dir / "elsewhere", "elsewhere");
  if (::geteuid() == 0) test::GiveToNobody(shared / "a.NEEDS");  // nobody's own old list
  // Nobody may replace its own a.NEEDS but not this link of root's. The set thus fails at its
  // second list, when the first may already be in place and has to be put back.
  fs::create_symlink(dir / "elsewhere", shared / "b.NEEDS");     // another user's (root's)
  const std::optional<int> status = test::RunAsNobody([&] {
    return RunTool({"club", (dir / "a.dta").string(), (dir / "b.dta").string(), "--out",
                    shared.string()})
        .status;
  });
  if (!status) GTEST_SKIP() << "needs root to run as nobody";
  EXPECT_EQ(*status, 1);
  EXPECT_EQ(ReadFile(shared / "a.NEEDS"), "old a");
  EXPECT_TRUE(fs::is_symlink(shared / "b.NEEDS"));
  EXPECT_EQ(ReadFile(dir / "elsewhere"), "elsewhere");
  // Just the two old entries may remain; a backup or a half-made list would raise the count.
  EXPECT_EQ(std::distance(fs::directory_iterator(shared), fs::directory_iterator()), 2);
}

TEST(CatalogueSort, ClubNeedsOfOneMemberAndItsCommandLine) {
  test::TempDir dir;
  WriteFile(dir / "a.txt", "X.ZIP|A1|10|ex\nY.ZIP|A1|5|\n");
  WriteFile(dir / "b.txt", "Y.ZIP|B1|6|\n");
  WriteFile(dir / "c.txt", "X.ZIP|C1|10|ex\n");
  for (const char* name : {"a", "b", "c"}) {
    Import((dir / (std::string(name) + ".txt")).string(), dir / (std::string(name) + ".dta"));
  }
  const std::string a = (dir / "a.dta").string(), b = (dir / "b.dta").string(),
                    c = (dir / "c.dta").string();
  const ToolRun matrix = RunTool({"club", a, b, c, "--names", "Ann,Bob,Cy"});
  // The size is that of the first member that holds the name: Y shows Ann's 5, and Bob's 6 only
  // turns sizes_agree to no.
  EXPECT_EQ(matrix.out,
            "file_name,Ann,Bob,Cy,size,sizes_agree\n"
            "X.ZIP,A1,,C1,10,yes\n"
            "Y.ZIP,A1,B1,,5,no\n");
  EXPECT_EQ(RunTool({"club", a, b, c, "--names", "Ann,Bob,Cy", "--padded"}).out,
            "file_name,Ann,Bob,Cy,size,sizes_agree\n"
            "X.ZIP       ,A1         ,,C1         ,10,yes\n"
            "Y.ZIP       ,A1         ,B1         ,,5,no\n");
  // Without --names the members are called after their files, so b is the second catalogue. Both
  // holders of X are listed, unlike in the lists of --out, which take the first giver only. Y is
  // left out because b has it, though at another size.
  const ToolRun needs = RunTool({"club", a, b, c, "--needs", "b"});
  EXPECT_EQ(needs.out,
            "file_name,giver,disk,size,description\n"
            "X.ZIP,a,A1,10,ex\n"
            "X.ZIP,c,C1,10,ex\n");
  EXPECT_EQ(RunTool({"club", a, b, c, "--needs", "b", "--padded"}).out,
            "file_name,giver,disk,size,description\n"
            "X.ZIP       ,a,A1         ,10,ex                            \n"
            "X.ZIP       ,c,C1         ,10,ex                            \n");

  // Each of these is a wrong command line and must end with status 2. The third gives one file
  // twice, so the names taken from the files collide.
  const struct {
    std::vector<std::string> args;
    const char* says;
  } refused[] = {
      {{"club", a}, "give 2 to 26 catalogues"},
      {{"club", a, b, "--names", "Ann"}, "gives 1 names for 2 catalogues"},
      {{"club", a, a}, "two members are named a"},
      {{"club", a, b, "--names", "../x,y"}, "cannot name a member"},
      {{"club", a, b, "--names", "_x,y"}, "cannot name a member"},
      {{"club", a, b, "--needs", "Zed"}, "no member is named Zed"},
  };
  for (const auto& row : refused) {
    const ToolRun run = RunTool(row.args);
    EXPECT_EQ(run.status, 2) << row.says;
    EXPECT_NE(run.err.find(row.says), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace tp
