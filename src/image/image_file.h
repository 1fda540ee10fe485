// A disk image file in a drive: locked for the run, its container read at its
// first use and each track when the run first asks for one of its sectors;
// replaced at once by a new file only when the run ends normally, the new
// file the old one's bytes with the written tracks encoded again.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "image/codecs.h"
#include "image/image_device.h"

namespace rovak {

// How a run holds an image. A reader shares it with every other reader and
// reads it even while a writer holds it: a writer only ever replaces the file
// whole, so the file a reader opened stays one whole disk. A writer holds it
// alone, waiting up to `waitSeconds` for the other holders to let go.
struct ImageLock {
  bool shared = false;
  int waitSeconds = 0;
};

// What a replace tells besides that it is done.
struct Replaced {
  // The old file's other names (hard links), which keep the old bytes.
  unsigned otherNames = 0;
};
// "a.d88: its 1 other name (a hard link) keeps the old image"; empty when it has none.
std::string OtherNamesNote(const std::string& shown, const Replaced& replaced);

class ImageFile {
 public:
  // Opens and locks the image: a second writer on it is refused here, with an
  // ImageError of one line that names the file and the fault. A shared lock
  // opens the file read-only. The container is read when its drive is first
  // used, a track when it is first read; a fault found then comes as an
  // ImageError of the same kind. A file that does not exist gives a drive
  // without a disk. `disk` chooses one of the disks a D88 file may hold.
  static std::unique_ptr<ImageFile> Open(const std::string& path, int disk = 1, ImageLock lock = {});
  ~ImageFile();
  ImageFile(const ImageFile&) = delete;
  ImageFile& operator=(const ImageFile&) = delete;

  SectorDevice& device() { return drive_; }
  const std::string& path() const { return path_; }
  int disk() const { return disk_; }
  // These read the image if it is not read yet; image() is nullptr for a
  // drive without a disk, codec() too.
  const ImageCodec* codec();
  ImageDevice* image();
  // Reads every track, for what looks at the whole disk: a broken track
  // throws its ImageError here.
  void ReadEveryTrack();
  // How many disks the file holds (0 when there is no file).
  int Disks();
  // Another disk of the same file in the drive; refused once a sector is written.
  void ChooseDisk(int disk);
  bool Changed() const;
  // Replaces the file with the written image; nothing happens when no sector
  // was written and the write-protect mark is as it was.
  Replaced Commit();

 private:
  // The drive the program sees: it reads the image at its first transfer.
  class Drive : public SectorDevice {
   public:
    explicit Drive(ImageFile& file) : file_(file) {}
    uint8_t Read(const SectorAddress& at, Density density, std::span<uint8_t> data) override;
    uint8_t Write(const SectorAddress& at, Density density, std::span<const uint8_t> data) override;

   private:
    ImageFile& file_;
  };

  ImageFile() : drive_(*this) {}
  void Load();
  void Decode();
  // What `read` gives; a codec's fault as the file's broken image.
  template <typename Read>
  auto Broken(Read read) -> decltype(read()) {
    try {
      return read();
    } catch (const ImageError& e) {
      throw ImageError(path_ + ": broken " + codec_->name + " image: " + e.what());
    }
  }
  std::string path_;    // as given, for messages
  std::string target_;  // the file it names, links followed
  int fd_ = -1;
  int disk_ = 1;
  int disks_ = 0;
  bool readOnly_ = false;
  bool loaded_ = false;
  bool protectedAtOpen_ = false;  // the image's write-protect mark as the file has it
  const ImageCodec* codec_ = nullptr;
  std::shared_ptr<ImageSource> source_;
  std::unique_ptr<ImageDevice> image_;
  Drive drive_;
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
// Throws ImageError naming `shown`, and the holder where the system tells it,
// when another run holds the file longer than the lock waits. A shared lock
// that a writer holds against it is not waited for: the file is opened
// read-only and read as it is.
LockedFile OpenLocked(const std::string& file, const std::string& shown, ImageLock lock = {});

// The program and process that hold a lock on the file open as `fd`, as
// "rovak, process 4242"; empty when the system does not tell.
std::string LockHolder(int fd);

namespace testing {
// Called between opening a file and locking it; a test sets it to widen that moment.
inline void (*pauseBeforeLock)() = nullptr;
// Makes a replace take the way of folders without unnamed files.
inline bool noUnnamedFiles = false;
// Makes a replace meet a file system that keeps no owner, as FAT.
inline bool refuseOwner = false;
// Called once the new file is written and flushed, before it takes the image's name.
inline void (*duringReplace)() = nullptr;
}  // namespace testing

// Reads a whole file; throws ImageError naming it.
std::vector<uint8_t> ReadWholeFile(const std::string& path);
// Writes a file so that it holds either its old bytes or all the new ones:
// a new file beside it, flushed, then renamed over it. The caller holds the
// file's lock: new files that killed runs left beside it are removed first.
// An ending signal (TERM, INT, HUP, QUIT) waits for it; one that came
// meanwhile ends nothing once the file is replaced, and ends the run when the
// replace fails.
Replaced ReplaceFile(const std::string& path, const std::vector<uint8_t>& bytes, bool mustBeNew = false);
// The same with the new file in pieces, the copied ones from `from`.
Replaced ReplaceFile(const std::string& path, const NewFile& bytes, const ImageSource* from, bool mustBeNew = false);
// For the programs: once a file is replaced the run is finished but for its
// report, and the ending signals wait from then on until the program ends.
void HoldEndSignalsOnceReplaced();

}  // namespace rovak
