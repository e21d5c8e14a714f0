// SPDX-License-Identifier: MIT
// Disk images made for a test with the system's own tools: mkfs.fat (dosfstools), mcopy and
// mmd (mtools), sfdisk (fdisk), xorriso and zip. A tool that fails fails the test, with its
// output.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tp::test {

// Runs a program found on PATH with args, no shell, input (a file) as its standard input;
// its output (standard output and error). A program that fails to start or ends with a
// status other than 0 is a test failure.
std::string RunProgram(const std::vector<std::string>& args,
                       const std::filesystem::path& input = "/dev/null");

// An image of megabytes with a DOS partition table of the partitions given as sfdisk takes
// them ("start=2048, size=20480, type=6"); their file systems are made apart.
void MakePartitionedImage(const std::filesystem::path& image, int megabytes,
                          const std::vector<std::string>& partitions);

// A blank FAT image of kilobytes (FAT12, 16 or 32 as fat_bits says; 0: mkfs.fat chooses),
// labelled label (none when empty). offset_sectors places it in an image that holds a
// partition table (the file must exist then).
void MakeFatImage(const std::filesystem::path& image, int kilobytes, int fat_bits,
                  const std::string& label, std::int64_t offset_sectors = 0);

// Host files and folders copied into folder of the FAT image ("" is its root) as Windows
// would: long names kept beside their 8.3 names, those of code page 437 in its bytes.
// offset_bytes: of a partition.
void CopyIntoImage(const std::filesystem::path& image,
                   const std::vector<std::filesystem::path>& files, const std::string& folder = "",
                   std::int64_t offset_bytes = 0);

// An ISO 9660 image of the host folder root, with volume_id, and Joliet names beside the
// level-1 ones when joliet.
void MakeIsoImage(const std::filesystem::path& image, const std::filesystem::path& root,
                  const std::string& volume_id, bool joliet);

// A ZIP holding files, each under its own name.
void MakeZip(const std::filesystem::path& zip, const std::vector<std::filesystem::path>& files);

}  // namespace tp::test
