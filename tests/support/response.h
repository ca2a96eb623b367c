// The loopback's response worked out from its definitions, to judge a
// measurement against: the card's own path (a first-order high-pass at
// 20 Hz and a second-order Butterworth low-pass at 11 kHz), the
// VELATONE_DUT sections, and the chip's level at a total level. Every
// section is digital, made by the bilinear transform prewarped at its
// corner at the chip's rate, so its magnitude at f is its analogue
// prototype's at tan(pi f / rate) / tan(pi F / rate).
#pragma once
#include <string>

// The card path's magnitude at hz.
double card_path_gain(double hz);
// The stages of a VELATONE_DUT text at hz (1 for an empty text); NAN when
// the text is not understood.
double dut_gain(const std::string& dut, double hz);
// The generator's crest at total level tl (0.75 dB steps, both operators)
// as the chip's exp table and DAC give it, over 2 x 4084, the two
// operators' peaks that the loopback's scale is set to.
double chip_level(int tl);
// The crest of the tone above silence in ADC counts through the loopback:
// 110 counts for 2 x 4084 at 437.716 Hz through a cable.
double crest_counts(const std::string& dut, double hz, int tl = 0);
// The phases at which the chip's samples meet a tone of F-number fnum at
// block (frequency multiple 4): a tone at a whole fraction of the chip's
// rate repeats after so many samples, and no reading of the loopback can
// see its crest between them, only the best of them: at least
// cos(pi / phases) of the crest.
int chip_phases(int fnum, int block);
