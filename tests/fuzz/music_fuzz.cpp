// The music readers of the players: MUS scores converted to stream events,
// and standard MIDI files parsed and converted buffer by buffer.
#include <stdexcept>
#include <vector>

#include "fuzz.h"
#include "sound/i_midifile.h"
#include "sound/i_music.h"
#include "support/bytes.h"
#include "support/modules.h"

using testsupport::Bytes;
using zfuzz::bytes_t;

// Drives the players' two music parsers without playing a sound. The mus target converts a score
// in one call and checks the result against a separate count, while midi_player parses a file and
// then draws converted buffers from the same TMidi.
ZORV_FUZZ_TARGET(mus) {
  target.dictionary = {"MUS\x1A"};
  target.seeds = [] {
    Bytes score;
    score.u8(0x90).u8(0x85).u8(100).u8(20).u8(0x22).u8(128).u8(0x43).u8(3).u8(90).u8(0x30).u8(11).u8(0x60);
    return std::vector<bytes_t>{zfuzz::Bytes(testsupport::MusLump(score).data)};
  };
  target.run = [](const uint8_t* data, size_t size) {
    song_t song;
    if (!I_MusToMidi(data, int32_t(size), song)) return;
    zfuzz::Accepted();
    // An accepted score has to give the same number of events both ways, and exactly
    // MUS_EVENTBYTES bytes for each of them.
    if (song.eventcount != I_CountMusEvents(data, int32_t(size)) ||
        song.converted.size() != size_t(song.eventcount) * MUS_EVENTBYTES)
      throw std::logic_error("the event count and the conversion disagree");
  };
}

ZORV_FUZZ_TARGET(midi_player) {
  target.dictionary = {"MThd", "MTrk"};
  target.seeds = [] {
    Bytes t;
    t.u8(0).u8(0xFF).u8(0x51).u8(3).u8(0x07).u8(0xA1).u8(0x20).u8(0).u8(0x90).u8(60).u8(64);
    t.u8(10).u8(0xF0).u8(1).u8(0xF7).u8(5).u8(62).u8(64).u8(20).u8(0x80).u8(60).u8(0).u8(0).u8(0xFF).u8(0x2F).u8(0);
    Bytes b;
    b.str("MThd").u32be(6).u16be(1).u16be(2).u16be(96);
    // The header announces two tracks, so the same track is appended twice, each with its length
    // taken from t.
    b.str("MTrk").u32be(uint32_t(t.size())).append(t).str("MTrk").u32be(uint32_t(t.size())).append(t);
    return std::vector<bytes_t>{zfuzz::Bytes(b.data)};
  };
  target.run = [](const uint8_t* data, size_t size) {
    TMidi m;
    if (m.ParseOnly(data, uint32_t(size))) {
      zfuzz::Accepted();
      ConvertInfo_t b;
      // Only the first call passes 1. The cap of 400 buffers ends the run even if the conversion
      // never reports an end.
      for (int i = 0; i < 400; i++)
        if (m.ConvertToBuffer(i == 0 ? 1 : 0, b) != 0) break;
    }
    m.DiscardMessages();
  };
}
