// How the program ends from anywhere inside it.
#pragma once

namespace rovak {

// Thrown to end the program; main restores the console and returns the status.
struct ProgramEnd {
  int status;
};

// Exit statuses.
constexpr int kExitWritten = 0;
constexpr int kExitFailed = 1;

}  // namespace rovak
