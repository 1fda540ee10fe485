// The two number editors of the list prompt and the format form.
#include "screens/editors.h"

#include <cstdlib>
#include <string>

#include "screens/console.h"
#include "screens/run_state.h"

namespace rovak {

namespace {

bool IsDigit(uint8_t k) { return k >= '0' && k <= '9'; }

// The text left-aligned and padded with blanks to the field's width.
void DrawLeft(Run& run, int row, int column, int width, const std::string& text) {
  MoveTo(run, row, column);
  std::string cells = text.substr(0, static_cast<size_t>(width));
  cells.resize(static_cast<size_t>(width), ' ');
  Print(run, cells);
}

// Blanks over the field, the text ending in its last column, the cursor there.
void DrawRight(Run& run, int row, int column, int width, const std::string& text) {
  const int last = column + width - 1;
  MoveTo(run, row, column);
  Print(run, std::string(static_cast<size_t>(width), ' '));
  MoveTo(run, row, last - static_cast<int>(text.size()) + 1);
  Print(run, text);
  MoveTo(run, row, last);
  Print(run, text.substr(text.size() - 1));
  MoveTo(run, row, last);
}

int FieldWidth(int16_t maximum) {
  if (maximum < 10) return 1;
  if (maximum < 100) return 2;
  if (maximum < 1000) return 3;
  if (maximum < 10000) return 4;
  return 5;
}

// The common loop of EditNumberField and EditChoiceField; `choice` refuses a
// digit that would give a value outside 1 to `maximum`.
int EditField(Run& run, int16_t& value, int16_t maximum, int row, int column, bool choice) {
  const int width = FieldWidth(maximum);
  std::string text = std::to_string(value);
  bool replace = true;
  DrawRight(run, row, column, width, text);
  for (;;) {
    const uint8_t k = ReadKey(run);
    if (IsDigit(k)) {
      const std::string before = text;
      const bool replaceBefore = replace;
      if (replace) {
        text.clear();
        replace = false;
      }
      text += static_cast<char>(k);
      const long v = std::strtol(text.c_str(), nullptr, 10);
      if (static_cast<int>(text.size()) > width || v > 32767 || (choice && (v < 1 || v > maximum))) {
        Bell(run);
        text = before;
        replace = replaceBefore;
      }
      DrawRight(run, row, column, width, text);
    } else if (k == key::kBackspace) {
      text.pop_back();
      if (text.empty()) {
        text.push_back('0');
        replace = true;
      }
      DrawRight(run, row, column, width, text);
    } else if (k == key::kReturn || k == key::kDown || k == key::kUp || k == key::kEscape) {
      // A text such as "-" (a negative value cut by BS) reads as 0.
      const long v = std::strtol(text.c_str(), nullptr, 10);
      if (choice && k != key::kEscape && (v < 1 || v > maximum)) {
        // A choice emptied by BS is no choice: the value stays as it was.
        Bell(run);
        text = std::to_string(value);
      }
      DrawRight(run, row, column, width, text);
      if (k == key::kEscape) return EscapePressed;
      value = static_cast<int16_t>(std::strtol(text.c_str(), nullptr, 10));
      return k == key::kUp ? UpPressed : DownPressed;
    }
  }
}

}  // namespace

int ReadListNumber(Run& run, int row, int column, int width) {
  std::string text;  // cells 0 to size - 1
  int i = 0;          // the cursor cell
  DrawLeft(run, row, column, width, text);
  for (;;) {
    MoveTo(run, row, column + i);
    if (i < static_cast<int>(text.size())) Print(run, text.substr(static_cast<size_t>(i), 1));
    MoveTo(run, row, column + i);
    const uint8_t k = ReadKey(run);
    if (k == key::kReturn) return text.empty() ? 0 : std::atoi(text.c_str());
    if (k == key::kEscape) return EscapePressed;
    if (k == key::kUp) return UpPressed;
    if (k == key::kDown) return DownPressed;
    if (k == key::kBackspace) {
      if (i == 0) {
        Bell(run);
        text.clear();
      } else {
        // Cell i holds a digit only when the field was full.
        if (i < static_cast<int>(text.size())) text.resize(static_cast<size_t>(i));
        --i;
      }
      DrawLeft(run, row, column, width, text);
    } else if (IsDigit(k)) {
      if (i < static_cast<int>(text.size()))
        text[static_cast<size_t>(i)] = static_cast<char>(k);
      else
        text += static_cast<char>(k);
      if (++i == width) {
        i = width - 1;  // full: the cursor stays on the last cell
      } else {
        DrawLeft(run, row, column, width, text);
      }
    }
  }
}

int EditNumberField(Run& run, int16_t& value, int16_t maximum, int row, int column) {
  return EditField(run, value, maximum, row, column, false);
}

int EditChoiceField(Run& run, int16_t& value, int16_t maximum, int row, int column) {
  return EditField(run, value, maximum, row, column, true);
}

}  // namespace rovak
