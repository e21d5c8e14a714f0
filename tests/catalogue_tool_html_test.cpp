// SPDX-License-Identifier: MIT
// tradepal-catalogue html: the page's bytes and the command's errors (what it shows in a browser
// is tried in Chromium by scripts/html_page_test.py).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "catalogue_tool/records/ListPage.h"
#include "catalogue_tool/records/MarkupText.h"
#include "support/CatalogueBuilder.h"
#include "support/TempDir.h"
#include "support/ToolRun.h"

namespace tp {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::RunTool;
using test::ToolRun;

// Checks the html command at two levels: the escaping functions called directly, and whole runs
// whose exit status, error text and page are compared with expected strings. The run tests build
// small catalogues in a temporary folder, pass their paths to RunTool and search the resulting
// page or output. Hostile names, descriptions and a title go in, so that the searches show whether
// record text can turn into markup. The helper here counts matches, overlapping ones included,
// because each search resumes one byte after the last hit.
std::size_t Occurrences(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

TEST(CatalogueToolHtml, JsonTextCannotEndItsElement) {
  using catalogue_tool::JsonText;
  const std::pair<std::string, std::string> cases[] = {
      {"PLAIN.TXT", "\"PLAIN.TXT\""},
      {"</script><!--", "\"\\u003c/script\\u003e\\u003c!--\""},
      {"a\"b\\c&", "\"a\\\"b\\\\c\\u0026\""},
      {"\x01\t\n\x1f", "\"\\u0001\\u0009\\u000a\\u001f\""},
      {"\xe2\x80\xa8|\xe2\x80\xa9|\xe2\x80\xa6", "\"\\u2028|\\u2029|\xe2\x80\xa6\""},
      {"\xe2\x80", "\"\xe2\x80\""},  // cut short: left as it is
  };
  for (const auto& [text, json] : cases) EXPECT_EQ(JsonText(text), json) << text;
  EXPECT_EQ(catalogue_tool::MarkupEscaped("<b a='1' b=\"2\">&"),
            "&lt;b a=&#39;1&#39; b=&quot;2&quot;&gt;&amp;");
}

TEST(CatalogueToolHtml, PageHoldsItsRecordsOnceAndNothingFromOutside) {
  test::TempDir dir;
  test::CatalogueBuilder()
      .Add("<b>X</b>.TXT", "EVIL", 100, "<img src=x onerror=alert(1)>")
      .Add("\x81\x42.COM", "\xC9\xCD", 65535, "</script><!--")
      .Add({"LONG.TXT", "D", 1, "over", 31})
      .WriteTo(dir / "C.DTA");
  const ToolRun run = RunTool({"html", (dir / "C.DTA").string(), "--title", "A <i>list</i>", "-o",
                               (dir / "p.html").string()});
  ASSERT_EQ(run.status, 0) << run.err;
  // A description length above the limit is reported but not fatal: the status is still 0 and the
  // record is counted below.
  EXPECT_NE(run.err.find("record 3: its description length 31 is above 30"), std::string::npos)
      << run.err;
  const std::string page = ReadFile(dir / "p.html");
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n"));
  EXPECT_NE(page.find("<title>A &lt;i&gt;list&lt;/i&gt;</title>"), std::string::npos);
  // The sizes add up as 100 + 65,535 + 1 = 65,636 bytes, and 65,636 / 1024 rounds to 64.1.
  EXPECT_NE(page.find("<p id=\"counts\">3 records, 65,636 bytes (64.1 KB)</p>"), std::string::npos);
  EXPECT_NE(page.find("content=\"default-src 'none'; style-src 'sha256-"), std::string::npos);
  // Nothing addressed outside the page.
  EXPECT_EQ(page.find("http:"), std::string::npos);
  EXPECT_EQ(page.find("https:"), std::string::npos);
  // The records once, as JSON, their markup characters escaped; code page 437 as UTF-8.
  const auto data = page.find("<script type=\"application/json\" id=\"records\">");
  // Has to stop the test here, since substr throws when it is given npos as its start.
  ASSERT_NE(data, std::string::npos);
  const auto end = page.find("</script>", data);
  const std::string json = page.substr(data, end - data);
  // The second record's description contains this closing tag; left unescaped it would be a third
  // match and would end the data early.
  EXPECT_EQ(Occurrences(page, "</script>"), 2u);
  // Starts one character in to skip the bracket of the opening tag, which the substring still
  // includes.
  EXPECT_EQ(std::count(json.begin() + 1, json.end(), '<'), 0);
  EXPECT_NE(json.find("[\"\\u003cb\\u003eX\\u003c/b\\u003e.TXT\",\"EVIL\",100,"
                      "\"\\u003cimg src=x onerror=alert(1)\\u003e\",0]"),
            std::string::npos)
      << json;
  // Byte 0x81 becomes U+00FC, and 0xC9 0xCD become two box-drawing characters. The literal is
  // split before B because B is a hex digit and would otherwise be read as part of the \xBC
  // escape.
  EXPECT_NE(json.find("[\"\xC3\xBC"
                      "B.COM\",\"\xE2\x95\x94\xE2\x95\x90\",65535,"),
            std::string::npos)
      << json;
  EXPECT_EQ(Occurrences(page, "EVIL"), 1u);
}

TEST(CatalogueToolHtml, ErrorsAndEmptyLists) {
  test::TempDir dir;
  test::CatalogueBuilder().Add("A.TXT", "D", 1).Raw("12345").WriteTo(dir / "PART.DTA");
  test::WriteFile(dir / "HOME.SWP", "");
  test::WriteFile(dir / "EMPTY.DTA", "");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  const std::string page = (dir / "p.html").string();
  // Status 2 stands for a faulty command line and 1 for a catalogue that cannot be used. The
  // --frob case names a file that does not exist yet expects 2, so options are judged before files
  // are opened.
  const Case cases[] = {
      {{"html", "-o", page}, 2, "html: missing FILE"},
      {{"html", (dir / "HOME.SWP").string()}, 2, "html: missing -o PAGE"},
      {{"html", "x", "-o", page, "--frob"}, 2, "unknown option --frob"},
      {{"html", (dir / "none.dta").string(), "-o", page}, 1, "none.dta: no such catalogue"},
      {{"html", (dir / "EMPTY.DTA").string(), "-o", page}, 1, "the catalogue is empty"},
      {{"html", (dir / "HOME.SWP").string(), (dir / "PART.DTA").string(), "-o", page},
       1,
       "PART.DTA: ends in a partial record of 5 bytes"},
  };
  for (const Case& c : cases) {
    const ToolRun run = RunTool(c.args);
    EXPECT_EQ(run.status, c.status) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // One newline means the message is a single line, with no usage text after it.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
  // The cases share one output path, so this single check shows that no failed run left a page.
  EXPECT_FALSE(fs::exists(page));
  // An empty swap list (nothing to swap) is a page without records; - writes to the output.
  const ToolRun empty = RunTool({"html", (dir / "HOME.SWP").string(), "-o", "-"});
  EXPECT_EQ(empty.status, 0) << empty.err;
  EXPECT_NE(empty.out.find("<p id=\"counts\">0 records, 0 bytes</p>"), std::string::npos);
  EXPECT_NE(empty.out.find("{\"sources\":[\"HOME.SWP\"],\"records\":[\n]}</script>"),
            std::string::npos);
}

}  // namespace
}  // namespace tp
