// SPDX-License-Identifier: MIT
#include "support/DiskImages.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace tp::test {

namespace fs = std::filesystem;

// Builds disk images and archives by handing argument lists to system tools through one helper,
// which spawns the program without a shell and gathers its output and errors in one pipe. A
// failing tool is recorded as a non-fatal test failure, so the caller carries on. A partitioned
// image needs its steps in order: partition table, file system at the partition's offset, then the
// files.
std::string RunProgram(const std::vector<std::string>& args, const fs::path& input) {
  // mtools refuses images whose size no real floppy had unless told not to check.
  ::setenv("MTOOLS_SKIP_CHECK", "1", 1);
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) {
    ADD_FAILURE() << "pipe";
    return {};
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 2);
  posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_ends[1]);
  std::string output;
  char buffer[4096];
  // Drained before the wait, since a child blocked on a full pipe would never exit. The end comes
  // once no write end is open, hence the parent's copy is closed first.
  for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) {
    output.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipe_ends[0]);
  // Without a child there is nothing to reap, and a pid still at -1 would make waitpid take any
  // child.
  if (spawned != 0) {
    ADD_FAILURE() << args[0] << ": cannot start it";
    return output;
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << args[0] << ": " << output;
  return output;
}

void MakeFatImage(const fs::path& image, int kilobytes, int fat_bits, const std::string& label,
                  std::int64_t offset_sectors) {
  std::vector<std::string> args{"mkfs.fat"};
  // -C creates the image file and refuses an existing one; with an offset the file is already
  // there.
  if (offset_sectors == 0) args.push_back("-C");
  if (fat_bits != 0) args.insert(args.end(), {"-F", std::to_string(fat_bits)});
  if (!label.empty()) args.insert(args.end(), {"-n", label});
  if (offset_sectors != 0) args.insert(args.end(), {"--offset", std::to_string(offset_sectors)});
  args.insert(args.end(), {image.string(), std::to_string(kilobytes)});
  RunProgram(args);
}

void CopyIntoImage(const fs::path& image, const std::vector<fs::path>& files,
                   const std::string& folder, std::int64_t offset_bytes) {
  // The offset here is in bytes, in MakeFatImage in sectors: a partition at 512-byte sector 2048
  // gives "@@1048576".
  std::vector<std::string> args{
      "mcopy", "-s", "-i",
      image.string() + (offset_bytes ? "@@" + std::to_string(offset_bytes) : "")};
  for (const fs::path& file : files) args.push_back(file.string());
  args.push_back("::/" + folder);
  // mtools as a DOS of code page 437: a name with its letters (MÜLLER.TXT) in its bytes.
  const fs::path config = image.string() + ".mtoolsrc";
  // The unnamed stream closes at the end of this statement, so mcopy finds the setting written
  // out.
  std::ofstream(config, std::ios::binary | std::ios::trunc) << "DEFAULT_CODEPAGE=437\n";
  ::setenv("MTOOLSRC", config.c_str(), 1);
  RunProgram(args);
  ::unsetenv("MTOOLSRC");
  fs::remove(config);
}

void MakePartitionedImage(const fs::path& image, int megabytes,
                          const std::vector<std::string>& partitions) {
  { std::ofstream(image, std::ios::binary | std::ios::trunc); }
  // Shifting by 20 turns megabytes into bytes: 16 becomes 16777216.
  fs::resize_file(image, static_cast<std::uintmax_t>(megabytes) << 20);
  const fs::path script = image.string() + ".sfdisk";
  std::ofstream table(script, std::ios::binary | std::ios::trunc);
  table << "label: dos\n";
  for (const std::string& partition : partitions) table << partition << '\n';
  // Closing flushes the script before sfdisk reads it as standard input.
  table.close();
  RunProgram({"sfdisk", "-q", image.string()}, script);
  fs::remove(script);
}

void MakeIsoImage(const fs::path& image, const fs::path& root, const std::string& volume_id,
                  bool joliet) {
  std::vector<std::string> args{"xorriso", "-as", "mkisofs", "-quiet", "-V", volume_id};
  if (joliet) args.push_back("-J");
  args.insert(args.end(), {"-o", image.string(), root.string()});
  RunProgram(args);
}

void MakeZip(const fs::path& zip, const std::vector<fs::path>& files) {
  // -j drops the folders, so files of the same name from different folders would clash.
  std::vector<std::string> args{"zip", "-q", "-j", "-X", zip.string()};
  for (const fs::path& file : files) args.push_back(file.string());
  RunProgram(args);
}

}  // namespace tp::test
