// Control state of a running block: masks, the reconvergence stack and call frames.
#pragma once

#include "ir.h"

namespace ptx::ir {

// Makes the next pending entry of the current frame current. False when the frame has none left.
bool resumeNext(Exec& e);
// Every lane of the current frame has returned or exited: return to the caller or end the block.
void frameDone(Exec& e);
// Number of lanes set in the current mask after masking out done lanes.
uint32_t refreshCurrent(Exec& e);
void pushPending(Exec& e, uint32_t pc, uint32_t rpc, const uint8_t* mask);
uint8_t* frameCallMask(Exec& e, size_t frameIndex);
uint8_t* frameReturnedMask(Exec& e, size_t frameIndex);
// The current function's constant pool.
uint8_t* poolOf(Exec& e, uint32_t function);

}  // namespace ptx::ir
