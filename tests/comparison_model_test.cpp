// SPDX-License-Identifier: MIT
// The comparison against a plain in-memory model of its walk, and the one walk against the two
// passes, on many small random catalogue pairs: sorted and unsorted, with duplicates, case
// variants, partial last records and description lengths above 30.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>

#include "app/ErrorRoutes.h"
#include "support/Harness.h"
#include "support/SwapRecords.h"
#include "swap/Comparison.h"

namespace tp {
namespace {

using test::CatalogueEntry;

// The walk as stated: each outer name is looked for from the last match on, over smaller
// inner names; the first equal name is a match, a greater name or the end is not.
std::vector<CatalogueEntry> ModelPass(const std::vector<CatalogueEntry>& outer,
                                      const std::vector<CatalogueEntry>& inner) {
  std::vector<CatalogueEntry> missing;
  std::size_t last_match = 0;
  for (const CatalogueEntry& o : outer) {
    const std::string name = test::Padded(o.name, 12);
    std::size_t j = last_match;
    while (j < inner.size() && test::Padded(inner[j].name, 12) < name) ++j;
    if (j < inner.size() && test::Padded(inner[j].name, 12) == name) {
      last_match = j;
    } else {
      missing.push_back(o);
    }
  }
  return missing;
}

// With both sides sorted the walk is the exact difference of the two collections.
std::vector<CatalogueEntry> Difference(const std::vector<CatalogueEntry>& outer,
                                       const std::vector<CatalogueEntry>& inner) {
  std::set<std::string> names;
  for (const CatalogueEntry& e : inner) names.insert(test::Padded(e.name, 12));
  std::vector<CatalogueEntry> out;
  for (const CatalogueEntry& e : outer) {
    if (!names.contains(test::Padded(e.name, 12))) out.push_back(e);
  }
  return out;
}

struct RandomCatalogues {
  std::mt19937 random{20261220};

  // bad_lengths: now and then a DescLength above 30, which fails a record that is written.
  std::vector<CatalogueEntry> Make(bool sorted, bool bad_lengths = false) {
    // Few names, so that the two sides share many; case and blank variants of each other.
    static const char* const kNames[] = {"A",     "a",     "B",      "AB",       "A B", " AB",
                                         "b.txt", "B.TXT", "B.TXT ", "\xE9.DAT", "Z",   "~"};
    std::vector<CatalogueEntry> out(std::uniform_int_distribution<std::size_t>(1, 9)(random),
                                    test::Entry(""));
    for (CatalogueEntry& e : out) {
      e.name = kNames[std::uniform_int_distribution<std::size_t>(0, std::size(kNames) - 1)(random)];
      e.disk = "DISK " + std::to_string(random() % 100);
      e.size = static_cast<std::uint32_t>(random());
      e.description = std::string(30, static_cast<char>('a' + random() % 26));
      e.desc_length = static_cast<std::uint8_t>(random() % 31);
      if (bad_lengths && random() % 12 == 0)
        e.desc_length = static_cast<std::uint8_t>(31 + random() % 225);
    }
    if (sorted) {
      std::stable_sort(out.begin(), out.end(), [](const auto& x, const auto& y) {
        return test::Padded(x.name, 12) < test::Padded(y.name, 12);
      });
    }
    return out;
  }

  // Some catalogues end in a partial record, which ends the walk like the end of the file.
  std::string Bytes(std::vector<CatalogueEntry>& entries) {
    std::string bytes = test::CatalogueBytes(entries);
    if (random() % 5 == 0) {
      bytes.resize(bytes.size() - 1 - random() % 87);
      entries.pop_back();
      if (entries.empty()) bytes.resize(1 + random() % 87);
    }
    return bytes;
  }
};

// The comparison run on its own over a home and a visitor catalogue; the lists it wrote.
struct ComparisonRun {
  explicit ComparisonRun(swap::ComparisonWay how = swap::ComparisonWay::kOneWalk) : way(how) {
    h.ctx.run.settings = run::DefaultSettings();
    h.ctx.run.PadSpaces = std::string(32, ' ');
    std::filesystem::create_directories(home_path.parent_path());
    std::filesystem::create_directories(visitor_path.parent_path());
  }
  void Run(const std::string& home, const std::string& visitor) {
    test::WriteFile(home_path, home);
    test::WriteFile(visitor_path, visitor);
    h.keys.Add(" ");
    swap::CompareCollections(h.ctx, way);
  }
  std::string List(const char* name) const { return test::ReadFile(h.dir / name); }

  // Runs it on a clear screen, and after a failure the route it installed (or entered), to its
  // Restart. What it came to: the lists left, the whole screen with its cursor and colour, and
  // the failure.
  std::string Outcome(const std::string& home, const std::string& visitor) {
    h.screen.SetColour(7, 0);
    h.screen.ClearScreen();
    std::string failure = "none";
    std::optional<ErrorRoute> route;
    try {
      Run(home, visitor);
    } catch (const FileFailure& f) {
      failure = std::string("file failure: ") + f.what() + " | " + f.detail.subject + " | " +
                f.detail.reason + " | " + std::to_string(f.record);
      route = h.ctx.run.error_route;
    } catch (const RouteEntry& entry) {
      failure = "entry: " + entry.detail.subject + " | " + entry.detail.reason;
      route = entry.route;
    }
    if (route) {
      try {
        app::RunErrorRoute(h.ctx, *route, false);
      } catch (const RestartRequest& restart) {
        failure += " | restart " + std::to_string(restart.code);
      }
    }
    std::string out = failure + "\n";
    for (const char* list : {"VISITOR.SWP", "HOME.SWP"}) {
      out += list;
      out += std::filesystem::exists(h.dir / list) ? ": " + List(list) + "\n" : " none\n";
    }
    // The failure's file by its place in the harness's folder, the same for both runs.
    for (std::size_t at; (at = out.find(h.dir.path().string())) != std::string::npos;) {
      out.replace(at, h.dir.path().string().size(), "DIR");
    }
    // Every cell as its character and colours, then the cursor and the colour.
    for (int row = 1; row <= ui::kRows; ++row) {
      for (int column = 1; column <= ui::kColumns; ++column) {
        const ui::Cell& cell = h.screen.At(row, column);
        out += {static_cast<char>(cell.ch), static_cast<char>(cell.colour.fg),
                static_cast<char>(cell.colour.bg)};
      }
    }
    const ui::Colour colour = h.screen.CurrentColour();
    return out + "\ncursor " + std::to_string(h.screen.CursorRow()) + "," +
           std::to_string(h.screen.CursorColumn()) + " colour " + std::to_string(colour.fg) + "," +
           std::to_string(colour.bg);
  }

  swap::ComparisonWay way;
  test::Harness h;
  const std::filesystem::path home_path = h.DriveFile('C', "ARKIVAR/ARKIVAR.DTA");
  const std::filesystem::path visitor_path = h.DriveFile('A', "ARKIVAR.DTA");
};

TEST(ComparisonModel, AgreesWithTheWalkOnRandomPairs) {
  ComparisonRun run;

  RandomCatalogues make;
  for (int round = 0; round < 2000; ++round) {
    const bool sorted = round % 2 == 0;
    auto home = make.Make(sorted);
    auto visitor = make.Make(sorted || round % 3 == 0);
    const std::string home_bytes = make.Bytes(home);
    run.Run(home_bytes, make.Bytes(visitor));

    SCOPED_TRACE("round " + std::to_string(round));
    const auto visitor_list = ModelPass(home, visitor);
    const auto home_list = ModelPass(visitor, home);
    ASSERT_EQ(run.List("VISITOR.SWP"), test::SwapBytes(visitor_list));
    ASSERT_EQ(run.List("HOME.SWP"), test::SwapBytes(home_list));
    if (sorted) {
      ASSERT_EQ(test::SwapBytes(visitor_list), test::SwapBytes(Difference(home, visitor)));
      ASSERT_EQ(test::SwapBytes(home_list), test::SwapBytes(Difference(visitor, home)));
    }
  }
}

// Catalogues larger than the read-ahead window, so that lookups cross its ends: sorted, and
// shuffled in short stretches (the walk then steps back to its last match).
TEST(ComparisonModel, AgreesWithTheWalkOnPairsLargerThanTheReadAhead) {
  ComparisonRun run;

  std::mt19937 random{16};
  const auto make = [&](bool shuffled) {
    std::vector<CatalogueEntry> out;
    for (int i = 0; i < 12000; ++i) {
      if (random() % 2 != 0) continue;
      char name[16];
      std::snprintf(name, sizeof name, "N%06d.DAT", i);
      out.push_back(test::Entry(name, "DISK", static_cast<std::uint32_t>(i), "text"));
    }
    if (shuffled) {
      for (std::size_t at = 0; at + 8 <= out.size(); at += 8) {
        std::shuffle(out.begin() + static_cast<std::ptrdiff_t>(at),
                     out.begin() + static_cast<std::ptrdiff_t>(at + 8), random);
      }
    }
    return out;
  };
  for (const bool shuffled : {false, true}) {
    SCOPED_TRACE(shuffled ? "shuffled" : "sorted");
    const auto home = make(shuffled);
    const auto visitor = make(shuffled);
    run.Run(test::CatalogueBytes(home), test::CatalogueBytes(visitor));
    ASSERT_EQ(run.List("VISITOR.SWP"), test::SwapBytes(ModelPass(home, visitor)));
    ASSERT_EQ(run.List("HOME.SWP"), test::SwapBytes(ModelPass(visitor, home)));
  }
}

// The record number of a catalogue's first record whose name comes before that of the one
// before it; 0 when it is in order.
std::size_t FirstOutOfOrder(const std::vector<CatalogueEntry>& entries) {
  for (std::size_t i = 1; i < entries.size(); ++i) {
    if (test::Padded(entries[i].name, 12) < test::Padded(entries[i - 1].name, 12)) return i + 1;
  }
  return 0;
}

// The one walk, with its fallback, against the two passes: the same lists left, the same final
// screen and the same failure with its route, byte for byte. Where it gave way to the passes
// because a catalogue is out of order, its note names that catalogue's first record out of
// place; it notes nothing for catalogues in order.
TEST(ComparisonModel, TheOneWalkComesToWhatTheTwoPassesComeTo) {
  ComparisonRun walk(swap::ComparisonWay::kOneWalk);
  ComparisonRun passes(swap::ComparisonWay::kTwoPasses);

  RandomCatalogues make;
  int fell_back = 0, failed = 0;
  for (int round = 0; round < 2000; ++round) {
    const bool sorted = round % 3 != 0;
    auto home = make.Make(sorted || round % 2 == 0, true);
    auto visitor = make.Make(sorted || round % 2 != 0, true);
    const std::string home_bytes = make.Bytes(home);
    const std::string visitor_bytes = make.Bytes(visitor);
    SCOPED_TRACE("round " + std::to_string(round));

    const std::size_t notes = walk.h.ctx.failures.Entries().size();
    const std::string by_walk = walk.Outcome(home_bytes, visitor_bytes);
    ASSERT_TRUE(by_walk == passes.Outcome(home_bytes, visitor_bytes))
        << "one walk:\n"
        << walk.h.screen.ToText() << "\ntwo passes:\n"
        << passes.h.screen.ToText();
    failed += by_walk.starts_with("none") ? 0 : 1;

    const auto& kept = walk.h.ctx.failures.Entries();
    const std::size_t home_place = FirstOutOfOrder(home), visitor_place = FirstOutOfOrder(visitor);
    if (home_place == 0 && visitor_place == 0) {
      ASSERT_EQ(kept.size(), notes);
    } else if (kept.size() > notes) {
      ASSERT_EQ(kept.size(), notes + 1);
      ++fell_back;
      const bool in_home = kept.back().host_path == walk.home_path.string();
      const std::size_t place = in_home ? home_place : visitor_place;
      ASSERT_NE(place, 0u);
      ASSERT_TRUE(kept.back().reason.starts_with("not in name order: record " +
                                                 std::to_string(place) + " ("))
          << kept.back().reason;
    }
  }
  // The rounds reach every way: lists, failures, and the passes after a record out of place.
  EXPECT_GT(fell_back, 200);
  EXPECT_GT(failed, 400);
}

// The same on pairs a few read-ahead windows long, where runs of one name (up to 40 records), a
// record out of place and a description length above 30 come at any place, across the
// windows' ends too.
TEST(ComparisonModel, TheOneWalkComesToWhatTheTwoPassesComeToOnLongPairs) {
  ComparisonRun walk(swap::ComparisonWay::kOneWalk);
  ComparisonRun passes(swap::ComparisonWay::kTwoPasses);

  std::mt19937 random{88};
  const auto make = [&] {
    std::vector<CatalogueEntry> out;
    for (int n = 0; out.size() < 7000; ++n) {
      if (random() % 3 == 0) continue;  // a name this side lacks
      char name[16];
      std::snprintf(name, sizeof name, "N%05d.DAT", n);
      const std::size_t copies = 1 + random() % (random() % 4 == 0 ? 40 : 2);
      for (std::size_t i = 0; i < copies; ++i) {
        out.push_back(test::Entry(name, "DISK", static_cast<std::uint32_t>(random()), "text"));
      }
    }
    return out;
  };
  for (int round = 0; round < 24; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    auto home = make();
    auto visitor = make();
    auto& side = random() % 2 == 0 ? home : visitor;
    const std::size_t at = 1 + random() % (side.size() - 1);
    if (round % 3 == 1) side[at].name = "A";  // before every other name
    if (round % 3 == 2) side[at].desc_length = static_cast<std::uint8_t>(31 + random() % 200);
    const std::string home_bytes = test::CatalogueBytes(home);
    const std::string visitor_bytes = test::CatalogueBytes(visitor);
    ASSERT_TRUE(walk.Outcome(home_bytes, visitor_bytes) ==
                passes.Outcome(home_bytes, visitor_bytes));
  }
}

}  // namespace
}  // namespace tp
