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
  auto put = [&](lw::SectorPlace at, const Record& view) {
    ImageTrack* track = FindTrack(image, lw::kSystemCylinder, at.head);
    for (auto& s : track->sectors)
      if (s.r == at.sector) {
        std::copy(view.begin(), view.end(), drive.workBlock.begin());
        drive.view = drive.workBlock.data();
        ViewToDisk(drive, 0, kRecordSize);
        image.SetData(s, std::span(drive.sectorBuffer).first(kRecordSize));
      }
  };
  for (int h = 0; h < lw::kHeads; ++h)
    for (int s = 1; s <= lw::kSectorsPerTrack; ++s) put({static_cast<uint16_t>(h), static_cast<uint16_t>(s)}, {});
  Record volume{};
  PutVolumeName(volume, name);
  PutDocumentCount(volume, 0);
  put(lw::kVolumeRecordPlace, volume);
  CylinderMap map;
  map.word[lw::kSystemCylinder] = lw::kAllUnits;
  EncodeCylinderMap(map);
  put(lw::kCylinderMapPlace, map.image);
  return image;
}
}  // namespace

int Format(const Options& opt, Output& o) {
  const std::string& path = opt.files[0];
  const ImageCodec& codec = TargetCodec(opt, path);
  std::string name = FileNameToSjis(opt.name.value_or("DISK"));
  if (name.empty() || name.size() > static_cast<size_t>(lw::volume::kNameSize) || SafeText(name) != name ||
      std::any_of(name.begin(), name.end(), [](char c) {
        return static_cast<uint8_t>(c) >= 0x80 && !(static_cast<uint8_t>(c) >= 0xA1 && static_cast<uint8_t>(c) <= 0xDF);
      }))
    throw UsageError{"the volume name is 1 to 4 single-byte characters"};
  WriteImageFile(path, FileOf(codec, BlankDisk(name)), opt);
  o.out += path + ": a blank LANWORD disk (" + codec.name + ")\n";
  return 0;
}

}  // namespace rovak::lwdisk
