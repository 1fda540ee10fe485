/*
 * Gives each TempDir its own folder under the system's temporary path, lets tests write byte-exact
 * files there, and deletes the folder with the object.
 */
#include "support/temp_dir.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace rovak::test {

TempDir::TempDir() {
  // mkdtemp overwrites the six X's in place, so it needs this writable buffer, and dir_ can be set
  // only afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "rovak-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  dir_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Restores owner access first, since a folder made read-only could not be emptied; the
  // error_code overloads keep filesystem errors from throwing here.
  std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ec);
  std::filesystem::remove_all(dir_, ec);
}

std::string TempDir::Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
  std::string path = Path(name);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return path;
}

std::string TempDir::Write(const std::string& name, const std::string& bytes) const {
  return Write(name, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace rovak::test
