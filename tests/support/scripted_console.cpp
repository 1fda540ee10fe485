/*
 * Plays the terminal: Feed turns a stream of bytes into 24 rows of 80 cells, which Text and Row
 * read back. One byte takes one cell, so a two-byte character covers two columns. The cursor and a
 * half-read escape sequence last between calls, so output may be split anywhere.
 */
#include "support/scripted_console.h"

#include <cstdlib>

namespace rovak::test {

Screen::Screen() { Clear(); }

void Screen::Clear() {
  for (auto& r : cells_) r.assign(80, ' ');
}

void Screen::Feed(std::string_view bytes) {
  for (char ch : bytes) {
    if (!pending_.empty()) {
      pending_ += ch;
      unsigned char u = static_cast<unsigned char>(ch);
      // An escape not followed by [ is dropped together with that byte.
      if (pending_.size() == 2 && ch != '[') {
        pending_.clear();
        continue;
      }
      // The [ lies in this range too, so the length test keeps it from ending the sequence.
      if (pending_.size() > 2 && u >= 0x40 && u <= 0x7E) {
        char final = ch;
        std::string body(std::string_view(pending_).substr(2));
        body.pop_back();
        pending_.clear();
        if (final == 'H') {
          // `5;10` gives row 5, column 10; a missing or zero number becomes 1.
          int r = std::atoi(body.c_str());
          auto semi = body.find(';');
          int c = semi == std::string::npos ? 1 : std::atoi(body.c_str() + semi + 1);
          row_ = r < 1 ? 1 : r;
          column_ = c < 1 ? 1 : c;
        } else if (final == 'J' && body == "2") {
          Clear();
          row_ = column_ = 1;
        } else if (body == ">5" && final == 'h') {
          hidden_ = true;
        } else if (body == ">5" && final == 'l') {
          hidden_ = false;
        }
      }
      continue;
    }
    switch (ch) {
      case 0x1B: pending_.assign(1, ch); break;
      case 0x07: ++bells_; break;
      case '\n': ++row_; column_ = 1; break;
      case '\r': column_ = 1; break;
      default:
        if (row_ >= 1 && row_ <= 24 && column_ >= 1 && column_ <= 80)
          cells_[row_ - 1][column_ - 1] = ch;
        ++column_;
        if (column_ > 80) { column_ = 1; ++row_; }
    }
    // Nothing scrolls: further lines overwrite row 24.
    if (row_ > 24) row_ = 24;
  }
}

std::string Screen::Text(int row, int column, int length) const {
  // Rows and columns count from 1, and the text is cut at the row's end.
  return cells_[row - 1].substr(column - 1, length);
}

std::string Screen::Row(int row) const {
  std::string r = cells_[row - 1];
  while (!r.empty() && r.back() == ' ') r.pop_back();
  return r;
}

}  // namespace rovak::test
