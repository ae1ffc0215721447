// The game-data translation: the game's loose files (palettes, fog table,
// font, XMI music, WAV sounds) and the lumps its data container lacks or
// holds in an unsuitable form (fixed maps, missing sprites) become one PWAD
// in memory, which the lump directory adds as "::ZORV_DATA.WAD" after the
// container, so that its lumps win.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TKStream;
class TWadWriter;

// The full path of the game's data file, set by the start-up when it finds
// the file; the map and sprite steps open it.
extern std::string zorvdatafile;

// The music step's converter, which the sound layer fills in at start-up:
// song `track` of the XMI file at `path` as a standard MIDI file.
enum class xmisong_t {
  unreadable,  // the file cannot be read as XMI
  missing,     // the file holds fewer songs
  failed,      // the song could not be converted
  converted,   // `midi` holds the MIDI file
};
using xmisongreader_t = xmisong_t (*)(const std::string& path, int32_t track, std::vector<uint8_t>& midi);
// Nil: the translation makes no music lumps (it warns when there is music
// to translate).
extern xmisongreader_t zorvxmisongreader;

class TZorvToWADConverter {
 public:
  TZorvToWADConverter();
  virtual ~TZorvToWADConverter();
  TZorvToWADConverter(const TZorvToWADConverter&) = delete;
  TZorvToWADConverter& operator=(const TZorvToWADConverter&) = delete;

  // A new writer, then every step in order; the result of the last step.
  bool Convert();
  bool SaveToStream(TKStream* stream);
  TWadWriter* Writer() const { return FWadWriter; }

  // The located loose file, read whole; false (no data) when it does not
  // exist or is empty.
  bool ReadDataFile(std::string_view name, std::vector<uint8_t>& data, std::string* path = nullptr);

  bool MakePalettes();
  bool MakeWaterTables();
  bool MakeMenuTable();
  bool MakeFonts();
  bool MakeMusic();
  bool MakeSounds();
  bool MakeMaps();
  bool FixSprites();

  const uint8_t* GamePalette() const { return FGamePalette; }
  const uint32_t* GamePalette32() const { return FGamePalette32; }
  const uint8_t* TrWater() const { return FTrWater; }
  const uint8_t* TiWater() const { return FTiWater; }

 private:
  // A palette file's first 768 bytes; a shorter file is warned about and
  // its missing entries are black.
  bool ReadPalette(std::string_view name, uint8_t* palette);

  TWadWriter* FWadWriter = nullptr;
  // GAME.PAL was read: the water tables and the fonts are made from it.
  bool FHaveGamePalette = false;
  uint8_t FGamePalette[768] = {};
  uint32_t FGamePalette32[256] = {};
  uint8_t FTrWater[256] = {};
  uint8_t FTiWater[256] = {};
};

// Whole translation into the stream (not rewound afterwards).
void ZORV_ConvertDataToWAD(TKStream* stream);
// The lump directory's converter hook: ZORV_ConvertDataToWAD, true when the
// PWAD was written.
bool ZORV_GameDataConverter(TKStream* stream);
