// Numbers on lwdisk's command line, and the documents a list of document
// numbers chooses: read strictly, the same way by every command.
#pragma once
#include <memory>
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

// The documents of one disk that a command reading them chooses by the
// numbers after its image operand: the image open, its listing read, and a
// line on the error output for each number that chooses none.
struct OpenedDocuments {
  std::unique_ptr<ImageFile> file;
  std::string name;  // the disk as DiskName gives it
  DiskSession disk;
  Listing listing;
  std::vector<const DocumentRow*> rows;  // into listing.documents
  int status = 0;                        // 1 once a fault has been said
  Output* out = nullptr;
  // "lwdisk: NAME: what" on the error output; the status becomes 1.
  void Fail(const std::string& what);
};
// The numbers are those of one disk's index: a file of several disks without
// --disk is a Failure. nullptr when the disk gives no listing (its fault said).
std::unique_ptr<OpenedDocuments> OpenChosenDocuments(const Options& opt, Output& o);

}  // namespace rovak::lwdisk
