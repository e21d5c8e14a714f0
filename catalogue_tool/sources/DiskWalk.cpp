// SPDX-License-Identifier: MIT
#include "catalogue_tool/sources/DiskWalk.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_set>

#include "catalogue_tool/ToolError.h"
#include "catalogue_tool/sources/ArchiveSignature.h"
#include "catalogue_tool/sources/DataSums.h"
#include "catalogue_tool/sources/Descriptions.h"
#include "catalogue_tool/sources/LibArchive.h"

namespace tp::catalogue_tool {
namespace {

// Walks a disk's folders from a stack of pending ones, without recursion, and hands the files to
// the sink. A folder is listed first, then its file names are brought to the form description
// files are matched by, then its description files are read, and only then are its entries gone
// through. Subfolders go onto the stack, and files are reported in the order listed. The matched
// names share their index with the entries and stay empty for folders.
std::string Matched(const std::string& utf8_name) {
  return MatchedName(Utf8ToCp437(utf8_name).bytes);
}

bool IsDescriptionFile(std::string_view matched_name) {
  return matched_name == "DESCRIPT.ION" || matched_name == "FILES.BBS";
}

// The descriptions the folder's DESCRIPT.ION and FILES.BBS give its files; matched holds each
// entry's name as Matched gives it.
FolderDescriptions ReadDescriptionFiles(DiskTree& tree, const std::vector<TreeEntry>& entries,
                                        const std::vector<std::string>& matched, RecordSink& sink) {
  // These point into entries, which must not change while they are used. The first entry with each
  // name is taken.
  const TreeEntry *descript_ion = nullptr, *files_bbs = nullptr;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].folder) continue;
    const std::string_view name = matched[i];  // compared by its length first
    if (name == "DESCRIPT.ION" && !descript_ion) descript_ion = &entries[i];
    if (name == "FILES.BBS" && !files_bbs) files_bbs = &entries[i];
  }
  FolderDescriptions descriptions;
  if (!descript_ion && !files_bbs) return descriptions;
  // The names in order, as views of matched and of the long names' own.
  std::vector<std::string> long_names;
  // Filled completely before wanted takes views of it: a later push_back could move the strings
  // and leave those views dangling.
  for (const TreeEntry& entry : entries) {
    if (!entry.folder && !entry.long_name.empty()) long_names.push_back(Matched(entry.long_name));
  }
  std::vector<std::string_view> wanted;
  wanted.reserve(entries.size() + long_names.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].folder) wanted.push_back(matched[i]);
  }
  wanted.insert(wanted.end(), long_names.begin(), long_names.end());
  // Names are looked up in wanted by binary search, which needs this order; duplicates do no harm.
  std::sort(wanted.begin(), wanted.end());
  const auto cut = [&](const TreeEntry& entry) {
    sink.Warning(tree.Where(entry) + ": longer than a description file ever is (" +
                 std::to_string(kDescriptionFileBytes >> 20) + " MiB); the rest of it passed over");
  };
  if (const auto file = descript_ion ? tree.Open(*descript_ion) : nullptr) {
    if (!descriptions.ReadDescriptIon(*file, wanted)) cut(*descript_ion);
  }
  if (const auto file = files_bbs ? tree.Open(*files_bbs) : nullptr) {
    if (!descriptions.ReadFilesBbs(*file, wanted)) cut(*files_bbs);
  }
  return descriptions;
}

std::string DescriptionOf(DiskTree& tree, const TreeEntry& file, const std::string& matched,
                          const FolderDescriptions& descriptions) {
  // The short name is tried in both description files before the long one, so a FILES.BBS line for
  // the short name wins over a DESCRIPT.ION line for the long name. A line with a name but no text
  // still counts as found: the description is then empty and the archive is not looked into.
  const std::string* found = descriptions.Find(matched);
  if (!found && !file.long_name.empty()) found = descriptions.Find(Matched(file.long_name));
  if (found) return *found;
  if (!tree.MayBeArchive(file)) return {};
  std::array<char, kSignatureBytes> start{};
  const std::size_t got = tree.ReadStart(file, start);
  if (!MayBeArchiveStart(std::span<const char>(start.data(), got))) return {};
  const std::unique_ptr<ByteReader> bytes = tree.Open(file);
  return bytes ? ArchiveDescription(*bytes) : std::string();
}

// The file's sums and date; a file the user may not read, or that cannot be opened, has none.
void SumFile(DiskTree& tree, const TreeEntry& entry, FoundFile& file) {
  // Only a ToolError from opening is caught here, so that the walk goes on with the next file. One
  // thrown by ReadSums, when the digest fails, passes through and ends the walk.
  std::unique_ptr<ByteReader> bytes;
  try {
    bytes = tree.Open(entry);
  } catch (const ToolError& error) {
    file.unread = error.what();
    return;
  }
  if (!bytes) {
    file.unread = "cannot be opened";
    return;
  }
  file.sums = ReadSums(*bytes, file.unread);
}

}  // namespace

void WalkDisk(DiskTree& tree, const SourceOptions& options, RecordSink& sink) {
  const bool descriptions = options.descriptions;
  const bool sums = options.sums;
  std::vector<TreeEntry> pending{tree.Root()};
  // Descriptions read archives: without their library the disk fails before its first file.
  if (descriptions) RequireLibrary(LibArchive, tree.Where(pending.front()));
  std::unordered_set<std::uint64_t> walked;
  while (!pending.empty()) {
    // Moved out before the pop, as the loop below pushes onto pending. The folder listed last is
    // walked first.
    const TreeEntry folder = std::move(pending.back());
    pending.pop_back();
    // A folder whose address was seen before is dropped, which also ends loops of folders. Address
    // 0 is not recorded, so such folders are all walked.
    if (folder.address != 0 && !walked.insert(folder.address).second) continue;
    std::vector<TreeEntry> entries = tree.List(folder);
    // Each file's name as the description files match it, found once.
    std::vector<std::string> matched(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (!entries[i].folder) matched[i] = Matched(entries[i].name);
    }
    const FolderDescriptions found =
        descriptions ? ReadDescriptionFiles(tree, entries, matched, sink) : FolderDescriptions{};
    for (std::size_t i = 0; i < entries.size(); ++i) {
      TreeEntry& entry = entries[i];
      if (entry.folder) {
        pending.push_back(std::move(entry));
        continue;
      }
      // Depends on all_files alone: description files are left out even when descriptions are off.
      if (!options.all_files && IsDescriptionFile(matched[i])) continue;
      FoundFile file;
      file.name = NameToCp437(entry.name);
      file.size = entry.size;
      if (descriptions) file.description = DescriptionOf(tree, entry, matched[i], found);
      file.where = tree.Where(entry);
      if (sums) SumFile(tree, entry, file);
      sink.File(file);
    }
  }
}

}  // namespace tp::catalogue_tool
