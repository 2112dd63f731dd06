// Field 31 of a save slot: the backlog's own record.
//
// The engine has no backlog yet, so the record is written empty and read
// past. This is the one place where the backlog plugs in: its pages, page
// block lists, page font stacks and step lists are written here, and read
// here into data that the restore hands to the backlog once the whole file
// has been accepted.
#include "save/archive.h"
#include "save/slot_state.h"

namespace velkora {

void writeBacklogRecord(CArchiveWriter& out) {
  // A record writes a value before anything nested: the page count.
  out.writeCount(1, 0);
}

bool readBacklogRecord(CArchiveReader& in) {
  uint32_t pages = 0;
  in.readCount(1, pages, 1);
  return in.failed();
}

}  // namespace velkora
