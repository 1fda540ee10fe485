// The bytes of an image file as the codecs see them: the old file read a piece
// at a time, and the new file as pieces of the old one and bytes of its own.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace rovak {

// A codec's "this is my format, but it is broken", and a file that does not read.
struct ImageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// An image file to read from: an open file, or bytes in memory (a test, a
// conversion's check).
class ImageSource {
 public:
  virtual ~ImageSource() = default;
  uint64_t size() const { return size_; }
  // Fills `into` from `offset`; throws ImageError when the file does not
  // give them (it is shorter than it was, or the read fails).
  virtual void ReadAt(uint64_t offset, std::span<uint8_t> into) const = 0;
  std::vector<uint8_t> Read(uint64_t offset, size_t size) const;
  // The first kHeadBytes bytes (fewer in a shorter file), read once: what the
  // codecs look at to claim the file.
  static constexpr size_t kHeadBytes = 4096;
  std::span<const uint8_t> Head() const;
  // The descriptor the kernel copies from, -1 for bytes in memory.
  virtual int fd() const { return -1; }

 protected:
  explicit ImageSource(uint64_t size) : size_(size) {}

 private:
  uint64_t size_;
  mutable std::vector<uint8_t> head_;
  mutable bool headRead_ = false;
};

// The bytes themselves.
std::shared_ptr<ImageSource> MemorySource(std::vector<uint8_t> bytes);
// An open file of `size` bytes; the descriptor stays the caller's, open while
// the source is used.
std::shared_ptr<ImageSource> FileSource(int fd, uint64_t size);

// A new image file: ranges of the old file, which the kernel copies, and the
// bytes of the tracks written, in file order.
struct NewFile {
  struct Piece {
    uint64_t from = 0, size = 0;  // of the old file, when the piece has no bytes of its own
    std::vector<uint8_t> bytes;
    std::span<const uint8_t> view;  // bytes the image holds, kept while the new file is written
    // Bytes made when the piece is written, and let go after: a track encoded
    // again that way is the only one held. Its size is known only then.
    std::function<std::vector<uint8_t>()> make;
    bool Copied() const { return bytes.empty() && view.empty() && !make; }
    std::span<const uint8_t> Own() const { return bytes.empty() ? view : std::span<const uint8_t>(bytes); }
  };
  std::vector<Piece> pieces;

  // A range of the old file; joined to the piece before when it follows on.
  void Copy(uint64_t from, uint64_t size);
  void Add(std::vector<uint8_t> bytes);
  // Bytes that `make` gives when they are written (and each time they are).
  void AddMade(std::function<std::vector<uint8_t>()> make);
  // Bytes the image holds (a written track's room), not copied: the image
  // must outlive the writing of the new file.
  void AddView(std::span<const uint8_t> bytes);
  // The whole new file in memory, the copies read from `old`.
  std::vector<uint8_t> Bytes(const ImageSource* old) const;
  // Writes the new file at `fd`'s position, the copies from `old` by
  // copy_file_range where it can; throws ImageError naming `path`.
  void WriteTo(int fd, const ImageSource* old, const std::string& path) const;
};

namespace testing {
// Copies read and written instead of by the kernel, for measuring the two.
inline bool plainCopies = false;
}  // namespace testing

}  // namespace rovak
