// What a disk is: a LANWORD disk, one whose tables are damaged, or none at
// all. One judgement, given by every command that meets a disk.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "docdisk/disk_session.h"

namespace rovak {

struct DiskVerdict {
  enum class Kind { Lanword, Damaged, NotLanword };
  Kind kind = Kind::Lanword;
  std::vector<std::string> damage;  // Damaged: each fault of the tables found
  bool repairable = false;          // Damaged: every fault is one that rebuilding the count and the map mends
  std::string why;                  // NotLanword: what is not as a LANWORD disk has it
  std::string looksLike;            // NotLanword: what the disk seems to be instead, when it can be told
  VolumeInfo volume;                // as read, where it reads
};

// Reads the volume record, the cylinder map and the index, and judges them.
// `looksLike` is asked only of a disk that is not LANWORD's. Throws nothing
// for a sector that does not read: that is a verdict too.
DiskVerdict JudgeDisk(DiskSession& disk, const std::function<std::string()>& looksLike = {});

// The verdict in one line: "a LANWORD disk", "a LANWORD disk with damaged
// tables: ...", "not a LANWORD disk: ...; it looks like ...".
std::string VerdictWords(const DiskVerdict& v);

}  // namespace rovak
