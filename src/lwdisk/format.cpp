// lwdisk format: a blank LANWORD disk.
#include <algorithm>

#include "base/charset.h"
#include "base/sjis.h"
#include "base/text_encoding.h"
#include "docdisk/codes.h"
#include "docdisk/layout.h"
#include "lwdisk/commands.h"

namespace rovak::lwdisk {

namespace {
// A volume record with `name` (the image's name too) and a count of 0, a map with only the system
// cylinder in use, an empty index. Every other sector holds the format filler.
DiskImage BlankDisk(const std::string& name) {
  DiskImage image = FormattedImage();
  image.name = name;  // a D88 file's name field
  DriveState drive;
  // Puts one record into its sector on the system cylinder. The record goes into the drive's work
  // block first, because ViewToDisk converts from `view` into sectorBuffer, and that buffer is
  // what the sector gets.
  auto put = [&](lw::SectorPlace at, const Record& view) {
    ImageTrack* track = FindTrack(image, lw::kSystemCylinder, at.head);
    for (auto& s : track->sectors)
      if (s.r == at.sector) {
        std::copy(view.begin(), view.end(), drive.workBlock.begin());
        drive.view = drive.workBlock.data();
        ViewToDisk(drive, 0, kRecordSize);
        DiskImage::SetData(*track, s, std::span(drive.sectorBuffer).first(kRecordSize));
      }
  };
  // Every sector of the system cylinder gets an empty record first; the volume record and the map
  // are put afterwards, or this loop would wipe them.
  for (int h = 0; h < lw::kHeads; ++h)
    for (int s = 1; s <= lw::kSectorsPerTrack; ++s) put({static_cast<uint16_t>(h), static_cast<uint16_t>(s)}, {});
  Record volume{};
  PutVolumeName(volume, name);
  PutDocumentCount(volume, 0);
  put(lw::kVolumeRecordPlace, volume);
  CylinderMap map;
  // The system cylinder is marked as wholly used, which keeps it from counting as free. The mark
  // has to be set before EncodeCylinderMap, since map.image is what goes to the disk.
  map.word[lw::kSystemCylinder] = lw::kAllUnits;
  EncodeCylinderMap(map);
  put(lw::kCylinderMapPlace, map.image);
  return image;
}
}  // namespace

std::string TypeHelp() { return "the image format: " + FormatNames(", ") + " (else by IMAGE's extension)"; }
int Format(const Options& opt, Output& o) {
  const std::string& path = opt.files[0];
  const ImageCodec& codec = TargetCodec(opt, path);
  std::string name = FileNameToSjis(opt.Value("name").value_or("DISK"));
  // The length is counted in Shift-JIS bytes, after the conversion, and a name that SafeText would
  // alter is refused, not changed.
  if (name.empty() || name.size() > static_cast<size_t>(lw::volume::kNameSize) || SafeText(name) != name ||
      std::any_of(name.begin(), name.end(), [](char c) {
        // Of the bytes from 0x80 up only 0xA1 to 0xDF, the half-width katakana, are whole
        // characters in Shift-JIS; 0x82, which opens a two-byte character, is refused. The cast
        // matters where char is signed.
        return static_cast<uint8_t>(c) >= 0x80 && !(static_cast<uint8_t>(c) >= 0xA1 && static_cast<uint8_t>(c) <= 0xDF);
      }))
    throw UsageError{"the volume name is 1 to 4 single-byte characters"};
  // The whole file is built in memory before WriteImageFile is entered, so a failure to encode it
  // leaves an existing file as it was.
  WriteImageFile(path, FileOf(codec, BlankDisk(name)), opt, o);
  // With "-" the image itself goes to standard output, and this line would end up among its bytes.
  if (!opt.Has("quiet") && !IsStandardStream(path)) o.out += path + ": a blank LANWORD disk (" + codec.name + ")\n";
  return 0;
}

namespace {
std::string About() {
  return "Makes a blank LANWORD disk: the volume NAME (up to 4 single-byte\n"
         "characters, default DISK), no documents, every document cylinder free.\n"
         "rovak reads and writes it; it is meant for trying rovak out and for\n"
         "tests. The type is --type (" + FormatNames(", ") + "), else IMAGE's extension\n"
         "(" + FormatExtensions() + ").\n"
         "A D88 file's name field carries the volume name. An existing file is\n"
         "left alone unless --force is given. IMAGE \"-\" writes the image to\n"
         "standard output (--type says its format).\n";
}
const OptionSpec kOptions[] = {
    kTypeOption,
    {"name", 0, "NAME", "the volume name (default DISK)"},
    kForceOption,
    kWaitOption,
    kQuietOption,
};
}  // namespace

// Exactly one operand is allowed, which is why Format may take files[0] without a test.
const CommandSpec kFormatCommand{"format", "IMAGE", "make a blank LANWORD disk", About, kOptions, 1, 1, Format};

}  // namespace rovak::lwdisk
