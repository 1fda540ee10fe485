/*
 * Checks the translations between the text view, the disk bytes and Shift-JIS: the byte tables,
 * the record copies that run through them, and the arithmetic that links Shift-JIS, JIS and the
 * document code. A document-code character is a lead byte made from the JIS row, followed by the
 * unchanged JIS cell. The byte tables map both once more on the way to the disk. The last tests
 * share a fixture whose source and destination carry different fill bytes, so that a stray write
 * shows.
 */
#include "docdisk/codes.h"

#include <gtest/gtest.h>

#include <vector>

namespace rovak {
namespace {

// Every input adds one hit to its output, so a count of exactly 1 everywhere means that no two
// bytes share a disk byte. The round trip is tried from both sides, so a slip in either table
// fails.
TEST(ByteCode, TablesArePermutationsAndInverse) {
  std::vector<int> hits(256, 0);
  for (int b = 0; b < 256; ++b) {
    ++hits[AsciiToEbcdic[b]];
    EXPECT_EQ(EbcdicToAscii[AsciiToEbcdic[b]], b);
    EXPECT_EQ(AsciiToEbcdic[EbcdicToAscii[b]], b);
  }
  for (int b = 0; b < 256; ++b) EXPECT_EQ(hits[b], 1) << b;
}

// The byte code as the disk format defines it, typed in from its table (row:
// high digit of the text-view byte; column: low digit), not derived from the
// program's own table.
constexpr uint8_t kDiskByteOf[256] = {
    //        _0    _1    _2    _3    _4    _5    _6    _7    _8    _9    _A    _B    _C    _D    _E    _F
    /* 0_ */ 0x00, 0x01, 0x02, 0x03, 0x37, 0x2D, 0x2E, 0x2F, 0x16, 0x05, 0x15, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
    /* 1_ */ 0x10, 0x11, 0x12, 0x13, 0x3C, 0x3D, 0x32, 0x26, 0x18, 0x19, 0x3F, 0x27, 0x1C, 0x1D, 0x1E, 0x1F,
    /* 2_ */ 0x40, 0x4F, 0x7F, 0x7B, 0xE0, 0x6C, 0x50, 0x7D, 0x4D, 0x5D, 0x5C, 0x4E, 0x6B, 0x60, 0x4B, 0x61,
    /* 3_ */ 0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0x7A, 0x5E, 0x4C, 0x7E, 0x6E, 0x6F,
    /* 4_ */ 0x7C, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6,
    /* 5_ */ 0xD7, 0xD8, 0xD9, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0x4A, 0x5B, 0x5A, 0x5F, 0x6D,
    /* 6_ */ 0x79, 0x57, 0x59, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x70, 0x71, 0x72, 0x73, 0x74,
    /* 7_ */ 0x75, 0x76, 0x77, 0x78, 0x80, 0x8B, 0x9B, 0x9C, 0xA0, 0xAB, 0xB0, 0xC0, 0x6A, 0xD0, 0xA1, 0x07,
    /* 8_ */ 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x06, 0x17, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x09, 0x0A, 0x1B,
    /* 9_ */ 0x30, 0x31, 0x1A, 0x33, 0x34, 0x35, 0x36, 0x08, 0x38, 0x39, 0x3A, 0x3B, 0x04, 0x14, 0x3E, 0xE1,
    /* A_ */ 0xB1, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56,
    /* B_ */ 0x58, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x8C, 0x8D, 0x8E, 0x8F, 0x90,
    /* C_ */ 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0x9D, 0x9E, 0x9F, 0xA2, 0xA3, 0xA4,
    /* D_ */ 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAC, 0xAD, 0xAE, 0xAF, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF,
    /* E_ */ 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF, 0xDA, 0xDB,
    /* F_ */ 0xDC, 0xDD, 0xDE, 0xDF, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF
};

TEST(ByteCode, EveryEntryIsTheFormatsOwn) {
  std::vector<int> hits(256, 0);
  for (int b = 0; b < 256; ++b) ++hits[kDiskByteOf[b]];
  // The typed table is proved a permutation first, and the ASSERT stops there: a typing slip that
  // repeats a byte is reported as such and not as an error of AsciiToEbcdic.
  for (int b = 0; b < 256; ++b) ASSERT_EQ(hits[b], 1) << "the typed table repeats " << b;
  for (int b = 0; b < 256; ++b) {
    EXPECT_EQ(AsciiToEbcdic[b], kDiskByteOf[b]) << std::hex << b;
    EXPECT_EQ(EbcdicToAscii[kDiskByteOf[b]], b) << std::hex << b;
  }
}

TEST(ByteCode, LandmarksOfTheTable) {
  EXPECT_EQ(AsciiToEbcdic[0x20], 0x40);
  EXPECT_EQ(AsciiToEbcdic[0x0A], 0x15);
  EXPECT_EQ(AsciiToEbcdic['0'], 0xF0);
  EXPECT_EQ(AsciiToEbcdic['A'], 0xC1);
  EXPECT_EQ(AsciiToEbcdic['J'], 0xD1);
  EXPECT_EQ(AsciiToEbcdic['S'], 0xE2);
  // Lower case departs from the common EBCDIC pages, where 'a' is 0x81; a stock conversion table
  // would fail here.
  EXPECT_EQ(AsciiToEbcdic['a'], 0x57);
  EXPECT_EQ(AsciiToEbcdic['z'], 0xB0);
  EXPECT_EQ(AsciiToEbcdic[0xA1], 0x41);
  EXPECT_EQ(AsciiToEbcdic[0xFF], 0xFF);
}

TEST(ByteCode, RecordCopiesGoThroughTheTables) {
  DriveState drive;
  // 7 is odd, so i * 7 modulo 256 passes through all 256 byte values before it repeats, and no
  // table entry goes untried.
  for (int i = 0; i < kSectorBufferSize; ++i) drive.workBlock[i] = static_cast<uint8_t>(i * 7);
  EXPECT_EQ(ViewToDisk(drive, 0, kSectorBufferSize), kSectorBufferSize);
  for (int i = 0; i < kSectorBufferSize; ++i) ASSERT_EQ(drive.sectorBuffer[i], AsciiToEbcdic[drive.workBlock[i]]);
  std::array<uint8_t, 256> record{};
  // The copy now goes to the record instead of the work block, which still holds the source
  // pattern and would hide a copy that stored nothing.
  drive.view = record.data();
  EXPECT_EQ(DiskToView(drive, 0, 256), 256);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(record[i], static_cast<uint8_t>(i * 7));
  // The document code tables of the codes the converter writes.
  record[0] = 0x63;
  record[1] = 0x22;  // hiragana 0x2422
  // This direction goes through view as well: workBlock[0] is 0 and would give 0x00, while 0x63
  // 0x22 in the record gives 0x62 0x7F.
  ViewToDisk(drive, 0, 2);
  EXPECT_EQ(drive.sectorBuffer[0], 0x62);
  EXPECT_EQ(drive.sectorBuffer[1], 0x7F);
}

TEST(LeadBytes, BoundaryRowsBothWays) {
  struct Row {
    uint8_t row, lead;
  };
  // These rows sit where the offset changes: 0x3D still adds 0x3F, 0x3E adds 0x40, 0x3F and 0x5E
  // add 0x41, and 0x5F and 0x7E add 0x81.
  for (Row r : {Row{0x21, 0x60}, Row{0x3D, 0x7C}, Row{0x3E, 0x7E}, Row{0x3F, 0x80}, Row{0x5E, 0x9F},
                Row{0x5F, 0xE0}, Row{0x7E, 0xFF}}) {
    EXPECT_EQ(RowToLead(r.row), r.lead) << std::hex << int(r.row);
    EXPECT_EQ(LeadToRow(r.lead), r.row) << std::hex << int(r.lead);
  }
  for (int row = 0x21; row <= 0x7E; ++row) EXPECT_EQ(LeadToRow(RowToLead(row)), row);
  // No row yields 0x7D, yet it gets an answer: 0x7D - 0x41 = 0x3C, the row that 0x7B really stands
  // for. 0xA0 comes back unchanged. A row from LeadToRow therefore does not prove that the byte
  // was a lead.
  EXPECT_EQ(LeadToRow(0x7D), 0x3C);
  EXPECT_EQ(LeadToRow(0xA0), 0xA0);
}

TEST(ShiftJis, ArithmeticRoundTripsOverAllJisCodes) {
  for (int row = 0x21; row <= 0x7E; ++row)
    for (int cell = 0x21; cell <= 0x7E; ++cell) {
      uint16_t jis = static_cast<uint16_t>(row << 8 | cell);
      uint16_t sjis = JisToSjis(jis);
      ASSERT_TRUE(IsSjisLead(sjis >> 8)) << std::hex << jis;
      // A code landing on a user-defined lead could not come back, since SjisPairCode turns those
      // into the substitute.
      ASSERT_FALSE(IsUserDefinedLead(sjis >> 8)) << std::hex << jis;
      ASSERT_TRUE(IsSjisTrail(sjis & 0xFF)) << std::hex << jis;
      ASSERT_EQ(SjisToJis(sjis >> 8, sjis & 0xFF), jis);
    }
  EXPECT_EQ(JisToSjis(0x2121), 0x8140);
  // Trail 0xBC is not below 0x9F, so it belongs to the second row of its lead: 0x21 + 2 * (0x84 -
  // 0x81) + 1 = 0x28, cell 0xBC - 0x7E = 0x3E.
  EXPECT_EQ(SjisToJis(0x84, 0xBC), LineEndCode);
  EXPECT_EQ(SjisToJis(0x41, 0x42), 0x4142);  // not a lead byte: unchanged
}

TEST(ShiftJis, PairsWithoutADocumentCodeGiveTheSubstitute) {
  EXPECT_EQ(SjisPairCode(0x81, 0xAC), SubstituteCode);  // the geta mark itself
  EXPECT_EQ(SjisPairCode(0x82, 0xA0), 0x2422);
  EXPECT_EQ(SjisPairCode(0xF0, 0x40), SubstituteCode);
  EXPECT_EQ(SjisPairCode(0xFC, 0xFC), SubstituteCode);
  EXPECT_EQ(SjisPairCode(0xEF, 0xFC), 0x7E7E);
  // A good lead is not enough: these bytes lie outside the trail ranges 0x40 to 0x7E and 0x80 to
  // 0xFC.
  for (uint8_t bad : {0x0A, 0x20, 0x3F, 0x7F, 0xFD, 0xFF}) EXPECT_EQ(SjisPairCode(0x88, bad), SubstituteCode);
}

TEST(SjisToDocCode, ConvertsPairsInPlace) {
  uint8_t text[] = {0x82, 0x60, 0x82, 0x53, 0x81, 0x40, 0x8F, 0x9F, 'A', 'B', 'Z'};
  // 'A' 'B' is no Shift-JIS pair and becomes the substitute, JIS 0x222E, as 0x61 0x2E. With 11
  // bytes the final 'Z' has no partner and stays.
  SjisToDocCode(text, 11);
  // A and 4 full-width, the ideographic space, JIS 0x3E21 (lead 0x7E).
  const uint8_t want[] = {0x62, 0x41, 0x62, 0x34, 0x60, 0x21, 0x7E, 0x21, 0x61, 0x2E, 'Z'};
  EXPECT_EQ(std::vector<uint8_t>(text, text + 11), std::vector<uint8_t>(want, want + 11));
}

// The fill 0x20 neither leads nor trails, so the bytes a test sets are the only possible
// characters. 0xEE marks what DocCodeToSjis left alone. With 300 bytes, a 256-byte span still fits
// at offset 40.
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
  span_[30] = 0x7E;  // row 0x3E, whose lead stands apart from its neighbours'
  span_[31] = 0x21;
  DocCodeToSjis(drive_, 0, out_.data());
  // Single-byte codes are not copied to the destination, so 0xEE must remain everywhere but at the
  // three pairs.
  std::vector<uint8_t> want(256, 0xEE);
  want[10] = 0x81, want[11] = 0x40, want[20] = 0xEF, want[21] = 0xFC;
  want[30] = 0x8F, want[31] = 0x9F;  // JIS 0x3E21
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
  // JIS 0x2362 gives 0x82 0x82. The scan must step over a whole pair, or 41 and 42 would be taken
  // for a character too.
  EXPECT_EQ(Out(40, 3), (std::vector<uint8_t>{0x82, 0x82, 0xEE}));
  EXPECT_EQ(Out(250, 10), std::vector<uint8_t>(10, 0xEE));
}

TEST_F(DocCodeToSjisTest, OffsetShiftsSpanAndDestinationAlike) {
  span_[40 + 255] = 0x62;  // last byte of the span at offset 40
  span_[40 + 254] = 0x20;
  span_[40] = 0x62;
  span_[41] = 0x41;
  // The offset applies to both buffers: the pair read at 40 is stored at 40, not at 0.
  DocCodeToSjis(drive_, 40, out_.data());
  EXPECT_EQ(Out(40, 2), (std::vector<uint8_t>{0x82, 0x60}));
  EXPECT_EQ(out_[40 + 255], 0xEE);
  EXPECT_EQ(Out(0, 40), std::vector<uint8_t>(40, 0xEE));
}

}  // namespace
}  // namespace rovak
