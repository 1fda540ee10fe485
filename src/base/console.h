// The console seam: what the program needs of a console, and the function-key table.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace rovak {

constexpr int kFunctionKeyTableSize = 386;
using FunctionKeyTable = std::array<uint8_t, kFunctionKeyTableSize>;

// Entries of the function-key table: F1-F10 and SHIFT+F1-F10 of 16 bytes,
// then the eleven editing keys of 6 bytes each.
namespace fkey {
constexpr int kEditingKeys = 320;
constexpr int kEditingEntry = 6;
constexpr int kRollUp = 320, kRollDown = 326, kIns = 332, kDel = 338, kUp = 344, kLeft = 350,
              kRight = 356, kDown = 362, kClr = 368, kHelp = 374, kHome = 380;
}  // namespace fkey

// Key codes the program tests.
namespace key {
constexpr uint8_t kBreak = 0x03;  // CTRL+C
constexpr uint8_t kBackspace = 0x08;
constexpr uint8_t kDown = 0x0A;
constexpr uint8_t kUp = 0x0B;
constexpr uint8_t kReturn = 0x0D;
constexpr uint8_t kEscape = 0x1B;
constexpr uint8_t kBell = 0x07;
}  // namespace key

// Shift-JIS text with the PC-98 escape sequences out, one key in without
// echo, and the function-key table.
class Console {
 public:
  virtual ~Console() = default;
  virtual void Write(std::string_view sjis) = 0;
  virtual uint8_t ReadKey() = 0;
  // The keys have run out (a script came to its end): every further key is ESC.
  virtual bool InputEnded() const { return false; }
  virtual void ReadFunctionKeys(FunctionKeyTable& table) = 0;
  virtual void WriteFunctionKeys(const FunctionKeyTable& table) = 0;
};

// The table a console holds before the program changes it: the editing keys
// as the keyboard sends them (INS ESC P, DEL ESC D, the arrows their control codes).
FunctionKeyTable DefaultFunctionKeys();

void SetStringField(uint8_t* field, int width, const char* text);

}  // namespace rovak
