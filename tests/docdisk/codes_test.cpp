#include "docdisk/codes.h"

#include <gtest/gtest.h>

#include <vector>

namespace rovak {
namespace {

TEST(ByteCode, TablesArePermutationsAndInverse) {
  std::vector<int> hits(256, 0);
  for (int b = 0; b < 256; ++b) {
    ++hits[AsciiToEbcdic[b]];
    EXPECT_EQ(EbcdicToAscii[AsciiToEbcdic[b]], b);
    EXPECT_EQ(AsciiToEbcdic[EbcdicToAscii[b]], b);
  }
  for (int b = 0; b < 256; ++b) EXPECT_EQ(hits[b], 1) << b;
}

TEST(ByteCode, LandmarksOfTheTable) {
  EXPECT_EQ(AsciiToEbcdic[0x20], 0x40);
  EXPECT_EQ(AsciiToEbcdic[0x0A], 0x15);
  EXPECT_EQ(AsciiToEbcdic['0'], 0xF0);
  EXPECT_EQ(AsciiToEbcdic['A'], 0xC1);
  EXPECT_EQ(AsciiToEbcdic['J'], 0xD1);
  EXPECT_EQ(AsciiToEbcdic['S'], 0xE2);
  EXPECT_EQ(AsciiToEbcdic['a'], 0x57);
  EXPECT_EQ(AsciiToEbcdic['z'], 0xB0);
  EXPECT_EQ(AsciiToEbcdic[0xA1], 0x41);
  EXPECT_EQ(AsciiToEbcdic[0xFF], 0xFF);
}

TEST(ByteCode, RecordCopiesGoThroughTheTables) {
  DriveState drive;
  for (int i = 0; i < kSectorBufferSize; ++i) drive.workBlock[i] = static_cast<uint8_t>(i * 7);
  EXPECT_EQ(ViewToDisk(drive, 0, kSectorBufferSize), kSectorBufferSize);
  for (int i = 0; i < kSectorBufferSize; ++i) ASSERT_EQ(drive.sectorBuffer[i], AsciiToEbcdic[drive.workBlock[i]]);
  std::array<uint8_t, 256> record{};
  drive.view = record.data();
  EXPECT_EQ(DiskToView(drive, 0, 256), 256);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(record[i], static_cast<uint8_t>(i * 7));
  // The document code tables of the codes the converter writes.
  record[0] = 0x63;
  record[1] = 0x22;  // hiragana 0x2422
  ViewToDisk(drive, 0, 2);
  EXPECT_EQ(drive.sectorBuffer[0], 0x62);
  EXPECT_EQ(drive.sectorBuffer[1], 0x7F);
}

TEST(LeadBytes, BoundaryRowsBothWays) {
  struct Row {
    uint8_t row, lead;
  };
  for (Row r : {Row{0x21, 0x60}, Row{0x3D, 0x7C}, Row{0x3E, 0x7E}, Row{0x3F, 0x80}, Row{0x5E, 0x9F},
                Row{0x5F, 0xE0}, Row{0x7E, 0xFF}}) {
    EXPECT_EQ(RowToLead(r.row), r.lead) << std::hex << int(r.row);
    EXPECT_EQ(LeadToRow(r.lead), r.row) << std::hex << int(r.lead);
  }
  for (int row = 0x21; row <= 0x7E; ++row) EXPECT_EQ(LeadToRow(RowToLead(row)), row);
  EXPECT_EQ(LeadToRow(0x7D), 0x3C);
  EXPECT_EQ(LeadToRow(0xA0), 0xA0);
}

TEST(ShiftJis, ArithmeticRoundTripsOverAllJisCodes) {
  for (int row = 0x21; row <= 0x7E; ++row)
    for (int cell = 0x21; cell <= 0x7E; ++cell) {
      uint16_t jis = static_cast<uint16_t>(row << 8 | cell);
      uint16_t sjis = JisToSjis(jis);
      ASSERT_TRUE(IsSjisLead(sjis >> 8)) << std::hex << jis;
      ASSERT_FALSE(IsUserDefinedLead(sjis >> 8)) << std::hex << jis;
      ASSERT_TRUE(IsSjisTrail(sjis & 0xFF)) << std::hex << jis;
      ASSERT_EQ(SjisToJis(sjis >> 8, sjis & 0xFF), jis);
    }
  EXPECT_EQ(JisToSjis(0x2121), 0x8140);
  EXPECT_EQ(SjisToJis(0x84, 0xBC), LineEndCode);
  EXPECT_EQ(SjisToJis(0x41, 0x42), 0x4142);  // not a lead byte: unchanged
}

TEST(ShiftJis, PairsWithoutADocumentCodeGiveTheSubstitute) {
  EXPECT_EQ(SjisPairCode(0x81, 0xAC), SubstituteCode);  // the geta mark itself
  EXPECT_EQ(SjisPairCode(0x82, 0xA0), 0x2422);
  EXPECT_EQ(SjisPairCode(0xF0, 0x40), SubstituteCode);
  EXPECT_EQ(SjisPairCode(0xFC, 0xFC), SubstituteCode);
  EXPECT_EQ(SjisPairCode(0xEF, 0xFC), 0x7E7E);
  for (uint8_t bad : {0x0A, 0x20, 0x3F, 0x7F, 0xFD, 0xFF}) EXPECT_EQ(SjisPairCode(0x88, bad), SubstituteCode);
}

TEST(SjisToDocCode, ConvertsPairsInPlace) {
  uint8_t text[] = {0x82, 0x60, 0x82, 0x53, 0x81, 0x40, 'A', 'B', 'Z'};
  SjisToDocCode(text, 9);
  const uint8_t want[] = {0x62, 0x41, 0x62, 0x34, 0x60, 0x21, 0x61, 0x2E, 'Z'};
  EXPECT_EQ(std::vector<uint8_t>(text, text + 9), std::vector<uint8_t>(want, want + 9));
}

class DocCodeToSjisTest : public ::testing::Test {
 protected:
  DocCodeToSjisTest() {
    span_.fill(0x20);
    out_.fill(0xEE);
    drive_.view = span_.data();
  }
  std::vector<uint8_t> Out(int from, int n) const { return {out_.begin() + from, out_.begin() + from + n}; }
  DriveState drive_;
  std::array<uint8_t, 300> span_{};
  std::array<uint8_t, 300> out_{};
};

TEST_F(DocCodeToSjisTest, ConvertsCharactersAtTheirOwnOffsets) {
  span_[10] = 0x60;
  span_[11] = 0x21;
  span_[20] = 0xFF;
  span_[21] = 0x7E;
  DocCodeToSjis(drive_, 0, out_.data());
  std::vector<uint8_t> want(256, 0xEE);
  want[10] = 0x81, want[11] = 0x40, want[20] = 0xEF, want[21] = 0xFC;
  EXPECT_EQ(Out(0, 256), want);
}

TEST_F(DocCodeToSjisTest, EdgesOfTheSpanAndOfTheTrailRange) {
  span_[4] = 0x62;
  span_[5] = 0x20;  // not a trail
  span_[6] = 0x62;
  span_[7] = 0x7F;  // not a trail
  span_[8] = 0x7D;
  span_[9] = 0x41;  // 0x7D never leads
  span_[12] = 0x7F;
  span_[13] = 0x41;  // nor 0x7F
  span_[14] = 0x9F;
  span_[15] = 0x7F;
  span_[16] = 0x21;  // 0x7F after a failed lead does not start anything; 0x21 alone is single-byte
  span_[40] = 0x62;
  span_[41] = 0x62;
  span_[42] = 0x41;  // the lead at 40 takes 41 as its trail; 42 is single-byte
  span_[255] = 0x62;
  span_[256] = 0x41;  // outside the span
  DocCodeToSjis(drive_, 0, out_.data());
  EXPECT_EQ(Out(0, 40), std::vector<uint8_t>(40, 0xEE));
  EXPECT_EQ(Out(40, 3), (std::vector<uint8_t>{0x82, 0x82, 0xEE}));
  EXPECT_EQ(Out(250, 10), std::vector<uint8_t>(10, 0xEE));
}

TEST_F(DocCodeToSjisTest, OffsetShiftsSpanAndDestinationAlike) {
  span_[40 + 255] = 0x62;  // last byte of the span at offset 40
  span_[40 + 254] = 0x20;
  span_[40] = 0x62;
  span_[41] = 0x41;
  DocCodeToSjis(drive_, 40, out_.data());
  EXPECT_EQ(Out(40, 2), (std::vector<uint8_t>{0x82, 0x60}));
  EXPECT_EQ(out_[40 + 255], 0xEE);
  EXPECT_EQ(Out(0, 40), std::vector<uint8_t>(40, 0xEE));
}

}  // namespace
}  // namespace rovak
