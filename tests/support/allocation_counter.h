// Counts heap allocations through the global operator new of the program
// that links allocation_counter.cpp (it replaces every form of it).
#pragma once

#include <cstdint>

namespace quality {

// Allocations made through operator new since the program started.
uint64_t AllocationCount();

}  // namespace quality
