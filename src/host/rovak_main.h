#pragma once
#include <string>
#include <vector>

namespace rovak {

// The whole rovak command: host options, the images opened and locked, the
// run on the terminal at `inFd`/`outFd`, and the images written back only
// after a run that wrote a document. Messages for the user go to `errFd`.
int RovakMain(const std::vector<std::string>& args, int inFd, int outFd, int errFd);

}  // namespace rovak
