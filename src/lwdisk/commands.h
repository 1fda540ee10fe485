// The lwdisk commands, one file each; each declares its options, operands and help.
#pragma once
#include "lwdisk/common.h"

namespace rovak::lwdisk {
extern const CommandSpec kFormatCommand;
extern const CommandSpec kListCommand;
extern const CommandSpec kInfoCommand;
extern const CommandSpec kCatCommand;
extern const CommandSpec kGetCommand;
extern const CommandSpec kGrepCommand;
extern const CommandSpec kPutCommand;
extern const CommandSpec kRemoveCommand;
extern const CommandSpec kProtectCommand;
extern const CommandSpec kCheckCommand;
extern const CommandSpec kConvertCommand;
extern const CommandSpec kImgCfgCommand;
extern const CommandSpec kPrintCommand;
extern const CommandSpec kPreviewCommand;
}  // namespace rovak::lwdisk
