// The sample's sprites: the player, the pistol, two monsters, the items
// and the effects, drawn from simple shapes. Things seen from eight sides
// are drawn for rotations 1 to 5; 6 to 8 are the mirror images of 4 to 2
// (lump names such as DRONA2A8).
#include <cstdio>

#include "zs_content.h"
#include "zs_image.h"

namespace {

void Sprite(samplelumps_t& out, const std::string& name, const TSampleImage& image, int32_t left, int32_t top) {
  ZS_AddLump(out, name, ZS_ImageToPatch(image, left, top));
}

// A standing thing: offsets put its feet on the floor and its middle on the
// thing's position.
void Standing(samplelumps_t& out, const std::string& name, const TSampleImage& image) {
  Sprite(out, name, image, image.width / 2, image.height - 2);
}

std::string FrameName(const std::string& sprite, char frame, int32_t rotation) {
  std::string n = sprite + frame + char('0' + rotation);
  if (rotation >= 2 && rotation <= 4) n += std::string(1, frame) + char('0' + (10 - rotation));
  return n;
}

// Side of view: 0 front, 1 front three-quarter, 2 side, 3 back
// three-quarter, 4 back.
struct pose_t {
  int32_t view = 0;
  int32_t step = 0;  // walking phase 0..3
  bool attack = false;
  bool flash = false;
  bool pain = false;
};

TSampleImage Soldier(const pose_t& p, int32_t suit) {
  TSampleImage img(36, 58);
  const int32_t cx = 18;
  const int32_t halfbody = p.view == 2 ? 6 : p.view == 1 || p.view == 3 ? 8 : 10;
  const uint8_t body = ZS_Shade(suit, p.pain ? 14 : 9), dark = ZS_Shade(suit, 5), skin = ZS_Shade(ZS_TAN, 11);
  // Legs, swinging with the walking phase.
  const int32_t swing = (p.step == 1 ? 3 : p.step == 3 ? -3 : 0);
  img.Fill(cx - halfbody + 1, 36, halfbody - 1, 20 + (swing > 0 ? -2 : 0), dark);
  img.Fill(cx + 1, 36, halfbody - 1, 20 + (swing < 0 ? -2 : 0), dark);
  img.Fill(cx - halfbody + 1 + swing, 54, halfbody, 3, ZS_Shade(ZS_GREY, 3));
  // Body, head, visor.
  img.Fill(cx - halfbody, 16, 2 * halfbody, 22, body);
  img.Frame(cx - halfbody, 16, 2 * halfbody, 22, dark);
  img.Disc(cx, 9, 6, skin);
  img.Fill(cx - 6, 2, 12, 5, ZS_Shade(suit, 7));
  if (p.view <= 1) img.Fill(cx - 4 + (p.view == 1 ? 2 : 0), 8, 8, 3, ZS_Shade(ZS_CYAN, 13));
  if (p.view == 2) img.Fill(cx + 2, 8, 4, 3, ZS_Shade(ZS_CYAN, 13));
  // Arms; the gun arm points forward when attacking.
  if (p.attack) {
    img.Fill(cx + halfbody - 2, 20, 12, 4, body);
    img.Fill(cx + halfbody + 8, 19, 6, 3, ZS_Shade(ZS_GREY, 4));
    if (p.flash) img.Disc(cx + halfbody + 15, 20, 3, ZS_Shade(ZS_YELLOW, 15));
  } else {
    img.Fill(cx - halfbody - 3, 18, 3, 16, body);
    img.Fill(cx + halfbody, 18, 3, 16, body);
  }
  return img;
}

// A dying or dead body, `stage` 0 (just hit) up to 10 (lying flat).
TSampleImage Fallen(int32_t stage, int32_t suit, bool gory) {
  TSampleImage img(44, 58);
  const int32_t h = 50 - stage * 4 > 8 ? 50 - stage * 4 : 8;
  const int32_t w = 20 + stage * 2;
  img.Fill(22 - w / 2, 56 - h, w, h, ZS_Shade(suit, 8 - stage / 3));
  img.Disc(22 - w / 2 + 4, 56 - h + 3, 4, ZS_Shade(ZS_TAN, 10));
  if (gory || stage > 3) img.Ellipse(22, 55, 6 + stage * 2, 2, ZS_Shade(ZS_RED, 6));
  return img;
}

TSampleImage Drone(const pose_t& p) {
  TSampleImage img(40, 44);
  const uint8_t shell = ZS_Shade(ZS_RED, p.pain ? 15 : 9), rim = ZS_Shade(ZS_RED, 4);
  const int32_t bob = p.step % 2;
  img.Disc(20, 18 + bob, 16, shell);
  img.Ellipse(20, 18 + bob, 16, 4, rim);
  const int32_t eye = p.view == 0 ? 0 : p.view == 1 ? 6 : p.view == 2 ? 11 : -99;
  if (eye > -99) {
    img.Disc(20 + eye, 16 + bob, 5, ZS_Shade(ZS_GREY, 14));
    img.Disc(20 + eye, 16 + bob, 2, p.attack ? ZS_Shade(ZS_YELLOW, 15) : ZS_Shade(ZS_GREY, 1));
  } else {
    img.Fill(14, 10 + bob, 12, 3, ZS_Shade(ZS_GREY, 5));
  }
  img.Fill(18, 34 + bob, 4, 6, ZS_Shade(ZS_GREY, 6));
  if (p.flash) img.Disc(20 + (eye > -99 ? eye : 0), 16 + bob, 7, ZS_Shade(ZS_YELLOW, 14));
  return img;
}

TSampleImage Crawler(const pose_t& p) {
  TSampleImage img(48, 30);
  const uint8_t body = ZS_Shade(ZS_BROWN, p.pain ? 15 : 9), leg = ZS_Shade(ZS_BROWN, 4);
  const int32_t half = p.view == 2 ? 20 : p.view == 1 || p.view == 3 ? 15 : 11;
  for (int32_t i = -2; i <= 2; i++) {
    const int32_t x = 24 + i * half / 2, lift = (p.step + i) % 2 == 0 ? 2 : 0;
    img.Line(x, 18, x + (i < 0 ? -4 : 4), 28 - lift, leg);
  }
  img.Ellipse(24, 16, half, 8, body);
  if (p.view <= 2) {
    const int32_t front = p.view == 0 ? 24 : 24 + half - 4;
    img.Disc(front - 3, 13, 2, ZS_Shade(ZS_LIME, 14));
    img.Disc(front + 3, 13, 2, ZS_Shade(ZS_LIME, 14));
    if (p.attack) {
      img.Line(front - 4, 18, front - 8, 24, ZS_Shade(ZS_GREY, 13));
      img.Line(front + 4, 18, front + 8, 24, ZS_Shade(ZS_GREY, 13));
    }
  }
  return img;
}

// Frames A..maxframe of a thing seen from eight sides, each drawn by `draw`
// for its frame letter and side.
template <typename Draw>
void Rotated(samplelumps_t& out, const std::string& sprite, char first, char last, Draw draw) {
  for (char f = first; f <= last; f++)
    for (int32_t r = 1; r <= 5; r++) Standing(out, FrameName(sprite, f, r), draw(f, r - 1));
}

TSampleImage Ring(int32_t size, int32_t radius, int32_t ramp, int32_t light) {
  TSampleImage img(size, size);
  img.Disc(size / 2, size / 2, radius, ZS_Shade(ramp, light));
  img.Disc(size / 2, size / 2, radius > 3 ? radius - 3 : 0, 0);
  return img;
}

TSampleImage Item(int32_t w, int32_t h, int32_t ramp) {
  TSampleImage img(w, h, ZS_Shade(ramp, 9));
  img.Frame(0, 0, w, h, ZS_Shade(ramp, 4));
  img.Fill(1, 1, w - 2, 1, ZS_Shade(ramp, 13));
  return img;
}

}  // namespace

void ZS_AddSprites(samplelumps_t& out) {
  ZS_AddMarker(out, "S_START");
  {
    // The invisible sprite: one empty column.
    TSampleImage none(1, 1);
    Sprite(out, "TNT1A0", none, 0, 0);
  }

  // The player: walking A-D, attacking E-F, pain G and the same for the two
  // other colour sets (H-R), then the death frames S-] from every side.
  Rotated(out, "ROLE", 'A', 'R', [](char f, int32_t view) {
    pose_t p;
    p.view = view;
    const int32_t k = f - 'A';
    p.step = k % 4;
    p.attack = f == 'E' || f == 'F' || f == 'M' || f == 'O' || f == 'P' || f == 'Q' || f == 'R';
    p.flash = f == 'F' || f == 'P' || f == 'R';
    p.pain = f == 'G' || f == 'N';
    // The first set is drawn in the ramp (112..127) that the player
    // translations recolour for players 2 to 4.
    const int32_t suit = f <= 'D' || f == 'M' || f == 'N'   ? ZS_CYAN
                         : f <= 'H' || f == 'O' || f == 'P' ? ZS_TEAL
                                                            : ZS_OLIVE;
    return Soldier(p, suit);
  });
  for (char f = 'S'; f <= ']'; f++) Standing(out, std::string("ROLE") + f + "0", Fallen(f - 'S', ZS_CYAN, f >= 'Y'));

  // The pistol in the hand (ready A, firing B and C), its flash, and its
  // pick-up.
  for (int32_t k = 0; k < 3; k++) {
    TSampleImage gun(56, 64);
    const int32_t recoil = k == 1 ? 6 : k == 2 ? 3 : 0;
    gun.Fill(18, 6 + recoil, 20, 36, ZS_Shade(ZS_STEEL, 6));
    gun.Fill(20, 0 + recoil, 16, 12, ZS_Shade(ZS_STEEL, 9));
    gun.Frame(18, 6 + recoil, 20, 36, ZS_Shade(ZS_STEEL, 2));
    gun.Fill(14, 36 + recoil, 28, 28, ZS_Shade(ZS_TAN, 9));
    // Drawn centred near the bottom of the view.
    Sprite(out, std::string("PISG") + char('A' + k) + "0", gun, 28 - 159, -76);
  }
  {
    TSampleImage flash(24, 20);
    flash.Ellipse(12, 10, 11, 9, ZS_Shade(ZS_ORANGE, 12));
    flash.Ellipse(12, 10, 6, 5, ZS_Shade(ZS_YELLOW, 15));
    Sprite(out, "PISFA0", flash, 12 - 159, -62);
  }
  {
    TSampleImage pickup(24, 12);
    pickup.Fill(2, 2, 20, 5, ZS_Shade(ZS_STEEL, 8));
    pickup.Fill(14, 6, 6, 6, ZS_Shade(ZS_TAN, 9));
    Standing(out, "LITCA0", pickup);
  }
  // Items: a clip of bullets (also the ammunition icon), a medkit, the blue
  // key card and the radiation suit.
  {
    TSampleImage clip = Item(8, 14, ZS_YELLOW);
    clip.Fill(2, 3, 4, 2, ZS_Shade(ZS_ORANGE, 14));
    Standing(out, "GUN1A0", clip);
    TSampleImage medkit = Item(20, 14, ZS_GREY);
    medkit.Fill(8, 3, 4, 9, ZS_Shade(ZS_RED, 13));
    medkit.Fill(5, 6, 10, 3, ZS_Shade(ZS_RED, 13));
    Standing(out, "HSP1A0", medkit);
    TSampleImage card = Item(10, 14, ZS_BLUE);
    card.Fill(3, 3, 4, 3, ZS_Shade(ZS_GREY, 15));
    Sprite(out, "ICR2A0", card, 5, 20);
    Sprite(out, "ICR2B0", card.Mirrored(), 5, 20);
    TSampleImage suit = Item(18, 30, ZS_LIME);
    suit.Disc(9, 6, 5, ZS_Shade(ZS_LIME, 6));
    Standing(out, "DFK4A0", suit);
  }

  // The monsters: walking A-D, attacking E-F, pain G from every side, then
  // dying H-L.
  Rotated(out, "DRON", 'A', 'G', [](char f, int32_t view) {
    pose_t p;
    p.view = view;
    p.step = (f - 'A') % 4;
    p.attack = f == 'E' || f == 'F';
    p.flash = f == 'F';
    p.pain = f == 'G';
    return Drone(p);
  });
  for (char f = 'H'; f <= 'L'; f++) {
    const int32_t k = f - 'H';
    TSampleImage img(48, 44);
    img.Disc(24, 22 + k * 4, 16 - k * 2, ZS_Shade(ZS_RED, 9 - k));
    if (k < 3) img.Disc(24, 22 + k * 4, 20 - k * 3, ZS_Shade(ZS_ORANGE, 14 - k * 3));
    img.Disc(24, 22 + k * 4, 8 - k, ZS_Shade(ZS_YELLOW, 15 - k * 3));
    Standing(out, std::string("DRON") + f + "0", img);
  }
  Rotated(out, "CRAW", 'A', 'G', [](char f, int32_t view) {
    pose_t p;
    p.view = view;
    p.step = (f - 'A') % 4;
    p.attack = f == 'E' || f == 'F';
    p.pain = f == 'G';
    return Crawler(p);
  });
  for (char f = 'H'; f <= 'L'; f++) {
    const int32_t k = f - 'H';
    TSampleImage img(52, 30);
    img.Ellipse(26, 22 + k, 20 + k, 8 - k, ZS_Shade(ZS_BROWN, 8 - k));
    img.Ellipse(26, 27, 8 + 3 * k, 2, ZS_Shade(ZS_GREEN, 5));
    Standing(out, std::string("CRAW") + f + "0", img);
  }

  // Effects: the teleport fog (A-J), the item fog (A-E), bullet puffs (A-D),
  // blood (A-C) and a pool of blood.
  for (int32_t k = 0; k < 10; k++) {
    TSampleImage fog = Ring(48, 6 + k * 2, k % 2 ? ZS_MAGENTA : ZS_VIOLET, 15 - k);
    fog.Disc(24, 24, k < 5 ? 4 : 0, ZS_Shade(ZS_GREY, 15));
    Sprite(out, std::string("TFOG") + char('A' + k) + "0", fog, 24, 52);
  }
  for (int32_t k = 0; k < 5; k++)
    Sprite(out, std::string("IFOG") + char('A' + k) + "0", Ring(32, 4 + k * 3, ZS_CYAN, 15 - k * 2), 16, 32);
  for (int32_t k = 0; k < 4; k++) {
    TSampleImage puff(12, 12);
    puff.Disc(6, 6, 5 - k, ZS_Shade(ZS_GREY, 14 - k * 3));
    Sprite(out, std::string("PUFF") + char('A' + k) + "0", puff, 6, 6);
  }
  for (int32_t k = 0; k < 3; k++) {
    TSampleImage blood(10, 10);
    blood.Disc(5, 5, 2 + k, ZS_Shade(ZS_RED, 8 - k * 2));
    Sprite(out, std::string("BLUD") + char('A' + k) + "0", blood, 5, 5);
  }
  {
    TSampleImage pool(32, 8);
    pool.Ellipse(16, 4, 15, 3, ZS_Shade(ZS_RED, 5));
    Standing(out, "POL5A0", pool);
  }
  ZS_AddShowcaseSprites(out);
  ZS_AddMarker(out, "S_END");
}
