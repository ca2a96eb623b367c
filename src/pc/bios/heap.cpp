// The run time's far heap, limited to the VELATONE_HEAP budget. Free memory
// is the budget less the bytes the system holds, all of it one free area, so
// the heap walk reports only used blocks.
//
// Block:  offset 0   uint64  requested size
//                8   uint32  (unused)
//               12   uint32  front guard  FRONT_GUARD
//               16   ...     the system's bytes
//           16 + n   uint32  back guard   BACK_GUARD (unaligned)
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>

#include "dos.h"
#include "pc/bios/services.h"

namespace pc {
namespace {

constexpr uint32_t FRONT_GUARD = 0xC0DEFACEu;
constexpr uint32_t BACK_GUARD = 0x5AFE1DEAu;
constexpr size_t HEADER = 16;

unsigned long g_budget = 8ul << 20;
unsigned long g_used = 0;
std::set<uintptr_t> g_blocks;  // the system's pointers, in address order

unsigned char* base_of(uintptr_t p) { return reinterpret_cast<unsigned char*>(p) - HEADER; }

uint64_t size_of(uintptr_t p) {
    uint64_t n;
    std::memcpy(&n, base_of(p), sizeof n);
    return n;
}

bool intact(uintptr_t p) {
    uint32_t front, back;
    std::memcpy(&front, base_of(p) + 12, 4);
    std::memcpy(&back, reinterpret_cast<unsigned char*>(p) + size_of(p), 4);
    return front == FRONT_GUARD && back == BACK_GUARD;
}

void release(uintptr_t p) { std::free(base_of(p)); }

}  // namespace

namespace heap {
void reset(unsigned long budget) {
    for (uintptr_t p : g_blocks) release(p);
    g_blocks.clear();
    g_used = 0;
    g_budget = budget;
}
}  // namespace heap
}  // namespace pc

void* farmalloc(unsigned long nbytes) {
    using namespace pc;
    if (nbytes == 0 || nbytes > g_budget - g_used) return nullptr;
    auto* base = static_cast<unsigned char*>(std::malloc(HEADER + nbytes + 4));
    if (!base) return nullptr;
    uint64_t n = nbytes;
    std::memset(base, 0, HEADER);
    std::memcpy(base, &n, sizeof n);
    std::memcpy(base + 12, &FRONT_GUARD, 4);
    std::memcpy(base + HEADER + nbytes, &BACK_GUARD, 4);
    uintptr_t p = reinterpret_cast<uintptr_t>(base + HEADER);
    g_blocks.insert(p);
    g_used += nbytes;
    return base + HEADER;
}

void farfree(void* block) {
    using namespace pc;
    auto it = g_blocks.find(reinterpret_cast<uintptr_t>(block));
    if (it == g_blocks.end()) return;  // not ours (or null): leave it alone
    g_used -= static_cast<unsigned long>(size_of(*it));
    release(*it);
    g_blocks.erase(it);
}

unsigned long coreleft() { return pc::g_budget - pc::g_used; }

int heapcheck() {
    using namespace pc;
    if (g_blocks.empty()) return _HEAPEMPTY;
    for (uintptr_t p : g_blocks)
        if (!intact(p)) return _HEAPCORRUPT;
    return _HEAPOK;
}

int heapwalk(heapinfo* hi) {
    using namespace pc;
    if (g_blocks.empty()) return _HEAPEMPTY;
    auto it = hi->ptr ? g_blocks.upper_bound(reinterpret_cast<uintptr_t>(hi->ptr)) : g_blocks.begin();
    if (it == g_blocks.end()) return _HEAPEND;
    hi->ptr = reinterpret_cast<void*>(*it);
    hi->size = static_cast<unsigned long>(size_of(*it));
    hi->in_use = 1;
    return _HEAPOK;
}
