/*
 * Runs program output through libvterm and reads the resulting cells back as UTF-8. Feed advances
 * the emulator's state, and the other methods read whatever it holds at that moment. Rows and
 * columns count from 1 here but from 0 in libvterm, so positions shift by one at each crossing.
 */
#ifdef ROVAK_HAVE_VTERM
#include "support/vterm_screen.h"

#include <vterm.h>

namespace rovak::test {

namespace {
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // U+3042, for example, becomes E3 81 82: the top four bits, then two groups of six.
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | cp >> 18);
    out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}
}  // namespace

VtermScreen::VtermScreen(int rows, int columns) : vt_(vterm_new(rows, columns)) {
  vterm_set_utf8(vt_, 1);
  // The screen belongs to vt_, so the destructor frees only vt_.
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_reset(screen_, 1);
}

VtermScreen::~VtermScreen() { vterm_free(vt_); }

void VtermScreen::Feed(std::string_view bytes) {
  // The terminal's line discipline turns a line feed into a new line.
  std::string cooked;
  for (char c : bytes) {
    // A bare line feed would move down but keep the column.
    if (c == '\n') cooked += '\r';
    cooked += c;
  }
  vterm_input_write(vt_, cooked.data(), cooked.size());
}

std::string VtermScreen::Text(int row, int column, int width) const {
  std::string out;
  for (int col = column - 1; col < column - 1 + width && col < 80;) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, col}, &cell);
    // An unwritten cell holds no character; a space keeps later text in its column.
    if (cell.chars[0] == 0) out += ' ';
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i]; ++i) AppendUtf8(out, cell.chars[i]);
    // A double-width character fills two cells, so the step skips its second half: width 4 over
    // two such characters reads columns 0 and 2.
    col += cell.width > 0 ? cell.width : 1;
  }
  return out;
}

std::string VtermScreen::Row(int row) const {
  std::string r = Text(row, 1, 80);
  while (!r.empty() && r.back() == ' ') r.pop_back();
  return r;
}

bool VtermScreen::CyanBackground(int row, int column) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  // Index 6 is cyan in the ANSI palette; a background given as RGB does not match.
  return VTERM_COLOR_IS_INDEXED(&cell.bg) && cell.bg.indexed.idx == 6;
}

int VtermScreen::cursorRow() const {
  VTermPos p{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
  return p.row + 1;
}

int VtermScreen::cursorColumn() const {
  VTermPos p{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
  return p.col + 1;
}

std::string VtermScreen::Dump() const {
  std::string out;
  for (int r = 1; r <= 24; ++r) out += Row(r) + "\n";
  return out;
}

}  // namespace rovak::test
#endif
