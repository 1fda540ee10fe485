// Fuzz target of the imd image codec.
#include "codec_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return rovak::fuzz::FuzzCodec(*rovak::CodecByName("imd"), data, size);
}
