// Small music images made in code: S3M, MOD and XM modules and MUS scores
// for the player tests, the fuzz seeds, the benchmarks and the end-to-end
// music runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/bytes.h"

namespace testsupport {

struct S3mSample {
  std::vector<uint8_t> data;  // 8-bit unsigned, 128 silence
  uint8_t volume = 64;
  bool loop = false;
  uint32_t loopbegin = 0;
  uint32_t loopend = 0;
  uint32_t c2speed = 8363;
  uint8_t type = 1;
};

struct S3mCell {
  uint8_t channel = 0;
  uint8_t note = 255;
  uint8_t instrument = 0;
  uint8_t volume = 255;
  uint8_t command = 255;
  uint8_t info = 0;
};

struct S3mLayout {
  std::vector<uint8_t> orders = {0};
  std::vector<S3mSample> samples;
  // Pattern, then row (up to 64), then the cells of that row.
  std::vector<std::vector<std::vector<S3mCell>>> patterns = {{}};
  uint8_t speed = 6;
  uint8_t tempo = 125;
  uint8_t globalvolume = 64;
  uint8_t mastervolume = 48;
  // Channel 0 left, 1 right, the rest off, unless given.
  std::vector<uint8_t> settings = {0, 8};
  // Extra instrument parapointers of empty instruments after the samples.
  int extrainstruments = 0;
};

Bytes S3mFile(const S3mLayout& layout);
// A short looping tune: two channels, two patterns, two looped samples.
Bytes S3mTune();

struct ModSample {
  std::vector<int8_t> data;
  uint8_t volume = 64;
  uint8_t finetune = 0;          // the low nibble as stored
  uint16_t loopstartwords = 0;
  uint16_t looplengthwords = 1;  // 1: no loop
  bool truelength = true;        // false: the length word is data.size() / 2 + extra
  uint16_t lengthwords = 0;      // used when truelength is false
};

struct ModCell {
  uint16_t period = 0;
  uint8_t instrument = 0;
  uint8_t effect = 0;
  uint8_t parameter = 0;
};

struct ModLayout {
  std::string tag = "M.K.";
  int channels = 4;
  uint8_t songlength = 1;
  std::vector<uint8_t> sequence = {0};  // the rest of the 128 entries are 0
  // Pattern, then cell at row × channels + channel.
  std::vector<std::vector<ModCell>> patterns = {{}};
  std::vector<ModSample> samples;
};

Bytes ModFile(const ModLayout& layout);

// A MUS lump around the score (its events; the score starts at 16).
Bytes MusLump(const Bytes& score);

// A short XM module: two channels, one pattern, one looped square sample.
Bytes XmTune();
// A short IT module: one order, one pattern of two channels, one sample
// (no instruments), 8-bit signed data.
Bytes ItTune();
// A short tune on the given channel count ("M.K." for 4, "nCHN"/"nnCH" else).
Bytes ModTune(int channels = 4);

}  // namespace testsupport
