// Numbers on lwdisk's command line, and the documents a list of document
// numbers chooses: read strictly, the same way by every command.
#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lwdisk/common.h"

namespace rovak::lwdisk {

// A whole number written plainly: decimal digits only, no blank, no sign,
// nothing after them, from 0 to `most`; nullopt for anything else.
std::optional<int> PlainNumber(std::string_view s, int most);

// The highest document number a list may name: the index record's byte.
constexpr int kMostDocumentNumber = 255;

// Document numbers as given: "3", "1-3,7" (ranges and commas, in any number
// of operands), "all"; no operand at all also means every document.
struct DocumentNumbers {
  bool all = false;
  std::vector<int> numbers;  // in the order given, each once
};
// Throws UsageError naming the operand that is no number, range or "all".
DocumentNumbers ReadDocumentNumbers(std::span<const std::string> operands);

// The document listed under number `n`, or why there is none: "no document 3",
// or two records numbered alike.
struct FoundDocument {
  const DocumentRow* row = nullptr;
  std::string fault;
};
FoundDocument FindDocument(const Listing& listing, int n);

// The documents the numbers choose, in the order given (every listed one, in
// slot order, for all), and a fault for each number that chooses none.
struct ChosenDocuments {
  std::vector<const DocumentRow*> rows;
  std::vector<std::string> faults;
};
ChosenDocuments ChooseDocuments(const Listing& listing, const DocumentNumbers& numbers);

}  // namespace rovak::lwdisk
