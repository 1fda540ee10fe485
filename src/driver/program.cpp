/*
 * Runs one conversion from the command line to the written document, with its state in the one Run
 * that the steps share. The user picks a drive and a document and fills in the format form. Then
 * the text file is loaded, a last key is asked for and the document is written. A step that cannot
 * go on leaves through AbortProgram or an exception instead of returning an error, so RunProgram
 * records in the report beforehand what leaving at that point means.
 */
#include "driver/program.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/charset.h"
#include "base/sjis.h"
#include "base/text_encoding.h"
#include "convert/document_writer.h"
#include "convert/text_loader.h"
#include "docdisk/codes.h"
#include "docdisk/records.h"
#include "screens/console.h"
#include "screens/format_form.h"
#include "screens/run_state.h"
#include "screens/selection.h"

namespace rovak {

namespace {
// A target outside 1 to 45 ends the run before anything is written, although the index itself is
// read up to slot 48.
constexpr int kFirstIndexNumber = 1;
constexpr int kLastIndexNumber = 45;

// Where the text written stops, counted in the file: whole lines are found by
// their line feeds, which read the same in every encoding the file may have,
// and the bytes of a line cut inside as they stand.
void MeasureCut(const std::string& path, const uint8_t* text, size_t stop, RunReport& report) {
  // For the text "ab\ncd\nef" and a stop of 7, this finds 2 whole lines and a lineStart of 6,
  // which leaves 1 byte of the cut line.
  size_t lines = 0, lineStart = 0;
  for (size_t i = 0; i < stop; ++i)
    if (text[i] == '\n') ++lines, lineStart = i + 1;
  report.linesWritten = static_cast<int>(lines);
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return;
  // afterLines is the file offset just behind the last whole line. If the two lines of the example
  // take 10 bytes in the file, the result is 10 + 1 = 11. With no whole line it stays 0.
  size_t at = 0, seen = 0, afterLines = 0;
  for (int c; (c = std::getc(f)) != EOF; ++at)
    if (c == '\n' && ++seen == lines) afterLines = at + 1;
  std::fclose(f);
  report.fileBytes = at;
  // The cut line is measured in the loaded text, whose bytes may outnumber those in the file, so
  // the sum is held to the file's size.
  report.fileBytesWritten = std::min(at, afterLines + (stop - lineStart));
}

void InstallProgramFunctionKeys(Run& run) {
  ReadFunctionKeys(run, run.savedFunctionKeys);
  // The program's table starts as a copy of the one found, so every key but Ins and Del keeps its
  // assignment. Ins then sends nothing and Del sends a backspace.
  run.programFunctionKeys = run.savedFunctionKeys;
  SetStringField(run.programFunctionKeys.data() + fkey::kIns, fkey::kEditingEntry, "");
  SetStringField(run.programFunctionKeys.data() + fkey::kDel, fkey::kEditingEntry, "\x08");
  WriteFunctionKeys(run, run.programFunctionKeys);
  run.functionKeysChanged = true;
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
  // CTRL+C cancels as ESC does; every other key goes on.
  if (const uint8_t k = ReadKeyOrBreak(run); k == key::kEscape || k == key::kBreak) {
    MoveTo(run, 19, 6);
    Print(run, Sjis("・・・・・・・変換を中止します・・・・・・・"));
    AbortProgram(run);
  }
}

}  // namespace

CylinderTaken ShowWriteCylinders(Run& run) {
  constexpr int kRow = 19, kLabelColumn = 6, kNumbersColumn = 26;
  // The flag lives in the callback, so each callback draws the label once. Later numbers simply
  // follow the cursor, four columns apiece, which means nothing else may move it between calls.
  // The callback holds a reference to run and must not outlive it.
  return [&run, first = true](int c) mutable {
    if (first) {
      MoveTo(run, kRow, kLabelColumn);
      // The label's 18 columns and the 27 blanks cover the 44 columns of the key prompt that
      // LastConfirmation left on this row.
      Print(run, Sjis("書き込みシリンダ＞") + std::string(27, ' '));
      MoveTo(run, kRow, kNumbersColumn);
      first = false;
    }
    PrintF(run, "%2d  ", c);
  };
}

WriteOutcome WriteDocument(Run& run, std::vector<int>& unreadSlots) {
  DocumentSource source;
  source.format = run.formatSettings;
  source.text = run.TextBuffer();
  source.targetIndexNumber = run.targetIndexNumber;
  source.newDocument = run.newDocument != 0;
  WriteProgress progress;
  progress.cylinderTaken = ShowWriteCylinders(run);
  // The slots go straight into the caller's vector, so the report keeps them even if the write
  // later ends in an abort or a disk error.
  progress.indexSlotsUnread = [&](const std::vector<int>& slots) { unreadSlots = slots; };
  progress.textCutShort = [&] {
    MoveTo(run, 19, 1);
    Print(run, Sjis("ＦＤに空きがなく全文を出力できませんでした・・・"));
  };
  const WriteOutcome outcome = WriteDocument(run.disk, run.conversion, source, run.clock, progress);
  // A disk without any room ends the run here, so the caller has only to tell a truncated document
  // from a whole one.
  if (outcome == WriteOutcome::NoFreeSpace) {
    MoveTo(run, 20, 1);
    Print(run, Sjis("ＦＤに空き領域がありません！！"));
    AbortProgram(run);
  }
  return outcome;
}

TextLoad LoadTextFile(Run& run) {
  run.loadedText = LoadTextFile(run.inputFileName, run.textEncoding, run.TextBuffer());
  const TextLoad load = run.loadedText.load;
  switch (load) {
    case TextLoad::Whole: return load;
    // A text that is too large is no failure: the run goes on with the part that was loaded, and
    // the caller marks the report as cut.
    case TextLoad::Cut:
      MoveTo(run, 5, 1);
      Print(run, Sjis("ﾃｷｽﾄが大きすぎます。途中まで変換します。"));
      return load;
    case TextLoad::CannotOpen:
      MoveTo(run, 5, 1);
      PrintF(run, Sjis("ファイル[ %s ]がオープンできません！").c_str(), SafeText(run.inputFileNameSjis).c_str());
      AbortProgram(run);
  }
  return load;
}

void SetInputFile(Run& run, const std::string& path) {
  run.inputFileName = path;
  run.inputFileNameSjis = FileNameToSjis(path);
}

void ReadCommandLine(Run& run, const std::vector<std::string>& arguments) {
  // With nothing but options, or no arguments at all, the input file already set in run stays.
  if (std::any_of(arguments.begin(), arguments.end(), [](const std::string& a) { return !IsOptionArgument(a); }))
    SetInputFile(run, InputFileName(arguments));
  run.options = ReadFormatOptions(arguments);
}

int RunProgram(Run& run, const std::vector<std::string>& arguments) {
  RunReport report;
  return RunProgram(run, arguments, report);
}

int RunProgram(Run& run, const std::vector<std::string>& arguments, RunReport& report) {
  using End = RunReport::End;
  report = {};
  // Each step says beforehand what its abort would mean.
  report.end = End::NoMemory;
  // The nothrow form gives null instead of throwing, so both ways of getting the buffer meet in
  // the one test below.
  run.textBuffer.reset(run.allocate ? run.allocate(kTextBufferSize) : new (std::nothrow) uint8_t[kTextBufferSize]);
  if (!run.textBuffer) {
    MoveTo(run, 5, 1);
    Print(run, Sjis("メモリ確保できませんでした。\n"));
    AbortProgram(run);
  }
  report.end = End::Cancelled;
  ReadCommandLine(run, arguments);
  InstallProgramFunctionKeys(run);
  run.disk.drive.view = run.disk.drive.workBlock.data();
  ClearScreen(run);

  try {
    run.targetIndexNumber = ChooseDriveAndDocument(run);
    report.unit = run.disk.drive.driveUnit;
    if (run.targetIndexNumber < kFirstIndexNumber || run.targetIndexNumber > kLastIndexNumber) {
      // Target 46, for example, ends as IndexFull for a new document and as SlotBeyond for an
      // existing one.
      report.end = run.newDocument ? End::IndexFull : End::SlotBeyond;
      report.indexNumber = run.targetIndexNumber;
      AbortProgram(run);
    }
    ClearScreen(run);
    RunFormatForm(run);
    // Only loading the file can end as CannotOpen. The value goes back to Cancelled before the
    // last question, where ESC ends the run.
    report.end = End::CannotOpen;
    const bool textCut = LoadTextFile(run) == TextLoad::Cut;
    report.end = End::Cancelled;
    LastConfirmation(run);

    // From here on nothing asks the user anything.
    report.end = End::NoFreeSpace;
    const bool diskCut = WriteDocument(run, report.unreadSlots) == WriteOutcome::Truncated;
    report.end = End::Written;
    // The report is drawn from the index record in indexSectorImage and not from the settings
    // asked for, so it must be decoded after the write.
    const IndexEntry entry = DecodeIndexEntry(run.disk.indexSectorImage);
    report.indexNumber = run.targetIndexNumber;
    report.newDocument = run.newDocument != 0;
    report.documentId = entry.documentId;
    report.cylinders.assign(entry.cylinders.begin(), entry.cylinders.end());
    report.pages = entry.pages;
    report.cut = textCut || diskCut;
    report.text = run.loadedText;
    if (report.cut) {
      const uint8_t* text = run.TextBuffer();
      // If both the buffer and the disk cut the text, the disk's stopping place counts, since it
      // lies within the loaded part. Otherwise all the text up to its end mark was written.
      const size_t stop = diskCut ? run.conversion.textPosition
                                  : static_cast<size_t>(std::find(text, text + kTextBufferSize, EndOfTextMark) - text);
      MeasureCut(run.inputFileName, text, stop, report);
    }
  } catch (const DiskError& error) {
    // The report is filled in first because ReportDiskError throws and does not come back. The
    // code behind this block therefore runs only after a document has been written.
    report.end = End::DiskError;
    report.failed = error.at;
    ReportDiskError(run, error);
  }
  RestoreFunctionKeys(run);
  return kExitWritten;
}

void ReportDiskError(Run& run, const DiskError& error) {
  Print(run, "\x07\n\n");
  MoveTo(run, 19, 1);
  Print(run, DriveStatusLine(error.at));
  MoveTo(run, 20, 1);
  const char* message;
  // The whole 16-bit status is compared, with the code in its high byte, so 0x40 appears as
  // 0x4000. A status with any low bit set gets the general message.
  switch (error.at.status) {
    case 0x4000: message = "デバイスが異常です。"; break;
    case 0x6000: message = "FDの準備ができていません！"; break;
    case 0xC000: message = "ﾄﾗｯｸ内に指定ｾｸﾀがありません。"; break;
    case 0xE000: message = "ﾄﾗｯｸ内に指定ｾｸﾀが無く､IDもありません。"; break;
    default: message = "ＦＤの異常です。ｽﾃｰﾀｽｺｰﾄﾞを確認のこと。"; break;
  }
  Print(run, Sjis(message) + "\n");
  MoveTo(run, 21, 1);
  Print(run, "\x1b[>5l");
  Print(run, Sjis("ＬＡＮＷＯＲＤ の正しい FD が入っていますか？") + "\n");
  ResetDiskInterface(run.disk);
  // The keys are restored here because the throw below skips the restoring at the end of
  // RunProgram.
  RestoreFunctionKeys(run);
  throw ProgramEnd{kExitFailed};
}

}  // namespace rovak
