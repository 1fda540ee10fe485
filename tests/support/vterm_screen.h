// A terminal emulator for checking what a user sees: the program's terminal
// output fed in, rows read back as UTF-8 text.
#pragma once
#ifdef ROVAK_HAVE_VTERM
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

namespace rovak::test {

class VtermScreen {
 public:
  VtermScreen(int rows = 24, int columns = 80);
  ~VtermScreen();
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;
  void Feed(std::string_view bytes);
  // Row `row` (1-24) as UTF-8, trailing blanks cut.
  std::string Row(int row) const;
  // The text of `row` from screen column `column` (1-80) on, `width` columns.
  std::string Text(int row, int column, int width) const;
  bool CyanBackground(int row, int column) const;
  int cursorRow() const;
  int cursorColumn() const;
  std::string Dump() const;  // every row, for failure messages

 private:
  VTerm* vt_;
  VTermScreen* screen_;
};

}  // namespace rovak::test
#endif
