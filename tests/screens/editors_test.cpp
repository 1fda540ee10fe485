#include "screens/editors.h"

#include <gtest/gtest.h>

#include "screens/run_state.h"
#include "support/scripted_console.h"

namespace rovak {
namespace {

struct Bench {
  explicit Bench(std::string keys) : console(std::move(keys)) {}
  test::ScriptedConsole console;
  FixedClock clock = ClockAt(2000, 1, 1);
  Run run{console, clock};
  const test::Screen& screen() const { return console.screen(); }
};

constexpr char BS = 0x08, CR = 0x0D, ESC = 0x1B, UP = 0x0B, DOWN = 0x0A;

TEST(ReadListNumber, KeySequences) {
  struct Case {
    std::string keys;
    int width;
    int result;
    int bells;
    std::string field;  // the field's cells afterwards
    int cursorColumn;
  } cases[] = {
      {{CR}, 2, 0, 0, "  ", 61},
      {"0\r", 2, 0, 0, "0 ", 62},
      {"00\r", 2, 0, 0, "00", 62},
      {"7\r", 2, 7, 0, "7 ", 62},
      {"42\r", 2, 42, 0, "42", 62},
      {"123\r", 2, 13, 0, "13", 62},  // the 3 replaces the 2 in the last cell
      {{'1', BS, CR}, 2, 1, 0, "1 ", 61},  // the 1 stays under the cursor
      {{'1', '2', BS, CR}, 2, 1, 0, "1 ", 61},
      {{'1', BS, '5', CR}, 2, 5, 0, "5 ", 62},
      {{'1', '2', BS, '9', CR}, 2, 9, 0, "9 ", 62},
      {{BS, CR}, 2, 0, 1, "  ", 61},
      {{'3', BS, BS, CR}, 2, 0, 1, "  ", 61},  // the second BS at the first cell empties the text
      {{'4', 0x0C, 'x', 0x01, CR}, 2, 4, 0, "4 ", 62},  // keys without a meaning: no sound
      {"98765\r", 5, 98765, 0, "98765", 65},
      {"9876543\r", 5, 98763, 0, "98763", 65},
      {{'4', ESC}, 2, EscapePressed, 0, "4 ", 62},
      {{'4', UP}, 2, UpPressed, 0, "4 ", 62},
      {{DOWN}, 2, DownPressed, 0, "  ", 61},
      {{}, 2, EscapePressed, 0, "  ", 61},  // the script's end reads as ESC
  };
  for (const Case& c : cases) {
    Bench b(c.keys);
    b.console.Write("\x1b[23;61H##########");
    EXPECT_EQ(ReadListNumber(b.run, 23, 61, c.width), c.result) << c.keys;
    EXPECT_EQ(b.screen().bells(), c.bells) << c.keys;
    EXPECT_EQ(b.screen().Text(23, 61, c.width), c.field) << c.keys;
    EXPECT_EQ(b.screen().Text(23, 61 + c.width, 1), "#") << c.keys;  // nothing beyond the field
    EXPECT_EQ(b.screen().row(), 23);
    EXPECT_EQ(b.screen().column(), c.cursorColumn) << c.keys;
  }
}

TEST(EditNumberField, KeySequences) {
  struct Case {
    int16_t value;
    int16_t maximum;
    std::string keys;
    int result;
    int16_t after;
    int bells;
    std::string field;  // from the first column, the field's width
  } cases[] = {
      {5, 10, {'3', CR}, DownPressed, 3, 0, " 3"},
      {5, 10, {'3', '7', CR}, DownPressed, 37, 0, "37"},
      {5, 10, {'3', '7', '9', CR}, DownPressed, 37, 1, "37"},  // beyond the width
      {40, 52, {BS, CR}, DownPressed, 4, 0, " 4"},
      {40, 52, {BS, '5', CR}, DownPressed, 5, 0, " 5"},  // the replace flag still holds
      {40, 52, {'1', BS, '5', CR}, DownPressed, 5, 0, " 5"},
      {4, 52, {BS, CR}, DownPressed, 0, 0, " 0"},
      {4, 52, {BS, '8', CR}, DownPressed, 8, 0, " 8"},
      {12, 52, {'6', BS, BS, '9', CR}, DownPressed, 9, 0, " 9"},
      {1, 3, {'2', CR}, DownPressed, 2, 0, "2"},
      {1, 3, {'2', '3', CR}, DownPressed, 2, 1, "2"},
      {1, 3, {'9', CR}, DownPressed, 9, 0, "9"},  // the maximum sets only the width
      {30, 35, {'2', '5', UP}, UpPressed, 25, 0, "25"},
      {30, 35, {'2', DOWN}, DownPressed, 2, 0, " 2"},
      {30, 35, {UP}, UpPressed, 30, 0, "30"},
      {5, 10, {'5', '2', ESC}, EscapePressed, 5, 0, "52"},  // the typed text stays until redrawn
      {7, 10, {0x0C, 'a', 0x01, CR}, DownPressed, 7, 0, " 7"},
      {100, 32767, {'3', '2', '7', '6', '7', CR}, DownPressed, 32767, 0, "32767"},
      {100, 32767, {'3', '2', '7', '6', '8', CR}, DownPressed, 3276, 1, " 3276"},
      {100, 32767, {'9', '9', '9', '9', '9', CR}, DownPressed, 9999, 1, " 9999"},
      {-3, 10, {BS, CR}, DownPressed, 0, 0, " -"},  // a negative start cut to its sign reads as 0
      {-3, 10, {'4', CR}, DownPressed, 4, 0, " 4"},
  };
  for (const Case& c : cases) {
    Bench b(c.keys);
    int16_t v = c.value;
    int width = static_cast<int>(c.field.size());
    EXPECT_EQ(EditNumberField(b.run, v, c.maximum, 12, 22), c.result) << c.value << " " << c.keys;
    EXPECT_EQ(v, c.after) << c.value << " " << c.keys;
    EXPECT_EQ(b.screen().bells(), c.bells) << c.value << " " << c.keys;
    EXPECT_EQ(b.screen().Text(12, 22, width), c.field) << c.value << " " << c.keys;
    EXPECT_EQ(b.screen().column(), 22 + width - 1) << c.keys;  // always on the last column
  }
}

TEST(EditNumberField, ReenteringAfterEscapeShowsTheUnchangedValue) {
  Bench b({'5', '2', ESC, CR});
  int16_t v = 5;
  EXPECT_EQ(EditNumberField(b.run, v, 10, 10, 22), EscapePressed);
  EXPECT_EQ(EditNumberField(b.run, v, 10, 10, 22), DownPressed);
  EXPECT_EQ(v, 5);
  EXPECT_EQ(b.screen().Text(10, 22, 2), " 5");
}

TEST(EditChoiceField, RefusesDigitsOutsideTheOfferedValues) {
  struct Case {
    int16_t value;
    int16_t maximum;
    std::string keys;
    int16_t after;
    int bells;
  } cases[] = {
      {1, 3, "2\r", 2, 0},   {1, 3, "3\r", 3, 0},   {1, 3, "4\r", 1, 1},    {1, 3, "0\r", 1, 1},
      {1, 3, "9\r", 1, 1},   {1, 2, "3\r", 1, 1},   {2, 2, "0\r", 2, 1},    {1, 3, "42\r", 2, 1},
      {1, 3, "2\b3\r", 3, 0},  // BS leaves "0" with the replace flag: the next digit replaces it
      {1, 2, "7\x1b", 1, 1},
      {2, 3, "\b\r", 2, 1},   // a field emptied by BS keeps its value when left
      {2, 3, "\b\x0b", 2, 1},
  };
  for (const Case& c : cases) {
    Bench b(c.keys);
    int16_t v = c.value;
    EditChoiceField(b.run, v, c.maximum, 6, 21);
    EXPECT_EQ(v, c.after) << c.keys;
    EXPECT_EQ(b.screen().bells(), c.bells) << c.keys;
    EXPECT_EQ(b.screen().Text(6, 21, 1), std::to_string(c.after)) << c.keys;
  }
}

}  // namespace
}  // namespace rovak
