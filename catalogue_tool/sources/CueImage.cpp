// SPDX-License-Identifier: MIT
// A CD kept as BIN/CUE, given as the .cue: the sheet names the .bin and where its tracks
// start. The first data track (MODE1/2352, MODE2/2352 or MODE1/2048) is read in place as an
// ISO 9660 image of its sectors' 2048 user bytes; audio tracks are no files.
#include <fcntl.h>
#include <sys/stat.h>

#include <charconv>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue_tool/ToolError.h"
#include "catalogue_tool/files/HostFile.h"
#include "catalogue_tool/files/HostText.h"
#include "catalogue_tool/files/InputFile.h"
#include "catalogue_tool/sources/DiskImage.h"

namespace tp::catalogue_tool {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kMostCueBytes = 64 * 1024;
constexpr std::size_t kUserBytes = 2048;
constexpr std::uint64_t kFramesPerSecond = 75;

// A data track's sectors in the .bin, and where their user bytes stand in each.
struct DataTrack {
  std::string file;                  // as the sheet names it
  std::size_t sector_bytes = 0;      // 2352 or 2048
  std::size_t user_at = 0;           // 16 (mode 1), 24 (mode 2 form 1) or 0
  std::uint64_t start = 0;           // the first sector, from the file's start
  std::optional<std::uint64_t> end;  // the next track's first sector in the same file
};

std::string_view Word(std::string_view& line) {
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  if (!line.empty() && line.front() == '"') {
    const std::size_t close = line.find('"', 1);
    const std::string_view word = line.substr(1, close == line.npos ? line.npos : close - 1);
    line.remove_prefix(close == line.npos ? line.size() : close + 1);
    return word;
  }
  const std::size_t end = std::min(line.find_first_of(" \t"), line.size());
  const std::string_view word = line.substr(0, end);
  line.remove_prefix(end);
  return word;
}

// "mm:ss:ff" as sectors (frames); none when it is no such time.
std::optional<std::uint64_t> Frames(std::string_view time) {
  std::uint64_t parts[3] = {};
  for (std::uint64_t& part : parts) {
    const auto [end, error] = std::from_chars(time.data(), time.data() + time.size(), part);
    if (error != std::errc{} || end == time.data()) return std::nullopt;
    time.remove_prefix(static_cast<std::size_t>(end - time.data()));
    if (!time.empty() && time.front() == ':') time.remove_prefix(1);
  }
  return (parts[0] * 60 + parts[1]) * kFramesPerSecond + parts[2];
}

struct Sheet {
  bool any_track = false;
  std::optional<DataTrack> data;
};

Sheet ReadSheet(const std::string& text) {
  Sheet sheet;
  std::string file;
  bool in_data = false;       // the lines that follow belong to the data track
  bool data_started = false;  // its INDEX 01 was read
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    std::string_view line(text.data() + at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string keyword = AsciiUpper(Word(line));
    if (keyword == "FILE") {
      file = std::string(Word(line));
      if (sheet.data && data_started) in_data = false;  // a track of another file follows
    } else if (keyword == "TRACK") {
      sheet.any_track = true;
      Word(line);
      const std::string mode = AsciiUpper(Word(line));
      if (sheet.data) {
        in_data = false;
        continue;
      }
      DataTrack track;
      track.file = file;
      if (mode == "MODE1/2352") {
        track.sector_bytes = 2352, track.user_at = 16;
      } else if (mode == "MODE2/2352") {
        track.sector_bytes = 2352, track.user_at = 24;
      } else if (mode == "MODE1/2048") {
        track.sector_bytes = 2048, track.user_at = 0;
      } else {
        continue;
      }
      sheet.data = track;
      in_data = true;
    } else if (keyword == "INDEX" && sheet.data) {
      const std::string_view number = Word(line);
      const std::optional<std::uint64_t> frames = Frames(Word(line));
      if (!frames) continue;
      if (in_data && number == "01" && !data_started) {
        sheet.data->start = *frames;
        data_started = true;
      } else if (!in_data && data_started && file == sheet.data->file && !sheet.data->end) {
        sheet.data->end = *frames;
      }
    }
  }
  return sheet;
}

}  // namespace

std::unique_ptr<RecordSource> OpenCueSource(const fs::path& path, const SourceOptions& options) {
  struct stat st {};
  if (AsciiUpper(path.extension().string()) != ".CUE" || ::stat(path.c_str(), &st) != 0 ||
      !S_ISREG(st.st_mode)) {
    return nullptr;
  }
  if (static_cast<std::uint64_t>(st.st_size) > kMostCueBytes) return nullptr;
  const std::unique_ptr<HostFile> cue = HostFile::Open(path);
  std::string text(cue->Size(), '\0');
  text.resize(cue->ReadAt(0, text));
  const Sheet sheet = ReadSheet(text);
  if (!sheet.any_track) return nullptr;  // no CUE sheet: the other kinds may take it
  if (!sheet.data) throw ToolError(path.string() + ": a CUE sheet of no data track (an audio CD)");
  if (sheet.data->file.empty()) throw ToolError(path.string() + ": a CUE sheet that names no file");
  // The .bin beside the sheet: a sheet names the file, never another folder.
  const std::string& named = sheet.data->file;
  const std::size_t slash = named.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? named : named.substr(slash + 1);
  const fs::path bin = path.parent_path() / name;
  const int fd = ::open(bin.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw ToolError(bin.string() + ": cannot open: " + SystemReason());
  // The user bytes of the track's sectors, as one file, for the image source.
  const DataTrack& data = *sheet.data;
  SectorLayout layout{data.sector_bytes, data.user_at, kUserBytes, data.start, UINT64_MAX};
  if (data.end && *data.end > data.start) layout.sectors = *data.end - data.start;
  auto track = std::make_unique<HostFile>(fd, bin.string(), layout);
  auto source = OpenDiskImage(std::move(track), path.string(), path.filename().string(), options);
  if (!source) {
    throw ToolError(path.string() + ": its data track in " + name +
                    " holds no ISO 9660 or FAT file system");
  }
  return source;
}

}  // namespace tp::catalogue_tool
