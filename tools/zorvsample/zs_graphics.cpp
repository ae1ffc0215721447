// Colour tables, fonts, screen pictures, wall textures and flats of the
// sample.
#include <cstdio>
#include <cstring>

#include "resources/v_palette.h"
#include "resources/zorv_palette.h"
#include "zs_content.h"
#include "zs_image.h"

namespace {

// The low byte goes first, as WAD tables want it, and anything above 16 bits is dropped. That is
// why 0xFFFF can be passed as an int32_t and comes out as two bytes of 255.
void Put16(std::vector<uint8_t>& v, int32_t x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}

// Built from two Put16 calls, low half first, so 0x00010002 is stored as 02 00 01 00.
void Put32(std::vector<uint8_t>& v, int32_t x) {
  Put16(v, x & 0xFFFF);
  Put16(v, int32_t(uint32_t(x) >> 16));
}

// Writes exactly width bytes: a shorter name is filled up with zeros and a longer one is cut. A
// name that fills the width gets no closing zero, so readers must stop at the width too. The
// texture tables use 8 bytes, SWITCHES uses 9.
void PutName(std::vector<uint8_t>& v, const std::string& name, size_t width = 8) {
  for (size_t i = 0; i < width; i++) v.push_back(i < name.size() ? uint8_t(name[i]) : 0);
}

// The fog map: the 32 light rows fade toward a mid grey instead of black;
// the two special rows are those of the colour map.
std::vector<uint8_t> FogMap(const uint8_t* palette, const std::vector<uint8_t>& colormap) {
  // Starting from a copy is what keeps the rows after the 32 light rows equal to the colour map;
  // the loop overwrites just the first 32 * 256 bytes.
  std::vector<uint8_t> fog(colormap);
  for (int32_t row = 0; row < 32; row++)
    for (int32_t c = 0; c < 256; c++) {
      // A weighted mean in 32nds: row 0 is the pure palette colour, row 31 keeps 1/32 of it. A red
      // of 200 in row 16 becomes (200 * 16 + 112 * 16) / 32 = 156. The blue target is 120 instead
      // of 112, which tints the fog slightly cold.
      const int32_t r = (palette[c * 3] * (32 - row) + 112 * row) / 32;
      const int32_t g = (palette[c * 3 + 1] * (32 - row) + 112 * row) / 32;
      const int32_t b = (palette[c * 3 + 2] * (32 - row) + 120 * row) / 32;
      fog[size_t(row * 256 + c)] = uint8_t(ZORV_NearestColor(r, g, b, 255, 0, palette));
    }
  return fog;
}

// One glyph of the built-in small font as a picture.
TSampleImage SmallGlyph(int32_t code, uint8_t colour, uint8_t shadow) {
  const std::string text(1, char(code));
  TSampleImage g(6, 8);
  // The shadow is drawn first and the letter over it, one pixel up and to the left. With the
  // letter at x = -1, the first column of its cell falls outside the picture, which is how it fits
  // a width of 6.
  g.Text(0, 1, text, 1, shadow);
  g.Text(-1, 0, text, 1, colour);
  return g;
}

// The font of the DOS-style text screens: 128 characters of 8 x 16 pixels,
// one byte a row, from the small font drawn twice as tall.
std::vector<uint8_t> AsciiFont() {
  // The loop writes up to byte 127 * 16 + 15 = 2047, so ZORV_ASCIIFNTSIZE must be at least 2048.
  // Codes 0 to 32 are skipped and stay blank because the buffer starts at zero.
  std::vector<uint8_t> font(size_t(ZORV_ASCIIFNTSIZE), 0);
  for (int32_t c = 33; c < 128; c++) {
    TSampleImage g(8, 8);
    // Colour 1 is no visible colour here, just a non-zero mark that the At test below can tell
    // from an untouched pixel.
    g.Text(0, 0, std::string(1, char(c)), 1, 1);
    for (int32_t y = 0; y < 16; y++) {
      // The leftmost pixel is the highest bit: x = 0 sets 0x80 and x = 7 sets 0x01. Reading row y
      // / 2 uses each of the 8 drawn rows twice, which gives the height of 16.
      uint8_t bits = 0;
      for (int32_t x = 0; x < 8; x++)
        if (g.At(x, y / 2)) bits |= uint8_t(0x80 >> x);
      font[size_t(c * 16 + y)] = bits;
    }
  }
  return font;
}

// left and top are the picture's origin, the point that lands on the position it is drawn at. They
// stay 0 for pictures placed by their top left corner; the crosshairs pass their centre.
void Patch(samplelumps_t& out, const std::string& name, const TSampleImage& image, int32_t left = 0, int32_t top = 0) {
  ZS_AddLump(out, name, ZS_ImageToPatch(image, left, top));
}

// A metal plate with a darker rim and a few rivets.
TSampleImage Plate(int32_t w, int32_t h, int32_t ramp, uint32_t seed) {
  // The generator is local and seeded by the caller, so the same size, ramp and seed give the same
  // plate again. Panels, Door and Switch build on this.
  TSampleRandom rnd(seed);
  TSampleImage img(w, h, ZS_Shade(ramp, 8));
  // The grain comes before the rims and rivets so that those keep their exact shades.
  img.Grain(0, 0, w, h, 1, rnd);
  img.Frame(0, 0, w, h, ZS_Shade(ramp, 3));
  img.Frame(1, 1, w - 2, h - 2, ZS_Shade(ramp, 11));
  // The rivets sit 3 pixels in from each edge: for a width of 32 the columns are 3 and 28, with
  // columns 29 to 31 to the right of the second.
  for (const int32_t x : {3, w - 4})
    for (const int32_t y : {3, h - 4}) img.Put(x, y, ZS_Shade(ramp, 14));
  return img;
}

// A recessed box on a picture.
void Well(TSampleImage& img, int32_t x, int32_t y, int32_t w, int32_t h) {
  img.Fill(x, y, w, h, ZS_Shade(ZS_GREY, 2));
  img.Fill(x, y, w, 1, ZS_Shade(ZS_GREY, 1));
  img.Fill(x, y, 1, h, ZS_Shade(ZS_GREY, 1));
  // Dark edges at the top and left with light ones at the bottom and right make the box look
  // sunken. The light edges are drawn last and so own the two corners they share with the dark
  // ones.
  img.Fill(x, y + h - 1, w, 1, ZS_Shade(ZS_GREY, 9));
  img.Fill(x + w - 1, y, 1, h, ZS_Shade(ZS_GREY, 9));
}

// A digit cut from the small font (5 x 7), scaled, with a dark shadow.
TSampleImage Digit(int32_t d, int32_t scale, uint8_t colour) {
  // The extra pixel each way is room for the shadow, so scale 1 gives 6 x 8 and scale 2 gives 11 x
  // 15. Shifting the text left by one scaled pixel pushes the first column of the font cell out of
  // the picture. d must be 0 to 9, as it is added to the character '0'.
  TSampleImage img(5 * scale + 1, 7 * scale + 1);
  const std::string text(1, char('0' + d));
  img.Text(-scale + 1, 1, text, scale, ZS_Shade(ZS_GREY, 1));
  img.Text(-scale, 0, text, scale, colour);
  return img;
}

// The size follows from 8 x 8 font cells: "ZORV3D" at scale 4 with margin 2 is 6 * 32 + 4 = 196
// wide and 36 high. The shadow's offset grows with the scale, 2 pixels at scale 2 and 3 at scale
// 4. The shine pass recognises letter pixels by their shade, so it leaves the shadow and
// background alone.
TSampleImage Caption(const std::string& text, int32_t scale, int32_t ramp, int32_t margin) {
  const int32_t w = int32_t(text.size()) * 8 * scale + 2 * margin, h = 8 * scale + 2 * margin;
  TSampleImage img(w, h);
  img.Text(margin + scale / 2 + 1, margin + scale / 2 + 1, text, scale, ZS_Shade(ZS_GREY, 1));
  img.Text(margin, margin, text, scale, ZS_Shade(ramp, 13));
  // A lighter top half gives the letters some shine.
  for (int32_t y = 0; y < h / 2; y++)
    for (int32_t x = 0; x < w; x++)
      if (img.At(x, y) == ZS_Shade(ramp, 13)) img.Put(x, y, ZS_Shade(ramp, 15));
  return img;
}

}  // namespace

// The data is taken by value and moved into the list. A caller that passes a named vector hands
// over a copy and can go on using its own, as ZS_AddColourTables does with palettes and colormap.
void ZS_AddLump(samplelumps_t& out, const std::string& name, std::vector<uint8_t> data) {
  out.push_back({name, std::move(data)});
}

// The bytes are those of the text alone, without a closing zero; the lump's length marks its end.
void ZS_AddText(samplelumps_t& out, const std::string& name, const std::string& text) {
  out.push_back({name, std::vector<uint8_t>(text.begin(), text.end())});
}

void ZS_AddMarker(samplelumps_t& out, const std::string& name) { out.push_back({name, {}}); }

void ZS_AddColourTables(samplelumps_t& out) {
  uint8_t game[ZORV_PALETTESIZE], water[ZORV_PALETTESIZE];
  ZS_MakePalette(game);
  ZS_MakeWaterPalette(water);
  std::vector<uint8_t> palettes(ZORV_PALETTESBYTES), colormap(ZORV_COLORMAPBYTES);
  std::vector<uint8_t> waterpalettes(ZORV_PALETTESBYTES), watermap(ZORV_COLORMAPBYTES);
  // The table makers get scratch copies, so that game and water stay as they were made whatever a
  // call does to its argument. FogMap and the translation tables below still need the untouched
  // palettes.
  uint8_t gamecopy[ZORV_PALETTESIZE], watercopy[ZORV_PALETTESIZE];
  std::memcpy(gamecopy, game, sizeof game);
  std::memcpy(watercopy, water, sizeof water);
  ZORV_MakePalettesAndColormap(gamecopy, palettes.data(), colormap.data());
  ZORV_MakePalettesAndColormap(watercopy, waterpalettes.data(), watermap.data());

  ZS_AddLump(out, "PLAYPAL1", palettes);
  ZS_AddLump(out, "COLORMAP", colormap);
  ZS_AddLump(out, "WATERPAL", waterpalettes);
  ZS_AddMarker(out, "C_START");
  ZS_AddLump(out, "WATERMAP", watermap);
  ZS_AddMarker(out, "C_END");
  ZS_AddLump(out, "FOGMAP", FogMap(game, colormap));
  // The normal palettes come first and the under-water ones directly after, so the second set
  // starts ZORV_PALETTESBYTES into the lump. PLAYPAL1 and WATERPAL hold the same two halves as
  // lumps of their own.
  std::vector<uint8_t> playpal(palettes);
  playpal.insert(playpal.end(), waterpalettes.begin(), waterpalettes.end());
  ZS_AddLump(out, "PLAYPAL", playpal);

  std::vector<uint8_t> trwater(256), tiwater(256), trmenu(256);
  // Both copies are refreshed first, since they have already been through the palette maker. The
  // two calls then swap their palettes, giving one table for each direction.
  std::memcpy(gamecopy, game, sizeof game);
  std::memcpy(watercopy, water, sizeof water);
  ZORV_MakeTranslation(gamecopy, watercopy, trwater.data());
  ZORV_MakeTranslation(watercopy, gamecopy, tiwater.data());
  // The menu's highlight: the blue ramp drawn in the violet one.
  for (int32_t i = 0; i < 256; i++) trmenu[size_t(i)] = uint8_t(i / 16 == ZS_BLUE ? ZS_VIOLET * 16 + i % 16 : i);
  // TR_MENU differs from the identity in 16 entries: colour ZS_BLUE * 16 + 5 becomes ZS_VIOLET *
  // 16 + 5, the same step of the other ramp.
  ZS_AddLump(out, "TR_WATER", trwater);
  ZS_AddLump(out, "TI_WATER", tiwater);
  ZS_AddLump(out, "TR_MENU", trmenu);
}

void ZS_AddFonts(samplelumps_t& out) {
  uint8_t game[ZORV_PALETTESIZE];
  uint32_t palette32[256];
  ZS_MakePalette(game);
  ZS_Palette32(game, palette32);
  const std::vector<uint8_t> ascii = AsciiFont();
  for (zorvlump_t& l : ZORV_MakeFontLumps(palette32, ascii.data())) out.push_back(std::move(l));

  // The status fonts: red, white, green, gold and blue, with a shadow.
  constexpr int32_t ramps[5] = {ZS_RED, ZS_GREY, ZS_GREEN, ZS_YELLOW, ZS_SKY};
  ZS_AddMarker(out, "FN_START");
  // The font's letter comes from its index, so the order of ramps fixes the names: red is STCFN033
  // to STCFN127, white STCFO, and blue ends at STCFR. Four letters, the font letter and three
  // digits make exactly the 8 characters a lump name may have.
  for (int32_t f = 0; f < 5; f++) {
    for (int32_t c = 33; c <= 127; c++) {
      char name[16];
      std::snprintf(name, sizeof name, "STCF%c%03d", char('N' + f), int(c));
      // Grey takes the top step 15 so that it reads as white; the coloured ramps use 13.
      const TSampleImage g = SmallGlyph(c, ZS_Shade(ramps[f], ramps[f] == ZS_GREY ? 15 : 13), ZS_Shade(ZS_GREY, 1));
      Patch(out, name, g);
    }
  }
  ZS_AddMarker(out, "FN_END");
}

void ZS_AddPictures(samplelumps_t& out) {
  // Status bar: metal with wells for the ammunition, the weapon numbers, the
  // compass, the keys and the health.
  {
    // The wells go onto the plate before the labels, because Well fills its whole area and would
    // wipe out text drawn earlier.
    TSampleImage bar = Plate(320, 40, ZS_STEEL, 11);
    Well(bar, 4, 4, 100, 33);
    Well(bar, 8, 17, 60, 26 - 3);
    Well(bar, 128, 4, 64, 33);
    Well(bar, 196, 18, 36, 12);
    Well(bar, 240, 4, 76, 33);
    bar.Text(248, 7, "HEALTH", 1, ZS_Shade(ZS_RED, 12));
    bar.Text(70, 7, "AMMO", 1, ZS_Shade(ZS_YELLOW, 12));
    bar.Text(198, 7, "KEYS", 1, ZS_Shade(ZS_SKY, 12));
    Patch(out, "STBAR", bar);
  }
  for (int32_t d = 0; d < 10; d++) {
    Patch(out, "STGNUM" + std::to_string(d), Digit(d, 1, ZS_Shade(ZS_GREY, 10)));
    Patch(out, "STYSNUM" + std::to_string(d), Digit(d, 1, ZS_Shade(ZS_YELLOW, 14)));
    Patch(out, "WINUM" + std::to_string(d), Digit(d, 2, ZS_Shade(ZS_RED, 13)));
  }
  constexpr int32_t keyramps[3] = {ZS_RED, ZS_BLUE, ZS_YELLOW};
  for (int32_t k = 0; k < 3; k++) {
    TSampleImage key(9, 6, ZS_Shade(keyramps[k], 12));
    key.Frame(0, 0, 9, 6, ZS_Shade(keyramps[k], 5));
    key.Fill(2, 2, 3, 2, ZS_Shade(ZS_GREY, 14));
    Patch(out, "STKEYS" + std::to_string(k + 1), key);
  }
  // The position in this list is the digit in the lump name, running clockwise from north: WILV00
  // is N, WILV02 is E, WILV07 is NW. Reordering it would put headings under the wrong numbers.
  static const char* const headings[8] = {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};
  for (int32_t n = 0; n < 8; n++) {
    TSampleImage c(56, 26);
    c.Ellipse(28, 13, 26, 12, ZS_Shade(ZS_TEAL, 3));
    c.Ellipse(28, 13, 24, 10, ZS_Shade(ZS_TEAL, 1));
    c.TextCentred(28, 9, headings[n], 1, ZS_Shade(ZS_TEAL, 14));
    Patch(out, "WILV0" + std::to_string(n), c);
  }
  for (int32_t k = 0; k < 5; k++) {
    TSampleImage x(9, 9);
    // CROSS0 is green with an open centre. CROSS1 to CROSS4 are red, from shade 10 up to 13, and
    // also get a centre dot.
    const uint8_t c = k == 0 ? ZS_Shade(ZS_GREEN, 12) : ZS_Shade(ZS_RED, 9 + k);
    x.Fill(4, 0, 1, 3, c);
    x.Fill(4, 6, 1, 3, c);
    x.Fill(0, 4, 3, 1, c);
    x.Fill(6, 4, 3, 1, c);
    if (k > 0) x.Put(4, 4, c);
    // The origin 4, 4 is the middle pixel of the 9 x 9 picture, so the crosshair is centred on the
    // point it is drawn at.
    Patch(out, "CROSS" + std::to_string(k), x, 4, 4);
  }
  {
    TSampleImage extra = Plate(84, 20, ZS_STEEL, 12);
    Patch(out, "ST_EXTRA", extra);
    struct icon_t {
      const char* name;
      int32_t ramp;
      const char* letter;
    };
    for (const icon_t& i : {icon_t{"ST_SUIT", ZS_LIME, "R"}, icon_t{"ST_MAP", ZS_SKY, "M"},
                            icon_t{"ST_GLASS", ZS_GREEN, "V"}, icon_t{"ST_JET", ZS_ORANGE, "J"}}) {
      TSampleImage icon(16, 16, ZS_Shade(i.ramp, 6));
      icon.Frame(0, 0, 16, 16, ZS_Shade(i.ramp, 12));
      icon.Text(4, 4, i.letter, 1, ZS_Shade(ZS_GREY, 15));
      Patch(out, i.name, icon);
    }
  }

  // Title page: a dusk sky over a city line, the name and the sample's line.
  {
    // One generator serves the stars, houses and windows in turn, so an extra draw anywhere
    // changes everything painted after it.
    TSampleRandom rnd(38);
    TSampleImage title(320, 200);
    // The shade runs from 2 in the top row to 2 + 199 * 9 / 200 = 10 in the bottom one.
    for (int32_t y = 0; y < 200; y++) title.Fill(0, y, 320, 1, ZS_Shade(ZS_VIOLET, 2 + y * 9 / 200));
    for (int32_t s = 0; s < 90; s++) title.Put(rnd.Below(320), rnd.Below(110), ZS_Shade(ZS_GREY, 10 + rnd.Below(6)));
    // The step is the random house width, added at the end of the body. It is at least 12, so the
    // loop ends; the last house may run past the right edge.
    for (int32_t x = 0; x < 320;) {
      const int32_t w = 12 + rnd.Below(26), h = 30 + rnd.Below(60);
      title.Fill(x, 200 - h, w, h, ZS_Shade(ZS_GREY, 1 + rnd.Below(2)));
      for (int32_t wy = 200 - h + 4; wy < 196; wy += 6)
        for (int32_t wx = x + 2; wx < x + w - 2; wx += 4)
          if (rnd.Below(3) == 0) title.Fill(wx, wy, 2, 2, ZS_Shade(ZS_YELLOW, 8 + rnd.Below(6)));
      x += w;
    }
    // The name lies where the main menu draws M_ZORV and the line just
    // below it, so that the menu's rows (from row 62 down) cover only sky
    // and city, with a few rows of sky between the line and the first row.
    const TSampleImage name = Caption("ZORV3D", 4, ZS_ORANGE, 2);
    // The caption is 196 x 36, so it starts at column 62 and fills rows 6 to 41. The line below
    // starts at row 42 and, at scale 2, ends at row 57, above the menu's row 62.
    title.Blit(name, (320 - name.width) / 2, 6);
    title.TextCentred(160, 42, "SAMPLE EPISODE", 2, ZS_Shade(ZS_CYAN, 14));
    Patch(out, "TITLEPIC", title);
  }
  Patch(out, "M_ZORV", Caption("ZORV3D", 4, ZS_ORANGE, 2));
  {
    TSampleImage detail = Plate(320, 200, ZS_STEEL, 13);
    for (int32_t y = 8; y < 192; y += 8) detail.Fill(8, y, 304, 1, ZS_Shade(ZS_STEEL, 6));
    Patch(out, "M_DETAIL", detail);
  }
  Patch(out, "M_LGTTL", Caption("LOAD GAME", 2, ZS_YELLOW, 1));
  Patch(out, "M_SGTTL", Caption("SAVE GAME", 2, ZS_YELLOW, 1));
  Patch(out, "M_PAUSE", Caption("PAUSE", 2, ZS_RED, 1));
  {
    TSampleImage bar(8, 3, ZS_Shade(ZS_RED, 12));
    bar.Fill(0, 0, 8, 1, ZS_Shade(ZS_RED, 15));
    Patch(out, "DEMOTIME", bar);
  }
  // The frame around a smaller view, and the disk-busy icons.
  {
    TSampleImage border(8, 8, ZS_Shade(ZS_STEEL, 7));
    border.Fill(0, 0, 8, 1, ZS_Shade(ZS_STEEL, 12));
    border.Fill(0, 0, 1, 8, ZS_Shade(ZS_STEEL, 12));
    // Light top and left with dark bottom and right is the reverse of Well, so this edge looks
    // raised.
    border.Fill(0, 7, 8, 1, ZS_Shade(ZS_STEEL, 3));
    border.Fill(7, 0, 1, 8, ZS_Shade(ZS_STEEL, 3));
    Patch(out, "BORDER", border);
    TSampleImage disk(16, 16, ZS_Shade(ZS_BLUE, 6));
    disk.Frame(0, 0, 16, 16, ZS_Shade(ZS_BLUE, 2));
    disk.Fill(4, 1, 8, 5, ZS_Shade(ZS_GREY, 12));
    disk.Fill(3, 9, 10, 6, ZS_Shade(ZS_GREY, 14));
    Patch(out, "STDISK", disk);
    TSampleImage cd(16, 16);
    cd.Disc(8, 8, 7, ZS_Shade(ZS_GREY, 12));
    cd.Disc(8, 8, 5, ZS_Shade(ZS_SKY, 13));
    // The hole is put back to index 0, the value AsciiFont takes for a pixel that was not drawn.
    cd.Disc(8, 8, 1, 0);
    Patch(out, "STCDROM", cd);
  }
  {
    TSampleImage rule(3, 8);
    rule.Fill(0, 3, 3, 2, ZS_Shade(ZS_GREY, 12));
    Patch(out, "BORDERW", rule);
  }
}

// ---------------------------------------------------------------------------
// Wall textures and flats

namespace {

// The size is used twice, for the patch picture and for the TEXTURE1 record, so the two cannot
// disagree.
struct texdef_t {
  const char* name;
  int32_t width, height;
};

// Every texture is one patch of the same name and size.
constexpr texdef_t TEXTURES[] = {
    {"ZBRICK1", 64, 128}, {"ZMETAL1", 64, 128},  {"ZSTONE1", 128, 128}, {"ZCOMP1", 128, 128},
    {"ZDOOR1", 64, 128},  {"ZDOORB", 64, 128},   {"ZTRACK", 16, 128},   {"ZSTEP1", 64, 16},
    {"ZLIFT1", 64, 64},   {"ZSUPPORT", 32, 128}, {"SW1ZORV", 64, 128},  {"SW2ZORV", 64, 128},
    {"SW1EXIT", 64, 128}, {"SW2EXIT", 64, 128},  {"ZTELEWAL", 64, 128}, {"SKY1", 256, 128},
    {"ZLADDER", 64, 128}, {"ZSCROLL", 128, 128},
};

// A name added here also needs a branch in FlatImage; without one it gets the green stone that
// ZSECRET uses.
constexpr const char* FLATS[] = {"FLORD-02", "F_SKY1", "ZFLOOR1", "ZFLOOR2",  "ZCEIL1", "ZCEIL2",
                                 "ZSTEP",    "ZLIFT",  "ZTELE",   "ZDOORTOP", "ZSECRET", "ZWATER", "ZSLAB"};

// Bricks are 32 x 16 with one pixel of mortar left and above. Odd rows start at -16, so they begin
// with half a brick. Each brick draws its own shade from 7 to 10, and its top edge is two steps
// lighter.
TSampleImage Bricks(int32_t w, int32_t h, int32_t ramp, uint32_t seed) {
  TSampleRandom rnd(seed);
  TSampleImage img(w, h, ZS_Shade(ZS_GREY, 4));
  for (int32_t row = 0; row * 16 < h; row++) {
    const int32_t shift = (row % 2) * 16;
    for (int32_t bx = -shift; bx < w; bx += 32) {
      const int32_t light = 7 + rnd.Below(4);
      img.Fill(bx + 1, row * 16 + 1, 31, 15, ZS_Shade(ramp, light));
      img.Fill(bx + 1, row * 16 + 1, 31, 1, ZS_Shade(ramp, light + 2));
    }
  }
  img.Grain(0, 0, w, h, 1, rnd);
  return img;
}

// Each plate gets a seed from its position, so neighbours differ in grain: the one at 32, 0 uses
// seed + 224 and the one at 0, 32 uses seed + 32.
TSampleImage Panels(int32_t w, int32_t h, int32_t ramp, uint32_t seed) {
  TSampleImage img(w, h);
  for (int32_t y = 0; y < h; y += 32)
    for (int32_t x = 0; x < w; x += 32) img.Blit(Plate(32, 32, ramp, seed + uint32_t(x * 7 + y)), x, y);
  return img;
}

// Width and height must be multiples of 8 for the pattern to wrap, and at least 8, since the
// lattice index is taken modulo w / 8 and h / 8. The signed product in the hash fits for column 29
// but overflows at 30; the widest stone here is 128, which is 16 columns.
TSampleImage Stone(int32_t w, int32_t h, int32_t ramp, uint32_t seed) {
  TSampleRandom rnd(seed);
  TSampleImage img(w, h);
  for (int32_t y = 0; y < h; y++)
    for (int32_t x = 0; x < w; x++) {
      // Smooth value noise on an 8-pixel lattice, wrapping at the edges.
      auto lattice = [&](int32_t gx, int32_t gy) {
        uint32_t v = uint32_t(((gx % (w / 8)) * 73856093) ^ ((gy % (h / 8)) * 19349663)) ^ seed;
        v = v * 2654435761u;
        // The top four bits of the hash are kept, so a lattice point is 0 to 15.
        return int32_t(v >> 28);
      };
      const int32_t gx = x / 8, gy = y / 8, fx = x % 8, fy = y % 8;
      const int32_t a = lattice(gx, gy), b = lattice(gx + 1, gy), c = lattice(gx, gy + 1), d = lattice(gx + 1, gy + 1);
      // Both blends have weights that sum to 8, hence the division by 64. With a = 4, b = 12, fx =
      // 4 and fy = 0, top is 64 and v is 8, which gives shade 4 + 8 / 2 = 8. Over the full range
      // the shades are 4 to 11.
      const int32_t top = a * (8 - fx) + b * fx, bottom = c * (8 - fx) + d * fx;
      const int32_t v = (top * (8 - fy) + bottom * fy) / 64;
      img.Put(x, y, ZS_Shade(ramp, 4 + v / 2));
    }
  img.Grain(0, 0, w, h, 1, rnd);
  return img;
}

// The fixed seed gives both doors the same plates, so they differ just in the stripe's colour.
TSampleImage Door(int32_t ramp, int32_t stripe) {
  TSampleImage img = Panels(64, 128, ramp, 21);
  img.Fill(0, 56, 64, 16, ZS_Shade(stripe, 9));
  img.Fill(0, 56, 64, 2, ZS_Shade(stripe, 13));
  for (int32_t x = 4; x < 64; x += 12) img.Fill(x, 60, 6, 8, ZS_Shade(ZS_GREY, 2));
  return img;
}

// Both states share a seed, so when a switch flips, the lever and lamp change while the panels
// stay still. The lever covers rows 46 to 57 when on and 62 to 73 when off, inside the box of rows
// 40 to 79.
TSampleImage Switch(bool on, int32_t lamp) {
  TSampleImage img = Panels(64, 128, ZS_STEEL, 31);
  img.Fill(20, 40, 24, 40, ZS_Shade(ZS_GREY, 3));
  img.Frame(20, 40, 24, 40, ZS_Shade(ZS_GREY, 10));
  img.Fill(28, on ? 46 : 62, 8, 12, ZS_Shade(ZS_GREY, 12));
  img.Disc(32, 90, 4, on ? ZS_Shade(lamp, 15) : ZS_Shade(lamp, 4));
  return img;
}

// Chosen by name, with SKY1 as the fall-through: a table entry without a branch of its own would
// come out as sky.
TSampleImage TextureImage(const std::string& name, int32_t w, int32_t h) {
  if (name == "ZBRICK1") return Bricks(w, h, ZS_BROWN, 1);
  if (name == "ZMETAL1") return Panels(w, h, ZS_STEEL, 2);
  if (name == "ZSTONE1") return Stone(w, h, ZS_GREY, 3);
  if (name == "ZCOMP1") {
    TSampleRandom rnd(4);
    TSampleImage img = Panels(w, h, ZS_STEEL, 4);
    for (int32_t y = 16; y < 112; y += 12)
      for (int32_t x = 12; x < 116; x += 8)
        img.Fill(x, y, 5, 4, ZS_Shade(rnd.Below(2) ? ZS_GREEN : ZS_RED, 6 + rnd.Below(10)));
    return img;
  }
  if (name == "ZDOOR1") return Door(ZS_STEEL, ZS_YELLOW);
  if (name == "ZDOORB") return Door(ZS_STEEL, ZS_BLUE);
  if (name == "ZTRACK") {
    TSampleImage img(w, h, ZS_Shade(ZS_GREY, 5));
    for (int32_t y = 0; y < h; y += 8) img.Fill(0, y, w, 4, ZS_Shade(ZS_YELLOW, 9));
    return img;
  }
  if (name == "ZSTEP1") {
    TSampleImage img = Bricks(w, 16, ZS_TAN, 5);
    img.Fill(0, 0, w, 2, ZS_Shade(ZS_TAN, 14));
    return img;
  }
  if (name == "ZLIFT1") {
    TSampleImage img = Panels(w, h, ZS_OLIVE, 6);
    for (int32_t x = 0; x < w; x += 8) img.Line(x, 0, x + 8, 8, ZS_Shade(ZS_YELLOW, 12));
    return img;
  }
  if (name == "ZSUPPORT") {
    TSampleImage img = Panels(w, h, ZS_STEEL, 7);
    img.Fill(12, 0, 8, h, ZS_Shade(ZS_STEEL, 3));
    return img;
  }
  if (name == "SW1ZORV") return Switch(false, ZS_GREEN);
  if (name == "SW2ZORV") return Switch(true, ZS_GREEN);
  if (name == "SW1EXIT") return Switch(false, ZS_RED);
  if (name == "SW2EXIT") return Switch(true, ZS_RED);
  if (name == "ZTELEWAL") {
    TSampleImage img = Stone(w, h, ZS_VIOLET, 8);
    img.Fill(0, 0, w, 8, ZS_Shade(ZS_MAGENTA, 14));
    return img;
  }
  if (name == "ZLADDER") {
    // Rungs between two rails on a dark wall.
    TSampleImage img = Panels(w, h, ZS_STEEL, 10);
    img.Fill(0, 0, w, h, ZS_Shade(ZS_STEEL, 3));
    img.Fill(10, 0, 6, h, ZS_Shade(ZS_YELLOW, 10));
    img.Fill(48, 0, 6, h, ZS_Shade(ZS_YELLOW, 10));
    // The rungs are 16 rows apart, which divides the height of 128, so the ladder continues evenly
    // where the texture repeats.
    for (int32_t y = 6; y < h; y += 16) img.Fill(10, y, 44, 4, ZS_Shade(ZS_YELLOW, 13));
    return img;
  }
  if (name == "ZSCROLL") {
    // A band of arrows on a panel: the line moves it along the wall.
    TSampleImage img = Panels(w, h, ZS_BLUE, 11);
    img.Fill(0, 40, w, 48, ZS_Shade(ZS_BLUE, 3));
    // Each arrow is a row of shrinking columns: at k = 0 it spans rows 48 to 79, at k = 15 rows 63
    // and 64, so it points right. The spacing of 32 divides the width of 128, so the band joins up
    // as it scrolls.
    for (int32_t x = 0; x < w; x += 32)
      for (int32_t k = 0; k < 16; k++) img.Fill(x + 4 + k, 48 + k, 8, 32 - 2 * k, ZS_Shade(ZS_CYAN, 14));
    return img;
  }
  // SKY1: a gradient with a row of far hills.
  TSampleRandom rnd(9);
  TSampleImage img(w, h);
  for (int32_t y = 0; y < h; y++) img.Fill(0, y, w, 1, ZS_Shade(ZS_SKY, 2 + y * 11 / h));
  int32_t ridge = 96;
  for (int32_t x = 0; x < w; x++) {
    // The ridge moves at most 2 rows per column and is held between rows 70 and 118, so the hills
    // neither cover the sky nor vanish.
    ridge = std::max(70, std::min(118, ridge + rnd.Below(5) - 2));
    img.Fill(x, ridge, 1, h - ridge, ZS_Shade(ZS_VIOLET, 3));
  }
  return img;
}

TSampleImage FlatImage(const std::string& name) {
  // Just the grain of ZFLOOR1 draws from this generator, with the seed 7 * 131 + 70 = 987; the
  // stone and panel flats pass fixed seeds.
  TSampleRandom rnd(uint32_t(name.size() * 131 + uint8_t(name[1])));
  TSampleImage img(64, 64);
  if (name == "F_SKY1") {
    img.Fill(0, 0, 64, 64, ZS_Shade(ZS_SKY, 8));
  } else if (name == "FLORD-02") {
    img = Stone(64, 64, ZS_BLUE, 41);
  } else if (name == "ZFLOOR1") {
    for (int32_t y = 0; y < 64; y += 16)
      for (int32_t x = 0; x < 64; x += 16) {
        // The tiles alternate between shades 5 and 7: at 16, 0 the sum gives 1 and so 7, at 16, 16
        // it gives 2 and so 5.
        img.Fill(x, y, 16, 16, ZS_Shade(ZS_GREY, 5 + ((x + y) / 16) % 2 * 2));
        img.Frame(x, y, 16, 16, ZS_Shade(ZS_GREY, 3));
      }
    img.Grain(0, 0, 64, 64, 1, rnd);
  } else if (name == "ZFLOOR2") {
    img.Fill(0, 0, 64, 64, ZS_Shade(ZS_STEEL, 4));
    // Bars and lines are drawn in turn, which weaves them: the bar at column 4 covers the line of
    // row 0, while the line of row 4 crosses the bars of columns 0 and 4.
    for (int32_t i = 0; i < 64; i += 4) {
      img.Fill(i, 0, 2, 64, ZS_Shade(ZS_STEEL, 8));
      img.Fill(0, i, 64, 1, ZS_Shade(ZS_STEEL, 2));
    }
  } else if (name == "ZCEIL1") {
    img = Panels(64, 64, ZS_GREY, 42);
    img.Fill(24, 24, 16, 16, ZS_Shade(ZS_YELLOW, 15));
  } else if (name == "ZCEIL2") {
    img = Stone(64, 64, ZS_BROWN, 43);
  } else if (name == "ZSTEP") {
    img = Stone(64, 64, ZS_TAN, 44);
  } else if (name == "ZLIFT") {
    img = Panels(64, 64, ZS_OLIVE, 45);
    img.Frame(0, 0, 64, 64, ZS_Shade(ZS_YELLOW, 12));
  } else if (name == "ZTELE") {
    img.Fill(0, 0, 64, 64, ZS_Shade(ZS_VIOLET, 3));
    // The largest disc comes first so that the smaller ones stay visible on top. Radius 30 has
    // shade 5 and radius 6 has shade 13, so it brightens toward the centre.
    for (int32_t r = 30; r > 0; r -= 6) img.Disc(32, 32, r, ZS_Shade(ZS_MAGENTA, 15 - r / 3));
  } else if (name == "ZDOORTOP") {
    img = Panels(64, 64, ZS_STEEL, 46);
  } else if (name == "ZWATER") {
    // Ripples of blue on blue.
    for (int32_t y = 0; y < 64; y++)
      for (int32_t x = 0; x < 64; x++) {
        // Across a row the value repeats every 8 pixels (3 * 8 = 24), so the flat joins at its
        // sides. In row 0 the crests are columns 0 and 1 of each 8; the row term shifts them
        // sideways from row to row.
        const int32_t wave = (x * 3 + (y % 16 < 8 ? y : 16 - y % 16) * 5) % 24;
        img.Put(x, y, ZS_Shade(ZS_BLUE, wave < 4 ? 10 : 6 + (x + y) % 2));
      }
  } else if (name == "ZSLAB") {
    img = Panels(64, 64, ZS_OLIVE, 48);
    img.Frame(0, 0, 64, 64, ZS_Shade(ZS_YELLOW, 11));
  } else {
    img = Stone(64, 64, ZS_GREEN, 47);
  }
  return img;
}

}  // namespace

// The list is built on the first call and kept, so the returned reference stays valid for the rest
// of the run.
const std::vector<std::string>& ZS_TextureNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    for (const texdef_t& t : TEXTURES) v.push_back(t.name);
    return v;
  }();
  return names;
}

const std::vector<std::string>& ZS_FlatNames() {
  static const std::vector<std::string> names(std::begin(FLATS), std::end(FLATS));
  return names;
}

void ZS_AddTexturesAndFlats(samplelumps_t& out) {
  ZS_AddMarker(out, "P_START");
  for (const texdef_t& t : TEXTURES)
    ZS_AddLump(out, t.name, ZS_ImageToPatch(TextureImage(t.name, t.width, t.height), 0, 0, true));
  ZS_AddMarker(out, "P_END");

  std::vector<uint8_t> pnames;
  // A count, then 8 bytes per name. The order is that of TEXTURES, which lets a TEXTURE1 record
  // use its own index i as the patch number.
  Put32(pnames, int32_t(std::size(TEXTURES)));
  for (const texdef_t& t : TEXTURES) PutName(pnames, t.name);
  ZS_AddLump(out, "PNAMES", pnames);

  // TEXTURE1: the directory, then one record per texture with its patch.
  std::vector<uint8_t> tex;
  const int32_t count = int32_t(std::size(TEXTURES));
  Put32(tex, count);
  // 22 bytes of texture header plus 10 for its single patch. The writes in the loop below must add
  // up to this, or the offsets go wrong. With 18 textures the first record is at 4 + 4 * 18 = 76
  // and the second at 108.
  constexpr int32_t RECORD = 22 + 10;
  for (int32_t i = 0; i < count; i++) Put32(tex, 4 + 4 * count + i * RECORD);
  for (int32_t i = 0; i < count; i++) {
    const texdef_t& t = TEXTURES[i];
    PutName(tex, t.name);
    Put32(tex, 0);
    Put16(tex, t.width);
    Put16(tex, t.height);
    Put32(tex, 0);
    // One patch follows: its x and y position, its number in PNAMES, and two more fields that are
    // set to 1 and 0.
    Put16(tex, 1);
    Put16(tex, 0);
    Put16(tex, 0);
    Put16(tex, i);
    Put16(tex, 1);
    Put16(tex, 0);
  }
  ZS_AddLump(out, "TEXTURE1", tex);

  // The switch pairs, so that the built-in list (with textures this set
  // does not have) is not used.
  std::vector<uint8_t> sw;
  // Each record is 9 + 9 + 2 = 20 bytes: the off texture, the on texture and a number. The names
  // must match entries of TEXTURES, here SW1ZORV with SW2ZORV and SW1EXIT with SW2EXIT.
  for (const char* base : {"ZORV", "EXIT"}) {
    PutName(sw, std::string("SW1") + base, 9);
    PutName(sw, std::string("SW2") + base, 9);
    Put16(sw, 1);
  }
  // The closing record has the same 20-byte layout as the pairs, with blank names and 0xFFFF as
  // its number.
  PutName(sw, "", 9);
  PutName(sw, "", 9);
  Put16(sw, 0xFFFF);
  ZS_AddLump(out, "SWITCHES", sw);

  ZS_AddMarker(out, "F_START");
  // A flat lump carries no size of its own, so FlatImage has to return 64 x 64 for each name.
  for (const char* f : FLATS) ZS_AddLump(out, f, ZS_ImageToRaw(FlatImage(f)));
  ZS_AddMarker(out, "F_END");
}
