/*
 * Feeds raw terminal bytes to a KeyDecoder and compares the codes that Next hands out one at a
 * time until it has none. The flag passed to Next says whether the input has gone idle, which
 * settles if a lone ESC is a key or the start of a sequence. What Insert and Delete send is looked
 * up in the function key table.
 */
#include "host/keys.h"

#include <gtest/gtest.h>

namespace rovak {
namespace {

// The table the program installs: INS sends nothing, DEL sends BS.
FunctionKeyTable ProgramTable() {
  FunctionKeyTable t = DefaultFunctionKeys();
  SetStringField(t.data() + fkey::kIns, fkey::kEditingEntry, "");
  SetStringField(t.data() + fkey::kDel, fkey::kEditingEntry, "\x08");
  return t;
}

// With idleAtEnd true, an ESC left at the end is delivered as a key instead of being held back.
std::string Decode(const std::string& bytes, bool idleAtEnd = true) {
  KeyDecoder d;
  d.SetTable(ProgramTable());
  d.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  std::string keys;
  while (auto k = d.Next(idleAtEnd)) keys += static_cast<char>(*k);
  return keys;
}

TEST(KeyDecoder, TurnsTerminalKeysIntoTheProgramsCodes) {
  // A swallowed sequence must take its whole tail along: the old mouse report eats the three bytes
  // after M, and a paste runs up to ESC [201~ even across an ESC and a RETURN. In ESC [1 RETURN
  // the broken sequence is dropped but RETURN survives.
  struct Case {
    const char* what;
    std::string in, out;
  } cases[] = {
      {"up arrow, CSI and SS3", "\x1b[A\x1bOA", "\x0b\x0b"},
      {"down arrow, CSI and SS3", "\x1b[B\x1bOB", "\x0a\x0a"},
      {"left and right", "\x1b[D\x1b[C", "\x08\x0c"},
      {"RETURN", "\r", "\r"},
      {"Backspace as DEL or BS", "\x7f\x08", "\x08\x08"},
      {"Delete sends BS", "\x1b[3~", "\x08"},
      {"Insert sends nothing", "\x1b[2~", ""},
      {"F1 swallowed", "\x1bOP", ""},
      {"F5 and PageUp swallowed", "\x1b[15~\x1b[5~", ""},
      {"the Linux console's F1 and F5 swallowed", "\x1b[[A\x1b[[E", ""},
      {"SGR mouse report swallowed", "\x1b[<0;12;5M", ""},
      {"old mouse report and its three bytes swallowed", "\x1b[M !!", ""},
      {"bracketed paste swallowed whole, ESC inside too", "\x1b[200~12\x1b\r\x1b[201~", ""},
      {"keys after a sequence kept", "\x1b[A5\r", "\x0b" "5\r"},
      {"a lone ESC", "\x1b", "\x1b"},
      {"ESC then a key: both arrive", "\x1bY", "\x1bY"},
      {"two ESCs", "\x1b\x1b", "\x1b\x1b"},
      {"CTRL+C is a key", "\x03", "\x03"},
      {"a sequence cut by a control byte keeps the byte", "\x1b[1\r", "\r"},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.in), c.out) << c.what;
}

TEST(KeyDecoder, WaitsForTheRestOfASequenceUntilIdle) {
  KeyDecoder d;
  d.SetTable(ProgramTable());
  const uint8_t esc[] = {0x1B};
  d.Feed(esc, 1);
  // No key yet, but the ESC is held, not lost: the two bytes fed next complete it to a single down
  // arrow.
  EXPECT_FALSE(d.Next(false));
  EXPECT_TRUE(d.Waiting());
  const uint8_t rest[] = {'[', 'B'};
  d.Feed(rest, 2);
  EXPECT_EQ(d.Next(false), key::kDown);
  // Even when idle, nothing is left, so the ESC was used up by the arrow.
  EXPECT_FALSE(d.Next(true));
}

TEST(KeyDecoder, EditingKeysSendWhatTheTableHolds) {
  KeyDecoder d;  // the table as found: INS sends ESC P, DEL ESC D
  const std::string in = "\x1b[2~\x1b[3~";
  d.Feed(reinterpret_cast<const uint8_t*>(in.data()), in.size());
  std::string keys;
  while (auto k = d.Next(true)) keys += static_cast<char>(*k);
  // One key press can give several codes. The literal is split before D because D is a hex digit
  // and would otherwise be read as part of the \x escape.
  EXPECT_EQ(keys, "\x1bP\x1b" "D");
}

}  // namespace
}  // namespace rovak
