// Reading the volume record and the index.
#pragma once
#include <functional>
#include <string_view>

#include "docdisk/disk_session.h"
#include "docdisk/layout.h"

namespace rovak {

// Reads the volume record into volumeRecord and gives what it says.
VolumeInfo ReadVolumeInfo(DiskSession& disk);

// Row 0's title and paper, in Shift-JIS as the list shows them: "【　新　規　文　書　】　　　　　　　　　"
// and "Ａ４縦" (a test holds each to its text).
constexpr std::string_view kNewDocumentTitle =
    "\x81\x79\x81\x40\x90\x56\x81\x40\x8B\x4B\x81\x40\x95\xB6\x81\x40\x8F\x91\x81\x40\x81\x7A"
    "\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40";
constexpr std::string_view kNewDocumentPaper = "\x82\x60\x82\x53\x8F\x63";

// Reads the index into DocumentList: row 0 the new document (the first free
// slot, or 0 when none is free), then the documents in slot order, until the
// volume record's count is reached and a free slot seen. `recordRead` is
// called after each index record read.
const DocumentList& ReadIndex(DiskSession& disk, const std::function<void()>& recordRead = {});

// The record of index slot p (1 to 48), read and decoded; a free slot gives
// an entry with the index number 0. The title is the record's own.
DocumentRow ReadIndexRecord(DiskSession& disk, int p);
// Only the number byte of that record, as it stands: what a judgement of the
// index asks of every slot, without decoding the rest.
int ReadIndexNumber(DiskSession& disk, int p);

// A free or free-7 document's title, from the unit that opens with it; a
// record that names no such unit keeps its own title.
void ReadFreeFormatTitle(DiskSession& disk, DocumentRow& row);

// Reads the record of the document to be overwritten into IndexSectorImage,
// puts its cylinders at the head of CylinderList and gives the record decoded.
IndexEntry ReadOldDocument(DiskSession& disk, const DocumentRow& row);

}  // namespace rovak
