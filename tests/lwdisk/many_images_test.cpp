// ls, info and check over many images at once: each told, a bad one in the
// middle said on the error output and in the JSON, the others listed.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>

#include "docdisk/layout.h"
#include "image/codecs.h"
#include "support/lanword_fixture.h"
#include "support/lwdisk_run.h"
#include "support/temp_dir.h"

namespace rovak {
namespace {

using test::Lwdisk;

// Four paths for the tests below: a sound disk, 700 bytes that are no image, a path with no file,
// and a disk that lists although its map is blank. The bad ones go in the middle, so a command
// that stopped at the first trouble would lose second. dir is declared first, so it exists before
// the constructor writes into it.
struct Shelf {
  test::TempDir dir;
  std::string first, broken, missing, second;
  Shelf() {
    test::FixtureDisk a;
    a.documents = {{.slot = 1, .cylinders = {2}, .title = "甲"}, {.slot = 3, .cylinders = {4, 5}, .units = 16}};
    first = test::WriteRawImage(dir, "a.img", test::LanwordImage(a));
    broken = dir.Write("broken.d88", std::string(700, '\x01'));
    missing = dir.Path("missing.d88");
    test::FixtureDisk b;
    b.documents = {{.slot = 2, .cylinders = {9}}};
    DiskImage image = test::LanwordImage(b);
    // An id with a comma and quotes, for the CSV.
    Record r = test::IndexRecordView(image, 2);
    // Ten characters, the full length of the field, so nothing of the fixture's own id is left
    // behind.
    const std::string id = "a,\"b\"12345";
    std::copy(id.begin(), id.end(), r.begin() + lw::entry::kDocumentId);
    const lw::SectorPlace at = lw::IndexSlotPlace(2);
    test::PutRecord(image, 1, at.head, at.sector, r);
    // The second image's map is blank: damaged, but it lists.
    test::PutRecord(image, 1, 0, 2, Record{});
    second = dir.Write("b.d88", FileOf(*CodecByName("d88"), image));
  }
};

// With several images each listing starts with its path and a colon. The trouble goes to the error
// output, so the listings stay whole.
TEST(ManyImages, LsGoesOnPastABadImageAndSaysEachInItsStatus) {
  Shelf s;
  const test::LwdiskResult r = Lwdisk({"ls", s.first, s.broken, s.missing, s.second});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.find(s.first + ":\nVolume     ABCD\nDocuments  2\n"), 0u) << r.out;
  EXPECT_NE(r.out.find("\n" + s.second + ":\nVolume     ABCD\nDocuments  1\n"), std::string::npos) << r.out;
  // One line each for the broken, the missing and the damaged one, in order.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 3) << r.err;
  EXPECT_EQ(r.err.find("lwdisk: " + s.broken + ": "), 0u) << r.err;
  EXPECT_NE(r.err.find("lwdisk: " + s.missing + ": no such file\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("lwdisk: " + s.second + ": a LANWORD disk with damaged tables: the cylinder map is blank "
                       "(lwdisk check --repair may mend it)\n"),
            std::string::npos)
      << r.err;
  // Two sound images give 0, so the 1 above comes from the bad ones and not from naming several.
  EXPECT_EQ(Lwdisk({"ls", s.first, s.first}).status, 0);
}

// The array has one object for each argument, in the order given, so a caller can match results to
// paths by position.
TEST(ManyImages, LsJsonIsOneArrayWithAnErrorObjectForWhatDoesNotRead) {
  Shelf s;
  const test::LwdiskResult r = Lwdisk({"ls", "--json", s.first, s.broken, s.missing, s.second});
  EXPECT_EQ(r.status, 1);
  const nlohmann::json j = nlohmann::json::parse(r.out);
  ASSERT_TRUE(j.is_array());
  ASSERT_EQ(j.size(), 4u);
  for (const auto& disk : j) EXPECT_EQ(disk["version"], 1);
  EXPECT_EQ(j[0]["image"], s.first);
  // That is 45 slots less the two used; the next line is 73 document cylinders less 2, 4 and 5.
  EXPECT_EQ(j[0]["freeSlots"], 43);
  EXPECT_EQ(j[0]["freeCylinders"], 70);
  EXPECT_EQ(j[0]["documents"][1]["cylinders"], nlohmann::json({4, 5}));
  EXPECT_FALSE(j[0].contains("error"));
  EXPECT_EQ(j[1]["image"], s.broken);
  EXPECT_TRUE(j[1]["error"].is_string());
  EXPECT_TRUE(j[1]["disk"].is_null());
  EXPECT_EQ(j[2]["error"], s.missing + ": no such file");
  EXPECT_EQ(j[3]["verdict"], "damaged");
  // The map can be rebuilt from the index, so this damage counts as repairable and the documents
  // are still listed.
  EXPECT_EQ(j[3]["repairable"], true);
  EXPECT_EQ(j[3]["damage"], nlohmann::json({"the cylinder map is blank"}));
  EXPECT_EQ(j[3]["documents"][0]["id"], "a,\"b\"12345");

  // info gives the same objects, and the tracks beside them.
  const nlohmann::json info = nlohmann::json::parse(Lwdisk({"info", "--json", s.first, s.second}).out);
  ASSERT_EQ(info.size(), 2u);
  EXPECT_EQ(info[0]["documents"], j[0]["documents"]);
  EXPECT_EQ(info[1]["name"], "");
  EXPECT_EQ(info[0]["tracks"][0], nlohmann::json({{"first", "0.0"}, {"last", "0.0"}, {"holds", "FM, 26 sectors of 128 bytes"}}));
}

TEST(ManyImages, LsCsvIsOneRowPerDocumentQuotedAsRfc4180) {
  Shelf s;
  const test::LwdiskResult r = Lwdisk({"ls", "--csv", s.first, s.second});
  EXPECT_EQ(r.status, 1);  // the second one's map
  const std::string header =
      "image,disk,volume,index,slot,id,title,kind,pages,date,isoDate,paper,paperSize,paperOrientation,"
      "writingDirection,direction,topMargin,leftMargin,charsPerLine,linesPerPage,cylinders\r\n";
  EXPECT_EQ(r.out.find(header), 0u) << r.out;
  EXPECT_NE(r.out.find("\r\n" + s.first + ",1,ABCD,3,3,ABCD000003,"), std::string::npos) << r.out;
  // The cylinder list is one field, joined with spaces so that it needs no quotes.
  EXPECT_NE(r.out.find(",vertical,4,6,36,24,4 5\r\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(s.second + ",1,ABCD,2,2,\"a,\"\"b\"\"12345\",文書,standard,"), std::string::npos) << r.out;
  // One header, two rows for the first image and one for the second.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 4);
}

// check keeps two kinds of failure apart: 1 for tables that disagree, 2 for an image it cannot
// open or a wrong option. The 2 wins when both occur, as with the missing and the damaged image in
// one run.
TEST(ManyImages, CheckAndInfoTellFaultsFromTrouble) {
  Shelf s;
  EXPECT_EQ(Lwdisk({"check", s.first}).status, 0);
  const test::LwdiskResult both = Lwdisk({"check", s.first, s.second});
  EXPECT_EQ(both.status, 1);
  EXPECT_NE(both.out.find(s.first + ": the tables agree\n"), std::string::npos) << both.out;
  EXPECT_NE(both.out.find(s.second + ": the map word of cylinder 9 is 0x0000"), std::string::npos)
      << both.out;
  const test::LwdiskResult trouble = Lwdisk({"check", s.first, s.missing, s.second});
  EXPECT_EQ(trouble.status, 2);
  EXPECT_EQ(trouble.err, "lwdisk: " + s.missing + ": no such file\n");
  EXPECT_EQ(Lwdisk({"check", "--bogus", s.first}).status, 2);
  EXPECT_EQ(Lwdisk({"info", s.first, s.first}).status, 0);
  EXPECT_EQ(Lwdisk({"info", s.first, s.second}).status, 1);
}

TEST(ManyImages, PlainLsIntoAPipeIsNeverCut) {
  test::TempDir dir;
  test::FixtureDisk disk;
  disk.documents = {{.slot = 1, .cylinders = {2}, .title = "とても長い題名の文書です、とても長い題"}};
  const std::string image = test::WriteRawImage(dir, "disk.img", test::LanwordImage(disk));
  // Runs the real binary with its output into a pipe. The row takes 61 columns before the title
  // and 38 for its 19 characters, far over COLUMNS=40, so a run that took its width from the
  // environment would cut it.
  FILE* pipe = ::popen(("COLUMNS=40 " + std::string(ROVAK_LWDISK_BINARY) + " ls " + image).c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buf[4096];
  // Reads to the end of the pipe before pclose, which waits for the command and returns its
  // status.
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
  EXPECT_EQ(::pclose(pipe), 0);
  EXPECT_NE(out.find("  とても長い題名の文書です、とても長い題\n"), std::string::npos) << out;
}

}  // namespace
}  // namespace rovak
