/*
 * Runs sector reads and writes against an in-memory disk image and checks what they leave behind.
 * A test puts cylinder, head and sector into the shared drive state, calls ReadSector or
 * WriteSector, then looks at the status, the sector buffer or the image itself. A failed transfer
 * leaves as a DiskError, which ReportDiskError turns into screen lines and a ProgramEnd. A new
 * Bench per test or case keeps changes to one image out of the next.
 */
#include "floppy/sector_io.h"

#include <gtest/gtest.h>

#include "driver/program.h"
#include "screens/console.h"
#include "screens/run_state.h"
#include "base/charset.h"
#include "image/image_device.h"
#include "support/scripted_console.h"

namespace rovak {
namespace {

// Members are built in the order they are declared, so the console and clock exist before run
// takes them. The constructor stores pointers to disk inside run, so a copied Bench would still
// point at the disk of the first one.
struct Bench {
  test::ScriptedConsole console;
  FixedClock clock = ClockAt(2000, 1, 1);
  ImageDevice disk{FormattedImage(0x11)};
  Run run{console, clock};
  Bench() { run.units[0] = run.disk.device = &disk; }
  void At(int c, int h, int s) {
    run.disk.drive.cylinder = static_cast<uint16_t>(c);
    run.disk.drive.head = static_cast<uint16_t>(h);
    run.disk.drive.sector = static_cast<uint16_t>(s);
  }
};

TEST(SectorIo, CylinderZeroHeadZeroMovesHalfASlot) {
  Bench b;
  b.run.disk.drive.sectorBuffer.fill(0xAA);
  b.At(0, 0, 1);
  // The second argument is a byte offset into sectorBuffer. This first-track sector holds 128
  // bytes, so the read fills 256 to 383 and leaves 384 onward alone.
  ReadSector(b.run.disk, 256);
  EXPECT_EQ(b.run.disk.drive.sectorBuffer[256], 0x11);
  EXPECT_EQ(b.run.disk.drive.sectorBuffer[256 + 127], 0x11);
  EXPECT_EQ(b.run.disk.drive.sectorBuffer[256 + 128], 0xAA);  // the second half keeps its bytes
  b.At(0, 1, 1);
  ReadSector(b.run.disk, 512);
  EXPECT_EQ(b.run.disk.drive.sectorBuffer[512 + 255], 0x11);

  b.run.disk.drive.sectorBuffer.fill(0x22);
  b.At(0, 0, 26);
  WriteSector(b.run.disk, 0);
  // Sector numbers start at 1 and the vector at 0, so sector 26 is sectors[25].
  const auto& s = FindTrack(b.disk.image(), 0, 0)->sectors[25];
  EXPECT_EQ(s.data.size(), 128u);
  EXPECT_EQ(s.data[127], 0x22);
  EXPECT_EQ(b.run.disk.drive.status, 0);
}

TEST(SectorIo, ADeletedMarkCountsAsSuccess) {
  Bench b;
  FindTrack(b.disk.image(), 5, 1)->sectors[2].deleted = true;
  b.At(5, 1, 3);
  ReadSector(b.run.disk, 0);
  // The status is not zero, yet no DiskError may come out: one would fail the test here.
  EXPECT_EQ(b.run.disk.drive.status, 0x1000);
}

TEST(SectorIo, EachFailureStatusEndsTheRunWithItsMessage) {
  // The status byte becomes the high byte of a 16-bit word, so 0x40 is shown as 4000. The last two
  // codes share the general message.
  struct Case {
    uint8_t status;
    const char* shown;
    const char* message;
  } cases[] = {
      {0x40, "4000", "デバイスが異常です。"},
      {0x60, "6000", "FDの準備ができていません！"},
      {0xC0, "C000", "ﾄﾗｯｸ内に指定ｾｸﾀがありません。"},
      {0xE0, "E000", "ﾄﾗｯｸ内に指定ｾｸﾀが無く､IDもありません。"},
      {0xA0, "A000", "ＦＤの異常です。ｽﾃｰﾀｽｺｰﾄﾞを確認のこと。"},
      {0x70, "7000", "ＦＤの異常です。ｽﾃｰﾀｽｺｰﾄﾞを確認のこと。"},
  };
  for (const auto& c : cases) {
    Bench b;
    FaultyDevice faulty(b.disk, 1, c.status);
    b.run.units[2] = b.run.disk.device = &faulty;
    b.run.disk.drive.driveUnit = 2;
    b.run.savedFunctionKeys = DefaultFunctionKeys();
    b.run.functionKeysChanged = true;
    b.At(12, 1, 7);
    b.run.disk.drive.sectorBuffer.fill(0x33);
    Print(b.run, "\x1b[>5h");  // as a screen leaves it while it draws
    ASSERT_TRUE(b.console.screen().cursorHidden());
    try {
      WriteSector(b.run.disk, 0);
      ADD_FAILURE() << "status " << int(c.status) << " came back";
    } catch (const DiskError& error) {
      try {
        ReportDiskError(b.run, error);
      } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.status, 1);
      }
    }
    const auto& screen = b.console.screen();
    EXPECT_EQ(screen.Row(19), std::string(" FDno: 2  Cilinder: 12   Head: 1   Sector: 07  Status: ") + c.shown);
    EXPECT_EQ(screen.Row(20), Sjis(c.message));
    EXPECT_EQ(screen.Row(21), Sjis("ＬＡＮＷＯＲＤ の正しい FD が入っていますか？"));
    EXPECT_FALSE(screen.cursorHidden());
    EXPECT_GE(screen.bells(), 1);
    // This count depends on functionKeysChanged having been set above.
    EXPECT_EQ(b.console.tableWrites(), 1);  // the saved keys are back
    EXPECT_EQ(faulty.writes(), 0);
    EXPECT_NE(FindTrack(b.disk.image(), 12, 1)->sectors[6].data[0], 0x33);
  }
}

TEST(SectorIo, ImageAnswersLikeTheDrive) {
  Bench b;
  auto read = [&](int c, int h, int s) {
    b.At(c, h, s);
    try {
      ReadSector(b.run.disk, 0);
    } catch (const DiskError&) {
    }
    // The status stays in the drive state after a throw, so it can be returned for success and
    // failure alike.
    return b.run.disk.drive.status;
  };
  EXPECT_EQ(read(3, 0, 26), 0);
  EXPECT_EQ(read(3, 0, 27), 0xC000);  // no such sector on the track
  FindTrack(b.disk.image(), 4, 0)->sectors.clear();
  EXPECT_EQ(read(4, 0, 1), 0xE000);  // no sector at all
  FindTrack(b.disk.image(), 0, 0)->sectors[0].density = Density::MFM;
  // Every sector is switched, so no FM one is left for the read to find.
  for (auto& s : FindTrack(b.disk.image(), 0, 0)->sectors) s.density = Density::MFM;
  EXPECT_EQ(read(0, 0, 1), 0xE000);  // an MFM first track shows an FM read no ID
  b.run.disk.device = nullptr;
  EXPECT_EQ(read(1, 0, 1), 0x6000);
}

}  // namespace
}  // namespace rovak
