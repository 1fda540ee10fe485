// The one loop over iconv that every conversion of the program goes through.
#pragma once
#include <iconv.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace rovak {

// One conversion descriptor.
class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Iconv() {
    if (valid()) iconv_close(cd_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;

  // False when this system cannot convert between the two.
  bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Forgets the shift state a failure or an earlier text left.
  void Reset() {
    if (valid()) iconv(cd_, nullptr, nullptr, nullptr, nullptr);
  }

  // Converts from `src` as far as it goes, appending to `out`; false when it
  // stops at input that has no form in the target or is malformed (`src` then
  // points at it).
  bool Run(const char*& src, size_t& left, std::string& out);

  // Whether all of `in` converts, keeping none of the output.
  bool Converts(std::string_view in);

 private:
  iconv_t cd_;
};

}  // namespace rovak
