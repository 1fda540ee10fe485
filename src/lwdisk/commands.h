// The lwdisk commands, one file each.
#pragma once
#include "lwdisk/common.h"

namespace rovak::lwdisk {
int Format(const Options& o, Output& out);
int List(const Options& o, Output& out);
int Cat(const Options& o, Output& out);
int Get(const Options& o, Output& out);
int Check(const Options& o, Output& out);
int Convert(const Options& o, Output& out);
int Info(const Options& o, Output& out);
int Put(const Options& o, Output& out);
int Remove(const Options& o, Output& out);
}  // namespace rovak::lwdisk
