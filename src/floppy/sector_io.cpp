#include "floppy/sector_io.h"

#include <span>

#include "driver/program.h"
#include "driver/run_state.h"
#include "host/encoding.h"

namespace rovak {

namespace {
enum class Transfer { Read, Write };

void Move(Run& run, uint16_t offset, Transfer transfer) {
  DriveState& d = run.drive;
  // Cylinder 0 head 0 is FM with 128-byte sectors; a transfer fills or sends
  // only the first half of its 256-byte slot there.
  Density density = d.cylinder == 0 && d.head == 0 ? Density::FM : Density::MFM;
  SectorAddress at{d.cylinder, d.head, d.sector};
  std::span<uint8_t> slot(d.sectorBuffer.data() + offset, SectorBytes(density));
  SectorDevice* device = run.units[d.driveUnit];
  uint8_t result = status::kNotReady;
  if (device)
    result = transfer == Transfer::Read ? device->Read(at, density, slot) : device->Write(at, density, slot);
  d.status = static_cast<uint16_t>(result << 8);
  if (result != status::kOk && result != status::kOkDeletedMark) ReportDiskError(run);
}
}  // namespace

void ReadSector(Run& run, uint16_t offset) { Move(run, offset, Transfer::Read); }

void WriteSector(Run& run, uint16_t offset) { Move(run, offset, Transfer::Write); }

void ReportDiskError(Run& run) {
  Print(run, "\x07\n\n");
  MoveTo(run, 19, 1);
  PrintDriveStatus(run);
  MoveTo(run, 20, 1);
  const char* message;
  switch (run.drive.status) {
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
  ResetDiskInterface(run);
  if (run.functionKeysChanged) WriteFunctionKeys(run, run.savedFunctionKeys);
  throw ProgramEnd{kExitFailed};
}

void PrintDriveStatus(Run& run) {
  const DriveState& d = run.drive;
  PrintF(run, " FDno: %1d  Cilinder: %02d   Head: %1d   Sector: %02d  Status: %04X ", d.driveUnit,
         d.cylinder, d.head, d.sector, d.status);
}

// An image has no controller to reset.
void ResetDiskInterface(Run&) {}

}  // namespace rovak
