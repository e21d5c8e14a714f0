// SPDX-License-Identifier: MIT
// tradepal-catalogue find and disks, and the JSON Lines of dump, duplicates and club: run
// in-process on real catalogues and swap lists, their CSV and JSON parsed back.
#include <fcntl.h>
#include <fnmatch.h>
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "catalogue/CatalogueRecord.h"
#include "catalogue_tool/records/RecordCells.h"
#include "support/CatalogueBuilder.h"
#include "support/SwapRecords.h"
#include "support/TempDir.h"
#include "support/ToolRun.h"
#include "ui/Cp437.h"

namespace tp {
namespace {

namespace fs = std::filesystem;
using test::RunTool;
using test::ToolRun;
using test::WriteFile;

// A catalogue with mixed-case names, code page 437 letters (u and U with diaeresis, 81 and
// 9A), names without an extension, a name held twice, and names, disks and descriptions
// with control bytes (ESC, BEL) in them.
const std::vector<test::CatalogueEntry> kCatalogue = {
    test::Entry("DOOM19S.ZIP", "GAMES-01", 2'400'000, "Doom shareware episode"),
    test::Entry("doom2.wad", "games-02", 15'000'000, "Doom II"),
    test::Entry("KEEN4E.ZIP", "GAMES-01", 300'000, "Commander Keen 4"),
    test::Entry("README", "UTILS-1", 1'200, "read me first"),
    test::Entry("README.TXT", "UTILS-1", 800, ""),
    test::Entry("README.TXT", "UTILS-2", 800, "a second copy"),
    test::Entry("\x81"
                "BER.TXT",
                "TEXTS", 100,
                "\x9a"
                "ber alles"),
    test::Entry("\x9a"
                "BER2.DOC",
                "TEXTS", 5'000, "caf\x82, \"bar\""),
    test::Entry("Keen.Doc", "DOCS", 20, "how to play"),
    test::Entry("EV\x1b[2J\x07.COM", "BAD\x1b]0;x\x07", 666, "ring \x07 and \x1b[31mred"),
};
// A swap list beside it.
const std::vector<test::CatalogueEntry> kSwapList = {
    test::Entry("DOOMHACK.ZIP", "VISITOR1", 70'000, "a hack"),
    test::Entry("NOTES", "VISITOR1", 12, "no extension"),
};

// Gives a test its own directory with both files in it. dir is declared first because the two
// paths are built from it, and members are initialised in the order of their declaration. The swap
// list's name, HOME.SWP, counts: under another name it is read as a swap list only with --swap.
struct Files {
  test::TempDir dir;
  std::string catalogue = (dir / "mine.dta").string();
  std::string swap = (dir / "HOME.SWP").string();
  Files() {
    test::WriteFile(catalogue, test::CatalogueBytes(kCatalogue));
    std::string list;
    for (const auto& entry : kSwapList) list += test::SwapBytes(entry);
    test::WriteFile(swap, list);
  }
};

// A name as dump shows it: code page 437 as UTF-8.
std::string Shown(const std::string& cp437) {
  return ui::Cp437ToUtf8(cp437);
}

// The model of a pattern: without regard to case (ASCII and the two letters above), `*` and
// `?` as fnmatch(3) has them where there are any (`*.*` every name), else the name contains it.
std::string Upper(std::string text) {
  // Apart from a to z, only ü (81) is folded, to Ü (9A). Other accented letters stay as they are,
  // so a pattern that relies on the case of é, say, needs a new line here before the model can
  // judge it.
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c == '\x81') c = '\x9a';
  }
  return text;
}
// A pattern with a wildcard has to fit the whole name, one without may stand anywhere in it. "*E"
// therefore finds README but not KEEN4E.ZIP, while "." finds each name that has a dot.
bool ModelMatches(const std::string& pattern_cp437, const std::string& name) {
  const std::string p = Upper(pattern_cp437), n = Upper(name);
  // This comes before fnmatch, which would ask for a real dot and so leave out README and NOTES.
  if (p == "*.*") return true;
  if (p.find_first_of("*?") == std::string::npos) return n.find(p) != std::string::npos;
  return ::fnmatch(p.c_str(), n.c_str(), 0) == 0;
}

// A flat JSON object of one line: strings, numbers, true, false and null.
using JsonValue = std::variant<std::nullptr_t, bool, std::uint64_t, std::string>;
using JsonObject = std::vector<std::pair<std::string, JsonValue>>;

// Reads the string whose opening quote is at `at` and leaves `at` just past its closing quote,
// where ParseJson goes on with the colon, the comma or the brace.
std::string JsonString(const std::string& line, std::size_t& at) {
  EXPECT_EQ(line[at], '"') << line;
  std::string text;
  for (++at; at < line.size() && line[at] != '"'; ++at) {
    if (line[at] == '\\') {
      ++at;
      EXPECT_TRUE(line[at] == '"' || line[at] == '\\') << "escape in " << line;
    }
    // JSON forbids raw control characters inside a string. The cast keeps the UTF-8 bytes from
    // 0x80 up from counting as negative where char is signed.
    EXPECT_GE(static_cast<unsigned char>(line[at]), 0x20) << line;
    text += line[at];
  }
  ++at;
  return text;
}

// Keeps the keys in the order of the line, and a repeated key twice, so that callers can compare
// them one by one with a CSV header. Nested objects and arrays are not handled.
JsonObject ParseJson(const std::string& line) {
  JsonObject object;
  EXPECT_EQ(line.front(), '{') << line;
  EXPECT_EQ(line.back(), '}') << line;
  std::size_t at = 1;
  // Starts past the opening brace and stops at the closing one, so {} gives an object without
  // keys.
  while (at < line.size() - 1) {
    const std::string key = JsonString(line, at);
    EXPECT_EQ(line[at++], ':') << line;
    JsonValue value;
    if (line[at] == '"') {
      value = JsonString(line, at);
    } else if (line.compare(at, 4, "null") == 0) {
      // Nothing is assigned for null: a fresh JsonValue already holds its first alternative,
      // nullptr_t.
      at += 4;
    } else if (line.compare(at, 4, "true") == 0 || line.compare(at, 5, "false") == 0) {
      value = line[at] == 't';
      at += line[at] == 't' ? 4u : 5u;
    } else {
      std::size_t used = 0;
      // stoull reports in `used` how many digits it took, which moves `at` to the comma or brace
      // behind them. On a value that is no number it throws, which fails the test.
      value = static_cast<std::uint64_t>(std::stoull(line.substr(at), &used));
      at += used;
    }
    object.emplace_back(key, value);
    if (line[at] == ',') ++at;
  }
  return object;
}

// The newline that ends the last line adds no empty line after it, so the size of the result is
// the number of lines printed.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// CSV as RFC 4180 has it: a row a line (no line ends in the fields here).
std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  for (const std::string& line : Lines(text)) {
    // A row starts with one empty field and each comma outside quotes adds another, so "a,,b"
    // gives three cells and a trailing comma gives an empty last one.
    std::vector<std::string> row(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
      const char c = line[i];
      // The doubled quote is looked for before the single one, which would otherwise close the
      // field. In "x ""y""" the first two of the last three quotes add a quote to the text and the
      // third ends the field, leaving x "y".
      if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        row.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = !quoted;
      } else if (c == ',' && !quoted) {
        row.emplace_back();
      } else {
        row.back() += c;
      }
    }
    rows.push_back(row);
  }
  return rows;
}

// The records a find gives, from its CSV: file and record number.
std::set<std::pair<std::string, std::string>> FoundRecords(const ToolRun& run) {
  // Row 0 is the header and is passed over; a run that printed nothing gives an empty set. Being a
  // set, the result does not depend on the order in which the tool prints its records.
  std::set<std::pair<std::string, std::string>> found;
  const auto rows = ParseCsv(run.out);
  for (std::size_t i = 1; i < rows.size(); ++i) found.emplace(rows[i][0], rows[i][1]);
  return found;
}

TEST(CatalogueToolFind, PatternsMatchAsTheModelSays) {
  const Files files;
  // Patterns as a user types them (UTF-8); the model reads them in code page 437.
  const std::vector<std::pair<std::string, std::string>> patterns = {{"DOOM", "DOOM"},
                                                                     {"doom*", "doom*"},
                                                                     {"DOOM*.ZIP", "DOOM*.ZIP"},
                                                                     {"*.*", "*.*"},
                                                                     {"*", "*"},
                                                                     {"README", "README"},
                                                                     {"README.???", "README.???"},
                                                                     {"*.TXT", "*.TXT"},
                                                                     {"?EEN*", "?EEN*"},
                                                                     {"*E", "*E"},
                                                                     {"ÜBER*",
                                                                      "\x9a"
                                                                      "BER*"},
                                                                     {"über",
                                                                      "\x81"
                                                                      "ber"},
                                                                     {"*.c*", "*.c*"},
                                                                     {"XYZ", "XYZ"},
                                                                     {"O*O", "O*O"},
                                                                     {"r?adme", "r?adme"},
                                                                     {"*S.Z*P", "*S.Z*P"},
                                                                     {".", "."}};
  for (const auto& [typed, pattern] : patterns) {
    SCOPED_TRACE(typed);
    std::set<std::pair<std::string, std::string>> expected;
    for (std::size_t i = 0; i < kCatalogue.size(); ++i) {
      if (ModelMatches(pattern, kCatalogue[i].name)) {
        expected.emplace(files.catalogue, std::to_string(i + 1));
      }
    }
    for (std::size_t i = 0; i < kSwapList.size(); ++i) {
      if (ModelMatches(pattern, kSwapList[i].name)) {
        expected.emplace(files.swap, std::to_string(i + 1));
      }
    }
    const ToolRun run = RunTool({"find", typed, files.catalogue, files.swap, "--csv"});
    // No match is status 1, as for O*O: DOOM19S.ZIP has two Os, but no name begins and ends with
    // one.
    EXPECT_EQ(run.status, expected.empty() ? 1 : 0) << run.err;
    EXPECT_EQ(FoundRecords(run), expected) << run.out;
    EXPECT_EQ(run.err, "");
  }
}

TEST(CatalogueToolFind, RegularExpressionsAndEachOption) {
  const Files files;
  const std::string& cat = files.catalogue;
  // Runs find with the given arguments on both files and returns the distinct names from the third
  // CSV column. The header's own "file_name" is collected with them and then taken out. README.TXT
  // appears once however many of its two records matched, so these checks do not tell copies
  // apart.
  const auto found = [&](std::vector<std::string> args) {
    args.insert(args.begin(), "find");
    args.insert(args.end(), {cat, files.swap, "--csv"});
    const ToolRun run = RunTool(args);
    std::set<std::string> names;
    for (const auto& row : ParseCsv(run.out)) names.insert(row[2]);
    names.erase("file_name");
    EXPECT_EQ(run.status, names.empty() ? 1 : 0) << run.err;
    return names;
  };
  using Names = std::set<std::string>;
  // Regular expressions ignore case too, and the digit keeps DOOMHACK.ZIP out.
  EXPECT_EQ(found({"-E", "^doom[0-9]"}), (Names{"DOOM19S.ZIP", "doom2.wad"}));
  EXPECT_EQ(found({"-E", "\\.(zip|wad)$"}),
            (Names{"DOOM19S.ZIP", "doom2.wad", "KEEN4E.ZIP", "DOOMHACK.ZIP"}));
  // The pattern's small ü finds the name stored with 81 as well as the one stored with 9A.
  EXPECT_EQ(found({"-E", "^ü"}), (Names{Shown("\x81"
                                              "BER.TXT"),
                                        Shown("\x9a"
                                              "BER2.DOC")}));
  EXPECT_EQ(found({"--regex", "^[^.]+$"}), (Names{"README", "NOTES"}));
  // Keen.Doc stays out because -d looks at the description alone, and its description is "how to
  // play".
  EXPECT_EQ(found({"*", "-d", "KEEN"}), (Names{"KEEN4E.ZIP"}));
  EXPECT_EQ(found({"*", "--description", "*"}), Names{});  // a text, no wildcard
  // The capital É typed here finds the small é (82) of the description, so case is ignored beyond
  // the letters the model folds.
  EXPECT_EQ(found({"*", "-d", "É,"}), (Names{Shown("\x9a"
                                                   "BER2.DOC")}));
  EXPECT_EQ(found({"*", "--disk", "games*"}), (Names{"DOOM19S.ZIP", "doom2.wad", "KEEN4E.ZIP"}));
  // A value that begins with a dash is taken as the option's value, not as another option. It is
  // looked for anywhere in the disk name: UTILS-1 holds "-1", GAMES-01 does not.
  EXPECT_EQ(found({"*", "--disk", "-1"}), (Names{"README", "README.TXT"}));
  // With -E the disk is a regular expression as well, not a wildcard pattern.
  EXPECT_EQ(found({"-E", ".", "--disk", "^games-0[2-9]$"}), (Names{"doom2.wad"}));
  EXPECT_EQ(found({"*", "--min-size", "1M"}), (Names{"DOOM19S.ZIP", "doom2.wad"}));
  EXPECT_EQ(found({"*", "--max-size", "1K"}),
            (Names{"README.TXT",
                   Shown("\x81"
                         "BER.TXT"),
                   "Keen.Doc", "NOTES", Shown("EV\x1b[2J\x07.COM")}));
  // Both bounds are inclusive: README.TXT has exactly 800 bytes and README exactly 1,200.
  EXPECT_EQ(found({"*", "--min-size", "800", "--max-size", "1200"}),
            (Names{"README", "README.TXT"}));
  // --swap: a swap list whatever its name.
  const std::string list = (files.dir / "list.bin").string();
  // The same bytes under a name that does not mark them as a swap list: --swap makes the tool read
  // them as one, and without it they are cut into 88-byte catalogue records, which leaves 114 - 88
  // = 26 bytes over.
  fs::copy_file(files.swap, list);
  EXPECT_EQ(RunTool({"find", "--swap", "-c", "DOOM", list}).out, list + ":1\n");
  EXPECT_EQ(RunTool({"find", "DOOM", list}).status, 2);  // 114 bytes: no whole catalogue records

  // -c: a count a file.
  ToolRun run = RunTool({"find", "-c", "doom", cat, files.swap});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, cat + ":2\n" + files.swap + ":1\n");
  run = RunTool({"find", "--count", "--json", "xyz", cat});
  // A file without a match still gets its line, with a count of 0; only the status tells that
  // nothing was found.
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "{\"catalogue\":\"" + cat + "\",\"count\":0}\n");

  // The lines for people: file, disk, name, size grouped, description, in columns.
  run = RunTool({"find", "DOOM", cat});
  // The sizes are aligned on the right: from the start of the name to the end of the size it is 27
  // characters in both lines, 11 + 7 + 9 and 9 + 8 + 10.
  EXPECT_EQ(run.out, cat + "  GAMES-01     DOOM19S.ZIP       2,400,000  Doom shareware episode\n" +
                         cat + "  games-02     doom2.wad        15,000,000  Doom II\n");
}

TEST(CatalogueToolFind, ExitStatusesAsGrepHasThem) {
  const Files files;
  const std::string missing = (files.dir / "none.dta").string();
  const std::string partial = (files.dir / "part.dta").string();
  // One whole record and four bytes more, hence the "partial record of 4 bytes" below. The whole
  // record before them must still be found.
  WriteFile(partial, test::CatalogueBytes({test::Entry("DOOM.EXE")}) + "tail");
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;  // what standard error holds
  } cases[] = {
      {{"find", "KEEN", files.catalogue}, 0, ""},
      {{"find", "ZORK", files.catalogue}, 1, ""},
      {{"find", "KEEN"}, 2, "give a PATTERN and at least one FILE"},
      {{"find", "--bogus", "KEEN", files.catalogue}, 2, "unknown option --bogus"},
      {{"find", "-E", "(doom", files.catalogue}, 2, "missing closing parenthesis"},
      {{"find", "--min-size", "lots", "x", files.catalogue}, 2, "--min-size takes a number"},
      {{"find", "--csv", "--json", "x", files.catalogue}, 2, "--csv or --json, not both"},
      {{"find", "x", "-d", "\xE2\x82\xAC", files.catalogue}, 2, "code page 437 lacks"},
      // A file that cannot be read: the others are searched, the status says 2.
      {{"find", "KEEN", missing, files.catalogue}, 2, "no such catalogue"},
      {{"find", "DOOM", partial}, 2, "ends in a partial record of 4 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args.back());
    const ToolRun run = RunTool(c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    // A search for an empty text succeeds in any string, so the check below would let an
    // unexpected message through; a case that expects silence needs this one.
    if (c.err.empty()) {
      EXPECT_EQ(run.err, "");
    }
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
  }
  // The file that cannot be read comes first, so a match from the second shows that the search
  // went on after the error.
  const ToolRun run = RunTool({"find", "KEEN", missing, files.catalogue});
  EXPECT_NE(run.out.find("KEEN4E.ZIP"), std::string::npos);
  EXPECT_NE(RunTool({"find", "DOOM", partial}).out.find("DOOM.EXE"), std::string::npos);
  // An output that cannot be written is trouble too (2, as grep's), never "no match".
  const std::string full = std::string("'") + TRADEPAL_CATALOGUE_BINARY + "' find '*' '" +
                           files.catalogue + "' >/dev/full 2>/dev/null";
  // Each write to /dev/full fails for want of space. The pattern matches every record, so without
  // the failed write the status would be 0. This runs the built tool through a shell, where the
  // single quotes keep the * from being expanded.
  EXPECT_EQ(WEXITSTATUS(std::system(full.c_str())), 2);
}

TEST(CatalogueToolFind, CsvAndJsonHoldTheRecordsAsDumpShowsThem) {
  const Files files;
  for (const std::string& file : {files.catalogue, files.swap}) {
    SCOPED_TRACE(file);
    // dump is the reference here. find is given *.* so that it returns every record, those without
    // an extension too, and the rows of both line up by index.
    const auto dump = ParseCsv(RunTool({"dump", file}).out);
    const auto csv = ParseCsv(RunTool({"find", "*.*", file, "--csv"}).out);
    const auto json = Lines(RunTool({"find", "*.*", file, "--json"}).out);
    ASSERT_EQ(csv.size(), dump.size());
    // JSON Lines have no header, so there is one line fewer than in the CSV and object i - 1
    // belongs to row i.
    ASSERT_EQ(json.size(), dump.size() - 1);
    EXPECT_EQ(csv[0], (std::vector<std::string>{"catalogue", "record", "file_name", "disk_name",
                                                "size", "description"}));
    for (std::size_t i = 1; i < dump.size(); ++i) {
      // The cells of dump, after the catalogue's name (the size exact: these are below 2^24).
      std::vector<std::string> expected{file};
      expected.insert(expected.end(), dump[i].begin(), dump[i].end());
      EXPECT_EQ(csv[i], expected);
      const JsonObject object = ParseJson(json[i - 1]);
      ASSERT_EQ(object.size(), 6u) << json[i - 1];
      for (std::size_t k = 0; k < 6; ++k) {
        EXPECT_EQ(object[k].first, csv[0][k]);
        // Columns 1 and 4 are the record number and the size. They must be JSON numbers: std::get
        // throws if the value is of another kind, so digits in quotes fail the test.
        if (k == 1 || k == 4) {
          EXPECT_EQ(std::get<std::uint64_t>(object[k].second), std::stoull(expected[k]));
        } else {
          EXPECT_EQ(std::get<std::string>(object[k].second), expected[k]);
        }
      }
    }
  }
}

TEST(CatalogueToolFind, ControlBytesNeverReachTheOutputRaw) {
  const Files files;
  // The catalogue's own file name holds ESC and BEL too.
  const std::string evil = (files.dir / "a\x1b[2J\x07.dta").string();
  fs::copy_file(files.catalogue, evil);
  // Each command gets the path of the file with control bytes in its name as its last argument, so
  // those bytes can reach the output by way of the path as well as the records. The regular
  // expression finds the ESC in the name by its glyph, as a user would type it from what the tool
  // shows.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"find", "EV"},
                                               {"find", "EV", "--csv"},
                                               {"find", "EV", "--json"},
                                               {"find", "-c", "EV"},
                                               {"find", "-E", "←\\[2J", "--disk", "BAD"},
                                               {"disks"},
                                               {"disks", "--json"},
                                               {"dump", "--json"},
                                               {"dump"}}) {
    std::vector<std::string> line = args;
    line.push_back(evil);
    SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args.back() : ""));
    const ToolRun run = RunTool(line);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(run.out.empty());
    for (const char c : run.out) {
      EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\n') << "raw byte " << int(c);
    }
    // ESC and BEL of the records show as their glyphs, ← and •.
    if (args[0] != "disks" && (args.size() < 2 || args[1] != "-c")) {
      // Only commands that print file names are checked for the glyphs: disks shows disks, and -c
      // gives counts. The size is tested before args[1] is read because dump stands there with no
      // second argument.
      EXPECT_NE(run.out.find("EV\u2190[2J\u2022.COM"), std::string::npos) << run.out;
    }
  }
}

// Adds up files and bytes for each disk independently of the tool and compares them with its CSV,
// then checks the lines for people against fixed text.
TEST(CatalogueToolDisks, EachFilesDisksAsTheModelSays) {
  const Files files;
  struct Totals {
    std::uint64_t files = 0, bytes = 0;
  };
  std::map<std::string, Totals> model;  // by the stored disk name, blanks and all
  for (const auto& entry : kCatalogue) {
    // The key is the name padded to the 11 bytes it has in a record, so the map's order is that of
    // the stored bytes: capitals come before small letters, and games-02 is last, after UTILS-2.
    Totals& totals = model[test::Padded(entry.disk, 11)];
    ++totals.files;
    totals.bytes += entry.size;
  }
  const ToolRun csv = RunTool({"disks", "--csv", files.catalogue});
  ASSERT_EQ(csv.status, 0) << csv.err;
  const auto rows = ParseCsv(csv.out);
  ASSERT_EQ(rows.size(), model.size() + 1);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"catalogue", "disk_name", "files", "bytes"}));
  std::size_t i = 1;
  for (const auto& [disk, totals] : model) {  // in the stored names' byte order
    SCOPED_TRACE(disk);
    std::string shown = Shown(disk);
    // The CSV shows the name without its padding. For a name of blanks alone find_last_not_of
    // gives npos, and npos + 1 is 0, so the whole text is erased.
    shown.erase(shown.find_last_not_of(' ') + 1);
    EXPECT_EQ(rows[i],
              (std::vector<std::string>{files.catalogue, shown, std::to_string(totals.files),
                                        std::to_string(totals.bytes)}));
    ++i;
  }
  // Lines for people: a line a disk, then the file's totals; a swap list beside it.
  const ToolRun lines = RunTool({"disks", files.catalogue, files.swap});
  ASSERT_EQ(lines.status, 0) << lines.err;
  const auto text = Lines(lines.out);
  // The catalogue has a line for each of its 7 disks and one for its totals; the swap list adds 2,
  // its one disk and its totals.
  ASSERT_EQ(text.size(), model.size() + 1 + 2);
  EXPECT_EQ(text[0], files.catalogue + "  BAD\u2190]0;x\u2022             1 file  666 bytes");
  EXPECT_EQ(text[model.size()],
            files.catalogue + "  7 disks             10 files  17,708,586 bytes (16.9 MB)");
  EXPECT_EQ(text.back(), files.swap + "  1 disk               2 files  70,012 bytes (68.4 KB)");
  // The same disk name with a zero byte where the other has a blank is the same disk.
  const std::string zeros = (files.dir / "zeros.dta").string();
  std::string bytes = test::CatalogueBytes({test::Entry("A", "D 1"), test::Entry("B", "D 1")});
  // 88 skips the first record, 28 is where the disk name starts, and 3 is the first padding blank
  // after "D 1". Both records then have to be added up on one line, as 2 files.
  bytes[88 + 28 + 3] = '\0';
  WriteFile(zeros, bytes);
  EXPECT_EQ(RunTool({"disks", "--csv", zeros}).out,
            "catalogue,disk_name,files,bytes\n" + zeros + ",D 1,2,2000\n");
  // A file that cannot be read is status 1 here, where find gives 2 because its 1 means no match.
  // Wrong usage is 2 in both.
  EXPECT_EQ(RunTool({"disks", (files.dir / "none.dta").string()}).status, 1);
  EXPECT_EQ(RunTool({"disks"}).status, 2);
}

// The JSON Lines of dump, duplicates and club hold the cells of their CSV, under the keys of
// its header: numbers as numbers, yes and no as true and false, an empty disk of a member as
// null.
TEST(CatalogueToolJson, DumpDuplicatesAndClubGiveTheirCsvsCells) {
  const Files files;
  const std::string other = (files.dir / "other.dta").string();
  // README.TXT is in the first catalogue too, so the two members share a name, while ZORK1.ZIP is
  // only in this one.
  WriteFile(other, test::CatalogueBytes({test::Entry("README.TXT", "CLUB 1", 900),
                                         test::Entry("ZORK1.ZIP", "CLUB 1", 90'000, "=1+1")}));
  const std::vector<std::vector<std::string>> commands = {
      {"dump", files.catalogue},
      {"dump", files.swap},
      {"dump", "--padded", files.catalogue},
      {"duplicates", files.catalogue},
      {"club", files.catalogue, other},
      {"club", files.catalogue, other, "--needs", "other"},
  };
  for (const auto& command : commands) {
    SCOPED_TRACE(command[0] + " " + command.back());
    // Each command runs twice, with and without --json, and the objects are then held against the
    // CSV rows. What goes to standard error must be the same both times.
    const ToolRun csv_run = RunTool(command);
    std::vector<std::string> with_json = command;
    with_json.push_back("--json");
    const ToolRun json_run = RunTool(with_json);
    ASSERT_EQ(json_run.status, 0) << json_run.err;
    EXPECT_EQ(json_run.err, csv_run.err);
    const auto csv = ParseCsv(csv_run.out);
    const auto json = Lines(json_run.out);
    ASSERT_EQ(json.size() + 1, csv.size());
    for (std::size_t i = 0; i < json.size(); ++i) {
      const JsonObject object = ParseJson(json[i]);
      ASSERT_EQ(object.size(), csv[0].size()) << json[i];
      for (std::size_t k = 0; k < object.size(); ++k) {
        EXPECT_EQ(object[k].first, csv[0][k]);
        const std::string& cell = csv[i + 1][k];
        const JsonValue& value = object[k].second;
        // The kind of the JSON value decides how it is turned back into a cell. A number has to
        // print as exactly the digits of the CSV, so a grouped cell such as 1,200 would fail, and
        // null is accepted only where the cell is empty.
        if (const auto* number = std::get_if<std::uint64_t>(&value)) {
          EXPECT_EQ(std::to_string(*number), cell);
        } else if (const auto* flag = std::get_if<bool>(&value)) {
          EXPECT_EQ(*flag ? "yes" : "no", cell);
        } else if (const auto* text = std::get_if<std::string>(&value)) {
          EXPECT_EQ(*text, cell);
        } else {
          EXPECT_EQ(cell, "");
        }
      }
    }
  }
  // A member's name must not stand for a key of the matrix's own.
  const ToolRun clash = RunTool({"club", files.catalogue, other, "--names", "size,b", "--json"});
  EXPECT_EQ(clash.status, 2);
  EXPECT_NE(clash.err.find("clashes with a key"), std::string::npos) << clash.err;
}

// dump's fast writer gives, byte for byte, the cells that TextCell and the program's own
// decoding give, for records of every byte in every field, in each style.
TEST(CatalogueToolDump, TheFastWriterAgreesWithTheCellsOfEveryByte) {
  test::TempDir dir;
  std::string bytes;
  // The fixed seed makes the same 3,000 records in every run, so a failure can be repeated. The
  // unsigned product wraps at 2^32, and the byte is taken from bit 16 up because the low bits of
  // such a generator repeat after few steps.
  std::uint32_t seed = 12345;
  const auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<std::uint8_t>(seed >> 16);
  };
  // Mostly plain names, now and then any byte, and fields of every length of blanks.
  for (int r = 0; r < 3000; ++r) {
    std::string record(88, ' ');
    for (std::size_t i = 0; i < 88; ++i) {
      const std::uint8_t b = next();
      // Every third record is made of arbitrary bytes. In the others a quarter of the byte values
      // give a blank and the rest a capital letter.
      record[i] = static_cast<char>(r % 3 == 0 ? b : (b % 4 == 0 ? ' ' : 'A' + b % 26));
    }
    // Runs from 0 to 12, so the 12 bytes of the file name and the 11 of the disk name are at times
    // blanked completely, and the description loses up to 12 of its 30 bytes. The filling goes
    // from the end of the field forwards, with blanks in odd records and zero bytes in even ones.
    const std::size_t blanks = static_cast<std::size_t>(r % 13);
    for (const auto& [at, width] : {std::pair{1, 12}, {28, 11}, {58, 30}}) {
      for (std::size_t i = 0; i < blanks && i < static_cast<std::size_t>(width); ++i) {
        record[static_cast<std::size_t>(at + width) - 1 - i] = r % 2 ? ' ' : '\0';
      }
    }
    // Otherwise 0 to 30, which fits the 30 bytes of the description; every seventh record takes
    // any byte, so values above 30 are covered too.
    record[57] = static_cast<char>(r % 7 == 0 ? next() : next() % 31);
    // Set after the blanking so that it survives it. Record 25 has 25 % 13 = 12 blanks, which
    // clears the file name, and then gets "=+-@"[25 % 4], so its name is a plus sign and 11
    // blanks. Such first characters are what a spreadsheet takes for a formula.
    if (r % 5 == 0) record[1] = "=+-@"[r % 4];
    bytes += record;
  }
  const std::string file = (dir / "ANY.DTA").string();
  WriteFile(file, bytes);
  for (const catalogue_tool::CellStyle style :
       {catalogue_tool::CellStyle{}, catalogue_tool::CellStyle{true, false},
        catalogue_tool::CellStyle{false, true}, catalogue_tool::CellStyle{true, true}}) {
    SCOPED_TRACE(std::to_string(style.spreadsheet) + std::to_string(style.padded));
    std::vector<std::string> args{"dump", file};
    if (style.spreadsheet) args.push_back("--spreadsheet");
    if (style.padded) args.push_back("--padded");
    const ToolRun run = RunTool(args);
    ASSERT_EQ(run.status, 0);
    std::string expected = "record,file_name,disk_name,size,description\n";
    for (std::size_t n = 0; n < bytes.size() / 88; ++n) {
      // The expected line is built from the decoded record, cell by cell, with the same style as
      // the run; notes only takes what DescriptionText writes to it and is not compared.
      const auto* raw = reinterpret_cast<const std::uint8_t*>(bytes.data() + n * 88);
      const catalogue::CatalogueRecord record(std::span<const std::uint8_t>(raw, 88));
      std::ostringstream notes;
      expected +=
          std::to_string(n + 1) + ',' + catalogue_tool::TextCell(record.FileName(), style) + ',' +
          catalogue_tool::TextCell(record.DiskName(), style) + ',' +
          std::to_string(static_cast<std::uint64_t>(catalogue::DecodeFileSize(record.FileSize()))) +
          ',' +
          catalogue_tool::TextCell(catalogue_tool::DescriptionText(record, "", notes), style) +
          '\n';
    }
    EXPECT_EQ(run.out, expected);
  }
  // The real tool into a real pipe, which it enlarges and fills in larger pieces: the same
  // bytes, over more of them than its buffer and the pipe hold.
  std::string copies;
  // 8 times 264,000 bytes make 24,000 records, numbered straight through, so the output is not the
  // earlier one repeated and must be compared with a run on this same file.
  for (int copy = 0; copy < 8; ++copy) copies += bytes;
  const std::string big = (dir / "BIG.DTA").string();
  WriteFile(big, copies);
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
  ::posix_spawn_file_actions_addclose(&actions, ends[0]);
  ::posix_spawn_file_actions_addclose(&actions, ends[1]);
  // argv holds pointers into these strings, so words must stay unchanged and alive until the
  // spawn. The null pointer at the end marks the end of the arguments.
  std::vector<std::string> words{TRADEPAL_CATALOGUE_BINARY, "dump", big};
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(ends[1]);
  // The parent's copy of the write end is closed by now. While it was open, read would wait for
  // more data after the tool had exited instead of returning 0.
  std::string piped;
  bool timely = true;
  for (char chunk[1 << 16];;) {
    pollfd ready{ends[0], POLLIN, 0};
    // The limit is 60 seconds without anything to read, not for the whole run. A tool that hangs
    // is killed, and the failure is reported only after waitpid has collected it, so no child is
    // left behind.
    if (::poll(&ready, 1, 60'000) != 1) {
      timely = false;
      ::kill(pid, SIGKILL);
      break;
    }
    const ssize_t got = ::read(ends[0], chunk, sizeof chunk);
    if (got <= 0) break;
    piped.append(chunk, static_cast<std::size_t>(got));
  }
  // The capacity belongs to the pipe, not to one of its ends, so what the tool set on its output
  // can be read here after it has exited, but only before this end is closed.
  const int pipe_bytes = ::fcntl(ends[0], F_GETPIPE_SZ);
  ::close(ends[0]);
  int status = -1;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(timely) << "dump did not finish";
  // The raw wait status is 0 only for a normal exit with code 0, so an end by a signal fails here
  // too.
  EXPECT_EQ(status, 0);
  int most = 0;
  std::ifstream("/proc/sys/fs/pipe-max-size") >> most;
  // The tool is expected to ask for 1 MiB, or for the system's limit where that is lower: with a
  // limit of 65,536 the pipe must have 65,536 bytes.
  EXPECT_EQ(pipe_bytes, std::min(1 << 20, most));
  // More than 1 MiB came through, so the pipe cannot have held it all at once and the comparison
  // below covers output written while the pipe was being emptied.
  EXPECT_GT(piped.size(), std::size_t{1} << 20);
  EXPECT_EQ(piped, RunTool({"dump", big}).out);
}

}  // namespace
}  // namespace tp
