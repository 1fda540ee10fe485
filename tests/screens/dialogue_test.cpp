// Whole runs of the program's dialogue, from the drive prompt to the last
// sector, with scripted keys over an in-memory LANWORD disk.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "docdisk/codes.h"
#include "docdisk/layout.h"
#include "driver/program.h"
#include "screens/run_state.h"
#include "base/charset.h"
#include "image/image_device.h"
#include "screens/key_trace.h"
#include "support/document_check.h"
#include "support/lanword_fixture.h"
#include "support/temp_dir.h"

namespace rovak {
namespace {

constexpr char CR = 0x0D, ESC = 0x1B, DOWN = 0x0A, CTRL_C = 0x03;
using test::Address;

struct Dialogue {
  Dialogue(std::string keys, const test::FixtureDisk& disk)
      : console(std::move(keys)), before(test::LanwordImage(disk)), device(before) {
    run.units[0] = &device;
    file = dir.Write("memo.txt", Sjis("本日は晴天なり。\r\nABC\r\n"));
  }
  int Run(std::vector<std::string> args = {}) {
    if (args.empty()) args = {file};
    try {
      return RunProgram(run, args);
    } catch (const ProgramEnd& end) {
      return end.status;
    }
  }
  std::set<Address> Written() const { return test::WrittenSectors(device.image()); }
  const test::Screen& screen() const { return console.screen(); }

  test::TempDir dir;
  std::string file;
  test::KeyTrace console;
  FixedClock clock = ClockAt(2024, 5, 9, 23, 5);
  DiskImage before;
  ImageDevice device;
  rovak::Run run{console, clock};
};

// The Shift-JIS form of a record's document text field.
std::string Field(const Record& r, int at, int size) {
  uint8_t sjis[kRecordSize] = {};
  DriveState d;
  std::copy(r.begin(), r.end(), d.workBlock.begin());
  DocCodeToSjis(d, 0, sjis);
  return std::string(reinterpret_cast<char*>(sjis) + at, size);
}

std::set<Address> Sectors(int cylinder, int head, int first, int last) {
  std::set<Address> s;
  for (int n = first; n <= last; ++n) s.insert({cylinder, head, n});
  return s;
}

test::FixtureDisk OneDocument() {
  test::FixtureDisk disk;
  disk.documents = {{.slot = 1, .cylinders = {2, 4}, .units = 16}};
  return disk;
}

TEST(Dialogue, ANewDocumentFromTheFirstKeyToTheLastSector) {
  Dialogue d({'b', CR, CR, 'n'}, OneDocument());
  ASSERT_EQ(d.Run(), kExitWritten);

  // The form as it stood when CR accepted it, and the last confirmation.
  const test::Screen& form = d.console.seen.at(2);
  EXPECT_EQ(form.Text(1, 1, 3), Sjis("【 "));
  EXPECT_EQ(form.Row(12), "       " + Sjis("字数／行　：  40 字   (最大  44 字まで) /Jnn"));
  EXPECT_EQ(form.Row(16), "      " + Sjis("MS-DOSﾌｧｲﾙ： ") + d.file);
  for (int r : {3, 5, 9, 14, 17, 18, 19, 20, 21, 22, 23}) EXPECT_EQ(form.Row(r), "") << r;
  const test::Screen& last = d.console.seen.at(3);
  EXPECT_EQ(last.Row(18), "     " + Sjis("索引No.2 に書き込みます。"));
  EXPECT_EQ(last.Row(19), "     " + Sjis("何かキーを押してください。(中止 = ESC)　＞＞"));
  EXPECT_EQ(d.console.at.at(3), std::make_pair(19, 50));

  // The volume record, the map, index slot 2, and on cylinder 3, the first
  // free one, the directory unit, the I unit and one text unit.
  std::set<Address> expected = {{1, 0, 1}, {1, 0, 2}, {1, 0, 6}};
  expected.merge(Sectors(3, 0, 1, 2));
  expected.merge(Sectors(3, 0, 5, 12));
  EXPECT_EQ(d.Written(), expected);
  EXPECT_EQ(test::DifferingSectors(d.before, d.device.image()), expected);
  EXPECT_EQ(test::ExpectDirectoryUnit(d.device.image(), 2), 3);

  const Record r = test::IndexRecordView(d.device.image(), 2);
  EXPECT_EQ(r[lw::entry::kIndexNumber], 2);
  EXPECT_EQ(Field(r, lw::entry::kTitle, 40), std::string(d.run.formatSettings.title));
  EXPECT_EQ(Field(r, lw::entry::kTitle, 4), Sjis("変換"));
  EXPECT_EQ(Field(r, lw::entry::kPaper, 4), Sjis("Ａ４"));
  EXPECT_EQ(Field(r, lw::entry::kCharsPerLine, 6), Sjis("０４０"));
  EXPECT_EQ(r[lw::entry::kCylinderList], 3);
  EXPECT_EQ(r[lw::entry::kCylinderList + 1], 0);
  EXPECT_EQ(test::DocumentCount(d.device.image()), 2);
  EXPECT_EQ(test::MapWord(d.device.image(), 3), 0x1C00);  // units 1 to 3
  EXPECT_EQ(d.console.table(), DefaultFunctionKeys());
}

TEST(Dialogue, AnOverwriteAfterYReusesTheOldCylinders) {
  // Row 1, Y; on the form: down to characters per line, 30, back up to line 1, CR; then a key.
  const std::string keys = {'b', '1', CR, 'Y', DOWN, DOWN, DOWN, DOWN, DOWN, DOWN, '3', '0', 0x0B, 0x0B, 0x0B, 0x0B,
                            0x0B, 0x0B, CR, CR};
  test::FixtureDisk full = OneDocument();
  full.noFreeCylinder = true;  // the old document's own cylinders are enough
  for (const test::FixtureDisk& disk : {OneDocument(), full}) {
    Dialogue d(keys, disk);
    ASSERT_EQ(d.Run(), kExitWritten);
    // The form stands on a cleared screen, none of the confirmation's lines under it.
    const test::Screen& form = d.console.seen.at(4);
    EXPECT_EQ(form.Row(2), std::string(23, ' ') + Sjis("【　書　　式　　設　　定　】"));
    for (int r : {3, 5, 9, 14, 17, 18, 19, 20, 21, 22, 23}) EXPECT_EQ(form.Row(r), "") << r;
    EXPECT_EQ(form.Row(7), "       " + Sjis("用紙方向　： 2 (1:縦方向　2:横方向)     /Dn"));
    const Record r = test::IndexRecordView(d.device.image(), 1);
    EXPECT_EQ(r[lw::entry::kNotInterpreted], 0x5A);  // kept from the old record
    EXPECT_EQ(Field(r, lw::entry::kCharsPerLine, 6), Sjis("０３０"));
    EXPECT_EQ(Field(r, lw::entry::kPaper, 4), Sjis("Ｂ４"));  // the old document's paper
    EXPECT_EQ(Field(r, lw::entry::kTitle, 8), Sjis("文書　　"));
    EXPECT_EQ(r[lw::entry::kCylinderList], 2);
    EXPECT_EQ(r[lw::entry::kCylinderList + 1], 0);
    EXPECT_EQ(test::DocumentCount(d.device.image()), 1);
    EXPECT_EQ(test::ExpectDirectoryUnit(d.device.image(), 1), 3);
    EXPECT_EQ(test::MapWord(d.device.image(), 2), 0x1C00);
    EXPECT_EQ(test::MapWord(d.device.image(), 4), 0);  // the old second cylinder is free again
    for (const Address& a : d.Written()) EXPECT_TRUE(a.cylinder == 1 || a.cylinder == 2) << test::ToString(a);
  }
}

TEST(Dialogue, EveryCancelEndsWithNothingWritten) {
  struct Case {
    std::string keys;
    int abortRow;  // a row that holds the prompt's own message, 0 for none
    std::string message;
  } cases[] = {
      {{ESC}, 0, ""},                                           // drive prompt
      {{'b', '7', ESC}, 23, "番号で選択してください。( ↑↓:画面移動 ) ＞　              7終わります"},  // list
      {{'b', '1', CR, 'N'}, 0, ""},                             // overwrite confirmation
      {{'b', '1', CR, ESC}, 0, ""},
      {{'b', CR, ESC}, 0, ""},                                   // form, line 1
      {{'b', CR, CR, ESC}, 19, "     ・・・・・・・変換を中止します・・・・・・・"},  // last confirmation
  };
  for (const Case& c : cases) {
    Dialogue d(c.keys, OneDocument());
    EXPECT_EQ(d.Run(), kExitFailed) << c.keys.size();
    EXPECT_TRUE(d.Written().empty()) << c.keys.size();
    EXPECT_EQ(d.screen().Row(22), Sjis("中断しました。・・・・・"));
    EXPECT_EQ(d.console.table(), DefaultFunctionKeys());
    EXPECT_EQ(d.console.keysLeft(), 0u);
    if (c.abortRow) {
      EXPECT_EQ(d.screen().Row(c.abortRow), Sjis(c.message)) << c.keys.size();
    }
  }
}

TEST(Dialogue, CtrlCAtAnyPromptEndsTheRunThere) {
  // Keys follow the CTRL+C that would write the document if it were taken
  // for any other key: none of them is read.
  const std::string rest = {CR, CR, CR, 'Y', CR, 'x'};
  struct Case {
    const char* where;
    std::string keys;
    int row;  // a row that holds the prompt's own line, 0 for none
    std::string line;
  } cases[] = {
      {"drive prompt", {CTRL_C}, 0, ""},
      {"list number field", {'b', CTRL_C}, 0, ""},
      {"list number field, a digit typed", {'b', '0', CTRL_C}, 0, ""},
      {"overwrite confirmation", {'b', '1', CR, CTRL_C}, 0, ""},
      {"form OK line", {'b', CR, CTRL_C}, 0, ""},
      {"form choice field", {'b', CR, DOWN, CTRL_C}, 0, ""},
      {"form number field, a digit typed", {'b', CR, DOWN, DOWN, DOWN, DOWN, '1', CTRL_C}, 0, ""},
      {"last confirmation", {'b', CR, CR, CTRL_C}, 19, "     ・・・・・・・変換を中止します・・・・・・・"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    Dialogue d(c.keys + rest, OneDocument());
    EXPECT_EQ(d.Run(), kExitFailed);
    EXPECT_TRUE(d.Written().empty());
    EXPECT_EQ(d.console.keysLeft(), rest.size());
    EXPECT_EQ(d.screen().Row(22), Sjis("中断しました。・・・・・"));
    EXPECT_EQ(d.console.table(), DefaultFunctionKeys());
    if (c.row) {
      EXPECT_EQ(d.screen().Row(c.row), Sjis(c.line));
    }
  }
}

TEST(Dialogue, AnIndexWithoutAWritableSlotEndsTheRun) {
  // 45 documents leave slot 46 as the first free one; 48 leave none, and the
  // new-document row carries index number 0.
  for (int used : {45, 48}) {
    SCOPED_TRACE(used);
    test::FixtureDisk disk;
    for (int slot = 1; slot <= used; ++slot) disk.documents.push_back({.slot = slot, .cylinders = {2}});
    Dialogue d({'b', CR}, disk);
    EXPECT_EQ(d.Run(), kExitFailed);
    EXPECT_TRUE(d.Written().empty());
    EXPECT_EQ(d.console.keysLeft(), 0u);
    EXPECT_EQ(d.screen().Row(22), Sjis("中断しました。・・・・・"));
    EXPECT_EQ(d.run.targetIndexNumber, used == 48 ? 0 : 46);
    EXPECT_EQ(d.console.table(), DefaultFunctionKeys());
  }
}

}  // namespace
}  // namespace rovak
