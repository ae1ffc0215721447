// The mutator: every edit is drawn from the generator, so an input is
// reproduced from the run's seed and its number alone.
#include <algorithm>
#include <cstring>

#include "fuzz.h"

namespace zfuzz {

namespace {

// Changes a byte string in place to make the next fuzz input. Mutate draws how many edits to make
// and EditOnce carries out one of them, picking a position first and then a kind of edit. Put and
// Get handle the multi-byte values and stop at the end of the buffer. The generator is the state
// shared by the edits, so adding, removing or reordering a draw changes the inputs that a given
// seed produces.
const uint8_t kInteresting8[] = {0, 1, 2, 0x7F, 0x80, 0xFF, 0xFE, 16, 32, 64, 100};
const uint16_t kInteresting16[] = {0, 1, 0x7FFF, 0x8000, 0xFFFF, 0xFFFE, 256, 512, 1000, 1024, 4096, 8192};
const uint32_t kInteresting32[] = {0,      1,      0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFFE, 0x10000,
                                   0x7FFF, 0x8000, 0x74000009, 0x40000000, 65536 * 16, 0x01000000, 100000000};

// Writes the low n bytes of v and drops those past the end, so the size stays the same. For v =
// 0x1234 and n = 2 with one byte left, big-endian stores 0x12 and little-endian 0x34.
void Put(bytes_t& b, size_t at, uint64_t v, int n, bool bigendian) {
  for (int i = 0; i < n && at + size_t(i) < b.size(); i++)
    b[at + size_t(i)] = uint8_t(v >> (8 * (bigendian ? n - 1 - i : i)));
}

// Mirrors Put's byte order. Bytes past the end read as zero, so a value cut off by the end still
// works.
uint64_t Get(const bytes_t& b, size_t at, int n, bool bigendian) {
  uint64_t v = 0;
  for (int i = 0; i < n && at + size_t(i) < b.size(); i++)
    v |= uint64_t(b[at + size_t(i)]) << (8 * (bigendian ? n - 1 - i : i));
  return v;
}

void EditOnce(bytes_t& b, const std::vector<bytes_t>& corpus, const std::vector<std::string>& dictionary,
              size_t maxsize, Rng& rng) {
  // The position may equal the size, which lets the inserting edits append and gives an empty
  // input a way to grow. Edits that need an existing byte test inside first and otherwise leave
  // the input as it is.
  const size_t at = rng.below(b.size() + 1);
  const bool inside = at < b.size();
  switch (rng.below(15)) {
    case 0:
      if (inside) b[at] ^= uint8_t(1u << rng.below(8));
      break;
    case 1:
      if (inside) b[at] = uint8_t(rng.next());
      break;
    case 2:
      if (inside) b[at] = kInteresting8[rng.below(sizeof(kInteresting8))];
      break;
    case 3:
      Put(b, at, kInteresting16[rng.below(sizeof(kInteresting16) / 2)], 2, rng.below(2));
      break;
    case 4:
      Put(b, at, kInteresting32[rng.below(sizeof(kInteresting32) / 4)], 4, rng.below(2));
      break;
    case 5: {  // small arithmetic on a byte, word or double word
      const int n = 1 << rng.below(3);
      const bool be = rng.below(2);
      const int64_t d = int64_t(rng.below(35)) - 17;
      // A negative d wraps in 64 bits and Put keeps the low n bytes, which gives ordinary modular
      // arithmetic: byte 5 with d = -7 becomes 0xFE.
      Put(b, at, Get(b, at, n, be) + uint64_t(d), n, be);
      break;
    }
    case 6:
      // Removes 1 to 16 bytes, cut short at the end: with size 10, at 8 and a drawn length of 6,
      // two bytes go.
      if (inside) b.erase(b.begin() + ptrdiff_t(at), b.begin() + ptrdiff_t(std::min(b.size(), at + 1 + rng.below(16))));
      break;
    case 7: {
      const size_t n = 1 + rng.below(rng.below(2) ? 4 : 64);
      const uint8_t v = uint8_t(rng.next());
      const bool same = rng.below(2);
      bytes_t add(n);
      for (auto& c : add) c = same ? v : uint8_t(rng.next());
      b.insert(b.begin() + ptrdiff_t(at), add.begin(), add.end());
      break;
    }
    case 8:  // a copy of a stretch of the input, inserted
      if (!b.empty()) {
        const size_t from = rng.below(b.size());
        const size_t n = 1 + rng.below(std::min<size_t>(b.size() - from, 256));
        // Copied out first, because vector::insert must not be given iterators into the vector it
        // is growing.
        bytes_t part(b.begin() + ptrdiff_t(from), b.begin() + ptrdiff_t(from + n));
        b.insert(b.begin() + ptrdiff_t(at), part.begin(), part.end());
      }
      break;
    case 9:  // a stretch overwritten with another
      if (!b.empty() && inside) {
        const size_t from = rng.below(b.size());
        const size_t n = 1 + rng.below(std::min<size_t>(std::min(b.size() - from, b.size() - at), 64));
        // The two stretches may overlap, hence memmove. Both starts lie inside the input, so n is
        // at least 1 and neither stretch runs past the end.
        std::memmove(b.data() + at, b.data() + from, n);
      }
      break;
    case 10:  // this input's head, another seed's tail
      if (!corpus.empty()) {
        const bytes_t& o = corpus[rng.below(corpus.size())];
        const size_t from = rng.below(o.size() + 1);
        b.resize(at);
        b.insert(b.end(), o.begin() + ptrdiff_t(from), o.end());
      }
      break;
    case 11:
    case 12:
      if (!dictionary.empty()) {
        const std::string& w = dictionary[rng.below(dictionary.size())];
        // At the end there is nothing to overwrite, so the word is inserted there.
        if (rng.below(2) || !inside) {
          b.insert(b.begin() + ptrdiff_t(at), w.begin(), w.end());
        } else {
          for (size_t i = 0; i < w.size() && at + i < b.size(); i++) b[at + i] = uint8_t(w[i]);
        }
      } else if (inside) {
        b[at] = uint8_t(rng.next());
      }
      break;
    case 13:
      if (inside && rng.below(4) == 0) b.resize(at);
      break;
    case 14:  // a run of one byte value
      if (inside) {
        const size_t n = std::min(b.size() - at, 1 + rng.below(32));
        std::memset(b.data() + at, rng.below(2) ? 0 : 0xFF, n);
      }
      break;
  }
  // Applied after each edit, so growth cannot build up over a series; the excess is cut from the
  // tail.
  if (b.size() > maxsize) b.resize(maxsize);
}

}  // namespace

void Mutate(bytes_t& input, const std::vector<bytes_t>& corpus, const std::vector<std::string>& dictionary,
            size_t maxsize, Rng& rng) {
  // The inner draw picks a bound of 1, 2, 4 or 8, so there are 1 to 8 edits, with small numbers
  // the more likely.
  const size_t edits = 1 + rng.below(size_t(1) << rng.below(4));
  for (size_t i = 0; i < edits; i++) EditOnce(input, corpus, dictionary, maxsize, rng);
}

}  // namespace zfuzz
