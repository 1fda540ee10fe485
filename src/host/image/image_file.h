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

// Reads a whole file; throws ImageError naming it.
std::vector<uint8_t> ReadWholeFile(const std::string& path);
// Writes a file so that it holds either its old bytes or all the new ones:
// a new file beside it, flushed, then renamed over it.
void ReplaceFile(const std::string& path, const std::vector<uint8_t>& bytes, bool mustBeNew = false);

}  // namespace rovak
