// SPDX-License-Identifier: MIT
#include "ui/LineEditor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/Key.h"
#include "ui/ScriptedKeys.h"

namespace tp {
namespace {

using ui::Key;
namespace keys = ui::keys;

// The field's first cell. The widest case, 32 cells, ends at column 66, which leaves an untouched
// cell on both sides and a row below for the test to check.
constexpr int kRow = 13;
constexpr int kColumn = 35;

// One run of the field editor: what it is given, the keys it reads, and what must be returned,
// shown and sounded.
struct EditCase {
  const char* name;
  std::string initial;
  int width;
  std::vector<Key> keys;
  bool ends;             // false: the keys run out while the field is still being edited
  // Left empty and not compared when ends is false, since the call then never returns a value.
  std::string returned;  // when it ends
  std::string look;      // the field's cells at the end, without the blanks that fill it
  int beeps;
};

// Makes one key from each byte of the text, so codes such as 0x7f or 0xff arrive as single keys,
// then appends the named keys in after.
std::vector<Key> Typed(std::string_view text, std::vector<Key> after = {}) {
  std::vector<Key> out;
  for (char ch : text) out.push_back(Key(1, ch));
  out.insert(out.end(), after.begin(), after.end());
  return out;
}

const std::string kName = "Your Name";
// One character short of the 32-cell field, so the next key typed lands in its last cell.
const std::string k31(31, 'a');

// The beep counts add up key by key. In LastCellBeepsAndIsReplaced, Z enters the last cell (1), Y
// replaces it (2), Backspace removes Y silently, and X fills the cell again (3). In a field one
// cell wide the first cell is also the last, so D beeps, and the Backspace that empties the field
// beeps again, making 2. Enter on an emptied field returns the initial text.
const EditCase kCases[] = {
    {"EnterFirstKeepsInitial", kName, 25, {keys::kEnter}, true, kName, kName, 0},
    {"TypingReplacesInitial", kName, 25, Typed("Bob", {keys::kEnter}), true, "Bob", "Bob", 0},
    {"TypingShowsOnlyTheTypedText", kName, 25, Typed("Bob"), false, "", "Bob", 0},
    {"BackspaceFirstShowsMark", kName, 25, {keys::kBackspace}, false, "", "_", 1},
    {"BackspaceFirstThenEnter", kName, 25, {keys::kBackspace, keys::kEnter}, true, kName, kName, 1},
    {"BackspaceToEmptyThenEnter", kName, 25,
     Typed("ab", {keys::kBackspace, keys::kBackspace, keys::kEnter}), true, kName, kName, 1},
    {"BackspaceLeavingTextIsSilent", kName, 25, Typed("abc", {keys::kBackspace}), false, "", "ab",
     0},
    {"EmptyInitialShowsMark", "", 25, {}, false, "", "_", 0},
    {"EmptyInitialAndEnter", "", 25, {keys::kEnter}, true, "", "", 0},
    {"NarrowFieldReplacesWithBeep", "C", 1, Typed("D", {keys::kEnter}), true, "D", "D", 1},
    {"NarrowFieldBackspaceShowsMark", "C", 1, Typed("D", {keys::kBackspace}), false, "", "_", 2},
    {"NarrowFieldBackspaceThenEnter", "C", 1, Typed("D", {keys::kBackspace, keys::kEnter}), true,
     "C", "C", 2},
    {"NarrowFieldControlKeyShowsMark", "C", 1, Typed("D", {keys::kEsc}), false, "", "_", 2},
    {"NarrowFieldControlKeyThenEnter", "C", 1, {keys::kEsc, keys::kEnter}, true, "C", "C", 1},
    {"LastCellBeepsAndIsReplaced", "", 32,
     Typed(k31 + "ZY", {keys::kBackspace, Key("X"), keys::kEnter}), true, k31 + "X", k31 + "X", 3},
    {"FullFieldBackspaceRemovesLastOnly", "", 32, Typed(k31 + "Z", {keys::kBackspace}), false, "",
     k31, 1},
    {"ControlKeysAfterTextBeepOnly", kName, 25,
     Typed("ab",
           {keys::kEsc, keys::kTab, keys::kUp, keys::FunctionKey(2), Key("\x01"), keys::kEnter}),
     true, "ab", "ab", 5},
    {"ControlKeyAtFirstCellThenTyping",
     kName,
     25,
     {keys::kEsc, Key("x"), Key("y"), keys::kEnter},
     true,
     "xy",
     "xy",
     1},
    {"ControlKeyAtFirstCellThenEnter", kName, 25, {keys::kF1, keys::kEnter}, true, kName, kName, 1},
    {"Code127IsACharacter", "", 25,
     Typed("a\x7f"
           "b",
           {keys::kEnter}),
     true,
     "a\x7f"
     "b",
     "a\x7f"
     "b",
     0},
    {"Codes128To255AreRefused", "", 25, Typed("a\x80\xe9\xff", {keys::kEnter}), true, "a", "a", 3},
    {"LongInitialIsShownCut", "ABCDEFGHIJ", 5, {}, false, "", "ABCDE", 0},
    {"LongInitialReturnedWhole", "ABCDEFGHIJ", 5, {keys::kEnter}, true, "ABCDEFGHIJ", "ABCDE", 0},
    {"LongInitialReplacedByTyping", "ABCDEFGHIJ", 5, Typed("xyz", {keys::kEnter}), true, "xyz",
     "xyz", 0},
};

class EditFieldTable : public ::testing::TestWithParam<EditCase> {};

TEST_P(EditFieldTable, ReturnsLooksAndBeeps) {
  const EditCase& c = GetParam();
  ui::ScriptedKeys script;
  for (const Key& key : c.keys) script.Add(key);
  ui::CountingSpeaker speaker;
  ui::Screen screen(script, speaker);

  std::string returned;
  // Stays true unless the editor asks for a key after the script has run out, which surfaces as
  // ScriptEnded.
  bool ended = true;
  try {
    returned = ui::LineEditor::EditField(screen, c.initial, kRow, kColumn, c.width, 10, 6);
  } catch (const ui::ScriptEnded&) {
    ended = false;
  }

  // Stops the case here on a mismatch, because the returned text and the expected colour below
  // both depend on how the edit ended.
  ASSERT_EQ(ended, c.ends);
  if (c.ends) {
    EXPECT_EQ(returned, c.returned);
  }
  std::string look = c.look;
  // Pads the expected text to the full width, so leftover characters of the initial text would
  // show: "Bob" in 25 cells needs 22 blanks after it.
  look.resize(static_cast<std::size_t>(c.width), ' ');
  EXPECT_EQ(screen.RowText(kRow, kColumn, kColumn + c.width - 1), look);
  // The foreground is 31 while editing and becomes the 10 passed to EditField once Enter ends it;
  // the background is 6 throughout.
  const ui::Colour field_colour{static_cast<std::uint8_t>(c.ends ? 10 : 31), 6};
  for (int col = kColumn; col < kColumn + c.width; ++col) {
    EXPECT_EQ(screen.At(kRow, col).colour, field_colour) << "column " << col;
  }
  // Nothing but the field's cells is written.
  EXPECT_EQ(screen.At(kRow, kColumn - 1), ui::Cell{});
  EXPECT_EQ(screen.At(kRow, kColumn + c.width), ui::Cell{});
  EXPECT_EQ(screen.RowText(kRow + 1), std::string(80, ' '));
  EXPECT_EQ(speaker.beeps, c.beeps);
}

INSTANTIATE_TEST_SUITE_P(Keys, EditFieldTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<EditCase>& p) {
                           // GoogleTest needs these names to be unique and made of letters, digits
                           // or underscores, so a new case's name must be too.
                           return std::string(p.param.name);
                         });

}  // namespace
}  // namespace tp
