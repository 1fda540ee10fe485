// The drive prompt, the document list and the overwrite confirmation, and the
// starting format of the document chosen.
#include "screens/selection.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/charset.h"
#include "base/sjis.h"
#include "docdisk/cylinders.h"
#include "docdisk/layout.h"
#include "docdisk/volume_index.h"
#include "screens/console.h"
#include "screens/editors.h"
#include "rules/format_rules.h"
#include "rules/title.h"
#include "screens/run_state.h"

namespace rovak {

namespace {

// Takes the user from a drive letter to a chosen document and leaves the result in the shared Run.
// ChooseDriveAndDocument sets the drive first, because the volume and index reads that follow work
// through run.disk. PickDocumentNumber then records the chosen list row in run.chosen and
// run.newDocument, and SelectDocument builds run.formatSettings from it. An existing document
// needs a final yes; ESC at a prompt, or any other answer to that question, ends the run through
// AbortProgram.
constexpr int kPageRows = 20;
constexpr int kPromptRow = 23;
constexpr int kNumberColumn = 61;
constexpr int kNumberWidth = 2;


// A row's text as printf's "%W.Ws" gives it, made safe to print.
std::string Cell(const char* text) { return SafeText(std::string_view(text, ::strnlen(text, 64))); }

// Copies all N - 1 bytes, including those after a terminator, and then sets the last byte to zero.
// The assertion makes arrays of different sizes fail to compile instead of being overrun or cut.
template <size_t N, size_t M>
void CopyText(char (&to)[N], const char (&from)[M]) {
  static_assert(N == M);
  std::memcpy(to, from, N - 1);
  to[N - 1] = 0;
}

// Reads the old record into IndexSectorImage and takes its format and its cylinders.
void TakeExistingDocument(Run& run, const DocumentRow& row) {
  // The title is not taken here: PickDocumentNumber has already copied it from the list row.
  TakeStoredFormat(ReadOldDocument(run.disk, row).format, run.formatSettings);
}

}  // namespace

void ShowVolumeInfo(Run& run, const VolumeInfo& volume) {
  // The zeroed extra byte ends the string, since the copy takes exactly kNameSize bytes and adds
  // no terminator.
  char name[lw::volume::kNameSize + 1] = {};
  std::memcpy(name, volume.name.data(), lw::volume::kNameSize);
  MoveTo(run, 4, 1);
  PrintF(run, Sjis("ﾎﾞﾘｭｰﾑ名  ： %4s").c_str(), SafeText(name).c_str());
  MoveTo(run, 6, 1);
  PrintF(run, Sjis("文 書 数  ： %2d").c_str(), volume.documentCount);
}

void ReadIndexShowingProgress(Run& run) {
  MoveTo(run, 8, 1);
  Print(run, Sjis("ただいま索引を読んでいます。"));
  MoveTo(run, 9, 1);
  // The callback prints at the cursor, so the dots run on from the start of row 9.
  ReadIndex(run.disk, [&] { Print(run, "."); });
}

namespace {

void AskForDrive(Run& run) {
  BuildDriveList(run);
  MoveTo(run, 2, 1);
  Print(run, Sjis("LANWORDのFD ( "));
  for (int i = 0; run.driveLetters[i]; ++i) {
    // The text before the letters fills 14 columns, so the first letter goes to 15 and the next
    // ones three columns apart. With units 0 and 2 assigned, B stands at 15 and D at 18.
    MoveTo(run, 2, 15 + 3 * i);
    PrintF(run, "%c,", run.driveLetters[i]);
  }
  Print(run, Sjis(" ) ＞ "));
  for (;;) {
    uint8_t k = ReadKey(run);
    if (k >= 'a' && k <= 'z') k = static_cast<uint8_t>(k - 'a' + 'A');
    if (k == key::kEscape) AbortProgram(run);
    // ChooseDrive rings the bell itself for a letter not on offer, so the loop just reads another
    // key. With no unit assigned the list is empty and no letter is accepted.
    if (ChooseDrive(run, k)) {
      PrintF(run, "%c", k);
      return;
    }
  }
}

void ConfirmOverwrite(Run& run) {
  MoveTo(run, 3, 1);
  PrintF(run, "%10.10s  %40.40s  %6.6s  %4.4s\n", Cell(run.chosen.documentId).c_str(),
         Cell(run.formatSettings.title).c_str(), Cell(run.chosen.paperText).c_str(), Cell(run.chosen.kindText).c_str());
  PrintF(run, "\x1b[3%dm", 3);
  MoveTo(run, 5, 1);
  Print(run, Sjis("既存文書の、用紙サイズ、１行字数、行数以外の書式・修飾は失われます。"));
  MoveTo(run, 7, 1);
  Print(run, Sjis("標準文書として上書きして、よろしいですか？ ( Y / N ) "));
  Print(run, "\x1b[m");
  if (AskYesNo(run) != 1) AbortProgram(run);
}

}  // namespace

int16_t ChooseDriveAndDocument(Run& run) {
  AskForDrive(run);
  ShowVolumeInfo(run, ReadVolumeInfo(run.disk));
  LoadCylinderMap(run.disk, 0);
  ReadIndexShowingProgress(run);
  const int16_t n = SelectDocument(run);
  // Clearing the screen also wipes the title lines, so they are drawn again before the
  // confirmation appears.
  Print(run, "\x1b[2J");
  DrawTitleLines(run);
  if (run.newDocument == 0) ConfirmOverwrite(run);
  return n;
}

// Returns the slot of the chosen row. The options go in last because both branches set starting
// values that would otherwise replace what the command line gave.
int16_t SelectDocument(Run& run) {
  const int16_t n = PickDocumentNumber(run);
  if (run.newDocument) {
    SetNewDocumentDefaults(run.formatSettings);
    MakeNewDocumentTitle(run.formatSettings, run.inputFileNameSjis, run.clock);
  } else {
    TakeExistingDocument(run, run.disk.documentList.row[run.chosen.row]);
  }
  ApplyFormatOptions(run.options, run.formatSettings);
  return n;
}

int16_t PickDocumentNumber(Run& run) {
  // Row 0 stands for a new document and rows 1 to count for existing ones, so count itself is a
  // valid index and must stay below kDocumentRows.
  const int count = std::min(run.disk.documentList.count, kDocumentRows - 1);
  ShowDocumentPage(run, 0, count);
  MoveTo(run, kPromptRow, 1);
  Print(run, Sjis("番号で選択してください。( ↑↓:画面移動 ) ＞　"));
  int page = 0;
  for (;;) {
    const int k = ReadListNumber(run, kPromptRow, kNumberColumn, kNumberWidth);
    if (k == EscapePressed) {
      Print(run, Sjis("終わります"));
      AbortProgram(run);
    }
    // Return on an empty field gives 0 and so picks a new document. The editor's key codes are
    // negative and cannot pass as numbers. A number is accepted even when its row is on another
    // page.
    if (k >= 0 && k <= count) {
      const DocumentRow& row = run.disk.documentList.row[k];
      run.newDocument = k == 0 ? 1 : 0;
      CopyText(run.chosen.documentId, row.documentId);
      CopyText(run.chosen.paperText, row.paperText);
      CopyText(run.chosen.kindText, row.kindText);
      run.chosen.kind = row.kind;
      run.chosen.row = k;
      // This title is kept for an existing document; for a new one SelectDocument replaces it.
      CopyText(run.formatSettings.title, row.title);
      run.disk.drive.cylinder = lw::kSystemCylinder;
      run.disk.drive.head = row.head;
      run.disk.drive.sector = row.sector;
      return row.slot;
    }
    if (k == UpPressed) {
      if (page == 0) {
        Bell(run, 2);
      } else {
        --page;
        ShowDocumentPage(run, page * kPageRows, count);
      }
    } else if (k == DownPressed) {
      // The next page opens if its first row exists. With count 20, row 20 starts page 1, as 20 >
      // 20 is false; with count 19 there is no second page.
      if ((page + 1) * kPageRows > count) {
        Bell(run, 2);
      } else {
        ++page;
        ShowDocumentPage(run, page * kPageRows, count);
      }
    }
    Bell(run, 2);
  }
}

void ShowDocumentPage(Run& run, int first, int count) {
  Print(run, "\x1b[>5h");
  MoveTo(run, 2, 1);
  for (int r = first; r < first + kPageRows; ++r) {
    // Rows past the end are blanked to remove the previous page's text. With count 25, the second
    // page shows rows 20 to 25 and 14 blank lines. A printed row is 70 columns wide, its fields
    // padded and cut to fixed widths, so 76 blanks cover it.
    if (r <= count && r < kDocumentRows) {
      const DocumentRow& row = run.disk.documentList.row[r];
      PrintF(run, "%2d: %10.10s  %40.40s  %6.6s  %4.4s\n", r, Cell(row.documentId).c_str(), Cell(row.title).c_str(),
             Cell(row.paperText).c_str(), Cell(row.kindText).c_str());
    } else {
      Print(run, std::string(76, ' ') + "\n");
    }
  }
  Print(run, "\x1b[>5l");
}

}  // namespace rovak
