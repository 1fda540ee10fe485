// The host's own options, in front of the program's file names and "/X" options.
#pragma once
#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/text_encoding.h"

namespace rovak {

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct HostCommandLine {
  std::array<std::string, 4> drive;  // the image of each floppy unit (letters B to E); empty when none
  std::array<int, 4> disk{1, 1, 1, 1};  // which disk of its file, from 1
  std::vector<std::string> programArguments;
  TextEncoding encoding = TextEncoding::Auto;
  bool help = false;
  bool version = false;
  std::optional<std::string> charset;  // --charset: the terminal's, over ROVAK_CHARSET and the locale
  bool smallTerminalOk = false;        // go on in a terminal smaller than the screens
};

// Throws UsageError with one line that says what is wrong.
HostCommandLine ParseHostCommandLine(const std::vector<std::string>& args);

std::string Usage();

}  // namespace rovak
