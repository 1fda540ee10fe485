#include "base/iconv.h"

#include <cerrno>

namespace rovak {

bool Iconv::Run(const char*& src, size_t& left, std::string& out) {
  if (!valid()) return false;
  char buffer[4096];
  while (left > 0) {
    char* dst = buffer;
    size_t room = sizeof buffer;
    char* in = const_cast<char*>(src);  // iconv's signature; it does not write there
    const size_t r = iconv(cd_, &in, &left, &dst, &room);
    src = in;
    out.append(buffer, static_cast<size_t>(dst - buffer));
    if (r == static_cast<size_t>(-1) && errno != E2BIG) return false;
  }
  return true;
}

}  // namespace rovak
