#include "base/charset.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

#include "base/sjis.h"

namespace rovak {

namespace {
// One descriptor a direction, opened at its first use and kept for the run:
// a screen is converted a character at a time.
class Descriptor {
 public:
  Descriptor(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Descriptor() {
    if (cd_ != kNone) iconv_close(cd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  iconv_t get() const { return cd_; }
  static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);

 private:
  iconv_t cd_;
};

Descriptor& ToSjis() {
  thread_local Descriptor d("CP932", "UTF-8");
  return d;
}
Descriptor& FromSjis() {
  thread_local Descriptor d("UTF-8", "CP932");
  return d;
}

// Converts all of `in`; false when a byte has no character on the way.
bool Convert(Descriptor& d, std::string_view in, std::string& out) {
  iconv_t cd = d.get();
  if (cd == Descriptor::kNone) return false;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // a failure before leaves no state behind
  out.clear();
  char* src = const_cast<char*>(in.data());
  size_t left = in.size();
  char buf[1024];
  while (left > 0) {
    char* dst = buf;
    size_t room = sizeof buf;
    size_t r = iconv(cd, &src, &left, &dst, &room);
    out.append(buf, dst - buf);
    if (r == static_cast<size_t>(-1) && errno != E2BIG) return false;
  }
  return true;
}

}  // namespace

std::string Sjis(std::string_view utf8) {
  std::string out;
  if (!Convert(ToSjis(), utf8, out))
    throw std::logic_error("text without a Shift-JIS form: " + std::string(utf8));
  return out;
}

std::string SjisToUtf8(std::string_view sjis) {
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
