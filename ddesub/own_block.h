// The bridge's own way into DDESUB, for the work blocks it alone writes:
// the same functions as DDESUB, told what the caller already knows of its
// block, so that they skip work whose outcome is already there. The end
// state of the block is the one DDESUB leaves; only fewer bytes are
// written. Not exported: DDESUB itself knows nothing of a caller's block
// and does every step in full.
#ifndef RUZID_DDESUB_OWN_BLOCK_H_
#define RUZID_DDESUB_OWN_BLOCK_H_

#include <cstdint>

#include "ddesub/area_fill.h"
#include "ruzid/ddesub.h"

namespace ruzid::ddesub {

// What the owner of a block knows of it, kept with the block for as long as
// the owner alone writes it. A function that writes the area in a way this
// does not follow makes it forget the area.
struct BlockKnowledge {
  AreaFill area;
};

// DDESUB(&request) for a block that `known` describes; `known` is kept up
// to date.
int32_t CallOwnBlock(DdeSubRequest& request, BlockKnowledge& known) noexcept;

}  // namespace ruzid::ddesub

#endif  // RUZID_DDESUB_OWN_BLOCK_H_
