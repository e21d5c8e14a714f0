// SPDX-License-Identifier: MIT
// A DAT file as import reads it: a Logiqx XML datafile or clrmamepro's text form, or either
// as the one file inside a ZIP, told apart by what the file holds. A game is a disk, a rom a
// file; roms marked nodump are passed over, and whatever else a DAT carries is ignored. The
// XML goes through expat as a stream (a chunk at a time): no external entity or DTD is ever
// read, and a DAT that declares entities is refused, so that no expansion can grow.
#include <expat.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/CatalogueRecord.h"
#include "catalogue_tool/Messages.h"
#include "catalogue_tool/ToolError.h"
#include "catalogue_tool/files/HostFile.h"
#include "catalogue_tool/files/InputFile.h"
#include "catalogue_tool/sources/LibArchive.h"
#include "catalogue_tool/sources/RecordSource.h"

namespace tp::catalogue_tool {
namespace {

// OpenDatSource judges a file's start with KindOf and gives a DatSource, whose Read opens the path
// again. For a plain file or a ZIP's entry, ReadDat picks XmlDat or TextDat by kind, and both turn
// what they parse into the same calls on DatGames: StartGame, Description, AddRom and EndGame.
// DatGames holds the current game and the disk names used so far, and passes disks and files on to
// the RecordSink. Finish comes once, after the parser is done, and writes the counted notes.
constexpr std::size_t kChunkBytes = 64 * 1024;
// The most of a description kept while it is read: far more than the 30 stored.
constexpr std::size_t kMaxText = 4096;

using Chunks = std::function<std::size_t(std::span<char>)>;  // 0 at the end

// One rom as a DAT gives it, its texts in UTF-8.
struct Rom {
  // All are kept as text until AddRom parses them; an empty one means the DAT gave none.
  std::string name, size, crc, sha1, status, date;
};

// The games and roms of a DAT as disks and files for the sink: names cut as build cuts them
// and counted the same way, disk names made unique where cutting makes two games one.
class DatGames {
 public:
  DatGames(RecordSink& sink, std::string where, std::ostream& err)
      : sink_(sink), where_(std::move(where)), err_(err) {}

  // Resets what belongs to one game, while disks_ and the counters run on over the whole DAT.
  // TextDat calls it twice for a named block, first with an empty name and then with the real one.
  void StartGame(std::string name) {
    game_ = std::move(name);
    description_.clear();
    disk_given_ = false;
    in_game_ = true;
    names_.clear();
    cut_.clear();
  }
  void Description(std::string text) { description_ = std::move(text); }
  bool InGame() const { return in_game_; }

  void AddRom(const Rom& rom) {
    if (!in_game_) return;
    // Comes before GiveDisk, so a game whose roms are all nodump gives the sink no disk.
    if (rom.status == "nodump") {
      ++nodump_;
      return;
    }
    // The disk goes to the sink at the first rom kept, ahead of its files. GiveDisk also converts
    // and cuts description_, which is copied into the file further down, so the order matters.
    if (!disk_given_) GiveDisk();
    FoundFile file;
    const std::size_t slash = rom.name.find_last_of("/\\");
    // Folders in a rom's name are dropped from the stored name, so "docs\READ.ME" becomes
    // "READ.ME"; file.where keeps the full name for messages.
    file.name = Utf8ToCp437(slash == std::string::npos ? rom.name : rom.name.substr(slash + 1));
    file.where = where_ + ": " + game_ + "/" + rom.name;
    const auto [end, ec] =
        std::from_chars(rom.size.data(), rom.size.data() + rom.size.size(), file.size);
    // The whole text must be a number: "1474560" passes, while "12k" stops at the k and is
    // refused, as is an empty size.
    if (ec != std::errc() || end != rom.size.data() + rom.size.size()) {
      throw ToolError(file.where + ": the size " + rom.size + " is not a number");
    }
    // A size of 5,000,000,000 becomes 4,294,967,295 and is counted for Finish; a rom of exactly
    // that limit is not counted.
    if (file.size > UINT32_MAX) {
      file.size = UINT32_MAX;
      ++oversized_;
    }
    file.description = description_;
    const auto crc = ParseCrc32(rom.crc);
    const auto sha1 = ParseSha1(rom.sha1);
    // The two sums are stored only as a pair: a rom with a CRC but no valid SHA-1 gets neither,
    // and is still given to the sink.
    if (crc && sha1) file.sums.sums = ContentSums{*crc, *sha1};
    std::string date = rom.date;
    // A space between day and time becomes the T form before IsDate judges it. A date that IsDate
    // refuses is left out without an error.
    if (date.size() == 19 && date[10] == ' ') date[10] = 'T';
    if (IsDate(date)) file.sums.date = date;
    // LONGFILENAME1.TXT and LONGFILENAME2.TXT are both kept as LONGFILENAME: cut_ gets two entries
    // and names_ counts 2 for that name, so EndGame adds 2 to cut_names_ and 2 to colliding_.
    const std::string kept = file.name.bytes.substr(0, catalogue::kFileNameLength);
    if (file.name.bytes.size() > catalogue::kFileNameLength) cut_.push_back(kept);
    ++names_[kept];
    sink_.File(file);
    ++roms_;
  }

  // Collisions can be counted only here, since a later rom of the game may still take the same
  // stored name.
  void EndGame() {
    for (const std::string& kept : cut_) {
      ++cut_names_;
      if (names_[kept] > 1) ++colliding_;
    }
    in_game_ = false;
  }

  void Finish() {
    if (cut_names_ > 0) {
      Note(err_, where_ + ": " + Counted(cut_names_, "name", "names") + " cut to 12 characters; " +
                     std::to_string(colliding_) +
                     " of them the same as another name on their disk");
    }
    if (renamed_disks_ > 0) {
      Note(err_, where_ + ": " + Counted(renamed_disks_, "game", "games") +
                     " whose name cut to 11 is another game's, told apart with ~N");
    }
    if (oversized_ > 0) {
      Note(err_, where_ + ": " + Counted(oversized_, "rom", "roms") +
                     " larger than 4 GiB stored as 4,294,967,295 bytes");
    }
    if (nodump_ > 0) {
      Note(err_, where_ + ": " + Counted(nodump_, "rom", "roms") + " marked nodump passed over");
    }
  }

  std::int64_t Roms() const { return roms_; }

 private:
  // The disk of the game: its name cut to 11, made unique with ~N in its last places.
  void GiveDisk() {
    disk_given_ = true;
    const Cp437Text name = Utf8ToCp437(game_);
    // Trailing spaces left by the cut go before the comparison with disks_, so they cannot make
    // two names look different.
    std::string disk = name.bytes.substr(0, catalogue::kDiskNameLength);
    while (!disk.empty() && disk.back() == ' ') disk.pop_back();
    // If ADVENTURE G is taken, the next game cut to it keeps 11 - 2 = 9 characters and becomes
    // ADVENTURE~2. From ~10 on the suffix takes three places and the name keeps 8. The loop ends
    // at the first name that disks_ did not hold.
    if (!disks_.insert(disk).second) {
      for (int n = 2;; ++n) {
        std::string suffix(1, '~');
        suffix += std::to_string(n);
        std::string unique =
            name.bytes.substr(0, catalogue::kDiskNameLength - suffix.size()) + suffix;
        if (disks_.insert(unique).second) {
          disk = unique;
          break;
        }
      }
      ++renamed_disks_;
    }
    Cp437Text text;
    text.bytes = disk;
    text.all_mapped = name.all_mapped;
    sink_.Disk(text, where_ + ": " + game_);
    // Stored back into description_ so that the files of this game all get the converted and cut
    // text.
    Cp437Text description = Utf8ToCp437(description_);
    description_ = description.bytes.substr(0, catalogue::kDescriptionLength);
  }

  RecordSink& sink_;
  std::string where_;
  std::ostream& err_;
  std::string game_, description_;
  bool in_game_ = false, disk_given_ = false;
  std::map<std::string, std::int64_t> names_;  // the game's stored names
  std::vector<std::string> cut_;
  std::set<std::string> disks_;  // every disk name given so far
  std::int64_t roms_ = 0, cut_names_ = 0, colliding_ = 0, renamed_disks_ = 0, nodump_ = 0,
               oversized_ = 0;
};

// The Logiqx XML form through expat.
class XmlDat {
 public:
  XmlDat(DatGames& games, std::string where) : games_(games), where_(std::move(where)) {
    // Naming the encoding here makes expat use it whatever the XML declaration says.
    parser_ = XML_ParserCreate("UTF-8");
    if (!parser_) throw ToolError(where_ + ": out of memory");
    // Expat keeps this pointer for the callbacks, so the object must stay where it is while
    // parsing; a copy would also free the same parser twice.
    XML_SetUserData(parser_, this);
    XML_SetElementHandler(parser_, &XmlDat::Start, &XmlDat::End);
    XML_SetCharacterDataHandler(parser_, &XmlDat::Text);
    XML_SetEntityDeclHandler(parser_, &XmlDat::Entity);
    XML_SetParamEntityParsing(parser_, XML_PARAM_ENTITY_PARSING_NEVER);
  }
  ~XmlDat() { XML_ParserFree(parser_); }
  XmlDat(const XmlDat&) = delete;
  XmlDat& operator=(const XmlDat&) = delete;

  void Feed(std::string_view bytes, bool last) {
    if (XML_Parse(parser_, bytes.data(), static_cast<int>(bytes.size()), last ? 1 : 0) ==
        XML_STATUS_OK) {
      return;
    }
    // Looked at first, because after Stop expat itself reports only that parsing was aborted.
    if (!failure_.empty()) throw ToolError(where_ + ": " + failure_);
    throw ToolError(where_ + ": line " + std::to_string(XML_GetCurrentLineNumber(parser_)) +
                    ": not a well-formed datafile: " + XML_ErrorString(XML_GetErrorCode(parser_)));
  }

 private:
  static std::string Attribute(const XML_Char** attributes, const char* name) {
    for (; attributes[0] != nullptr; attributes += 2) {
      if (std::strcmp(attributes[0], name) == 0) return attributes[1];
    }
    return "";
  }

  static void Start(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto& self = *static_cast<XmlDat*>(data);
    const std::string_view element = name;
    ++self.depth_;
    // With datafile at depth 1, a game stands at 2 and its own description at 3, which is
    // game_depth_ + 1. A description in the header or deeper inside the game is passed over, while
    // a rom counts at any depth within the game.
    if ((element == "game" || element == "machine") && !self.games_.InGame()) {
      self.game_depth_ = self.depth_;
      self.games_.StartGame(Attribute(attributes, "name"));
    } else if (element == "description" && self.games_.InGame() &&
               self.depth_ == self.game_depth_ + 1) {
      self.in_description_ = true;
      self.text_.clear();
    } else if (element == "rom" && self.games_.InGame()) {
      Rom rom{Attribute(attributes, "name"),   Attribute(attributes, "size"),
              Attribute(attributes, "crc"),    Attribute(attributes, "sha1"),
              Attribute(attributes, "status"), Attribute(attributes, "date")};
      // An exception must not pass through expat's C code. Stop keeps the message, and Feed throws
      // it again once XML_Parse has returned.
      try {
        self.games_.AddRom(rom);
      } catch (const ToolError& error) {
        self.Stop(error.what());
      }
    }
  }

  static void End(void* data, const XML_Char*) {
    auto& self = *static_cast<XmlDat*>(data);
    if (self.in_description_) {
      self.games_.Description(self.text_);
      self.in_description_ = false;
    }
    // Compared before depth_ goes down, as Start set game_depth_ after counting the element
    // itself.
    if (self.games_.InGame() && self.depth_ == self.game_depth_) self.games_.EndGame();
    --self.depth_;
  }

  static void Text(void* data, const XML_Char* text, int length) {
    auto& self = *static_cast<XmlDat*>(data);
    if (!self.in_description_) return;
    const auto room = kMaxText - std::min(kMaxText, self.text_.size());
    // Appended, not assigned, since expat may hand over one run of text in several calls.
    self.text_.append(text, std::min(room, static_cast<std::size_t>(length)));
  }

  static void Entity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                     const XML_Char*, const XML_Char*, const XML_Char*) {
    static_cast<XmlDat*>(data)->Stop(
        "declares an entity; a datafile has none, and none is expanded or read");
  }

  void Stop(const std::string& failure) {
    // The first reason stays, even if another callback fails before expat has stopped.
    if (failure_.empty()) failure_ = failure;
    XML_StopParser(parser_, XML_FALSE);
  }

  DatGames& games_;
  std::string where_;
  XML_Parser parser_ = nullptr;
  int depth_ = 0, game_depth_ = 0;
  bool in_description_ = false;
  std::string text_, failure_;
};

// clrmamepro's text form: blocks "game ( name "..." description "..." rom ( name ... ) )",
// read a character at a time; in a quoted value \" is a quote, any other backslash itself.
class TextDat {
 public:
  TextDat(DatGames& games, std::string where) : games_(games), where_(std::move(where)) {}

  void Feed(std::string_view bytes, bool last) {
    for (const char c : bytes) Take(c);
    if (!last) return;
    EndWord();
    // EndWord leaves an open quote alone, so a file that breaks off inside a quoted value or a
    // block is refused here.
    if (quoted_ || !blocks_.empty()) throw ToolError(where_ + ": ends inside a block");
  }

 private:
  void Take(char c) {
    if (quoted_) {
      if (escaped_) {
        // A backslash escapes a quote; before anything else it is itself (a DOS path).
        escaped_ = false;
        // With C:\GAMES in quotes, the backslash is held back until the G arrives, then both are
        // added; before a quote only the quote is added.
        if (c != '"' && word_.size() < kMaxText) word_ += '\\';
      } else if (c == '\\') {
        escaped_ = true;
        return;
      } else if (c == '"') {
        quoted_ = false;
        // An empty pair of quotes is a word too: it uses up the waiting key with an empty value,
        // and the next word is read as a key again.
        Word();
        return;
      }
      if (word_.size() < kMaxText) word_ += c;
      return;
    }
    if (c == '"') {
      EndWord();
      quoted_ = true;
      in_word_ = true;
    } else if (c == '(' || c == ')') {
      EndWord();
      if (c == '(') {
        Open();
      } else {
        Close();
      }
    } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      EndWord();
    } else {
      in_word_ = true;
      if (word_.size() < kMaxText) word_ += c;
    }
  }

  void EndWord() {
    if (in_word_ && !quoted_) Word();
  }

  // Words alternate between key and value. In game ( name "A" ) the word game waits in key_ until
  // Open takes it as the block's name, then name becomes the key and A its value.
  void Word() {
    in_word_ = false;
    if (key_.empty()) {
      key_ = std::move(word_);
    } else {
      Value(key_, word_);
      key_.clear();
    }
    // Needed after the move above as well, which leaves word_ in an unspecified state.
    word_.clear();
  }

  void Open() {
    if (key_.empty()) throw ToolError(where_ + ": a block without a name");
    blocks_.push_back(key_);
    // Only an outermost block starts a game. Others, such as the clrmamepro header, are still
    // tracked for their brackets, but Value ignores what they hold.
    if (blocks_.size() == 1 && (key_ == "game" || key_ == "machine" || key_ == "resource")) {
      games_.StartGame("");
      named_ = false;
    }
    // A fresh Rom keeps a field that this rom lacks from being filled with the previous rom's
    // value.
    if (blocks_.back() == "rom") rom_ = Rom{};
    key_.clear();
  }

  void Close() {
    if (blocks_.empty()) throw ToolError(where_ + ": a ) without its (");
    // Drops a last key that had no value before the bracket.
    key_.clear();
    const std::string block = blocks_.back();
    blocks_.pop_back();
    // The rom is given at its closing bracket, so its fields may come in any order. One block left
    // open means that the rom stood directly in the game.
    if (block == "rom" && blocks_.size() == 1 && games_.InGame()) games_.AddRom(rom_);
    if (blocks_.empty() && games_.InGame()) games_.EndGame();
  }

  void Value(const std::string& key, const std::string& value) {
    if (blocks_.empty() || !games_.InGame()) return;
    if (blocks_.size() == 1) {
      // Only the first name counts: another StartGame would reset the game and give it a second
      // disk.
      if (key == "name" && !named_) {
        games_.StartGame(value);
        named_ = true;
      }
      if (key == "description") games_.Description(value);
    } else if (blocks_.size() == 2 && blocks_.back() == "rom") {
      if (key == "name") rom_.name = value;
      if (key == "size") rom_.size = value;
      if (key == "crc") rom_.crc = value;
      if (key == "sha1") rom_.sha1 = value;
      if (key == "date") rom_.date = value;
      // Other values, such as baddump, are not kept, so AddRom takes those roms like any other.
      if ((key == "status" || key == "flags") && value == "nodump") rom_.status = value;
    }
  }

  DatGames& games_;
  std::string where_;
  std::vector<std::string> blocks_;
  std::string key_, word_;
  bool quoted_ = false, escaped_ = false, in_word_ = false, named_ = false;
  Rom rom_;
};

enum class DatKind { kNone, kXml, kText, kZip };

// What the first bytes say the file is.
DatKind KindOf(std::string_view head) {
  if (head.starts_with("PK\x03\x04")) return DatKind::kZip;
  if (head.starts_with("\xEF\xBB\xBF")) head.remove_prefix(3);
  const std::size_t first = head.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return DatKind::kNone;
  head.remove_prefix(first);
  if (head.starts_with("<?xml") || head.starts_with("<!DOCTYPE datafile") ||
      head.starts_with("<datafile")) {
    return DatKind::kXml;
  }
  for (const std::string_view block : {"clrmamepro", "game", "machine", "resource"}) {
    if (!head.starts_with(block)) continue;
    const std::string_view rest = head.substr(block.size());
    const std::size_t open = rest.find_first_not_of(" \t\r\n");
    if (open != std::string_view::npos && rest[open] == '(') return DatKind::kText;
  }
  return DatKind::kNone;
}

// Reads the DAT of kind from chunks (head already read) into games.
void ReadDat(DatKind kind, std::string head, const Chunks& more, DatGames& games,
             const std::string& where) {
  std::vector<char> buffer(kChunkBytes);
  const auto feed = [&](auto& parser) {
    bool last = false;
    std::string_view chunk = head;
    while (!last) {
      const std::size_t got = more(buffer);
      last = got == 0;
      parser.Feed(chunk, false);
      chunk = std::string_view(buffer.data(), got);
    }
    parser.Feed({}, true);
  };
  if (kind == DatKind::kXml) {
    XmlDat parser(games, where);
    feed(parser);
  } else {
    TextDat parser(games, where);
    feed(parser);
  }
}

// Guards against a null from libarchive, which cannot be made into a std::string.
std::string ArchiveReason(struct archive* archive) {
  const char* text = LibArchive().archive_error_string(archive);
  return text ? text : "the library gives no reason";
}

class DatSource : public RecordSource {
 public:
  DatSource(std::string path, DatKind kind, std::ostream& err)
      : path_(std::move(path)), kind_(kind), err_(err) {}

  void Read(RecordSink& sink) override {
    const std::unique_ptr<HostFile> file = HostFile::Open(path_);
    if (kind_ == DatKind::kZip) {
      ReadZip(*file, sink);
      return;
    }
    std::uint64_t offset = 0;
    const Chunks chunks = [&](std::span<char> buffer) {
      const std::size_t got = file->ReadAt(offset, buffer);
      offset += got;
      return got;
    };
    DatGames games(sink, path_, err_);
    // The head is empty because the chunks begin at offset 0 of the newly opened file.
    ReadDat(kind_, "", chunks, games, path_);
    games.Finish();
  }

 private:
  // The one DAT inside a ZIP, read as it is unpacked.
  void ReadZip(HostFile& zip, RecordSink& sink) {
    RequireLibrary(LibArchive, path_);
    const ArchiveFunctions& la = LibArchive();
    const std::unique_ptr<struct archive, ArchiveCloser> archive(la.archive_read_new());
    if (!archive) throw ToolError(path_ + ": out of memory");
    la.archive_read_support_format_zip(archive.get());
    // The archive reads through the descriptor of zip, so the HostFile that Read holds must
    // outlive it.
    if (la.archive_read_open_fd(archive.get(), zip.Descriptor(), kChunkBytes) != ARCHIVE_OK) {
      throw ToolError(path_ + ": damaged ZIP: " + ArchiveReason(archive.get()));
    }
    struct archive_entry* entry = nullptr;
    int status = ARCHIVE_OK;
    bool read = false;
    // A warning still comes with a usable entry, so only the end or a real error leaves the loop;
    // the check after it tells the two apart.
    while ((status = la.archive_read_next_header(archive.get(), &entry)) == ARCHIVE_OK ||
           status == ARCHIVE_WARN) {
      if (la.archive_entry_filetype(entry) != AE_IFREG) continue;
      // By now the first file's disks and roms have already gone to the sink, as a ZIP's entries
      // are met one at a time.
      if (read) throw ToolError(path_ + ": a ZIP of more than one file, not of one DAT");
      const char* name = la.archive_entry_pathname(entry);
      const std::string where = path_ + ":" + (name ? name : "?");
      const Chunks chunks = [&](std::span<char> buffer) {
        const la_ssize_t got = la.archive_read_data(archive.get(), buffer.data(), buffer.size());
        if (got < 0) throw ToolError(where + ": cannot unpack: " + ArchiveReason(archive.get()));
        return static_cast<std::size_t>(got);
      };
      std::string head(kChunkBytes, '\0');
      // An entry cannot be rewound, so the bytes read to tell its kind are handed to ReadDat as
      // the head.
      head.resize(chunks({head.data(), head.size()}));
      const DatKind kind = KindOf(head);
      // A ZIP inside the ZIP is refused as well.
      if (kind != DatKind::kXml && kind != DatKind::kText) {
        throw ToolError(where + ": neither a Logiqx XML nor a clrmamepro DAT");
      }
      DatGames games(sink, where, err_);
      ReadDat(kind, std::move(head), chunks, games, where);
      games.Finish();
      read = true;
    }
    if (status != ARCHIVE_EOF) {
      throw ToolError(path_ + ": damaged ZIP: " + ArchiveReason(archive.get()));
    }
    // Reached when no entry was a regular file, for example a ZIP of folders alone.
    if (!read) throw ToolError(path_ + ": an empty ZIP, not a DAT");
  }

  std::string path_;
  DatKind kind_;
  std::ostream& err_;
};

}  // namespace

// A null result means that the path is not taken as a DAT, and is no error: that goes for "-", a
// missing path, anything but a regular file and an unknown start.
std::unique_ptr<RecordSource> OpenDatSource(const std::string& path, std::ostream& err) {
  if (path == "-") return nullptr;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  const std::unique_ptr<HostFile> file = HostFile::Open(path);
  std::string head(512, '\0');
  // Cut to the bytes read, so KindOf sees no padding in a short file. The block name and its
  // bracket must both fall within these 512 bytes.
  head.resize(file->ReadAt(0, {head.data(), head.size()}));
  const DatKind kind = KindOf(head);
  if (kind == DatKind::kNone) return nullptr;
  return std::make_unique<DatSource>(path, kind, err);
}

}  // namespace tp::catalogue_tool
