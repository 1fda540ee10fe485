/*
 * Turns a command line into options and operands by a table, and answers lookups on the result.
 * ParseArguments stores each option under its table name, so a letter, a shortened name and the
 * full name are all found by one lookup. The table's names travel with the result, which lets the
 * lookups refuse a name the table lacks. An unknown long name passes through NearestName, so the
 * error can carry a suggestion.
 */
#include "base/option_parser.h"

#include <algorithm>
#include <cctype>

namespace rovak {

int ParsedArguments::Count(std::string_view name) const {
  if (std::find(known.begin(), known.end(), name) == known.end())
    throw std::logic_error("no option --" + std::string(name) + " in the table");
  return static_cast<int>(std::count_if(options.begin(), options.end(), [&](const GivenOption& o) { return o.name == name; }));
}

std::optional<std::string> ParsedArguments::Value(std::string_view name) const {
  // Called for its check alone: a name outside the table throws here instead of passing for an
  // option not given.
  Count(name);
  for (auto it = options.rbegin(); it != options.rend(); ++it)
    if (it->name == name) return it->value;
  return std::nullopt;
}

std::vector<std::string> ParsedArguments::Values(std::string_view name) const {
  Count(name);
  std::vector<std::string> values;
  for (const GivenOption& o : options)
    if (o.name == name) values.push_back(o.value);
  return values;
}

namespace {

std::string Lower(std::string_view s) {
  std::string l(s);
  for (char& c : l) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return l;
}

// Edits between two words, a swap of neighbours counted as one (the slip typists make most).
size_t Distance(const std::string& a, const std::string& b) {
  // d[i][j] is the distance between the first i letters of a and the first j of b; row 0 and
  // column 0 are pure insertions and deletions.
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i)
    for (size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
      // "hlep" against "help" costs 1 by this step, where two substitutions would cost 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
}

std::string Suggestion(std::string_view typed, std::span<const OptionSpec> table) {
  std::vector<std::string> names;
  for (const OptionSpec& s : table) names.push_back(s.name);
  const std::string near = NearestName(typed, names);
  return near.empty() ? "" : "; did you mean --" + near + "?";
}

std::string LongName(const OptionSpec& s) { return std::string("--") + s.name; }

}  // namespace

std::string NearestName(std::string_view typed, std::span<const std::string> candidates) {
  const std::string t = Lower(typed);
  // One slip in a short word, two in a longer one: more would suggest words the user never meant.
  const size_t most = t.size() < 5 ? 1 : 2;
  std::string best;
  // Starts one past the limit, so only a distance within it can win; on a tie the earlier
  // candidate stays.
  size_t bestDistance = most + 1;
  for (const std::string& c : candidates) {
    const size_t d = Distance(t, Lower(c));
    if (d < bestDistance) {
      best = c;
      bestDistance = d;
    }
  }
  return best;
}

ParsedArguments ParseArguments(std::span<const std::string> args, std::span<const OptionSpec> table,
                               bool stopAtOperand) {
  ParsedArguments parsed;
  for (const OptionSpec& s : table) parsed.known.push_back(s.name);
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      parsed.operands.insert(parsed.operands.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    }
    // A lone "-" and an empty word count as operands.
    if (a.size() < 2 || a[0] != '-') {
      if (stopAtOperand) {
        // Unlike "--", which is dropped, the operand itself is kept, and the words after it stay
        // unparsed for the caller.
        parsed.operands.insert(parsed.operands.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
        break;
      }
      parsed.operands.push_back(a);
      continue;
    }
    if (a[1] == '-') {
      const size_t equals = a.find('=');
      const std::string name = a.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
      const OptionSpec* spec = nullptr;
      std::vector<const OptionSpec*> prefixed;
      for (const OptionSpec& s : table) {
        // An exact name ends the search, so with "in" and "input" both in the table, --in is not
        // ambiguous.
        if (name == s.name) {
          spec = &s;
          break;
        }
        if (!name.empty() && std::string_view(s.name).starts_with(name)) prefixed.push_back(&s);
      }
      if (!spec && prefixed.size() == 1) spec = prefixed[0];
      if (!spec && prefixed.size() > 1) {
        std::string which;
        for (const OptionSpec* s : prefixed) which += (which.empty() ? "" : ", ") + LongName(*s);
        throw OptionError("option --" + name + " is ambiguous: " + which);
      }
      if (!spec) throw OptionError("unknown option --" + name + Suggestion(name, table), name);
      GivenOption given{spec->name, ""};
      if (!spec->value && equals != std::string::npos) throw OptionError(LongName(*spec) + " takes no value");
      if (spec->value) {
        if (equals != std::string::npos) {
          // Only the first "=" separates: --name=a=b gives "a=b", and --name= gives an empty value
          // without taking the next word.
          given.value = a.substr(equals + 1);
        } else if (i + 1 < args.size()) {
          // The next word is taken even when it begins with a dash; advancing i keeps the loop
          // from reading it again as an option.
          given.value = args[++i];
        } else {
          throw OptionError(LongName(*spec) + " needs a value " + spec->value);
        }
      }
      parsed.options.push_back(std::move(given));
      continue;
    }
    // A bundle of short options; a letter that takes a value takes the rest of the word, or the next word.
    for (size_t k = 1; k < a.size(); ++k) {
      // Letter 0 means no short name, so it is kept from matching.
      const auto spec = std::find_if(table.begin(), table.end(), [&](const OptionSpec& s) { return s.letter && s.letter == a[k]; });
      if (spec == table.end())
        throw OptionError(k == 1 ? "unknown option " + a : std::string("unknown option -") + a[k] + " in " + a);
      GivenOption given{spec->name, ""};
      if (spec->value) {
        // With q a flag and n taking a value, "-qn5" gives q, then n with "5". An "=" is not
        // stripped here: "-n=5" gives "=5".
        if (k + 1 < a.size()) {
          given.value = a.substr(k + 1);
        } else if (i + 1 < args.size()) {
          given.value = args[++i];
        } else {
          throw OptionError(std::string("-") + a[k] + " needs a value " + spec->value);
        }
        parsed.options.push_back(std::move(given));
        break;
      }
      parsed.options.push_back(std::move(given));
    }
  }
  return parsed;
}

std::string OptionsHelp(std::span<const OptionSpec> table) {
  constexpr size_t kHelpColumn = 24;
  std::string text;
  for (const OptionSpec& s : table) {
    std::string left = s.letter ? std::string("  -") + s.letter + ", " : std::string("      ");
    left += LongName(s);
    if (s.value) left += std::string(" ") + s.value;
    const std::string indent(kHelpColumn, ' ');
    // Help starts after 24 characters. A left part of up to 22 is padded, leaving at least two
    // blanks; a longer one pushes the help to the next line.
    text += left + (left.size() + 2 > kHelpColumn ? "\n" + indent : std::string(kHelpColumn - left.size(), ' '));
    for (const char* c = s.help; *c; ++c) text += *c == '\n' ? "\n" + indent : std::string(1, *c);
    text += "\n";
  }
  return text;
}

}  // namespace rovak
