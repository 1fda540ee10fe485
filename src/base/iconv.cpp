#include "base/iconv.h"

#include <cerrno>

namespace rovak {

namespace {
// Converts from `src` through a buffer on the stack, handing each piece of
// output to `take`.
template <typename Take>
bool Convert(iconv_t cd, const char*& src, size_t& left, Take take) {
  char buffer[4096];
  while (left > 0) {
    char* dst = buffer;
    size_t room = sizeof buffer;
    char* in = const_cast<char*>(src);  // iconv's signature; it does not write there
    const size_t r = iconv(cd, &in, &left, &dst, &room);
    src = in;
    take(buffer, static_cast<size_t>(dst - buffer));
    if (r == static_cast<size_t>(-1) && errno != E2BIG) return false;
  }
  return true;
}
}  // namespace

bool Iconv::Run(const char*& src, size_t& left, std::string& out) {
  if (!valid()) return false;
  return Convert(cd_, src, left, [&](const char* piece, size_t n) { out.append(piece, n); });
}

bool Iconv::Converts(std::string_view in) {
  if (!valid()) return false;
  const char* src = in.data();
  size_t left = in.size();
  return Convert(cd_, src, left, [](const char*, size_t) {});
}

}  // namespace rovak
