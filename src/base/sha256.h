// SHA-256 (FIPS 180-4), for the manifests lwdisk get writes.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace rovak {

class Sha256 {
 public:
  Sha256();
  void Add(std::span<const uint8_t> bytes);
  void Add(const std::string& bytes);
  // The digest as 64 lowercase hex digits, as sha256sum prints it; the hash takes no more bytes after.
  std::string Hex();

 private:
  void Block(const uint8_t* p);
  std::array<uint32_t, 8> h_;
  std::array<uint8_t, 64> buffer_{};
  size_t filled_ = 0;
  uint64_t length_ = 0;
};

std::string Sha256Hex(const std::string& bytes);

}  // namespace rovak
