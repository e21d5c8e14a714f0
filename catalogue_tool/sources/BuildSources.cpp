// SPDX-License-Identifier: MIT
// The kinds of source build takes, in the order they are tried: a new kind is one more row.
#include <filesystem>
#include <system_error>

#include "catalogue_tool/ToolError.h"
#include "catalogue_tool/files/HostFile.h"
#include "catalogue_tool/sources/ArchiveSignature.h"
#include "catalogue_tool/sources/RecordSource.h"

namespace tp::catalogue_tool {
namespace {

namespace fs = std::filesystem;

using OpenSource = std::unique_ptr<RecordSource> (*)(const fs::path&, const SourceOptions&);

// An image before a ZIP: a ZIP's signature can stand near the end of any image that holds one.
// The floppy formats and the CUE sheet after the images that make most of a pile.
constexpr OpenSource kBuildSources[] = {OpenFolderSource, OpenImageSource, OpenDskImageSource,
                                        OpenCueSource, OpenZipImageSource};

}  // namespace

std::unique_ptr<RecordSource> OpenBuildSource(const fs::path& path, const SourceOptions& options) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (!fs::exists(status)) {
    throw ToolError(path.string() + ": " +
                    (ec && ec != std::errc::no_such_file_or_directory ? ec.message()
                                                                      : "no such file or folder"));
  }
  for (const OpenSource open : kBuildSources) {
    if (auto source = open(path, options)) return source;
  }
  // What it seems to be is told only where it is cheap to tell: of a regular file (opening a
  // FIFO would wait for its writer), as far as it can be read.
  std::string seems;
  try {
    if (fs::is_regular_file(status)) seems = SeemsToBe(*HostFile::Open(path));
  } catch (const ToolError&) {
  }
  throw ToolError(path.string() +
                  ": neither a folder nor a FAT or ISO 9660 disk image, nor a ZIP holding one" +
                  (seems.empty() ? "" : "; it seems to be " + seems));
}

}  // namespace tp::catalogue_tool
