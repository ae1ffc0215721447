// The first fields of a saved-game file as the load and save pages read
// them: map text, description and thumbnail record.
#include <cstdlib>
#include <cstring>
#include <string>

#include "Base/d_pelkor_streams.h"
#include "fuzz.h"
#include "game/m_loadsave.h"

ZORV_FUZZ_TARGET(saveslots) {
  target.dictionary = {"MENUSCREENSHOT", "E1M1", std::string(1, '\0')};
  target.maxsize = 1 << 15;
  target.seeds = [] {
    const std::string head = std::string("E1M1\0", 5) + std::string("SLOT NAME\0\0\0\0\0", 14) + std::string(16, 'v');
    return std::vector<zfuzz::bytes_t>{zfuzz::Bytes(head + "MENUSCREENSHOT" + std::string(16000, '\x07')),
                                       zfuzz::Bytes(head + "NOTATAG"), zfuzz::Bytes("E1")};
  };
  target.run = [](const uint8_t* data, size_t size) {
    TAttachableMemoryStream stream;
    std::string copy(reinterpret_cast<const char*>(data), size);
    stream.Attach(copy.data(), int32_t(copy.size()));
    saveslot_t slot;
    M_ReadSaveSlotFrom(&stream, slot);
    if (slot.description.size() > SAVEDESCRIPTIONSIZE || slot.maptext.size() > SAVEMAPTEXTSIZE) std::abort();
    if (MN_IsMenuScreenshot(slot.thumbnail)) zfuzz::Accepted();
  };
}
