#include "base/charset.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

#include "base/sjis.h"

namespace rovak {

namespace {
// Converts all of `in`; false when a byte has no character on the way.
bool Convert(const char* to, const char* from, std::string_view in, std::string& out) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  out.clear();
  char* src = const_cast<char*>(in.data());
  size_t left = in.size();
  char buf[1024];
  bool ok = true;
  while (left > 0) {
    char* dst = buf;
    size_t room = sizeof buf;
    size_t r = iconv(cd, &src, &left, &dst, &room);
    out.append(buf, dst - buf);
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      ok = false;
      break;
    }
  }
  iconv_close(cd);
  return ok;
}

}  // namespace

std::string Sjis(std::string_view utf8) {
  std::string out;
  if (!Convert("CP932", "UTF-8", utf8, out))
    throw std::logic_error("text without a Shift-JIS form: " + std::string(utf8));
  return out;
}

std::string SjisToUtf8(std::string_view sjis) {
  std::string out;
  if (Convert("UTF-8", "CP932", sjis, out)) return out;
  // Character by character, so that each byte without a character shows as "?".
  out.clear();
  for (size_t i = 0; i < sjis.size();) {
    size_t n = SjisCharLength(sjis, i);
    std::string one;
    if (Convert("UTF-8", "CP932", sjis.substr(i, n), one))
      out += one;
    else if (n == 2 && Convert("UTF-8", "CP932", sjis.substr(i, 1), one))
      out += one, n = 1;
    else
      out.append(n, '?');
    i += n;
  }
  return out;
}

}  // namespace rovak
