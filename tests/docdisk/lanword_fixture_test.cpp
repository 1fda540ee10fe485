/*
 * Checks the test disk builder itself, since other tests trust the images it makes. One test
 * builds three documents of different kinds and compares map words, index records and unit headers
 * with the layout; the other writes an image to a raw file and reads it back.
 */
#include "support/lanword_fixture.h"

#include <gtest/gtest.h>

#include "docdisk/layout.h"

namespace rovak {
namespace {

TEST(LanwordFixture, DocumentsLieWhereTheLayoutSays) {
  test::FixtureDisk disk;
  disk.documents = {{.slot = 1, .cylinders = {2}},
                    {.slot = 23, .kind = DocumentKind::Free, .cylinders = {5, 6}, .units = 20, .titleUnit = 14},
                    {.slot = 4, .kind = DocumentKind::Free7, .cylinders = {9}}};
  DiskImage image = test::LanwordImage(disk);
  EXPECT_EQ(test::DocumentCount(image), 3);
  EXPECT_EQ(test::MapWord(image, 1), 0x1FFF);
  // Unit 1 is bit 0x1000 and later units follow downwards, so 0x1C00 marks units 1 to 3. A full
  // cylinder of 13 units is 0x1FFF.
  EXPECT_EQ(test::MapWord(image, 2), 0x1C00);
  EXPECT_EQ(test::MapWord(image, 5), 0x1FFF);
  EXPECT_EQ(test::MapWord(image, 6), 0x1FC0);  // units 14 to 20
  EXPECT_EQ(test::MapWord(image, 3), 0);
  Record free = test::IndexRecordView(image, 23);
  EXPECT_EQ(free[0], 23);
  EXPECT_EQ(free[lw::entry::kFreeMark], 0x46);
  EXPECT_EQ(free[lw::entry::kTitleUnit], 14);
  EXPECT_EQ(free[0xE0], 5);
  EXPECT_EQ(free[0xE1], 6);
  // A Free7 record starts its cylinder list one byte later than the other kinds, at 0xE1.
  EXPECT_EQ(test::IndexRecordView(image, 4)[0xE1], 9);
  EXPECT_EQ(test::IndexRecordView(image, 2)[0], 0);
  // Unit 14 opens the second cylinder; unit 7 straddles the heads.
  auto u14 = test::UnitView(image, 6, 1);
  EXPECT_EQ(u14[0], 0x54);
  // Bytes 1 and 2 of a text unit link to the previous and the next unit.
  EXPECT_EQ(u14[1], 13);
  EXPECT_EQ(u14[2], 15);
  EXPECT_EQ(test::UnitView(image, 5, 7)[1], 6);
  // Unit 7 starts at sector 6 * 4 + 1 = 25 of head 0 and ends at sector 2 of head 1, so unit 8
  // opens at sector 3 there.
  EXPECT_EQ(test::SectorView(image, 5, 0, 25)[0], 0x54);
  EXPECT_EQ(test::SectorView(image, 5, 1, 3)[1], 7);
  EXPECT_EQ(test::UnitView(image, 2, 1)[0], 0x43);
}

TEST(LanwordFixture, RawImageFilesRoundTrip) {
  test::TempDir dir;
  DiskImage image = test::LanwordImage({.documents = {{.slot = 2}}});
  DiskImage back = test::ReadRawImage(test::WriteRawImage(dir, "d.img", image));
  EXPECT_TRUE(test::DifferingSectors(image, back).empty());
  // An image read back from a file starts with no sector marked as written.
  EXPECT_TRUE(test::WrittenSectors(back).empty());
}

}  // namespace
}  // namespace rovak
