/*
 * Turns what the loader found out about a text into English phrases for the user. Each of the
 * three public functions gives an empty string when there is nothing to tell, so a caller can test
 * the result itself. Lost characters are named one by one through the helpers, which choose
 * between showing a character and giving its number; nothing here keeps state or prints.
 */
#include "convert/text_words.h"

#include <cstdio>

namespace rovak {

namespace {
// The leading byte tells the length, and each later byte carries six bits under 0x80. U+20BB7
// takes the last branch and gives F0 A0 AE B7. Surrogates are not refused here; Named asks
// Printable first.
std::string Utf8Of(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | c >> 6), s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | c >> 12), s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | c >> 18), s += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    s += static_cast<char>(0x80 | (c >> 6 & 0x3F)), s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

// Keeps out what would show nothing or disturb the line: control characters, private use,
// surrogates, and the zero-width and direction marks, which could reorder the words around them.
bool Printable(char32_t c) {
  const bool control = c < 0x20 || (c >= 0x7F && c < 0xA0);
  const bool privateUse = (c >= 0xE000 && c <= 0xF8FF) || c >= 0xF0000;
  const bool format = c == 0xFEFF || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
                      (c >= 0x2066 && c <= 0x2069) || (c >= 0xD800 && c <= 0xDFFF);
  return c != 0 && !control && !privateUse && !format;
}

// One lost character named: the character itself where the terminal can
// show it, its code point, or its code page code, or the byte that read as none.
std::string Named(const LostCharacter& l, TerminalCharset charset) {
  // The order of the tests matters: a byte that read as no character has no code point to show, so
  // it is settled first. A code page code is given only where its character cannot be printed.
  char code[32];
  std::string name;
  if (l.byte >= 0) {
    std::snprintf(code, sizeof code, "the byte 0x%02X", l.byte);
    name = code;
  } else if (l.code && !Printable(l.character)) {
    std::snprintf(code, sizeof code, "the code 0x%04X", l.code);
    name = code;
  } else {
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(l.character));
    name = charset == TerminalCharset::Utf8 && Printable(l.character) ? Utf8Of(l.character) + " (" + code + ")" : code;
  }
  return name + " on line " + std::to_string(l.line);
}
}  // namespace

std::string LostWords(const std::vector<LostCharacter>& lost, TerminalCharset charset) {
  if (lost.empty()) return "";
  const size_t n = lost.size();
  std::string s = std::to_string(n) + (n == 1 ? " character has" : " characters have") +
                  " no place on the disk and " + (n == 1 ? "was" : "were") + " written as " +
                  SjisForTerminal(kSjisSubstitute, charset) + ": ";
  // With five lost characters the first three are named and the line ends in "and 2 more".
  for (size_t i = 0; i < n && i < kLostNamed; ++i) s += (i ? ", " : "") + Named(lost[i], charset);
  if (n > kLostNamed) s += ", and " + std::to_string(n - kLostNamed) + " more";
  return s;
}

std::string EndWords(const LoadedText& text) {
  const std::string where =
      "the text ends at byte " + std::to_string(text.endByte) + " (line " + std::to_string(text.endLine) + ")";
  // The count includes the mark itself: a ^Z at byte 3456 of a 4000-byte file leaves 544, hence
  // "from it on" below.
  const std::string after = std::to_string(text.bytesAfter) + (text.bytesAfter == 1 ? " byte" : " bytes");
  switch (text.end) {
    case TextEnd::FileEnd: return "";
    case TextEnd::EndOfFileMark:
      return where + " at a ^Z, the end-of-file mark, and the " + after + " from it on were not read";
    case TextEnd::EndOfTextMark:
      return where + " at a 0xFF byte, the end mark of a Shift-JIS text, and the " + after +
             " from it on were not read";
    case TextEnd::ReadLimit:
      return where + ", where reading stops: a file is read up to " + std::to_string(kFileReadLimit >> 20) + " MiB";
  }
  return "";
}

std::string NotSjisWords(const std::string& file, const LoadedText& text) {
  // The loader sets notSjis only when the encoding was detected, not given, so the advice to name
  // one fits.
  if (!text.notSjis) return "";
  return file + " is not valid Shift-JIS and reads as no other encoding either; it was read as Shift-JIS "
                "(--encoding E names its encoding: " + std::string(kTextEncodingNames) + ")";
}

}  // namespace rovak
