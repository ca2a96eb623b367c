// The system started in-process and its generator put back between tests,
// with the few ways the tests of tests/app reach it.
#pragma once
#include <gtest/gtest.h>

struct xobject;

// Puts the generator and its choices back into their start-up state.
void restart_generator();

// Each test on the booted system with the generator as start-up left it;
// the port trace is off after it.
class booted_panel : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// A hot key, as the event loop hands it to the handler.
void press(int code);
// An item of a choice selected, its callback run as a click runs it.
void select(xobject* choice, int sel);
// FM channel 1's block and F-number as last written to the chip.
int chip_block();
int chip_fnum();
