// SPDX-License-Identifier: MIT
#include "catalogue_tool/records/ContentMatch.h"

#include <set>
#include <string>

#include "catalogue_tool/Progress.h"
#include "catalogue_tool/records/ContentKeys.h"

namespace tp::catalogue_tool {
namespace {

enum Side : std::uint8_t { kHome = 0, kVisitor = 1 };

// The pairs of one content under other names: each home copy whose name the visitor's copies
// lack with a visitor copy of another name, and each visitor copy of a name the home copies
// lack likewise (each pair once).
void PairRenamed(const KeyGroup& group, const std::function<void(const RenamedPair&)>& renamed) {
  std::set<std::string_view> names[2];
  const KeyBytes* first[2] = {nullptr, nullptr};
  for (const KeyBytes& key : group.Held()) {
    const KeyView view(key.data());
    names[view.Member()].insert(view.Name());
    if (!first[view.Member()]) first[view.Member()] = &key;
  }
  const KeyBytes* unmatched[2] = {nullptr, nullptr};
  for (const KeyBytes& key : group.Held()) {
    const KeyView view(key.data());
    const int side = view.Member();
    if (!unmatched[side] && !names[1 - side].contains(view.Name())) unmatched[side] = &key;
  }
  const auto pair = [&](const KeyBytes& home, const KeyBytes& visitor) {
    const KeyView h(home.data()), v(visitor.data());
    renamed({std::string(h.Name()), std::string(h.Disk()), std::string(v.Name()),
             std::string(v.Disk()), h.Size(), h.Sums().crc32});
  };
  for (const KeyBytes& key : group.Held()) {
    const KeyView view(key.data());
    if (view.Member() == kHome && !names[kVisitor].contains(view.Name())) {
      pair(key, unmatched[kVisitor] ? *unmatched[kVisitor] : *first[kVisitor]);
    } else if (view.Member() == kVisitor && !names[kHome].contains(view.Name()) &&
               !(unmatched[kHome] && &key == unmatched[kVisitor])) {
      pair(unmatched[kHome] ? *unmatched[kHome] : *first[kHome], key);
    }
  }
}

}  // namespace

ContentMatch MatchByContent(const std::string& home, SidecarReader* home_sums,
                            const std::string& visitor, SidecarReader* visitor_sums,
                            const SortOptions& options,
                            const std::function<void(const RenamedPair&)>& renamed) {
  // Keys by name are needed only where some file has no sums.
  const bool all_summed = home_sums && visitor_sums && AllSummed(home, RecordKind::kCatalogue) &&
                          AllSummed(visitor, RecordKind::kCatalogue);
  const NameKeys names = all_summed ? NameKeys::kNone : NameKeys::kAll;
  ContentKeys keys;
  Progress* progress = options.progress;
  if (progress) progress->Phase("reading the home catalogue", Progress::kUnknown);
  const std::int64_t home_count = keys.Read(home, home_sums, kHome, names, progress);
  if (progress) progress->Phase("reading the visitor catalogue", Progress::kUnknown);
  const std::int64_t visitor_count = keys.Read(visitor, visitor_sums, kVisitor, names, progress);
  ContentMatch match{HeldRecords(home_count), HeldRecords(visitor_count)};
  HeldRecords* held[2] = {&match.home, &match.visitor};
  SortOptions sort = options;
  sort.phase = "sorting the sums";
  keys.ForEachContent(sort, [&](KeyGroup& group) {
    std::int64_t copies[2] = {0, 0};
    group.ForEach([&](KeyView key) { ++copies[key.Member()]; });
    if (copies[kHome] == 0 || copies[kVisitor] == 0) return;
    group.ForEach([&](KeyView key) { held[key.Member()]->Hold(key.Index()); });
    // Empty files are all one content: no pair of them says anything.
    if (!renamed || KeyView(group.Held().front().data()).Size() == 0) return;
    if (group.Spilled()) {
      ++match.unpaired;
    } else {
      PairRenamed(group, renamed);
    }
  });
  // A file without sums, or against one without sums, counts as held by its name.
  if (!keys.AnyWithoutSums()) return match;
  sort.phase = "sorting the names";
  keys.ForEachName(sort, [&](KeyGroup& group) {
    std::int64_t copies[2] = {0, 0}, unsummed[2] = {0, 0};
    group.ForEach([&](KeyView key) {
      ++copies[key.Member()];
      if (!key.HasSums()) ++unsummed[key.Member()];
    });
    group.ForEach([&](KeyView key) {
      const int other = 1 - key.Member();
      if (key.HasSums() ? unsummed[other] > 0 : copies[other] > 0) {
        held[key.Member()]->Hold(key.Index());
      }
    });
  });
  return match;
}

}  // namespace tp::catalogue_tool
