// Fuzz target of the image codecs: every codec of the table over the same bytes.
#include "codec_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const rovak::ImageCodec& codec : rovak::ImageCodecs()) rovak::fuzz::FuzzCodec(codec, data, size);
  return 0;
}
