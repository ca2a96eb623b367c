// The chip against the reference renders of a cycle-accurate model.
#include <gtest/gtest.h>

#include "opl2_reference.h"

namespace {

// Every case sample for sample, the noise voices included: the noise
// register starts where the chip's does at reset.
TEST(Opl2Reference, EveryCaseMatchesSampleForSample) {
    auto all = opl2_ref::cases();
    ASSERT_EQ(all.size(), 7u) << "reference cases in " << opl2_ref::dir();
    for (const auto& [name, c] : all) {
        std::vector<int16_t> ref = opl2_ref::reference(c);
        ASSERT_EQ(ref.size(), c.samples) << name;
        std::vector<int16_t> ours = opl2_ref::render(c);
        for (auto [from, to] : c.compare) {
            size_t bad = 0, first = to;
            for (size_t i = from; i < to; ++i)
                if (ours[i] != ref[i]) {
                    if (first == to) first = i;
                    ++bad;
                }
            EXPECT_EQ(bad, 0u) << name << ": first difference at sample " << first << ": ours "
                               << (first < to ? ours[first] : 0) << ", chip "
                               << (first < to ? ref[first] : 0);
        }
    }
}

}  // namespace
