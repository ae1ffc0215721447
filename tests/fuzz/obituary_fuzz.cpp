// The obituary texts of the OBITUARY lump.
#include <string>

#include "fuzz.h"
#include "play/p_inter.h"

// Looks up five fixed keys in the input, two of them with no name after the dollar sign.
ZORV_FUZZ_TARGET(obituary) {
  target.dictionary = {"=", "\r\n", "\n", "\r", "OB_", "$OB_", " ", "%o", "%k", "%g", "\t"};
  target.maxsize = 1 << 12;
  target.seeds = [] {
    return std::vector<zfuzz::bytes_t>{
        zfuzz::Bytes("OB_ZOMBIE = %o was shot by a zombie\r\nOB_IMP=%o was burned by %k\r\n"),
        zfuzz::Bytes("no equals sign\n = empty key\nOB_X =\nOB_Y==two\n")};
  };
  target.run = [](const uint8_t* data, size_t size) {
    const std::string text = zfuzz::Text(data, size);
    for (const char* key : {"$OB_ZOMBIE", "$OB_IMP", "$OB_X", "$", ""}) {
      const std::string found = P_ObituaryFromText(text, key);
      // A look-up that finds nothing is expected to hand back the key itself, so only a different
      // text counts as accepted.
      if (found != key) zfuzz::Accepted();
    }
  };
}
