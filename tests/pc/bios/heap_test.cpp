// The far heap: the VELATONE_HEAP budget, the heap walk and the guard check.
#include <gtest/gtest.h>

#include <cstring>

#include "dos.h"
#include "pc/bios/services.h"

namespace {

// Checks the far heap's accounting, its block walk and its guard bytes against a budget of 10000
// bytes, small enough for exact sums. The heap is shared by the whole process, so each test starts
// from a reset, and teardown sets a budget of 8 MB again.
class Heap : public ::testing::Test {
protected:
    void SetUp() override { pc::heap::reset(10000); }
    void TearDown() override { pc::heap::reset(8ul << 20); }
};

TEST_F(Heap, BudgetLessWhatIsHeld) {
    EXPECT_EQ(coreleft(), 10000u);
    EXPECT_EQ(heapcheck(), _HEAPEMPTY);
    void* a = farmalloc(6000);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(coreleft(), 4000u);
    EXPECT_EQ(farmalloc(4001), nullptr) << "over the budget";
    // A refused request must cost nothing: 4000 bytes are still free and the next call takes
    // exactly those.
    EXPECT_EQ(coreleft(), 4000u);
    void* b = farmalloc(4000);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(coreleft(), 0u);
    EXPECT_EQ(farmalloc(1), nullptr);
    std::memset(a, 0xFF, 6000);  // the whole block is the caller's
    std::memset(b, 0x00, 4000);
    EXPECT_EQ(heapcheck(), _HEAPOK);
    farfree(a);
    EXPECT_EQ(coreleft(), 6000u);
    farfree(a);  // twice: ignored
    farfree(nullptr);
    EXPECT_EQ(coreleft(), 6000u);
    farfree(b);
    EXPECT_EQ(coreleft(), 10000u);
}

TEST_F(Heap, WalkReportsUsedBlocksInAddressOrder) {
    heapinfo hi{};
    EXPECT_EQ(heapwalk(&hi), _HEAPEMPTY);
    void* p[3] = {farmalloc(100), farmalloc(2000), farmalloc(7)};
    farfree(p[1]);
    unsigned long total = 0;
    int blocks = 0;
    void* last = nullptr;
    // A null ptr starts the walk at the first block; after that the loop hands the same heapinfo
    // back so that each call can go on from the last block.
    hi.ptr = nullptr;
    while (heapwalk(&hi) == _HEAPOK) {
        EXPECT_TRUE(hi.ptr == p[0] || hi.ptr == p[2]);
        EXPECT_TRUE(hi.in_use);
        EXPECT_GT(hi.ptr, last);
        last = hi.ptr;
        total += hi.size;
        ++blocks;
    }
    EXPECT_EQ(blocks, 2);
    // The freed 2000-byte block is not reported, which leaves 100 + 7 = 107.
    EXPECT_EQ(total, 107u);
    EXPECT_EQ(heapwalk(&hi), _HEAPEND);
}

TEST_F(Heap, CheckFindsADamagedGuard) {
    for (int side : {-1, +1}) {
        pc::heap::reset(10000);
        auto* a = static_cast<unsigned char*>(farmalloc(33));
        auto* b = static_cast<unsigned char*>(farmalloc(50));
        ASSERT_TRUE(a && b);
        EXPECT_EQ(heapcheck(), _HEAPOK);
        unsigned char* hit = side < 0 ? a - 1 : a + 33;  // one byte outside the block
        // The guard byte is saved and put back, so the second check shows that the corrupt result
        // came from this one byte.
        unsigned char keep = *hit;
        *hit ^= 0x55;
        EXPECT_EQ(heapcheck(), _HEAPCORRUPT) << "side " << side;
        *hit = keep;
        EXPECT_EQ(heapcheck(), _HEAPOK);
    }
}

// The 500 bytes still held do not count against the new budget: all 300 can be allocated, and 301
// cannot.
TEST_F(Heap, ResetTakesANewBudget) {
    farmalloc(500);
    pc::heap::reset(300);
    EXPECT_EQ(coreleft(), 300u);
    EXPECT_EQ(farmalloc(301), nullptr);
    EXPECT_NE(farmalloc(300), nullptr);
}

}  // namespace
