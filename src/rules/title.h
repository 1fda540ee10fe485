// A new document's title: "変換", the file's base name and the time, in
// full-width characters.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/format_settings.h"

namespace rovak {

constexpr size_t kTitleBytes = sizeof(FormatSettings::title) - 1;  // 40

// Every single-byte character turned into its full-width form.
void ToFullWidth(std::string& text);
// Day, hour (counted from 1) and minute of the clock, two digits each: "DDHHMM".
std::string TitleTimeStamp(const Clock& clock);
// The part of a file name after its last colon, backslash or slash, of that its last 12 characters.
std::string BaseName(std::string_view nameSjis);
// Writes the title of a new document into `f.title`, padded with "　" to 40 bytes.
void MakeNewDocumentTitle(FormatSettings& f, std::string_view inputFileNameSjis, const Clock& clock);

}  // namespace rovak
