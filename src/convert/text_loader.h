#pragma once
namespace rovak {
struct Run;
constexpr int kTextLimit = 45048;  // bytes stored before the text is cut
void LoadTextFile(Run& run);
}  // namespace rovak
