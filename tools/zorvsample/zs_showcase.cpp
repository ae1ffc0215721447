// The lumps of the second map's feature area: the actors that stand there
// (a statue, two lamps), their sprites, the statue's voxel model and its
// VOXELDEF, the canister model (MD2) and its skin with the MODELDEF that
// puts it in place of the suit's sprite, the lamps' light definitions, and
// the map script that the area's switch runs. The model, its skin and the
// script are pack entries: PK3ENTRY names them after the lumps that hold
// them.
#include <cmath>
#include <cstdio>

#include "support/models.h"
#include "zs_content.h"
#include "zs_image.h"

namespace {

void Put16(std::vector<uint8_t>& v, int32_t x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}

void Put32(std::vector<uint8_t>& v, int32_t x) {
  for (int i = 0; i < 4; i++) v.push_back(uint8_t(uint32_t(x) >> (8 * i)));
}

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// ---------------------------------------------------------------------------
// The statue: a stone plinth, a tapering column and a gold orb, in the
// sample's palette indexes.

constexpr int32_t STATUE_X = 12, STATUE_Y = 12, STATUE_Z = 28;

uint8_t StatueCell(int32_t x, int32_t y, int32_t z) {
  // z counts down from the top, as the file stores columns.
  const int32_t up = STATUE_Z - 1 - z;
  const double dx = x - 5.5, dy = y - 5.5;
  if (up < 5) return (x + y + up) % 3 == 0 ? ZS_Shade(ZS_GREY, 7) : ZS_Shade(ZS_GREY, 9);
  if (up < 20) {
    const double r = 3.6 - (up - 5) * 0.12;
    if (dx * dx + dy * dy <= r * r) return (up % 5) == 0 ? ZS_Shade(ZS_YELLOW, 12) : ZS_Shade(ZS_CYAN, 9);
    return 0;
  }
  const double oz = up - 23.5;
  if (dx * dx + dy * dy + oz * oz <= 3.9 * 3.9) return ZS_Shade(ZS_YELLOW, 15);
  return 0;
}

}  // namespace

std::vector<uint8_t> ZS_StatueKvx() {
  // Columns of slabs (one slab per run of filled cells), x major.
  using column_t = std::vector<uint8_t>;
  std::vector<std::vector<column_t>> columns(static_cast<size_t>(STATUE_X),
                                             std::vector<column_t>(static_cast<size_t>(STATUE_Y)));
  for (int32_t x = 0; x < STATUE_X; x++)
    for (int32_t y = 0; y < STATUE_Y; y++) {
      std::vector<uint8_t>& col = columns[size_t(x)][size_t(y)];
      for (int32_t z = 0; z < STATUE_Z;) {
        if (StatueCell(x, y, z) == 0) {
          z++;
          continue;
        }
        int32_t end = z;
        while (end < STATUE_Z && StatueCell(x, y, end) != 0) end++;
        col.push_back(uint8_t(z));
        col.push_back(uint8_t(end - z));
        col.push_back(0);
        for (int32_t k = z; k < end; k++) col.push_back(StatueCell(x, y, k));
        z = end;
      }
    }
  const int32_t tables = 4 * (STATUE_X + 1) + 2 * STATUE_X * (STATUE_Y + 1);
  std::vector<uint8_t> xoff, xyoff, slabs;
  for (int32_t x = 0; x < STATUE_X; x++) {
    Put32(xoff, tables + int32_t(slabs.size()));
    int32_t rel = 0;
    for (int32_t y = 0; y < STATUE_Y; y++) {
      Put16(xyoff, rel);
      const std::vector<uint8_t>& col = columns[size_t(x)][size_t(y)];
      slabs.insert(slabs.end(), col.begin(), col.end());
      rel += int32_t(col.size());
    }
    Put16(xyoff, rel);
  }
  Put32(xoff, tables + int32_t(slabs.size()));
  std::vector<uint8_t> body;
  // Sizes, then the pivot (8.8 fixed point) in the middle of the base.
  for (const int32_t v : {STATUE_X, STATUE_Y, STATUE_Z, STATUE_X * 128, STATUE_Y * 128, STATUE_Z * 256})
    Put32(body, v);
  body.insert(body.end(), xoff.begin(), xoff.end());
  body.insert(body.end(), xyoff.begin(), xyoff.end());
  body.insert(body.end(), slabs.begin(), slabs.end());
  std::vector<uint8_t> out;
  Put32(out, int32_t(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  // The sample's own palette, so that the cells keep their colours.
  uint8_t palette[768];
  ZS_MakePalette(palette);
  out.insert(out.end(), palette, palette + 768);
  return out;
}

// ---------------------------------------------------------------------------
// The canister: an eight-sided drum 20 units across and 28 high with flat
// caps, one frame; the skin's upper quarter textures the caps, the rest
// the sides.

std::vector<uint8_t> ZS_CanisterMd2() {
  using namespace testsupport;
  Md2Spec m;
  m.skinwidth = ZS_CANISTER_SKIN;
  m.skinheight = ZS_CANISTER_SKIN;
  Md2Frame f;
  f.name = "STAND01";
  constexpr int32_t SIDES = 8;
  // Vertices: bottom ring 0..7, top ring 8..15, bottom centre 16, top
  // centre 17.
  for (int32_t ring = 0; ring < 2; ring++)
    for (int32_t i = 0; i < SIDES; i++) {
      const double a = 2 * M_PI * (i + 0.5) / SIDES;
      f.verts.push_back({uint8_t(std::lround(127.5 + 127.5 * std::cos(a))),
                         uint8_t(std::lround(127.5 + 127.5 * std::sin(a))), uint8_t(ring * 255)});
    }
  f.verts.push_back({128, 128, 0});
  f.verts.push_back({128, 128, 255});
  f.scale[0] = f.scale[1] = 20.0f / 255;
  f.scale[2] = 28.0f / 255;
  f.translate[0] = f.translate[1] = -10;
  m.frames.push_back(f);
  // Texture coordinates: the side columns 0..8 at the bottom (9 of them,
  // the seam twice) and at the top, then the cap's centre.
  const int16_t s = int16_t(ZS_CANISTER_SKIN);
  for (int32_t i = 0; i <= SIDES; i++) m.texcoords.push_back({int16_t(i * s / SIDES), int16_t(s - 1)});
  for (int32_t i = 0; i <= SIDES; i++) m.texcoords.push_back({int16_t(i * s / SIDES), int16_t(s / 4)});
  m.texcoords.push_back({int16_t(s / 2), int16_t(s / 8)});
  const int16_t bottom = 0, top = SIDES + 1, centre = 2 * (SIDES + 1);
  for (int16_t i = 0; i < SIDES; i++) {
    const int16_t j = int16_t((i + 1) % SIDES);
    m.triangles.push_back({i, j, int16_t(SIDES + j), int16_t(bottom + i), int16_t(bottom + i + 1), int16_t(top + i + 1)});
    m.triangles.push_back(
        {i, int16_t(SIDES + j), int16_t(SIDES + i), int16_t(bottom + i), int16_t(top + i + 1), int16_t(top + i)});
    m.triangles.push_back({int16_t(SIDES + i), int16_t(SIDES + j), 17, int16_t(top + i), int16_t(top + i + 1), centre});
    m.triangles.push_back({j, i, 16, int16_t(top + i + 1), int16_t(top + i), centre});
  }
  return Bytes(Md2File(m));
}

// The skin as an uncompressed 24-bit TGA: a lime drum with an orange band
// and dark rims, the caps steel grey with an orange ring.
std::vector<uint8_t> ZS_CanisterSkin() {
  const int32_t n = ZS_CANISTER_SKIN;
  std::vector<uint8_t> out = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Put16(out, n);
  Put16(out, n);
  out.push_back(24);
  out.push_back(0x20);  // rows from the top
  for (int32_t y = 0; y < n; y++)
    for (int32_t x = 0; x < n; x++) {
      uint8_t r, g, b;
      if (y < n / 4) {
        const int32_t dx = x - n / 2, dy = y - n / 8, d2 = dx * dx + dy * dy;
        const bool ring = d2 >= (n / 16) * (n / 16) && d2 <= (n / 10) * (n / 10);
        r = ring ? 255 : 150, g = ring ? 128 : 156, b = ring ? 0 : 170;
      } else if (y < n / 4 + 3 || y >= n - 3) {
        r = 40, g = 48, b = 40;
      } else if (y >= n * 9 / 16 && y < n * 11 / 16) {
        r = 255, g = 128, b = 0;
      } else {
        r = 140, g = 220, b = 40;
      }
      out.push_back(b);
      out.push_back(g);
      out.push_back(r);
    }
  return out;
}

// ---------------------------------------------------------------------------
// Texts

const char* const SHOWCASE_ACTORS = R"(
// The feature area's fittings.
ACTOR SampleStatue 7100
{
  Radius 16
  Height 56
  +SOLID
  States
  {
  Spawn:
    ZSTA A -1
    Stop
  }
}

ACTOR SampleLamp 7101
{
  Radius 8
  Height 48
  +SOLID
  States
  {
  Spawn:
    ZLMP A -1 BRIGHT
    Stop
  }
}

ACTOR SampleFlickerLamp 7102
{
  Radius 8
  Height 48
  +SOLID
  States
  {
  Spawn:
    ZLMP B -1 BRIGHT
    Stop
  }
}
)";

std::string ZS_ShowcaseActordef() { return SHOWCASE_ACTORS; }

std::string ZS_VoxeldefText() {
  return "// The statue of the second map's hall, drawn as voxels.\n"
         "VOXELDEF ZSTATUE.KVX SCALE 2 REPLACE SPRITE ZSTA\n";
}

std::string ZS_ModeldefText() {
  return "// The suit canister of the second map's hall as a model in GLZorv3D.\n"
         "STATE S_SAMPLESUIT0 MODEL zcanister.md2 TEXTURE zcanister.tga FRAME 0\n";
}

std::string ZS_LightdefText() {
  return "// The lamps of the second map's dark room.\n"
         "pointlight ZREDLAMP\n{\n  color 1.0 0.25 0.2\n  size 112\n  offset 0 40 0\n}\n"
         "flickerlight ZFLICKER\n{\n  color 1.0 0.8 0.3\n  size 72\n  size2 96\n  chance 0.5\n  offset 0 40 0\n}\n"
         "object SampleLamp\n{\n  frame ZLMPA { light ZREDLAMP }\n}\n"
         "object SampleFlickerLamp\n{\n  frame ZLMPB { light ZFLICKER }\n}\n";
}

// The second map's script: the switch of the passage (the line tagged 14,
// which runs the script when used) turns on, prints its message and opens
// the door of the lamp room (the sector tagged 13) four units a tic.
std::string ZS_MapScriptText() {
  return "// The second map's script. Generated; original content.\n"
         "uses all;\n"
         "\n"
         "const\n"
         "  SWITCHTAG = 14;\n"
         "  DOORTAG = 13;\n"
         "  DOORTOP = 128;\n"
         "\n"
         "var\n"
         "  opening: boolean;\n"
         "\n"
         "procedure OnUseLine(actor: LongWord; line, side: integer);\n"
         "begin\n"
         "  if opening or (GetLineTag(line) <> SWITCHTAG) then exit;\n"
         "  opening := true;\n"
         "  SetSideMiddleTexture(GetLineFrontSide(line), 'SW2ZORV');\n"
         "  SetPlayerMessage(0, 'The lamp room opens');\n"
         "  Writeln('script: the switch opens the lamp room');\n"
         "end;\n"
         "\n"
         "procedure OnTick(time: integer);\n"
         "var\n"
         "  doors: TIntegerArray;\n"
         "  top: integer;\n"
         "begin\n"
         "  if not opening then exit;\n"
         "  doors := FindSectorsFromTag(DOORTAG);\n"
         "  if Length(doors) = 0 then exit;\n"
         "  top := GetSectorCeilingHeight(doors[0]) div 65536;\n"
         "  if top < DOORTOP then\n"
         "    SetSectorCeilingHeight(doors[0], (top + 4) * 65536);\n"
         "end;\n";
}

const std::vector<std::pair<std::string, std::string>>& ZS_PackEntries() {
  static const std::vector<std::pair<std::string, std::string>> entries = {
      {"ZCANMD2", "zcanister.md2"}, {"ZCANSKIN", "zcanister.tga"}, {"ZSCRIPT2", "E1M2.phscript"}};
  return entries;
}

void ZS_AddShowcaseSprites(samplelumps_t& out) {
  // The statue (seen when voxels are off): plinth, column and orb.
  {
    TSampleImage img(24, 56);
    img.Fill(0, 46, 24, 10, ZS_Shade(ZS_GREY, 8));
    img.Frame(0, 46, 24, 10, ZS_Shade(ZS_GREY, 5));
    img.Fill(5, 14, 14, 32, ZS_Shade(ZS_CYAN, 9));
    for (int32_t y = 16; y < 46; y += 10) img.Fill(5, y, 14, 2, ZS_Shade(ZS_YELLOW, 12));
    img.Disc(12, 8, 7, ZS_Shade(ZS_YELLOW, 15));
    ZS_AddLump(out, "ZSTAA0", ZS_ImageToPatch(img, 12, 54));
  }
  // The lamps: a post with a red or a yellow globe.
  for (const auto& [frame, ramp] : {std::pair<char, int32_t>{'A', ZS_RED}, {'B', ZS_ORANGE}}) {
    TSampleImage img(16, 48);
    img.Fill(6, 14, 4, 30, ZS_Shade(ZS_STEEL, 6));
    img.Fill(2, 42, 12, 6, ZS_Shade(ZS_STEEL, 4));
    img.Disc(8, 7, 7, ZS_Shade(ramp, 12));
    img.Disc(8, 6, 3, ZS_Shade(ramp, 15));
    ZS_AddLump(out, std::string("ZLMP") + frame + "0", ZS_ImageToPatch(img, 8, 46));
  }
}

void ZS_AddShowcase(samplelumps_t& out) {
  ZS_AddMarker(out, "VX_START");
  ZS_AddLump(out, "ZSTATUE", ZS_StatueKvx());
  ZS_AddMarker(out, "VX_END");
  ZS_AddText(out, "VOXELDEF", ZS_VoxeldefText());
  ZS_AddText(out, "MODELDEF", ZS_ModeldefText());
  ZS_AddText(out, "LIGHTDEF", ZS_LightdefText());
  ZS_AddLump(out, "ZCANMD2", ZS_CanisterMd2());
  ZS_AddLump(out, "ZCANSKIN", ZS_CanisterSkin());
  ZS_AddText(out, "ZSCRIPT2", ZS_MapScriptText());
  std::string mapping = "// Pack entries held by lumps of this WAD.\n";
  for (const auto& [lump, entry] : ZS_PackEntries()) mapping += lump + " = " + entry + "\n";
  ZS_AddText(out, "PK3ENTRY", mapping);
}
