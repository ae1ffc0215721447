// Remembers the answers of a nearest-colour search by the colour asked for,
// so that a search over a palette that does not change meanwhile runs once
// for each distinct colour. Only the low 24 bits of a colour count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class TColorMemo {
 public:
  // The answer of search(rgb) for the 24-bit colour: searched the first time
  // the colour is asked for, remembered after. The search must give the same
  // answer for the same colour for as long as the memo lives.
  template <class Search>
  int32_t Find(uint32_t rgb, Search&& search) {
    rgb &= 0xFFFFFF;
    if (FKeys.empty()) Resize(1024);
    size_t slot = Slot(rgb);
    if (FKeys[slot] == rgb) return FAnswers[slot];
    const int32_t answer = search(rgb);
    if ((FCount + 1) * 2 > FKeys.size()) {
      Resize(FKeys.size() * 2);
      slot = Slot(rgb);
    }
    FKeys[slot] = rgb;
    FAnswers[slot] = answer;
    FCount++;
    return answer;
  }

  // The distinct colours remembered.
  size_t Count() const { return FCount; }

 private:
  static constexpr uint32_t kEmpty = 0xFFFFFFFFu;  // never a 24-bit colour

  // The slot holding the colour, or the empty slot where it goes (the table
  // is never more than half full, so there is one).
  size_t Slot(uint32_t rgb) const {
    const size_t mask = FKeys.size() - 1;
    size_t i = size_t((rgb * 2654435761u) >> FShift);
    while (FKeys[i] != rgb && FKeys[i] != kEmpty) i = (i + 1) & mask;
    return i;
  }

  // size: a power of two from 2 to 2^31.
  void Resize(size_t size) {
    FShift = 32;
    for (size_t s = size; s > 1; s >>= 1) FShift--;
    std::vector<uint32_t> keys(size, kEmpty);
    std::vector<int32_t> answers(size, 0);
    keys.swap(FKeys);
    answers.swap(FAnswers);
    for (size_t i = 0; i < keys.size(); i++)
      if (keys[i] != kEmpty) {
        const size_t slot = Slot(keys[i]);
        FKeys[slot] = keys[i];
        FAnswers[slot] = answers[i];
      }
  }

  std::vector<uint32_t> FKeys;  // a power of two long
  std::vector<int32_t> FAnswers;
  size_t FCount = 0;
  int FShift = 32;  // a hash's top bits pick the slot
};
