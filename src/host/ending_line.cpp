/*
 * Puts the end of a run into one line of text. EndingLine picks the sentence by RunReport::End and
 * fills it from the report and the drive images; a disk error goes to DiskErrorWords, which looks
 * at the image's file on the host to find the likeliest cause. Names and ids pass through Plain
 * before they enter the line, while the system calls get the path unchanged.
 */
#include "host/ending_line.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "convert/text_words.h"
#include "docdisk/layout.h"
#include "floppy/sector_device.h"

namespace rovak {

namespace {
using End = RunReport::End;

// Indexes `drives` directly, so `unit` must be 0 to 3. The -1 of a run that ended before a drive
// was chosen must not come here, and the endings possible that early do not name a drive.
std::string DriveName(int unit, const std::array<DriveImage, kDriveUnits>& drives) {
  const DriveImage& d = drives[unit];
  return std::string("drive ") + static_cast<char>('B' + unit) + " (" + Plain(d.path) +
         (d.disk > 1 ? ", disk " + std::to_string(d.disk) : "") + ")";
}

// "a.d88" gives ".", "/a.d88" gives "/" and "/x/a.d88" gives "/x". The root needs its own case, as
// cutting at the slash would leave an empty path.
std::string Folder(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string Cylinders(const std::vector<int>& cylinders) {
  std::string s;
  for (int c : cylinders) s += (s.empty() ? "" : ",") + std::to_string(c);
  return s;
}

std::string Document(const RunReport& r) {
  return "index No." + std::to_string(r.indexNumber) + ", id " + Plain(r.documentId) + ", cylinder" +
         (r.cylinders.size() == 1 ? " " : "s ") + Cylinders(r.cylinders) + ", " + std::to_string(r.pages) +
         (r.pages == 1 ? " page" : " pages");
}

// The failed transfer in words, with what to do about it.
std::string DiskErrorWords(const RunReport& r, const std::array<DriveImage, kDriveUnits>& drives) {
  // The unit is the one recorded with the failed transfer, not r.unit.
  const int unit = r.failed.driveUnit;
  const std::string path = Plain(drives[unit].path);
  const std::string drive = DriveName(unit, drives);
  // DriveStatus holds the status byte times 256, so 0x6000 gives 0x60. The variable does not hide
  // the namespace `status`, because a name before "::" is not looked up among variables.
  const uint8_t status = static_cast<uint8_t>(r.failed.status >> 8);
  char where[96];
  std::snprintf(where, sizeof where, "cylinder %d head %d sector %d gives status 0x%02X", r.failed.cylinder,
                r.failed.head, r.failed.sector, status);
  struct stat st {};
  // A drive that is not ready although its file exists falls through to the verdict or the general
  // line below.
  if (status == status::kNotReady && ::stat(drives[unit].path.c_str(), &st) != 0)
    return drive + ": there is no such file; nothing was written (lwdisk format " + path +
           " makes a blank LANWORD floppy image)";
  if (status == status::kWriteProtected) {
    // The causes are tried from the image inwards to the host: its own mark, then the file's
    // permission, then the folder's. The folder counts because the image is replaced by a new file
    // in it. A codec named in protectedBy must have a protectMark, which is read without a test.
    if (const ImageCodec* codec = drives[unit].protectedBy) {
      const std::string disk = drives[unit].disk > 1 ? " --disk " + std::to_string(drives[unit].disk) : "";
      return drive + ": the " + codec->title + " image is write-protected (" + codec->protectMark->what +
             "); nothing was written (lwdisk protect" + disk + " " + path + " off clears the mark)";
    }
    if (::access(drives[unit].path.c_str(), W_OK) != 0)
      return drive + ": the file is read-only; nothing was written (chmod u+w " + path + " makes it writable)";
    if (::access(Folder(drives[unit].path).c_str(), W_OK) != 0)
      return drive + ": its folder " + Plain(Folder(drives[unit].path)) +
             " is read-only, and the image is replaced by a new file there; nothing was written";
    return drive + ": the image cannot be written; nothing was written";
  }
  // A verdict on the whole disk explains more than the address of one sector, so it goes first.
  if (!drives[unit].verdict.empty()) return drive + ": " + Plain(drives[unit].verdict) + "; nothing was written";
  return drive + ": " + where + "; nothing was written (lwdisk check " + path + " looks the disk over)";
}
}  // namespace

// Replaces byte for byte, so "a\nb" becomes "a?b". The cast keeps bytes from 0x80 up, as in UTF-8
// names, from counting as negative and being replaced where char is signed.
std::string Plain(std::string s) {
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return s;
}

std::string EndingLine(const RunReport& r, const std::string& textFile,
                       const std::array<DriveImage, kDriveUnits>& drives, bool keysRanOut,
                       TerminalCharset charset) {
  const std::string text = Plain(textFile);
  switch (r.end) {
    case End::Written: {
      const std::string on = (r.newDocument ? " to " : " over the document on ") + DriveName(r.unit, drives) +
                             " as " + Document(r);
      // What became of the text's characters and where it ended, after what was written.
      std::string aboutText;
      // Empty parts are skipped, so a "; " never stands without words behind it.
      for (const std::string& words : {LostWords(r.text.lost, charset), EndWords(r.text), UnreadSlotsWords(r.unreadSlots)})
        if (!words.empty()) aboutText += "; " + words;
      if (!r.cut) return "rovak: wrote " + text + on + aboutText;
      return "rovak: " + text + " was cut: " + std::to_string(r.fileBytesWritten) + " of its " +
             std::to_string(r.fileBytes) + " bytes (" + std::to_string(r.linesWritten) + " lines) were written" +
             on + "; lwdisk put --split writes a long text as several documents" + aboutText;
    }
    case End::Cancelled:
      return std::string("rovak: cancelled") + (keysRanOut ? " (the keys on standard input ran out)" : "") +
             "; nothing was written";
    case End::CannotOpen: return "rovak: cannot read the text file " + text + "; nothing was written";
    case End::NoFreeSpace:
      return "rovak: " + DriveName(r.unit, drives) + ": the disk has no free cylinder; nothing was written";
    case End::NoMemory: return "rovak: no memory for the text; nothing was written";
    case End::IndexFull:
      return "rovak: " + DriveName(r.unit, drives) + ": the index is full (" + std::to_string(lw::kLastWritableSlot) +
             " documents); nothing was written (lwdisk rm " + Plain(drives[r.unit].path) + " N frees a slot)";
    case End::SlotBeyond:
      return "rovak: " + DriveName(r.unit, drives) + ": index No." + std::to_string(r.indexNumber) +
             " lies beyond the " + std::to_string(lw::kLastWritableSlot) +
             " the program writes; nothing was written";
    case End::DiskError: return "rovak: " + DiskErrorWords(r, drives);
  }
  // Each enumerator returns from the switch above; this line serves only a value outside them.
  // With no default there, a compiler can warn when a new ending lacks its case.
  return "rovak: ended";
}

}  // namespace rovak
