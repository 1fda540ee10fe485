// A fuzz target's own check: a failure ends the run as a finding.
#pragma once
#include <cstdio>
#include <cstdlib>

namespace rovak::fuzz {

inline void Require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
  }
}

}  // namespace rovak::fuzz
