// Placeholder until this step is built: the drive prompt only.
#include "screens/selection.h"

#include "driver/program.h"
#include "driver/run_state.h"
#include "host/encoding.h"

namespace rovak {
int16_t ChooseDriveAndDocument(Run& run) {
  BuildDriveList(run);
  MoveTo(run, 2, 1);
  Print(run, Sjis("LANWORDのFD ( "));
  for (int i = 0; run.driveLetters[i]; ++i) {
    MoveTo(run, 2, 15 + 3 * i);
    PrintF(run, "%c,", run.driveLetters[i]);
  }
  Print(run, Sjis(" ) ＞ "));
  for (;;) {
    uint8_t k = ReadKey(run);
    if (k >= 'a' && k <= 'z') k = static_cast<uint8_t>(k - 'a' + 'A');
    if (k == key::kEscape) AbortProgram(run);
    if (ChooseDrive(run, k)) {
      PrintF(run, "%c", k);
      break;
    }
  }
  return 0;
}
int16_t SelectDocument(Run&) { return 0; }
int16_t PickDocumentNumber(Run&) { return 0; }
void ShowDocumentPage(Run&, int, int) {}
void SetNewDocumentDefaults(Run&) {}
void MakeNewDocumentTitle(Run&) {}
void ToFullWidth(std::string&) {}
void TitleTimeStamp(const Run&, char* b) { b[0] = 0; }
int16_t ParseWideDigits(const uint8_t*, int) { return 0; }
}  // namespace rovak
