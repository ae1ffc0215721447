// Demo files: the header of any version, then the tic records up to the
// marker or the end of the data.
#include "fuzz.h"
#include "game/g_demo.h"

using zfuzz::bytes_t;

// Builds one demo with the game's own writers and two by hand, then reads each input in two
// stages. The header parser returns the offset of the first record, with 0 meaning a refusal. The
// records are then decoded one by one from that offset.
ZORV_FUZZ_TARGET(demos) {
  target.seeds = [] {
    std::vector<bytes_t> seeds;
    demoheader_t h;
    h.ingame[1] = true;
    bytes_t current;
    G_WriteDemoHeader(h, current);
    for (int t = 0; t < 8; t++) {
      uint8_t record[DEMORECORDSIZE];
      G_WriteDemoRecord(ticcmd_t{.forwardmove = int8_t(t), .angleturn = int16_t(t * 300), .buttons = 1}, record);
      current.insert(current.end(), record, record + DEMORECORDSIZE);
    }
    current.push_back(DEMOMARKER);
    seeds.push_back(current);
    seeds.push_back(bytes_t{109, 2, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 10, 0, 0, 1, 0x80});
    seeds.push_back(bytes_t{'D', 'E', 'M', 'O', 120, 2, 1, 1, 0, 0, 0, 0, 1, 0, 33, 0, 1, 0, 0, 0, 5, 0, 0, 0, 1, 0, 0, 0});
    return seeds;
  };
  target.dictionary = {"DEMO", "\x6d", "\xce", "\x80"};
  target.run = [](const uint8_t* data, size_t size) {
    demoheader_t h;
    std::string error;
    const int32_t n = int32_t(size);
    int32_t pos = G_ParseDemoHeader(data, n, h, error);
    if (pos == 0) return;
    zfuzz::Accepted();
    ticcmd_t cmd;
    // G_DemoRecordAt is asked before each read, and the step comes from the parsed header, because
    // a wrong step would lose the record boundaries.
    for (; G_DemoRecordAt(h, data, n, pos); pos += G_DemoRecordSize(h)) G_ReadDemoRecord(h, data + pos, cmd);
  };
}
