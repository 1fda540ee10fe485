#include "driver/program.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "convert/body_writer.h"
#include "convert/text_loader.h"
#include "docdisk/cylinders.h"
#include "docdisk/index_record.h"
#include "driver/run_state.h"
#include "floppy/sector_io.h"
#include "host/encoding.h"
#include "screens/format_form.h"
#include "screens/selection.h"

namespace rovak {

namespace {
constexpr int kFirstIndexNumber = 1;
constexpr int kLastIndexNumber = 45;
constexpr char kOptionLetters[kFormatFields + 1] = "PDTULJG";

// The standard integer conversion: leading blanks and tabs, a sign, digits up
// to the first non-digit; no digits give 0. A number too large for the 16-bit
// field stops at its limit rather than wrapping round.
int16_t OptionNumber(const char* s) {
  while (*s == ' ' || *s == '\t') ++s;
  bool negative = *s == '-';
  if (*s == '+' || *s == '-') ++s;
  long v = 0;
  for (; *s >= '0' && *s <= '9'; ++s) v = std::min(v * 10 + (*s - '0'), 100000L);
  if (negative) v = -v;
  return static_cast<int16_t>(std::clamp(v, -32768L, 32767L));
}

bool IsExistingFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

void InstallProgramFunctionKeys(Run& run) {
  ReadFunctionKeys(run, run.savedFunctionKeys);
  run.programFunctionKeys = run.savedFunctionKeys;
  SetStringField(run.programFunctionKeys.data() + fkey::kIns, fkey::kEditingEntry, "");
  SetStringField(run.programFunctionKeys.data() + fkey::kDel, fkey::kEditingEntry, "\x08");
  WriteFunctionKeys(run, run.programFunctionKeys);
  run.functionKeysChanged = true;
}

void RestoreFunctionKeys(Run& run) {
  if (run.functionKeysChanged) WriteFunctionKeys(run, run.savedFunctionKeys);
}

void ClearScreen(Run& run) {
  Print(run, "\x1b[2J");
  DrawTitleLines(run);
}

void LastConfirmation(Run& run) {
  MoveTo(run, 18, 6);
  PrintF(run, Sjis("索引No.%d に書き込みます。").c_str(), run.targetIndexNumber);
  MoveTo(run, 19, 6);
  Print(run, Sjis("何かキーを押してください。(中止 = ESC)　＞＞"));
  if (ReadKey(run) == key::kEscape) {
    MoveTo(run, 19, 6);
    Print(run, Sjis("・・・・・・・変換を中止します・・・・・・・"));
    AbortProgram(run);
  }
}

}  // namespace

void WriteDocument(Run& run) {
  if (LoadCylinderMap(run, run.ownedCylinderCount) == 1) {
    MoveTo(run, 20, 1);
    Print(run, Sjis("ＦＤに空き領域がありません！！"));
    AbortProgram(run);
  }
  if (run.newDocument == 0) ReleaseOldDocument(run);
  run.directoryUnit.fill(0x20);
  if (WriteBody(run) == 1) {
    MoveTo(run, 19, 1);
    Print(run, Sjis("ＦＤに空きがなく全文を出力できませんでした・・・"));
  }
  StoreCylinderMap(run);
  WriteDirectoryUnit(run);
  AdjustDocumentCount(run, +1);
  WriteIUnit(run);
  WriteIndexRecord(run, run.targetIndexNumber);
}

int16_t& FormatField(FormatSettings& f, int i) {
  int16_t* fields[kFormatFields] = {&f.paperSize,  &f.paperOrientation, &f.writingDirection, &f.topMargin,
                                    &f.leftMargin, &f.charsPerLine,     &f.linesPerPage};
  return *fields[i];
}

void ReadCommandLine(Run& run, const std::vector<std::string>& arguments) {
  for (const std::string& arg : arguments) {
    // An absolute path that names a file is a file name, not an option.
    if (arg.empty() || arg[0] != '/' || IsExistingFile(arg)) {
      run.inputFileName = arg;
      run.inputFileNameSjis = FileNameToSjis(arg);
      continue;
    }
    if (arg.size() < 2) continue;
    char letter = static_cast<char>(arg[1] & ~0x20);
    if (const char* at = std::strchr(kOptionLetters, letter); at && letter)
      run.options.field[at - kOptionLetters] = OptionNumber(arg.c_str() + 2);
  }
}

void ApplyFormatOptions(Run& run) {
  for (int i = 0; i < kFormatFields; ++i)
    if (run.options.field[i]) FormatField(run.formatSettings, i) = *run.options.field[i];
}

int RunProgram(Run& run, const std::vector<std::string>& arguments) {
  run.textBuffer.reset(run.allocate ? run.allocate(kTextBufferSize) : new (std::nothrow) uint8_t[kTextBufferSize]);
  if (!run.textBuffer) {
    MoveTo(run, 5, 1);
    Print(run, Sjis("メモリ確保できませんでした。\n"));
    AbortProgram(run);
  }
  ReadCommandLine(run, arguments);
  InstallProgramFunctionKeys(run);
  run.drive.view = run.drive.workBlock.data();
  ClearScreen(run);

  run.targetIndexNumber = ChooseDriveAndDocument(run);
  if (run.targetIndexNumber < kFirstIndexNumber || run.targetIndexNumber > kLastIndexNumber) AbortProgram(run);
  ClearScreen(run);
  RunFormatForm(run);
  LoadTextFile(run);
  LastConfirmation(run);

  // From here on nothing asks the user anything.
  WriteDocument(run);
  RestoreFunctionKeys(run);
  return kExitWritten;
}

void AbortProgram(Run& run) {
  Print(run, "\x07\n\n");
  MoveTo(run, 21, 1);
  PrintDriveStatus(run);
  MoveTo(run, 22, 1);
  Print(run, Sjis("中断しました。・・・・・"));
  RestoreFunctionKeys(run);
  throw ProgramEnd{kExitFailed};
}

void DrawTitleLines(Run& run) {
  constexpr size_t kWidth = 80;
  MoveTo(run, 1, 1);
  PrintF(run, "\x1b[4%dm", 6);
  std::string title = Sjis("【 ROVAK Ver0.1 MS-DOSﾃｷｽﾄ→LANWORDｺﾝﾊﾞｰﾀ 】  (c) ROVAK developers");
  title.resize(kWidth, ' ');
  Print(run, title);
  MoveTo(run, 24, 1);
  Print(run, std::string(68, ' ') + Sjis("ESC:終了") + std::string(4, ' '));
  Print(run, "\x1b[m");
}

}  // namespace rovak
