// UDMF text maps: a map marker followed by a TEXTMAP lump is converted into
// a PWAD of the ten binary map lumps (SEGS, SSECTORS, NODES, REJECT and
// BLOCKMAP empty, made later by the node builder and the block-map builder),
// written to DATA\WADS\ and added to the lump directory. Only what the binary
// format can hold is read; a value that does not fit its 16-bit field
// refuses the map.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TUDMFManager {
 public:
  TUDMFManager() = default;
  ~TUDMFManager() { Clear(); }

  // The text in the form the common tokenizer reads: strings kept, comments
  // dropped, "=" a blank, braces block marks on lines of their own, ";" a
  // line break.
  std::string PrepareText(const std::string& text);
  // Parses the whole text into the arrays; false (with Fault() naming the
  // block, its index, the key and the value) when a value does not fit.
  bool LoadFromString(const std::string& text);
  // Writes the PWAD; false when the file cannot be written.
  bool SaveWADToFile(const std::string& mapname, const std::string& filename) const;
  // The PWAD's bytes.
  std::vector<uint8_t> WADBytes(const std::string& mapname) const;
  void Clear();

  const std::string& Fault() const { return fault; }

  // The binary entries, in the map lump layouts.
  std::vector<uint8_t> things, lines, sides, vertexes, sectors;
  int32_t numthings = 0, numlines = 0, numsides = 0, numvertexes = 0, numsectors = 0;

 private:
  std::string fault;
};

// Converts the map when its marker is followed by TEXTMAP.
void P_TranslateUDMFMap(const std::string& mapname);
// The marker lump of the map that the last P_TranslateUDMFMap converted and
// added, -1 when that call converted none.
int32_t P_ConvertedUDMFMarker();
