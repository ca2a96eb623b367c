// The chip against the reference renders of a cycle-accurate model.
#include <gtest/gtest.h>

#include "opl2_reference.h"

namespace {

// How many samples of the compared spans differ, and the first of them.
std::string differences(const opl2_ref::Case& c, const std::vector<int16_t>& ours,
                        const std::vector<int16_t>& ref) {
    size_t bad = 0, first = 0;
    for (auto [from, to] : c.compare)
        for (size_t i = from; i < to && i < ours.size() && i < ref.size(); ++i)
            if (ours[i] != ref[i]) {
                if (!bad) first = i;
                ++bad;
            }
    if (!bad) return "";
    return std::to_string(bad) + " samples differ, the first at " + std::to_string(first) + ": ours " +
           std::to_string(ours[first]) + ", reference " + std::to_string(ref[first]);
}

void expect_all_match(const std::map<std::string, opl2_ref::Case>& all) {
    size_t failed = 0;
    for (const auto& [name, c] : all) {
        std::vector<int16_t> ref = opl2_ref::reference(c);
        ASSERT_EQ(ref.size(), c.samples) << name;
        std::string d = differences(c, opl2_ref::render(c), ref);
        failed += !d.empty();
        EXPECT_EQ(d, "") << name;
    }
    EXPECT_EQ(failed, 0u) << "of " << all.size();
}

// Every case sample for sample, the noise voices included: the noise
// register starts where the chip's does at reset.
TEST(Opl2Reference, EveryCaseMatchesSampleForSample) {
    auto all = opl2_ref::cases();
    ASSERT_EQ(all.size(), 7u) << "reference cases in " << opl2_ref::dir();
    expect_all_match(all);
}

// Random register programs: every register the sound depends on, timers and
// CSM, written at random instants.
TEST(Opl2Reference, EveryRandomProgramMatchesSampleForSample) {
    auto all = opl2_ref::cases(opl2_ref::fuzz_dir());
    ASSERT_EQ(all.size(), 150u) << "random programs in " << opl2_ref::fuzz_dir();
    expect_all_match(all);
}

}  // namespace
