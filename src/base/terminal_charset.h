// The character set a terminal takes, how it is chosen, and Shift-JIS carried to it.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace rovak {

enum class TerminalCharset { Utf8, EucJp, Sjis };

// "utf-8", "euc-jp" or "sjis" (case and "-" or "_" aside; also "utf8",
// "eucjp", "shift_jis", "cp932"); nullopt for anything else.
std::optional<TerminalCharset> ParseTerminalCharset(std::string_view name);

// The locale's, after setlocale(LC_CTYPE, ""): an EUC-JP codeset gives
// EUC-JP, a Shift-JIS one (SJIS, CP932, SHIFT_JIS) the bytes as they are, and
// every other UTF-8, the C and POSIX locales among them: nothing else can show Japanese there.
TerminalCharset LocaleCharset();

// The option's value if given, else ROVAK_CHARSET's, else the locale's.
// Throws std::invalid_argument with a line naming the bad value.
TerminalCharset ChooseTerminalCharset(const std::optional<std::string>& option);

// One Shift-JIS character (or a single byte) in the terminal's charset; ""
// when it has no character there.
std::string SjisCharForTerminal(std::string_view sjis, TerminalCharset charset);

// Shift-JIS text for a terminal; a byte with no character becomes one "?" per byte.
std::string SjisForTerminal(std::string_view sjis, TerminalCharset charset);

}  // namespace rovak
