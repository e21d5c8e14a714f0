// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "platform/Drives.h"
#include "run/Failures.h"
#include "support/TempDir.h"

namespace tp {
namespace {

namespace fs = std::filesystem;

class DrivesTest : public ::testing::Test {
 protected:
  DrivesTest() {
    for (const char* file :
         {"drives/c/ARKIVAR/ARKIVAR.DTA", "drives/c/Mixed/File.Dta", "drives/c/dup/ABC",
          "drives/c/dup/abc", "drives/c/dup/Abc", "drives/c/caf\xC3\xA9.dta",
          "elsewhere/archive/HOME.DTA", "mounted/VISIT.DTA", "drives/H/HOME.DTA", "drives/f",
          "tradepal.cfg"}) {
      test::WriteFile(dir / file, "x");
    }
    fs::create_symlink(dir / "elsewhere/archive", dir / "drives/d");
  }

  // The host path relative to the temporary folder, or "refused".
  std::string Resolve(const std::string& dos_name) const {
    const platform::Drives drives(dir.path(), {{'e', dir / "mounted"}, {'G', dir / "absent"}});
    try {
      return drives.Resolve(dos_name).lexically_relative(dir.path()).string();
    } catch (const FileFailure&) {
      return "refused";
    }
  }

  test::TempDir dir;
};

TEST_F(DrivesTest, DosNamesToHostPaths) {
  struct Case {
    std::string dos_name;
    std::string host;
  };
  const Case cases[] = {
      {"C:\\ARKIVAR\\ARKIVAR.DTA", "drives/c/ARKIVAR/ARKIVAR.DTA"},
      {"c:\\arkivar\\arkivar.dta", "drives/c/ARKIVAR/ARKIVAR.DTA"},
      {"C:/ARKIVAR/ARKIVAR.DTA", "drives/c/ARKIVAR/ARKIVAR.DTA"},
      {"C:\\\\ARKIVAR\\.\\\\ARKIVAR.DTA", "drives/c/ARKIVAR/ARKIVAR.DTA"},
      {"C:ARKIVAR\\ARKIVAR.DTA", "drives/c/ARKIVAR/ARKIVAR.DTA"},
      {"C:\\MIXED\\FILE.DTA", "drives/c/Mixed/File.Dta"},
      // An exact match wins; otherwise the first in byte order.
      {"C:\\dup\\abc", "drives/c/dup/abc"},
      {"C:\\dup\\Abc", "drives/c/dup/Abc"},
      {"C:\\dup\\aBC", "drives/c/dup/ABC"},
      // ".." never leaves the drive.
      {"C:\\..\\..\\ARKIVAR\\ARKIVAR.DTA", "drives/c/ARKIVAR/ARKIVAR.DTA"},
      {"C:\\ARKIVAR\\..\\..\\NEW.DTA", "drives/c/NEW.DTA"},
      // A file that does not exist keeps the name as typed, in a matched folder.
      {"C:\\arkivar\\New.Dta", "drives/c/ARKIVAR/New.Dta"},
      {"C:\\NOFOLDER\\NEW.DTA", "drives/c/NOFOLDER/NEW.DTA"},
      // Bytes 128-255 are code page 437, matched in their UTF-8 form.
      {"C:\\CAF\x82.DTA", "drives/c/caf\xC3\xA9.dta"},
      {"C:\\\x9B\xB0.DTA", "drives/c/\xC2\xA2\xE2\x96\x91.DTA"},
      // A symbolic link as a drive, and a --drive mount.
      {"D:\\HOME.DTA", "drives/d/HOME.DTA"},
      {"d:\\..\\home.dta", "drives/d/HOME.DTA"},
      {"E:\\VISIT.DTA", "mounted/VISIT.DTA"},
      // A letter typed in lower case finds a mount (kept as E) and an upper-case drive folder.
      {"e:\\VISIT.DTA", "mounted/VISIT.DTA"},
      {"h:\\HOME.DTA", "drives/H/HOME.DTA"},
      {"C:\\" + std::string(255, 'N'), "drives/c/" + std::string(255, 'N')},
      // Drives that do not exist.
      {"A:\\ARKIVAR.DTA", "refused"},
      {"F:\\X.DTA", "refused"},  // a file, not a folder
      {"G:\\X.DTA", "refused"},  // mounted on a folder that is not there
      {"?:\\X.DTA", "refused"},
      {"1:\\X.DTA", "refused"},
      {"CC:\\X.DTA", "refused"},
      {":\\X.DTA", "refused"},
      {"\\X.DTA", "refused"},
      // Names that are refused.
      {"C:", "refused"},
      {"C:\\", "refused"},
      {"C:\\ARKIVAR\\", "refused"},
      {"C:\\..", "refused"},
      {"C:\\A*.DTA", "refused"},
      {"C:\\A?.DTA", "refused"},
      {"C:\\\\????????\\????????.???", "refused"},
      {"C:\\A\".DTA", "refused"},
      {"C:\\A<.DTA", "refused"},
      {"C:\\A>.DTA", "refused"},
      {"C:\\A|.DTA", "refused"},
      {"C:\\A\x01.DTA", "refused"},
      {std::string("C:\\A\0.DTA", 9), "refused"},
      {"C:\\A\x1F\\B.DTA", "refused"},
      {"C:\\" + std::string(256, 'N'), "refused"},
      {"C:\\" + std::string(128, '\x82'), "refused"},  // 256 bytes as UTF-8
  };
  for (const Case& c : cases) EXPECT_EQ(Resolve(c.dos_name), c.host) << c.dos_name;
}

TEST_F(DrivesTest, FilesOfTheCurrentDirectory) {
  const platform::Drives drives(dir.path());
  EXPECT_EQ(drives.InCurrentDir("TRADEPAL.CFG"), dir / "tradepal.cfg");
  EXPECT_EQ(drives.InCurrentDir("HOME.SWP"), dir / "HOME.SWP");
}

}  // namespace
}  // namespace tp
