#include "base/sjis.h"

#include <gtest/gtest.h>

#include "base/charset.h"

namespace rovak {
namespace {

TEST(SafeText, LetsOnlyWholeCharactersPass) {
  EXPECT_EQ(SafeText("AB\x1b]0;x\x07\x7f" + Sjis("文ｶﾅ")), "AB?]0;x??" + Sjis("文ｶﾅ"));
  // Bytes an 8-bit terminal could take for C1 controls pass only inside a whole character.
  EXPECT_EQ(SafeText("\x9b" "1m\x80\xa0\xfd\x81"), "?1m????");
  EXPECT_EQ(SafeText("\x81\x1b[m"), "??[m");
}

}  // namespace
}  // namespace rovak
