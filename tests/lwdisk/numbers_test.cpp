// Document numbers as every lwdisk command reads them: strictly, with ranges and all.
#include "lwdisk/numbers.h"

#include <gtest/gtest.h>

namespace rovak::lwdisk {
namespace {

// An empty operand list means all, just as the word does, and then the number list stays empty.
// "007" is read as 7, so leading zeros don't matter.
TEST(DocumentNumbers, ReadsNumbersRangesAndAll) {
  struct Case {
    std::vector<std::string> operands;
    bool all;
    std::vector<int> numbers;
  } cases[] = {
      {{}, true, {}},
      {{"all"}, true, {}},
      {{"3"}, false, {3}},
      {{"007"}, false, {7}},
      {{"1-3,7"}, false, {1, 2, 3, 7}},
      {{"7", "2-3", "3,2"}, false, {7, 2, 3}},  // each once, in the order first given
      {{"5-5"}, false, {5}},
      {{"255"}, false, {255}},
  };
  for (const Case& c : cases) {
    const DocumentNumbers n = ReadDocumentNumbers(c.operands);
    EXPECT_EQ(n.all, c.all) << ::testing::PrintToString(c.operands);
    EXPECT_EQ(n.numbers, c.numbers) << ::testing::PrintToString(c.operands);
  }
}

TEST(DocumentNumbers, RefusesBlanksSignsTrailingCharactersAndEmptyParts) {
  // Each string is passed as the only operand. "0" and "256" lie just outside the range, whose
  // top, 255, is accepted above, and "3-1" is a range that runs backwards.
  for (const char* bad : {" 1", "1 ", "+1", "-1", "1x", "0x1", "0", "256", "3-1", "1-", "-", "1,,2", ",1", "1,",
                          "", "1-2-3", "ALL", "１", "99999999999"}) {
    const std::vector<std::string> operands = {bad};
    EXPECT_THROW(ReadDocumentNumbers(operands), UsageError) << '"' << bad << '"';
  }
  // The second argument is the highest value accepted: with 9, "10" gives nothing while "09" gives
  // 9.
  EXPECT_FALSE(PlainNumber("\t2", 9));
  EXPECT_FALSE(PlainNumber("10", 9));
  EXPECT_EQ(PlainNumber("09", 9), 9);
}

}  // namespace
}  // namespace rovak::lwdisk
