// The converter over a full text buffer, against iconv(3) on the same text as
// the reference: Shift-JIS to EUC-JP, and code page 932 to UTF-16.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "docdisk/codes.h"
#include "convert/converter.h"
#include "screens/run_state.h"
#include "base/charset.h"

namespace {

// Times whole passes over one shared Shift-JIS text and ends with a ratio for each reference.
// Every benchmark reports the bytes it processed, the library turns them into a rate,
// RatioReporter keeps that rate under the benchmark's function name, and main looks it up by the
// same name as a string. Renaming a benchmark function without its string in main therefore drops
// the ratio line without an error.
constexpr size_t kTextBytes = 45047;  // the longest text the loader takes whole

// Mixed Japanese text: full-width kana and kanji, half-width katakana, ASCII
// and line feeds, cut to kTextBytes on a character boundary.
std::string MixedText() {
  const std::string lines[] = {
      rovak::Sjis("吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。\n"),
      rovak::Sjis("ﾃｷｽﾄﾌｧｲﾙを文書に変換します。Version 0.1 (c) 2024, 45047 bytes.\n"),
      rovak::Sjis("　漢字・ひらがな・カタカナ、そして ASCII: The quick brown fox jumps over the lazy dog.\n"),
      rovak::Sjis("ｶﾞｷﾞｸﾞｹﾞｺﾞ ｱｲｳｴｵ 1234567890 !\"#$%&'()*+,-./ 全角英数ＡＢＣ１２３\n"),
  };
  std::string text;
  for (size_t i = 0; text.size() < kTextBytes; ++i) text += lines[i % 4];
  size_t at = 0;
  // Steps by whole characters, since a cut at a fixed byte could split a two-byte one. The walk
  // ends at 45047, or at 45046 when a two-byte character would straddle the end; the second resize
  // then pads with a single 'x', so the size is exact either way.
  while (at + (rovak::IsSjisLead(static_cast<uint8_t>(text[at])) ? 2 : 1) <= kTextBytes)
    at += rovak::IsSjisLead(static_cast<uint8_t>(text[at])) ? 2 : 1;
  text.resize(at);
  text.resize(kTextBytes, 'x');
  return text;
}

const std::string& Text() {
  static const std::string text = MixedText();
  return text;
}

class NoConsole : public rovak::Console {
 public:
  void Write(std::string_view) override {}
  uint8_t ReadKey() override { return 0x1B; }
  void ReadFunctionKeys(rovak::FunctionKeyTable&) override {}
  void WriteFunctionKeys(const rovak::FunctionKeyTable&) override {}
};

void BM_ConvertUnits(benchmark::State& state) {
  NoConsole console;
  rovak::FixedClock clock = rovak::ClockAt(2024, 1, 1);
  rovak::Run run(console, clock);
  run.textBuffer.reset(new uint8_t[rovak::kTextBufferSize]);
  std::memcpy(run.TextBuffer(), Text().data(), Text().size());
  // The mark sits right after the text, at index 45047, so the buffer must hold at least 45048
  // bytes.
  run.TextBuffer()[Text().size()] = rovak::EndOfTextMark;
  run.formatSettings.charsPerLine = 40;
  run.formatSettings.linesPerPage = 30;
  int units = 0;
  for (auto _ : state) {
    // Restarts inside the timed loop, so that each pass converts the text from its beginning.
    rovak::StartConversion(run.conversion);
    units = 0;
    // The increment runs before the test, so the unit that reports the end is counted too.
    for (int ended = 0; !ended; ++units) {
      ended = rovak::ConvertUnit(run.conversion, run.TextBuffer(), run.formatSettings, run.disk.drive.workBlock.data());
      benchmark::DoNotOptimize(run.disk.drive.workBlock.data());
      benchmark::ClobberMemory();
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Text().size()));
  state.counters["units"] = units;
}
BENCHMARK(BM_ConvertUnits);

// One iconv conversion of the whole text a pass, the descriptor opened once.
void IconvText(benchmark::State& state, const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    state.SkipWithError("iconv lacks the conversion");
    return;
  }
  std::string in = Text();
  // Twice the input is enough for both targets: a half-width katakana byte grows to two bytes in
  // EUC-JP, and any single-byte character to two in UTF-16.
  std::vector<char> out(in.size() * 2);
  for (auto _ : state) {
    // Null buffers put the descriptor back in its initial state, so no pass inherits anything from
    // the one before.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // iconv advances the pointers and lowers the counts it is given, so all four are set anew for
    // each pass.
    char* src = in.data();
    size_t srcLeft = in.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1)) {
      state.SkipWithError("iconv refused the text");
      break;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  iconv_close(cd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void BM_IconvSjisToEucJp(benchmark::State& state) { IconvText(state, "EUC-JP", "SHIFT_JIS"); }
BENCHMARK(BM_IconvSjisToEucJp);

void BM_IconvCp932ToUtf16(benchmark::State& state) { IconvText(state, "UTF-16LE", "CP932"); }
BENCHMARK(BM_IconvCp932ToUtf16);

// The console report, and the throughput of each benchmark kept for the
// ratio (the median when the runs are repeated).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")) continue;
      auto it = run.counters.find("bytes_per_second");
      // With repetitions, single runs are stored here too; the median is reported after them and
      // overwrites their value.
      if (it != run.counters.end()) rate[run.run_name.function_name] = it->second.value;
    }
  }
  std::map<std::string, double> rate;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto converter = reporter.rate.find("BM_ConvertUnits");
  const std::pair<const char*, const char*> references[] = {
      {"BM_IconvSjisToEucJp", "iconv Shift-JIS to EUC-JP"},
      {"BM_IconvCp932ToUtf16", "iconv CP932 to UTF-16"},
  };
  for (const auto& [name, label] : references) {
    auto reference = reporter.rate.find(name);
    // A benchmark that was filtered out or ended in an error has no rate, and its comparison is
    // left out.
    if (converter == reporter.rate.end() || reference == reporter.rate.end()) continue;
    // Above 1 the converter is the faster: 200 MB/s against 100 MB/s prints 2.00.
    std::printf("converter %.1f MB/s, %s %.1f MB/s, ratio %.2f\n", converter->second / 1e6, label,
                reference->second / 1e6, converter->second / reference->second);
  }
  benchmark::Shutdown();
  return 0;
}
