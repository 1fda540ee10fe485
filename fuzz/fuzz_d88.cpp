// Fuzz target of the d88 image codec.
#include "codec_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return rovak::fuzz::FuzzCodec(*rovak::CodecByName("d88"), data, size);
}
