/*
 * Builds a WAD in memory from the game's loose files and the container named by zorvdatafile.
 * Convert runs the Make steps in turn, each appending lumps to the shared FWadWriter, and
 * SaveToStream then writes the result out. MakePalettes must run before the water tables and the
 * fonts, which use the game palette it stores. A step whose input is absent returns false and the
 * others still run.
 */
#include "resources/zorv_xlat_wad.h"

#include <cstring>
#include <memory>

#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_streams.h"
#include "Base/i_io.h"
#include "resources/w_wadreader.h"
#include "resources/w_wadwriter.h"
#include "resources/zorv_files.h"
#include "resources/zorv_fonts.h"
#include "resources/zorv_level.h"
#include "resources/zorv_palette.h"
#include "resources/zorv_soundtable.h"

std::string zorvdatafile;
// Null until a converter is installed; MakeMusic then warns and writes no music lumps.
xmisongreader_t zorvxmisongreader = nullptr;

namespace {

// The tracks of ZORV.XMI that become music lumps (8, 10, 12 and 13 are not used).
const struct {
  int track;
  const char* lump;
} musictracks[] = {{0, "D_INTRO"}, {1, "D_E1M1"},   {2, "D_E1M2"},    {3, "D_E1M3"},
                   {4, "D_E1M4"},  {5, "D_E1M5"},   {6, "D_E1M6"},    {7, "D_E1M7"},
                   {9, "D_VICTOR"}, {11, "D_INTROA"}, {14, "D_INTER"}};

// The empty 16 x 16 sprite: offsets 8, 8; every column only its end mark.
std::vector<uint8_t> EmptySprite() {
  std::vector<uint8_t> p;
  auto put16 = [&p](int32_t v) {
    p.push_back(uint8_t(v));
    p.push_back(uint8_t(v >> 8));
  };
  put16(16);
  put16(16);
  put16(8);
  put16(8);
  for (int32_t x = 0; x < 16; x++) {
    // Eight header bytes and 16 column offsets of 4 bytes come to 72, so column x starts at 72 +
    // x, where a single 0xFF ends it at once. The whole patch is 88 bytes.
    const int32_t ofs = 72 + x;
    put16(ofs);
    put16(0);
  }
  p.insert(p.end(), 16, 0xFF);
  return p;
}

// MakeMaps and FixSprites both ask this before they open a reader; a blank path counts as none.
bool DataFileGiven() { return !TrimText(zorvdatafile).empty() && FileExists(zorvdatafile); }

}  // namespace

TZorvToWADConverter::TZorvToWADConverter() = default;

// The converter owns its writer, along with the lumps gathered in it.
TZorvToWADConverter::~TZorvToWADConverter() { delete FWadWriter; }

// On false the data is empty, but path is filled in regardless, so that callers can name the file
// in their warnings.
bool TZorvToWADConverter::ReadDataFile(std::string_view name, std::vector<uint8_t>& data, std::string* path) {
  data.clear();
  const std::string found = ZORV_FindFile(name);
  if (path != nullptr) *path = found;
  if (!FileExists(found)) return false;
  TFile f(found, fOpenRead);
  // A file that will not open and an empty one take the same way out, without a warning; a short
  // read does warn.
  const int32_t size = f.IsOpen() ? f.Size() : -1;
  if (size <= 0) return false;
  data.resize(size_t(size));
  const int32_t got = f.Read(data.data(), size);
  if (got != size) {
    I_Warning("TZorvToWADConverter.ReadDataFile(): Could not read %s\r\n", found);
    data.clear();
    return false;
  }
  return true;
}

bool TZorvToWADConverter::ReadPalette(std::string_view name, uint8_t* palette) {
  std::vector<uint8_t> data;
  std::string path;
  if (!ReadDataFile(name, data, &path)) return false;
  // Cleared before copying, so colours missing from a short file are black. Bytes past 768 are
  // ignored, and a file that cannot be read leaves palette untouched.
  std::memset(palette, 0, ZORV_PALETTESIZE);
  if (data.size() < size_t(ZORV_PALETTESIZE))
    I_Warning("TZorvToWADConverter.ReadPalette(): %s holds %d bytes instead of 768, the missing colours are black\r\n",
              path, int32_t(data.size()));
  std::memcpy(palette, data.data(), std::min(data.size(), size_t(ZORV_PALETTESIZE)));
  return true;
}

bool TZorvToWADConverter::MakePalettes() {
  uint8_t game[ZORV_PALETTESIZE];
  FHaveGamePalette = false;
  if (!ReadPalette("GAME.PAL", game)) return false;
  // Set before the water palette is tried: without WATER.PAL this method returns false, yet the
  // fonts can still be made.
  FHaveGamePalette = true;
  std::vector<uint8_t> palettes(ZORV_PALETTESBYTES), colormap(ZORV_COLORMAPBYTES);
  ZORV_MakePalettesAndColormap(game, palettes.data(), colormap.data());
  FWadWriter->AddData("PLAYPAL1", palettes.data(), ZORV_PALETTESBYTES);
  FWadWriter->AddData("COLORMAP", colormap.data(), ZORV_COLORMAPBYTES);
  // Copied after ZORV_MakePalettesAndColormap has widened game in place, so the stored palette
  // holds the 8-bit values.
  std::memcpy(FGamePalette, game, ZORV_PALETTESIZE);
  // Packs each colour as red * 65536 + green * 256 + blue, the form the font code expects: 252,
  // 128, 0 becomes 0xFC8000.
  for (int32_t i = 0; i < 256; i++)
    FGamePalette32[i] = uint32_t(std::min<int32_t>(game[i * 3], 255)) << 16 |
                        uint32_t(std::min<int32_t>(game[i * 3 + 1], 255)) << 8 |
                        uint32_t(std::min<int32_t>(game[i * 3 + 2], 255));

  uint8_t water[ZORV_PALETTESIZE];
  if (!ReadPalette("WATER.PAL", water)) return false;
  std::vector<uint8_t> waterpalettes(ZORV_PALETTESBYTES), watermap(ZORV_COLORMAPBYTES);
  ZORV_MakePalettesAndColormap(water, waterpalettes.data(), watermap.data());
  FWadWriter->AddData("WATERPAL", waterpalettes.data(), ZORV_PALETTESBYTES);
  FWadWriter->AddSeparator("C_START");
  FWadWriter->AddData("WATERMAP", watermap.data(), ZORV_COLORMAPBYTES);
  FWadWriter->AddSeparator("C_END");

  std::vector<uint8_t> fog;
  if (ReadDataFile("FOGTABLE.DAT", fog)) {
    // Starting from the water map means that a FOGTABLE.DAT shorter than 8,704 bytes leaves the
    // remaining entries as they are under water.
    std::vector<uint8_t> fogmap = watermap;
    std::memcpy(fogmap.data(), fog.data(), std::min(fog.size(), size_t(ZORV_COLORMAPBYTES)));
    FWadWriter->AddData("FOGMAP", fogmap.data(), ZORV_COLORMAPBYTES);
  }

  // PLAYPAL joins both sets: palettes 0 to 21 are the game's and 22 to 43 the water ones, 33,792
  // bytes together.
  std::vector<uint8_t> playpal(palettes);
  playpal.insert(playpal.end(), waterpalettes.begin(), waterpalettes.end());
  FWadWriter->AddData("PLAYPAL", playpal.data(), int32_t(playpal.size()));
  return true;
}

bool TZorvToWADConverter::MakeWaterTables() {
  // Both tables translate between the game and the water palette.
  if (!FHaveGamePalette) return false;
  uint8_t water[ZORV_PALETTESIZE];
  if (!ReadPalette("WATER.PAL", water)) return false;
  // A copy, because ZORV_MakeTranslation may widen its palettes in place and FGamePalette should
  // stay as stored.
  uint8_t game[ZORV_PALETTESIZE];
  std::memcpy(game, FGamePalette, ZORV_PALETTESIZE);
  // The first argument is the palette searched. FTrWater therefore gives for each water colour the
  // nearest game colour, and FTiWater goes the other way.
  ZORV_MakeTranslation(game, water, FTrWater);
  ZORV_MakeTranslation(water, game, FTiWater);
  FWadWriter->AddData("TR_WATER", FTrWater, 256);
  FWadWriter->AddData("TI_WATER", FTiWater, 256);
  return true;
}

bool TZorvToWADConverter::MakeMenuTable() {
  uint8_t table[256];
  // Moves the 16 colours 208..223 down to 128..143 and maps every other index to itself.
  for (int32_t i = 0; i < 256; i++) table[i] = uint8_t(i >= 208 && i <= 223 ? i - 80 : i);
  FWadWriter->AddData("TR_MENU", table, 256);
  return true;
}

bool TZorvToWADConverter::MakeFonts() {
  // The glyphs are coloured with the game palette's nearest colours; without
  // it they would all come out black and hide the data's own fonts.
  if (!FHaveGamePalette) return false;
  std::vector<uint8_t> ascii;
  std::string path;
  const bool found = ReadDataFile("ASCII.FNT", ascii, &path);
  // A missing file passes quietly, one of the wrong size gets a warning; both lead to a null
  // pointer below and so to empty MFNT glyphs.
  if (found && ascii.size() != size_t(ZORV_ASCIIFNTSIZE)) {
    I_Warning("TZorvToWADConverter.MakeFonts(): %s holds %d bytes instead of 2048, its font is not used\r\n", path,
              int32_t(ascii.size()));
    ascii.clear();
  }
  const std::vector<zorvlump_t> lumps =
      ZORV_MakeFontLumps(FGamePalette32, ascii.size() == size_t(ZORV_ASCIIFNTSIZE) ? ascii.data() : nullptr);
  for (const zorvlump_t& l : lumps) {
    // Empty data stands for a marker such as FN_START, so these go in as separators.
    if (l.data.empty())
      FWadWriter->AddSeparator(l.name);
    else
      FWadWriter->AddData(l.name, l.data.data(), int32_t(l.data.size()));
  }
  return true;
}

bool TZorvToWADConverter::MakeMusic() {
  const std::string path = ZORV_FindFile("ZORV.XMI");
  if (!FileExists(path)) return false;
  if (!zorvxmisongreader) {
    I_Warning("TZorvToWADConverter.MakeMusic(): No music converter for %s\r\n", path);
    return false;
  }
  // Written after both tests above, so a failed precondition leaves no empty pair of music markers
  // behind.
  FWadWriter->AddSeparator("M_START");
  bool opened = true;
  for (const auto& m : musictracks) {
    std::vector<uint8_t> midi;
    switch (zorvxmisongreader(path, m.track, midi)) {
      case xmisong_t::converted:
        FWadWriter->AddData(m.lump, midi.data(), int32_t(midi.size()));
        break;
      case xmisong_t::failed:
        I_Warning("TZorvToWADConverter.MakeMusic(): Could not convert song %d of %s\r\n", m.track, path);
        break;
      case xmisong_t::unreadable:
        // The tracks share one file, so opened limits this warning to the first of them that
        // reports the file unreadable.
        if (opened) I_Warning("TZorvToWADConverter.MakeMusic(): Could not read %s\r\n", path);
        opened = false;
        break;
      case xmisong_t::missing:
        break;
    }
  }
  FWadWriter->AddSeparator("M_END");
  return true;
}

bool TZorvToWADConverter::MakeSounds() {
  for (zorvsound_t& s : zorvsounds) {
    const std::string path = ZORV_FindFile(std::string(s.name) + ".WAV");
    if (!FileExists(path)) continue;
    // Recorded in the global table, so the location outlives this converter. A sound whose file is
    // not found keeps its old path.
    s.path = path;
    FWadWriter->AddFile(s.name, path);
  }
  return true;
}

bool TZorvToWADConverter::MakeMaps() {
  if (!DataFileGiven()) return false;
  TWadReader reader;
  reader.OpenWadFile(zorvdatafile);
  // The texture lumps are read once for all the maps.
  const std::string sidetexture = ZORV_ControlSideTexture(&reader);
  bool result = false;
  for (int32_t e = 1; e <= 4; e++)
    for (int32_t m = 1; m <= 9; m++)
      result = ZORV_FixMap(FormatText("E%dM%d", e, m), &reader, FWadWriter, sidetexture);
  return result;
}

bool TZorvToWADConverter::FixSprites() {
  if (!DataFileGiven()) return false;
  TWadReader reader;
  reader.OpenWadFile(zorvdatafile);
  if (reader.NumEntries() <= 0) return false;

  // A frame counts as present when it has a lump for rotation 0 or rotation 1.
  const bool mousi = reader.EntryIndex("MOUSI0") >= 0 || reader.EntryIndex("MOUSI1") >= 0;
  const bool mousj = reader.EntryIndex("MOUSJ0") >= 0 || reader.EntryIndex("MOUSJ1") >= 0;
  // Empty sprites are supplied just for the frames that are absent, and just when the container
  // has the map E3M1.
  if ((!mousi || !mousj) && reader.EntryIndex("E3M1") >= 0) {
    const std::vector<uint8_t> empty = EmptySprite();
    FWadWriter->AddSeparator("SS_START");
    if (!mousi) FWadWriter->AddData("MOUSI0", empty.data(), int32_t(empty.size()));
    if (!mousj) FWadWriter->AddData("MOUSJ0", empty.data(), int32_t(empty.size()));
    FWadWriter->AddSeparator("SS_END");
  }

  const int32_t bomb = reader.EntryIndex("BOMFA0");
  if (bomb < 0) return true;
  std::vector<uint8_t> patch;
  // Eight bytes are the patch header, which holds the two offsets read and rewritten below.
  if (!reader.ReadEntry(bomb, patch) || patch.size() < 8) {
    I_Warning("TZorvToWADConverter.FixSprites(): Lump BOMFA0 of %s can not be read as a picture\r\n", zorvdatafile);
    return false;
  }
  const auto get16 = [&patch](size_t at) { return int32_t(int16_t(uint16_t(patch[at] | patch[at + 1] << 8))); };
  // Only a picture with exactly these offsets gets the extra frames; with others the method is
  // done and succeeds.
  if (get16(4) != -75 || get16(6) != -38) return true;
  FWadWriter->AddSeparator("SS_START");
  for (int32_t k = 0; k < 7; k++) {
    // Both offsets move by 5 a frame: BOMHA0 has -49, -64 and BOMHG0, at k = 6, has -79, -34. The
    // pixels are the same in all seven.
    const int32_t left = -49 - 5 * k, top = -64 + 5 * k;
    patch[4] = uint8_t(left);
    patch[5] = uint8_t(left >> 8);
    patch[6] = uint8_t(top);
    patch[7] = uint8_t(top >> 8);
    const char name[7] = {'B', 'O', 'M', 'H', char('A' + k), '0', 0};
    FWadWriter->AddData(name, patch.data(), int32_t(patch.size()));
  }
  FWadWriter->AddSeparator("SS_END");
  return true;
}

bool TZorvToWADConverter::Convert() {
  // Frees the writer of an earlier run, so a repeated call starts with an empty WAD.
  delete FWadWriter;
  FWadWriter = new TWadWriter;
  MakePalettes();
  MakeWaterTables();
  MakeMenuTable();
  MakeFonts();
  MakeMusic();
  MakeSounds();
  MakeMaps();
  // The other steps' results are dropped; this return value speaks for the sprites alone.
  return FixSprites();
}

bool TZorvToWADConverter::SaveToStream(TKStream* stream) {
  // False when Convert has not yet created a writer.
  return FWadWriter != nullptr && FWadWriter->SaveToStream(stream);
}

void ZORV_ConvertDataToWAD(TKStream* stream) { ZORV_GameDataConverter(stream); }

bool ZORV_GameDataConverter(TKStream* stream) {
  auto converter = std::make_unique<TZorvToWADConverter>();
  // The result is ignored on purpose of the return value below, which reports whether the WAD
  // could be saved and not whether every input was found.
  converter->Convert();
  return converter->SaveToStream(stream);
}
