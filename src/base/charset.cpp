#include "base/charset.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "base/iconv.h"
#include "base/sjis.h"

namespace rovak {

namespace {
// One descriptor a direction, opened at its first use and kept for the run:
// a screen is converted a character at a time.
Iconv& ToSjis() {
  thread_local Iconv d("CP932", "UTF-8");
  return d;
}
Iconv& FromSjis() {
  thread_local Iconv d("UTF-8", "CP932");
  return d;
}

// Converts all of `in`; false when a byte has no character on the way.
bool Convert(Iconv& d, std::string_view in, std::string& out) {
  d.Reset();  // a failure before leaves no state behind
  out.clear();
  const char* src = in.data();
  size_t left = in.size();
  return d.Run(src, left, out);
}

// ASCII reads the same in both codes: no conversion, and no module to load for it.
bool Ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; });
}

}  // namespace

std::string Sjis(std::string_view utf8) {
  if (Ascii(utf8)) return std::string(utf8);
  std::string out;
  if (!Convert(ToSjis(), utf8, out))
    throw std::logic_error("text without a Shift-JIS form: " + std::string(utf8));
  return out;
}

std::string SjisToUtf8(std::string_view sjis) {
  if (Ascii(sjis)) return std::string(sjis);
  std::string out;
  if (Convert(FromSjis(), sjis, out)) return out;
  // Character by character, so that each byte without a character shows as "?".
  out.clear();
  for (size_t i = 0; i < sjis.size();) {
    size_t n = SjisCharLength(sjis, i);
    std::string one;
    if (Convert(FromSjis(), sjis.substr(i, n), one))
      out += one;
    else if (n == 2 && Convert(FromSjis(), sjis.substr(i, 1), one))
      out += one, n = 1;
    else
      out.append(n, '?');
    i += n;
  }
  return out;
}

}  // namespace rovak
