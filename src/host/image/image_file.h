// A disk image file in a drive: locked for the run, read whole at the start,
// written back whole and at once only when the run ends normally.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "host/image/codecs.h"
#include "host/image/image_device.h"

namespace rovak {

class ImageFile {
 public:
  // Opens, locks and decodes the image; throws ImageError with one line that
  // names the file and the fault. A file that does not exist gives a drive
  // without a disk.
  static std::unique_ptr<ImageFile> Open(const std::string& path);
  ~ImageFile();
  ImageFile(const ImageFile&) = delete;
  ImageFile& operator=(const ImageFile&) = delete;

  SectorDevice& device();
  const std::string& path() const { return path_; }
  const ImageCodec* codec() const { return codec_; }
  ImageDevice* image() { return image_.get(); }
  bool Changed() const;
  // Replaces the file with the written image; nothing happens when no sector was written.
  void Commit();

 private:
  ImageFile() = default;
  std::string path_;    // as given, for messages
  std::string target_;  // the file it names, links followed
  int fd_ = -1;
  const ImageCodec* codec_ = nullptr;
  std::unique_ptr<ImageDevice> image_;
  EmptyDrive empty_;
};

// An image file holds one disk of some 1.1 MB, or several in a D88 file; a
// file past 64 disks of 2 MB is none of these.
constexpr long long kMaxImageFileSize = 64LL * 2 * 1024 * 1024;

// The file a path names, links followed; the path itself when it names nothing.
std::string FollowLinks(const std::string& path);

// A regular file opened and locked for the run: read-write, or read-only where
// this user may not write it. fd is -1 when there is no file.
struct LockedFile {
  int fd = -1;
  bool readOnly = false;
};
// Opens and locks `file`, and then makes sure that the path still names the
// file locked: a run that held the lock meanwhile may have replaced it.
// Throws ImageError naming `shown` when the file is locked by another run.
LockedFile OpenLocked(const std::string& file, const std::string& shown);

namespace testing {
// Called between opening a file and locking it; a test sets it to widen that moment.
inline void (*pauseBeforeLock)() = nullptr;
// Makes a replace take the way of folders without unnamed files.
inline bool noUnnamedFiles = false;
}  // namespace testing

// Reads a whole file; throws ImageError naming it.
std::vector<uint8_t> ReadWholeFile(const std::string& path);
// Writes a file so that it holds either its old bytes or all the new ones:
// a new file beside it, flushed, then renamed over it.
void ReplaceFile(const std::string& path, const std::vector<uint8_t>& bytes, bool mustBeNew = false);

}  // namespace rovak
