// Replaces the global operator new (every form) with a counting one over
// malloc. The sanitizers still see each block, since malloc is theirs.
#include "allocation_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Counts every operator new call, including nothrow and aligned ones, and is never decremented by
// delete. The increment comes before the allocation, so calls whose allocation fails are counted
// too.
std::atomic<uint64_t> g_allocations{0};

void* Allocate(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  // A zero-byte request becomes one byte so that new(0) still gets a non-null block, because
  // malloc(0) may return null and the throwing forms would turn that null into bad_alloc.
  return std::malloc(size != 0 ? size : 1);
}

// The size is rounded up to a multiple of the alignment. For example, size 10 with alignment 16
// becomes 16, and size 40 with alignment 32 becomes 64.
void* AllocateAligned(std::size_t size, std::size_t alignment) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (alignment < sizeof(void*)) {
    alignment = sizeof(void*);
  }
  // aligned_alloc wants a multiple of the alignment.
  const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
#if defined(_WIN32)
  return _aligned_malloc(rounded != 0 ? rounded : alignment, alignment);
#else
  // A zero size rounds to zero, so one alignment-sized block is requested instead to keep the
  // result non-null.
  return std::aligned_alloc(alignment, rounded != 0 ? rounded : alignment);
#endif
}

// Blocks from AllocateAligned must come back here and not through plain free, because
// _aligned_malloc blocks on Windows need _aligned_free.
void FreeAligned(void* block) {
#if defined(_WIN32)
  _aligned_free(block);
#else
  std::free(block);
#endif
}

}  // namespace

namespace quality {
// This is a relaxed load, so it gives a running total with no ordering against other threads'
// memory.
uint64_t AllocationCount() { return g_allocations.load(std::memory_order_relaxed); }
}  // namespace quality

// The throwing forms turn a null block into bad_alloc, while the nothrow forms below pass null
// straight through.
void* operator new(std::size_t size) {
  void* block = Allocate(size);
  if (block == nullptr) {
    throw std::bad_alloc();
  }
  return block;
}
void* operator new[](std::size_t size) {
  void* block = Allocate(size);
  if (block == nullptr) {
    throw std::bad_alloc();
  }
  return block;
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new(std::size_t size, std::align_val_t alignment) {
  void* block = AllocateAligned(size, static_cast<std::size_t>(alignment));
  if (block == nullptr) {
    throw std::bad_alloc();
  }
  return block;
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  void* block = AllocateAligned(size, static_cast<std::size_t>(alignment));
  if (block == nullptr) {
    throw std::bad_alloc();
  }
  return block;
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return AllocateAligned(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return AllocateAligned(size, static_cast<std::size_t>(alignment));
}

// The unaligned forms pair with Allocate's malloc, so std::free releases them.
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
// The align_val_t forms pair with AllocateAligned and release through FreeAligned.
void operator delete(void* block, std::align_val_t) noexcept { FreeAligned(block); }
void operator delete[](void* block, std::align_val_t) noexcept { FreeAligned(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { FreeAligned(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { FreeAligned(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  FreeAligned(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  FreeAligned(block);
}
