// The format settings form: seven numbers edited line by line within the paper's limits.
#include "screens/format_form.h"

#include <algorithm>
#include <string>

#include "base/sjis.h"
#include "rules/format_rules.h"
#include "screens/console.h"
#include "screens/run_state.h"
#include "base/charset.h"
#include "screens/editors.h"

namespace rovak {

namespace {

constexpr int kOkLine = 1;
constexpr int kLastLine = 8;
constexpr int kMaximumColumn = 37;
constexpr int kLabelColumn = 8;
constexpr int kInfoColumn = 7;
constexpr int kScreenColumns = 80;

// A Choice line refuses a digit that leads outside 1 to the maximum as it is typed. For a Number
// line the maximum sets just the field's width, and too large a number is left to the check on the
// OK line.
enum class Field { Choice, Number };
// Entry i belongs to line i + 2. Row and column must match the text DrawFormatForm prints: 13
// columns of label from column 8 put a choice at 21, and 14 put a number at 22.
struct FormLine {
  int16_t FormatSettings::*value;
  int row, column;
  Field kind;
};
// Lines 2 to 8 of the form.
constexpr FormLine kLines[] = {
    {&FormatSettings::paperSize, 6, 21, Field::Choice},
    {&FormatSettings::paperOrientation, 7, 21, Field::Choice},
    {&FormatSettings::writingDirection, 8, 21, Field::Choice},
    {&FormatSettings::topMargin, 10, 22, Field::Number},
    {&FormatSettings::leftMargin, 11, 22, Field::Number},
    {&FormatSettings::charsPerLine, 12, 22, Field::Number},
    {&FormatSettings::linesPerPage, 13, 22, Field::Number},
};

// The maximum given to the editor of a line; it sets the field's width.
int16_t EditorMaximum(const Run& run, int line) {
  const FormatLimits& l = run.formatLimits;
  switch (line) {
    case 2: return kPaperSizes;
    case 3: return kOrientations;
    case 4: return kDirections;
    // 10 is the smallest maximum that gives the editor two columns; a margin of 12 can still be
    // typed.
    case 5:
    case 6: return 10;
    // Two columns as drawn, also while an unknown paper leaves the maxima at 0.
    case 7: return std::max<int16_t>(l.maxCharsPerLine, 10);
    default: return std::max<int16_t>(l.maxLinesPerPage, 10);
  }
}

// At most the columns left on the row, never splitting a double-byte character.
std::string FitToRow(const std::string& sjis, int column) {
  // Shift-JIS text takes one column a byte, so bytes are counted as columns. From column 20 there
  // is room for 61: with 60 used, a double-byte character would make 62, so the text ends at 60.
  const size_t room = static_cast<size_t>(kScreenColumns - column + 1);
  size_t n = 0;
  while (n < sjis.size()) {
    const size_t width = SjisCharLength(sjis, n);
    if (n + width > room) break;
    n += width;
  }
  return sjis.substr(0, n);
}

// A format with a single %d ignores b, since printf drops surplus arguments.
void PrintFAt(Run& run, int row, int column, const char* utf8Format, int a, int b = 0) {
  MoveTo(run, row, column);
  PrintF(run, Sjis(utf8Format).c_str(), a, b);
}

}  // namespace

void DrawFormatForm(Run& run) {
  const FormatSettings& f = run.formatSettings;
  const FormatLimits& l = run.formatLimits;
  Print(run, "\x1b[>5h");
  PrintF(run, "\x1b[3%dm", 3);
  MoveTo(run, 2, 24);
  Print(run, Sjis("【　書　　式　　設　　定　】"));
  MoveTo(run, 4, 21);
  Print(run, Sjis("ＯＫ？    ( 決定:ﾘﾀｰﾝｷｰ  取消:ESC )"));
  Print(run, "\x1b[m");
  PrintFAt(run, 6, kLabelColumn, "用紙サイズ： %1d (1:A4   2:B4   3:B5)     /Pn", f.paperSize);
  PrintFAt(run, 7, kLabelColumn, "用紙方向　： %1d (1:縦方向　2:横方向)     /Dn", f.paperOrientation);
  PrintFAt(run, 8, kLabelColumn, "縦書／横書： %1d (1:横書　  2:縦書)       /Tn", f.writingDirection);
  PrintFAt(run, 10, kLabelColumn, "上余白　　：  %2d 字   (最大  %2d 字まで) /Unn", f.topMargin, l.maxTopMargin);
  PrintFAt(run, 11, kLabelColumn, "左余白　　：  %2d 字   (最大  %2d 字まで) /Lnn", f.leftMargin, l.maxLeftMargin);
  // The margin comes off the paper's limit: a limit of 60 with a left margin of 8 would be shown
  // as 52.
  PrintFAt(run, 12, kLabelColumn, "字数／行　：  %2d 字   (最大  %2d 字まで) /Jnn", f.charsPerLine,
           l.maxCharsPerLine - f.leftMargin);
  PrintFAt(run, 13, kLabelColumn, "行数／頁　：  %2d 行   (最大  %2d 行まで) /Gnn", f.linesPerPage,
           l.maxLinesPerPage - f.topMargin);
  const std::string title = Sjis("タイトル　： ");
  MoveTo(run, 15, kInfoColumn);
  Print(run, title + SafeText(FitToRow(f.title, kInfoColumn + static_cast<int>(title.size()))));
  const std::string file = Sjis("MS-DOSﾌｧｲﾙ： ");
  MoveTo(run, 16, kInfoColumn);
  Print(run, file + SafeText(FitToRow(run.inputFileNameSjis, kInfoColumn + static_cast<int>(file.size()))));
  Print(run, "\x1b[>5l");
}

// Rewrites the four maxima in place on rows 10 to 13, so shown[] must keep the order of those
// rows. Column 37 is where DrawFormatForm's text puts these numbers; changing its labels means
// changing kMaximumColumn too.
void RefreshFormMaxima(Run& run) {
  const FormatSettings& f = run.formatSettings;
  const FormatLimits& l = run.formatLimits;
  const int shown[] = {l.maxTopMargin, l.maxLeftMargin, l.maxCharsPerLine - f.leftMargin,
                       l.maxLinesPerPage - f.topMargin};
  for (int i = 0; i < 4; ++i) {
    MoveTo(run, 10 + i, kMaximumColumn);
    PrintF(run, "%2d", shown[i]);
  }
}

int RunFormatForm(Run& run) {
  SetPaperLimits(run.formatSettings, run.formatLimits);
  DrawFormatForm(run);
  int line = kOkLine;
  for (;;) {
    if (line == kOkLine) {
      MoveTo(run, 4, 28);
      const uint8_t k = ReadKey(run);
      if (k == key::kDown) {
        line = 2;
      } else if (k == key::kEscape) {
        AbortProgram(run);
      } else if (k == key::kReturn) {
        const int wrong = CheckFormatSums(run.formatSettings, run.formatLimits);
        if (wrong == 0) return 0;
        line = wrong;
        Bell(run, 2);
      } else {
        Bell(run, 2);
      }
    } else if (line >= 2 && line <= kLastLine) {
      const FormLine& at = kLines[line - 2];
      int16_t& value = run.formatSettings.*at.value;
      const int16_t maximum = EditorMaximum(run, line);
      const int result = at.kind == Field::Choice ? EditChoiceField(run, value, maximum, at.row, at.column)
                                                  : EditNumberField(run, value, maximum, at.row, at.column);
      if (result == DownPressed) ++line;
      if (result == UpPressed) --line;
      // A choice may name another paper, so the limits are looked up before the maxima are redrawn
      // from them. Later field widths and the check on the OK line use the new limits as well.
      if (at.kind == Field::Choice) {
        SetPaperLimits(run.formatSettings, run.formatLimits);
        RefreshFormMaxima(run);
      }
    } else {
      line = kOkLine;
    }
    if (line > kLastLine) line = kOkLine;
  }
}

}  // namespace rovak
