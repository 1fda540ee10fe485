/*
 * Gives the codecs one way to read an old image, from memory or a descriptor, and builds the new
 * image as an ordered list of pieces. Copy, Add, AddView and AddMade append to that list; Bytes or
 * WriteTo then walks it front to back, so the order of the calls is the order of the bytes in the
 * file. WriteTo gathers small pieces in a buffer and hands long copies to the kernel, falling back
 * to reads and writes. Failures surface as ImageError.
 */
#include "image/file_bytes.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace rovak {

namespace {
// Reads errno when called, so it has to follow the failed call before anything else can change it.
std::string Errno() { return std::strerror(errno); }

class Memory : public ImageSource {
 public:
  explicit Memory(std::vector<uint8_t> bytes) : ImageSource(bytes.size()), bytes_(std::move(bytes)) {}
  void ReadAt(uint64_t offset, std::span<uint8_t> into) const override {
    // Comparing against what is left after `offset` avoids a sum that could wrap. With 10 bytes,
    // offset 8 and 4 wanted, 2 are left and the read throws; the first test keeps the subtraction
    // from going below zero.
    if (offset > bytes_.size() || bytes_.size() - offset < into.size())
      throw ImageError("cannot read " + std::to_string(into.size()) + " bytes at offset " + std::to_string(offset) +
                       ": the file has " + std::to_string(bytes_.size()));
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), into.size(), into.begin());
  }

 private:
  std::vector<uint8_t> bytes_;
};

class File : public ImageSource {
 public:
  File(int fd, uint64_t size) : ImageSource(size), fd_(fd) {}
  void ReadAt(uint64_t offset, std::span<uint8_t> into) const override {
    size_t done = 0;
    while (done < into.size()) {
      // pread may give fewer bytes than asked, so the loop goes on from `done`. It leaves the
      // descriptor's own position alone.
      ssize_t n = ::pread(fd_, into.data() + done, into.size() - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw ImageError("cannot read: " + Errno());
      if (n == 0) throw ImageError("cannot read: the file is shorter than it was");
      done += static_cast<size_t>(n);
    }
  }
  int fd() const override { return fd_; }

 private:
  int fd_;
};

[[noreturn]] void Fail(const std::string& path, const std::string& what) { throw ImageError(path + ": " + what); }

void WriteAll(int fd, std::span<const uint8_t> bytes, const std::string& path) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail(path, "cannot write: " + Errno());
    if (n == 0) Fail(path, "cannot write: the file system took no more bytes");
    done += static_cast<size_t>(n);
  }
}

// A range of the old file read and written, where the kernel does not copy it.
void CopyThrough(int to, const ImageSource& old, uint64_t from, uint64_t size, const std::string& path) {
  constexpr size_t kChunk = 64 * 1024;
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min<uint64_t>(size, kChunk)));
  while (size > 0) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(size, buffer.size()));
    try {
      old.ReadAt(from, std::span(buffer).first(n));
    } catch (const ImageError& e) {
      Fail(path, e.what());
    }
    WriteAll(to, std::span(buffer).first(n), path);
    from += n;
    size -= n;
  }
}

// copy_file_range from the old file; false, nothing copied, when this pair of
// files does not take it (another file system, an old kernel).
bool CopyByKernel(int to, int from, uint64_t offset, uint64_t size, const std::string& path) {
  // True until some bytes have been copied. After that the same errors throw, because a caller
  // starting the range over would write its beginning twice.
  bool first = true;
  while (size > 0) {
    off_t in = static_cast<off_t>(offset);
    // The old file is read at `in`, without moving its position, while the null makes the new
    // file's position advance as write does. Both kinds of output can therefore follow each other
    // on `to`.
    ssize_t n = ::copy_file_range(from, &in, to, nullptr, static_cast<size_t>(size), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && first && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP))
      return false;
    if (n < 0) Fail(path, "cannot write: " + Errno());
    if (n == 0) Fail(path, "cannot write: the old file is shorter than it was");
    first = false;
    offset += static_cast<uint64_t>(n);
    size -= static_cast<uint64_t>(n);
  }
  return true;
}
}  // namespace

std::vector<uint8_t> ImageSource::Read(uint64_t offset, size_t size) const {
  // A container's headers and track table lie in the head, read once already.
  if (headRead_ && offset <= head_.size() && size <= head_.size() - offset)
    return {head_.begin() + static_cast<std::ptrdiff_t>(offset),
            head_.begin() + static_cast<std::ptrdiff_t>(offset + size)};
  std::vector<uint8_t> bytes(size);
  ReadAt(offset, bytes);
  return bytes;
}

std::span<const uint8_t> ImageSource::Head() const {
  if (!headRead_) {
    // headRead_ is still false here, so Read goes to the file and not to the empty head_. The flag
    // is set only after success; a read that throws is tried again at the next call.
    head_ = Read(0, static_cast<size_t>(std::min<uint64_t>(size_, kHeadBytes)));
    headRead_ = true;
  }
  return head_;
}

std::shared_ptr<ImageSource> MemorySource(std::vector<uint8_t> bytes) {
  return std::make_shared<Memory>(std::move(bytes));
}

std::shared_ptr<ImageSource> FileSource(int fd, uint64_t size) { return std::make_shared<File>(fd, size); }

void NewFile::Copy(uint64_t from, uint64_t size) {
  if (size == 0) return;
  // Copy(0, 20) and then Copy(20, 492) become one piece of 512 bytes from 0. A piece of another
  // kind in between prevents the join, as its bytes belong between the two.
  if (!pieces.empty() && pieces.back().Copied() && pieces.back().from + pieces.back().size == from) {
    pieces.back().size += size;
    return;
  }
  pieces.push_back({from, size, {}, {}, {}});
}

void NewFile::Add(std::vector<uint8_t> bytes) {
  // A piece with neither bytes, view nor maker counts as copied from the old file, so an empty one
  // must not enter the list.
  if (bytes.empty()) return;
  const uint64_t size = bytes.size();
  pieces.push_back({0, size, std::move(bytes), {}, {}});
}

void NewFile::AddView(std::span<const uint8_t> bytes) {
  if (!bytes.empty()) pieces.push_back({0, bytes.size(), {}, bytes, {}});
}

void NewFile::AddMade(std::function<std::vector<uint8_t>()> make) { pieces.push_back({0, 0, {}, {}, std::move(make)}); }

std::vector<uint8_t> NewFile::Bytes(const ImageSource* old) const {
  std::vector<uint8_t> out;
  for (const Piece& p : pieces) {
    const size_t at = out.size();
    if (p.make) {
      const std::vector<uint8_t> made = p.make();
      out.insert(out.end(), made.begin(), made.end());
    } else if (p.Copied()) {
      out.resize(at + static_cast<size_t>(p.size));
      // `old` is used only for copied pieces and may be null when there are none.
      old->ReadAt(p.from, std::span(out).subspan(at));
    } else {
      out.insert(out.end(), p.Own().begin(), p.Own().end());
    }
  }
  return out;
}

void NewFile::WriteTo(int fd, const ImageSource* old, const std::string& path) const {
  bool kernel = old && old->fd() >= 0 && !testing::plainCopies;
  // Pieces of their own and short copies (the gaps between an IMD file's
  // written tracks) gather into one write: a call each would cost more than
  // their bytes.
  constexpr uint64_t kGathered = 64 * 1024;
  std::vector<uint8_t> batch;
  auto flush = [&] {
    WriteAll(fd, batch, path);
    batch.clear();
  };
  for (const Piece& piece : pieces) {
    // Lives for one turn of the loop, so the bytes a maker gives are freed before the next piece
    // is made.
    Piece made;
    if (piece.make) {
      try {
        made.bytes = piece.make();
      } catch (const ImageError& e) {
        Fail(path, e.what());
      }
      made.size = made.bytes.size();
    }
    const Piece& p = piece.make ? made : piece;
    // Copies of up to 8192 bytes are gathered; longer ones go out on their own.
    if (!p.Copied() || p.size <= kGathered / 8) {
      // A batch of 60000 bytes and a piece of 8000 would pass 65536, so the batch goes out first
      // and the piece starts the next one.
      if (batch.size() + p.size > kGathered && !batch.empty()) flush();
      // The batch is empty by now, since a piece this large has just forced it out, so writing
      // directly keeps the file order. Only a piece with its own bytes can get here, as copies
      // this long take the other path.
      if (p.size > kGathered) {
        WriteAll(fd, p.Own(), path);
        continue;
      }
      const size_t at = batch.size();
      // Room for a whole batch at once: grown step by step it would take up to twice that.
      if (batch.capacity() == 0) batch.reserve(kGathered);
      if (!p.Copied()) {
        batch.insert(batch.end(), p.Own().begin(), p.Own().end());
        continue;
      }
      batch.resize(at + static_cast<size_t>(p.size));
      try {
        old->ReadAt(p.from, std::span(batch).subspan(at));
      } catch (const ImageError& e) {
        Fail(path, e.what());
      }
      continue;
    }
    // The copy below writes straight to `fd`, so bytes gathered earlier have to be there before
    // it.
    if (!batch.empty()) flush();
    if (kernel && CopyByKernel(fd, old->fd(), p.from, p.size, path)) continue;
    kernel = false;  // this pair of files takes no kernel copy: none of the pieces after
    // Starts at the beginning of the piece, which is right because CopyByKernel returns false only
    // when it has copied nothing.
    CopyThrough(fd, *old, p.from, p.size, path);
  }
  if (!batch.empty()) flush();
}

}  // namespace rovak
