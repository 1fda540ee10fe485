// The geometry of a LANWORD floppy, written once: 77 cylinders of 2 heads,
// 26 sectors a track; the first track FM with 128-byte sectors, every other
// track MFM with 256-byte sectors. The sector I/O, the image drive and the
// image formats take it from here.
#pragma once
#include <cstddef>
#include <cstdint>

namespace rovak {

enum class Density : uint8_t { FM, MFM };

constexpr int kCylinders = 77;
constexpr int kHeads = 2;
constexpr int kSectorsPerTrack = 26;  // numbered 1 to 26

struct TrackFormat {
  Density density;
  int sectors;
  int lengthCode;  // N: 128 << N bytes a sector
  constexpr int SectorBytes() const { return 128 << lengthCode; }
  constexpr size_t TrackBytes() const { return static_cast<size_t>(sectors) * SectorBytes(); }
};

// Which track is recorded how, tracks counted cylinder × 2 + head.
struct TrackRun {
  int firstTrack, lastTrack;
  TrackFormat format;
};
constexpr TrackRun kTrackFormats[] = {
    {0, 0, {Density::FM, kSectorsPerTrack, 0}},
    {1, kCylinders * kHeads - 1, {Density::MFM, kSectorsPerTrack, 1}},
};

constexpr const TrackFormat& TrackFormatOf(int cylinder, int head) {
  const int track = cylinder * kHeads + head;
  for (const TrackRun& run : kTrackFormats)
    if (track >= run.firstTrack && track <= run.lastTrack) return run.format;
  return kTrackFormats[1].format;  // beyond the disk, as the tracks before it
}
constexpr Density TrackDensity(int cylinder, int head) { return TrackFormatOf(cylinder, head).density; }

// The sector a transfer in a density moves: each density has one sector size on this disk.
constexpr const TrackFormat& FormatOf(Density d) {
  return d == Density::FM ? kTrackFormats[0].format : kTrackFormats[1].format;
}
constexpr int SectorLengthCode(Density d) { return FormatOf(d).lengthCode; }
constexpr int SectorBytes(Density d) { return FormatOf(d).SectorBytes(); }

// Every sector's bytes one after another.
constexpr size_t DiskBytes() {
  size_t total = 0;
  for (const TrackRun& run : kTrackFormats)
    total += static_cast<size_t>(run.lastTrack - run.firstTrack + 1) * run.format.TrackBytes();
  return total;
}

}  // namespace rovak
