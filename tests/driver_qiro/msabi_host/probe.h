// The register probe (probe.S): calls one slot with exact register contents
// and reports what compiled code never looks at. Before the call it loads the
// argument registers RCX, RDX, R8 and R9 whole (garbage above a narrow
// argument included) and fills every callee-saved register (RBX, RBP, RDI,
// RSI, R12-R15, XMM6-XMM15) with a pattern; after it, it records RAX, the
// stack pointer, those registers, the flags, MXCSR and the x87 control word.
// One call at a time (it keeps the stack pointer in a global).
#pragma once

#include <cstddef>
#include <cstdint>

namespace msabi {

struct ProbeCall {
  // In.
  const void* target;
  uint64_t args[4];      // RCX, RDX, R8, R9
  uint64_t keep[8];      // RBX, RBP, RDI, RSI, R12, R13, R14, R15
  uint64_t keepXmm[20];  // XMM6..XMM15, low half first
  // Out.
  uint64_t rax;
  uint64_t rspBefore;
  uint64_t rspAfter;
  uint64_t after[8];
  uint64_t afterXmm[20];
  uint64_t flagsAfter;
  uint32_t mxcsrBefore;
  uint32_t mxcsrAfter;
  uint16_t fpuControlBefore;
  uint16_t fpuControlAfter;
};

// The assembly reads and writes these offsets.
static_assert(offsetof(ProbeCall, args) == 8, "");
static_assert(offsetof(ProbeCall, keep) == 40, "");
static_assert(offsetof(ProbeCall, keepXmm) == 104, "");
static_assert(offsetof(ProbeCall, rax) == 264, "");
static_assert(offsetof(ProbeCall, rspBefore) == 272, "");
static_assert(offsetof(ProbeCall, rspAfter) == 280, "");
static_assert(offsetof(ProbeCall, after) == 288, "");
static_assert(offsetof(ProbeCall, afterXmm) == 352, "");
static_assert(offsetof(ProbeCall, flagsAfter) == 512, "");
static_assert(offsetof(ProbeCall, mxcsrBefore) == 520, "");
static_assert(offsetof(ProbeCall, mxcsrAfter) == 524, "");
static_assert(offsetof(ProbeCall, fpuControlBefore) == 528, "");
static_assert(offsetof(ProbeCall, fpuControlAfter) == 530, "");

extern "C" void msabi_probe(ProbeCall* call);

}  // namespace msabi
