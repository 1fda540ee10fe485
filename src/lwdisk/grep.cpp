// lwdisk grep: the lines of standard documents that match an extended
// regular expression, over many images, in grep's conventions.
#include <regex.h>

#include <clocale>
#include <memory>

#include "base/charset.h"
#include "lwdisk/commands.h"
#include "lwdisk/disk_json.h"

namespace rovak::lwdisk {

namespace {
// grep's statuses.
constexpr int kFound = 0, kNotFound = 1, kTrouble = 2;

// The pattern, compiled and matched in UTF-8 whatever the locale: "." is one character.
class Pattern {
 public:
  Pattern(const std::string& pattern, bool fixed, bool ignoreCase) {
    locale_ = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    // regcomp reads the pattern's bytes by the thread's locale, so the switch has to come before
    // that call and last through it.
    Scope scope(locale_);
    std::string expression = pattern;
    if (fixed) {
      // A plain string goes through the same matcher with its special characters escaped: "a.b"
      // becomes "a\.b" and "1+1" becomes "1\+1".
      expression.clear();
      for (char c : pattern) {
        if (std::string_view("\\^$.[]|()*+?{}").find(c) != std::string_view::npos) expression += '\\';
        expression += c;
      }
    }
    // REG_NOSUB because a yes or no is enough, which is why Matches passes no match array.
    const int error = ::regcomp(&regex_, expression.c_str(), REG_EXTENDED | REG_NOSUB | (ignoreCase ? REG_ICASE : 0));
    if (error != 0) {
      char why[256];
      ::regerror(error, &regex_, why, sizeof why);
      if (locale_) ::freelocale(locale_);
      throw UsageError{"the pattern " + pattern + " does not read: " + why};
    }
  }
  ~Pattern() {
    ::regfree(&regex_);
    if (locale_) ::freelocale(locale_);
  }
  // The destructor releases regex_ and locale_, so a copy would release both a second time.
  Pattern(const Pattern&) = delete;
  Pattern& operator=(const Pattern&) = delete;

  bool Matches(const std::string& line) const {
    // The locale must be the one the pattern was compiled under, or a character of several bytes
    // could be matched byte by byte.
    Scope scope(locale_);
    return ::regexec(&regex_, line.c_str(), 0, nullptr, 0) == 0;
  }

 private:
  // The UTF-8 locale for the calls within it, the thread's own again after.
  struct Scope {
    // uselocale returns the locale it displaces, which the destructor puts back. If newlocale
    // failed, l is null: nothing is switched, before stays null and the destructor leaves the
    // thread alone.
    explicit Scope(locale_t l) : before(l ? ::uselocale(l) : static_cast<locale_t>(0)) {}
    ~Scope() {
      if (before) ::uselocale(before);
    }
    locale_t before;
  };
  regex_t regex_{};
  locale_t locale_ = static_cast<locale_t>(0);
};

// The document's lines in Shift-JIS, a line feed ending each.
std::vector<std::string> Lines(const std::string& text) {
  // "a\n\nb\n" gives "a", "" and "b". Empty lines are kept so that line numbers hold, a closing
  // line feed starts no further line, and empty text gives none.
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    // The second byte of a Shift-JIS character is 0x40 or above, so a byte search for the line
    // feed cannot cut a character in two.
    const size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}
}  // namespace

int Grep(const Options& opt, Output& o) {
  // The first operand is the pattern, so the images start at index 1. It is compiled before any
  // image is opened, and a bad one stops the command before there is output.
  const Pattern pattern(opt.files[0], opt.Has("fixed-strings"), opt.Has("ignore-case"));
  const bool json = opt.Has("json"), names = opt.Has("files-with-matches"), count = opt.Has("count"),
             numbers = opt.Has("line-number"), quiet = opt.Has("quiet");
  if (names && count) throw UsageError{"-l and -c exclude each other"};
  // Names and lines as ls shows them, unless --encoding says another charset.
  const TerminalCharset charset = opt.Value("encoding") ? TextCharset(opt) : o.charset;
  // Both gather over all images and decide the exit status at the end.
  bool found = false, trouble = false;
  std::vector<Json> objects;
  for (size_t i = 1; i < opt.files.size(); ++i) {
    const std::string& image = opt.files[i];
    // The try stands inside the loop so that an image that fails does not keep the next ones from
    // being searched.
    try {
      auto file = OpenImage(image, opt);
      for (int k : DisksToRead(opt, *file)) {
        file->ChooseDisk(k);
        const std::string name = DiskName(*file);
        DiskSession disk;
        const std::optional<Listing> v = ReadDiskListing(*file, disk, o);
        if (!v) {
          trouble = true;
          continue;
        }
        for (const DocumentRow& d : v->documents) {
          if (d.kind != DocumentKind::Standard) continue;  // no text to search
          // The text stays in Shift-JIS until it is used: each line is turned into UTF-8 for the
          // match, and separately into the output's charset for printing.
          const DocumentOut text = ReadDocumentOut(disk, d, opt, TerminalCharset::Sjis);
          if (!text.fault.empty()) {
            // A fault is reported but does not skip the document: whatever text came out is still
            // searched, and the trouble goes into the exit status.
            o.err += "lwdisk: " + name + ": " + text.fault + (text.partial ? "; searched as far as it reads" : "") + "\n";
            trouble = true;
          }
          const int number = d.entry.storedNumber;
          const std::string title = Trimmed(d.title);
          // Ends in a colon, ready for the line or the count to follow, as in "a.img:3:Letter:".
          // The -l output cuts that colon off again.
          const std::string where = name + ":" + std::to_string(number) + ":" + Shown(title, charset) + ":";
          auto object = [&] {
            Json j = {{"version", kJsonVersion}, {"image", file->path()}, {"disk", k}, {"index", number},
                      {"title", Shown(title, TerminalCharset::Utf8)}};
            return j;
          };
          int matches = 0;
          const std::vector<std::string> lines = Lines(text.text);
          for (size_t n = 0; n < lines.size(); ++n) {
            if (!pattern.Matches(SjisToUtf8(lines[n]))) continue;
            ++matches;
            found = true;
            // For -q one match settles the answer. This leaves the lines of this document; the
            // check after the catch blocks ends the loop over images.
            if (quiet) break;
            // -l and -c print once per document, after this loop, so here the matches are just
            // counted.
            if (names || count) continue;
            if (json) {
              Json j = object();
              j["line"] = n + 1;
              j["text"] = Shown(lines[n], TerminalCharset::Utf8);
              objects.push_back(std::move(j));
            } else {
              o.out += where + (numbers ? std::to_string(n + 1) + ":" : "") + Shown(lines[n], charset) + "\n";
            }
          }
          // What passes is -c, also with a count of 0, and -l with at least one match. Plain
          // matches were already written line by line.
          if (quiet || (names && matches == 0) || (!names && !count)) continue;
          if (json) {
            Json j = object();
            if (count) j["count"] = matches;
            objects.push_back(std::move(j));
          } else {
            o.out += count ? where + std::to_string(matches) + "\n" : where.substr(0, where.size() - 1) + "\n";
          }
        }
      }
    } catch (const Failure& e) {
      o.err += "lwdisk: " + e.what + "\n";
      trouble = true;
    } catch (const ImageError& e) {
      o.err += std::string("lwdisk: ") + e.what() + "\n";
      trouble = true;
    }
    if (quiet && found) break;
  }
  // The array is written once, after all images, so it stays one valid document even when an image
  // fails. With -q nothing is written, not even an empty array.
  if (json && !quiet) {
    std::string s = "[";
    // Two objects give "[\n", the first, ",\n", the second and "\n]\n"; none gives "[]\n".
    for (size_t i = 0; i < objects.size(); ++i) s += (i ? ",\n" : "\n") + OneLine(objects[i]);
    o.out += s + (objects.empty() ? "]\n" : "\n]\n");
  }
  // As grep: trouble is 2 whatever was found, but for -q that found a line.
  return trouble && !(quiet && found) ? kTrouble : found ? kFound : kNotFound;
}

namespace {
std::string About() {
  return "Searches the text of each standard document of each IMAGE, as cat\n"
         "gives it in UTF-8 (wrapped lines joined), for lines that PATTERN, an\n"
         "extended regular expression, matches; prints each as\n"
         "IMAGE:N:TITLE:LINE (the document's number and title). Exit status 0\n"
         "when a line matched, 1 when none did, 2 on trouble (an image that\n"
         "does not read, a document that breaks off, a pattern that does not\n"
         "read), as grep's.\n";
}
const OptionSpec kOptions[] = {
    {"ignore-case", 'i', nullptr, "match capitals and small letters alike"},
    {"fixed-strings", 'F', nullptr, "PATTERN is a plain string"},
    {"files-with-matches", 'l', nullptr, "print each document that matches once"},
    {"count", 'c', nullptr, "print how many lines of each document match"},
    {"line-number", 'n', nullptr, "print each line's number in its document"},
    {"json", 0, nullptr, "the matches as a JSON array"},
    {"encoding", 0, "E", "utf-8, sjis or euc-jp (default: as ls shows names)"},
    kWrapsOption,
    kDiskOption,
    kSilentOption,
};
}  // namespace

// The 2 goes with the usage line, a pattern and at least one image; Grep reads files[0] without
// checking that it is there.
const CommandSpec kGrepCommand{"grep", "PATTERN IMAGE...", "search the documents' texts", About, kOptions, 2,
                               kAnyCount, Grep};

}  // namespace rovak::lwdisk
