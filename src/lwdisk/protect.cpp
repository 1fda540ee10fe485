// lwdisk protect: an image's own write-protect mark, set, cleared or told.
#include "image/image_file.h"
#include "lwdisk/commands.h"

namespace rovak::lwdisk {

namespace {
std::string State(bool on) { return on ? "write-protected" : "not write-protected"; }
}  // namespace

// `on` has three states: empty asks for the mark, true sets it and false clears it.
int Protect(const Options& opt, Output& o) {
  const std::string& path = opt.files[0];
  std::optional<bool> on;
  if (opt.files.size() > 1) {
    const std::string& state = opt.files[1];
    if (state != "on" && state != "off") throw UsageError{"protect takes on or off, not " + state};
    on = state == "on";
  }
  // This tests whether `on` holds a value, not which one, so "off" opens the image for writing as
  // "on" does; a question only reads.
  auto file = OpenImage(path, opt, on ? Access::Write : Access::Read);
  const ImageCodec& codec = *file->codec();
  if (!codec.protectMark)
    throw Failure{path + ": " + codec.title + " images have no write-protect mark (chmod a-w " + path +
                  " keeps the file from being written)"};
  // A reference into the open image, so the assignment below changes what Commit writes.
  bool& mark = file->image()->image().writeProtected;
  const std::string name = DiskName(*file);
  // "on" for a disk already marked changes nothing, so Commit is not called and the file is not
  // rewritten.
  if (on && mark != *on) {
    mark = *on;
    NoteOtherNames(path, file->Commit(), o);
  }
  // --quiet silences a change but not a question, whose answer is the whole point of the run. The
  // state told is the one after any change.
  if (!on || !opt.Has("quiet")) o.out += name + ": " + State(mark) + "\n";
  return 0;
}

namespace {
std::string About() {
  return "Sets (on) or clears (off) the image's own write-protect mark, which\n"
         "rovak and every lwdisk command that writes obey as a drive obeys a\n"
         "floppy's tab; without on or off, says whether it is set. The marks are\n"
         "a D88 header's write-protect byte (each disk of a D88 file has its own:\n"
         "--disk) and an HFE header's write_allowed byte; IMD and raw images have\n"
         "none.\n";
}
const OptionSpec kOptions[] = {kDiskOption, kWaitOption, kQuietOption};
}  // namespace

const CommandSpec kProtectCommand{"protect", "IMAGE [on|off]", "set or clear an image's write-protect mark", About,
                                  kOptions, 1, 2, Protect};

}  // namespace rovak::lwdisk
