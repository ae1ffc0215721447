// The image readers, one target per kind.
#include <zlib.h>

#include <memory>

#include "Base/d_pelkor_streams.h"
#include "Base/d_pelkor_strings.h"
#include "fuzz.h"
#include "resources/t_bmp.h"
#include "resources/t_jpeg.h"
#include "resources/t_main.h"
#include "resources/t_material.h"
#include "resources/t_pcx.h"
#include "resources/t_png.h"
#include "resources/v_palette.h"
#include "resources/w_pak.h"
#include "resources/w_wad.h"
#include "support/bytes.h"
#include "support/images.h"
#include "support/packs.h"
#include "support/tempdir.h"

using testsupport::Bytes;
using zfuzz::bytes_t;

namespace {

// The stream is attached to the input itself, and the cast is there only because Attach takes a
// writable pointer. The texture has to be set before loading, since the manager fills it in; it
// stays owned here and is freed whether or not the load succeeds.
void LoadImageBytes(TTextureManager& manager, const uint8_t* data, size_t size) {
  std::unique_ptr<TTexture> texture(new TTexture());
  TAttachableMemoryStream stream;
  stream.Attach(const_cast<uint8_t*>(data), int32_t(size));
  manager.SetTexture(texture.get());
  if (manager.LoadFromStream(&stream)) {
    zfuzz::Accepted();
    // What loaded is read whole once.
    std::vector<uint32_t> row(texture->GetWidth());
    // The buffer holds exactly one row of the loaded width, so a reader that writes past the width
    // shows up under a memory checker.
    for (int y = 0; y < texture->GetHeight(); y++) texture->GetRow32(y, texture->GetWidth(), row.data());
  }
}

// The manager is made anew for each input, so nothing it holds carries over and a failing input
// can be repeated alone.
template <class Manager>
void ImageTarget(zfuzz::Target& target) {
  target.run = [](const uint8_t* data, size_t size) {
    Manager manager;
    LoadImageBytes(manager, data, size);
  };
}

// Every chunk's CRC recomputed, so that mutations reach libpng.
void FixPngCrcs(bytes_t& b) {
  // Chunks start after the 8-byte signature. Each has 12 bytes around its data: length, type and
  // CRC. The CRC covers type and data but not the length. For an IHDR of 13 bytes at 8, it is
  // taken over 17 bytes from 12 and stored at 29, and the next chunk starts at 33.
  size_t at = 8;
  while (at + 12 <= b.size()) {
    const uint32_t len = uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
    // A chunk that claims more data than is left ends the repair, and the bytes from there on stay
    // as they were. The loop condition keeps the subtraction from wrapping.
    if (len > b.size() - at - 12) return;
    const uint32_t crc = uint32_t(crc32(0, b.data() + at + 4, uInt(len + 4)));
    for (int i = 0; i < 4; i++) b[at + 8 + len + size_t(i)] = uint8_t(crc >> (24 - 8 * i));
    at += 12 + len;
  }
}

// A world of one WAD holding a palette, for the readers that need one.
struct PaletteWorld {
  testsupport::TempDir dir;
  TKStringList list;
  void Start() {
    std::string pal(768, '\0');
    // The values wrap at 256; the first colour is 0, 7, 14.
    for (int i = 0; i < 768; i++) pal[size_t(i)] = char(i * 7);
    testsupport::WadBuilder w;
    w.lump("PLAYPAL", pal);
    list.Add(w.save(dir, "pal.wad"));
    // A palette cached from earlier lumps would otherwise hide the one in this WAD.
    V_ShutDownPaletteRGB();
    W_InitMultipleFiles(&list);
  }
  // The lump directory is shut down before the streams attached to the list are deleted, as it may
  // still read from them. Clearing the list afterwards leaves no dangling pointers behind.
  void Stop() {
    V_ShutDownPaletteRGB();
    W_ShutDown();
    PAK_ShutDown();
    for (int32_t i = 0; i < list.Count(); i++) delete static_cast<TKStream*>(list.GetObject(i));
    list.Clear();
  }
};
std::unique_ptr<PaletteWorld> g_world;

}  // namespace

ZORV_FUZZ_TARGET(png) {
  ImageTarget<TPNGTextureManager>(target);
  // Without this nearly every mutation would be refused for its CRC, before the chunk's contents
  // are looked at.
  target.fixup = FixPngCrcs;
  target.dictionary = {"IHDR", "PLTE", "IDAT", "IEND", "tRNS", "grAb", "gAMA", "tEXt", "zTXt"};
  target.seeds = [] {
    using testsupport::PngSpec;
    std::vector<bytes_t> s;
    PngSpec pal;  // 1-bit palette with transparency
    pal.width = 64;
    pal.height = 2;
    pal.colortype = 3;
    pal.bitdepth = 1;
    pal.palette = {0x102030, 0xFFEEDD};
    pal.trnsalpha = {0};
    // 64 pixels of one bit are 8 bytes a row, so two rows take 16.
    pal.pixels.assign(16, 0x5A);
    s.push_back(testsupport::EncodePng(pal));
    PngSpec rgba;
    rgba.width = 5;
    rgba.height = 3;
    rgba.colortype = 6;
    rgba.interlaced = true;
    for (int i = 0; i < 5 * 3 * 4; i++) rgba.pixels.push_back(uint8_t(i * 13));
    s.push_back(testsupport::EncodePng(rgba));
    PngSpec grey;
    grey.width = 4;
    grey.height = 4;
    grey.colortype = 0;
    grey.bitdepth = 16;
    // The transparent colour is given as a 16-bit grey, the same depth as the samples.
    grey.hastrnscolor = true;
    grey.trnsgray = 0x1234;
    for (int i = 0; i < 4 * 4 * 2; i++) grey.pixels.push_back(uint8_t(i * 31));
    s.push_back(testsupport::EncodePng(grey));
    PngSpec ga;
    ga.width = 3;
    ga.height = 2;
    ga.colortype = 4;
    // The offsets are signed, so one is negative here.
    ga.hasgrab = true;
    ga.grabx = -4;
    ga.graby = 9;
    for (int i = 0; i < 3 * 2 * 2; i++) ga.pixels.push_back(uint8_t(i * 40));
    s.push_back(testsupport::EncodePng(ga));
    PngSpec p8;
    p8.width = 3;
    p8.height = 3;
    p8.colortype = 3;
    p8.bitdepth = 8;
    for (int i = 0; i < 256; i++) p8.palette.push_back(uint32_t(i) * 0x010203);
    p8.trnsalpha.assign(256, 128);
    p8.pixels = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    s.push_back(testsupport::EncodePng(p8));
    PngSpec rgb;
    rgb.width = 2;
    rgb.height = 2;
    rgb.bitdepth = 16;
    rgb.interlaced = true;
    // Three channels of two bytes each make 6 bytes a pixel.
    rgb.pixels.assign(2 * 2 * 6, 0x77);
    s.push_back(testsupport::EncodePng(rgb));
    return s;
  };
}

ZORV_FUZZ_TARGET(jpeg) {
  ImageTarget<TJPGTextureManager>(target);
  target.seeds = [] {
    std::vector<bytes_t> s;
    // One buffer each for three components, one and four. The 9x9 grey picture does not fill whole
    // 8x8 blocks.
    std::vector<uint8_t> rgb(8 * 6 * 3), grey(9 * 9), cmyk(4 * 4 * 4);
    for (size_t i = 0; i < rgb.size(); i++) rgb[i] = uint8_t(i * 5);
    for (size_t i = 0; i < grey.size(); i++) grey[i] = uint8_t(i * 3);
    for (size_t i = 0; i < cmyk.size(); i++) cmyk[i] = uint8_t(i * 17);
    s.push_back(testsupport::EncodeJpeg(8, 6, 3, rgb, 80));
    s.push_back(testsupport::EncodeJpeg(9, 9, 1, grey, 50));
    s.push_back(testsupport::EncodeJpeg(4, 4, 4, cmyk, 90));
    return s;
  };
}

ZORV_FUZZ_TARGET(bmp) {
  ImageTarget<TBMPTextureManager>(target);
  target.dictionary = {"BM"};
  target.seeds = [] {
    std::vector<bytes_t> s;
    Bytes rle;
    // The pixel data starts after 14 + 40 header bytes and 256 colours of 4 bytes. Compression 1
    // is RLE8.
    rle.str("BM").u32(0).u32(0).u32(54 + 1024).u32(40).i32(5).i32(3).u16(1).u16(8).u32(1).fill(20);
    for (int i = 0; i < 256; i++) rle.u32(uint32_t(i) * 0x10101);
    // Begins with a run of three 1s, then three literal pixels with a pad byte to keep the data
    // even, an end of line and a skip of one right and one down.
    rle.u8(3).u8(1).u8(0).u8(3).u8(4).u8(5).u8(6).u8(0).u8(0).u8(0).u8(0).u8(2).u8(1).u8(1).u8(0).u8(5).u8(9).u8(0).u8(
        1);
    s.push_back(rle.data);
    Bytes rgb;
    // A negative height stores the rows from the top down. Each row is 3 * 3 = 9 bytes padded to
    // 12, hence 24 in all.
    rgb.str("BM").u32(0).u32(0).u32(54).u32(40).i32(3).i32(-2).u16(1).u16(24).u32(0).fill(20).fill(24, 0x33);
    s.push_back(rgb.data);
    Bytes mono;
    // Two colours put the data at 54 + 8 = 62. Nine one-bit pixels need 2 bytes, padded to 4 a
    // row.
    mono.str("BM").u32(0).u32(0).u32(62).u32(40).i32(9).i32(2).u16(1).u16(1).u32(0).fill(20).u32(0).u32(0xFFFFFF);
    mono.fill(8, 0x55);
    s.push_back(mono.data);
    Bytes rle4;
    rle4.str("BM").u32(0).u32(0).u32(54 + 64).u32(40).i32(6).i32(2).u16(1).u16(4).u32(2).fill(20);
    for (int i = 0; i < 16; i++) rle4.u32(uint32_t(i) * 0x111111);
    // In RLE4 a run alternates two colours: 4, 0x12 gives 1 2 1 2. The literal 3, 4, 5 packs into
    // two bytes, so it needs no pad. The pair 0, 1 ends the picture.
    rle4.u8(4).u8(0x12).u8(0).u8(3).u8(0x34).u8(0x50).u8(0).u8(0).u8(6).u8(0x77).u8(0).u8(1);
    s.push_back(rle4.data);
    return s;
  };
}

ZORV_FUZZ_TARGET(tga) {
  ImageTarget<TTGATextureManager>(target);
  target.seeds = [] {
    std::vector<bytes_t> s;
    Bytes mapped;
    mapped.u8(3).u8(1).u8(9).u16(0).u16(4).u8(24).u16(0).u16(0).u16(4).u16(3).u8(8).u8(0).str("abc");
    for (int i = 0; i < 4; i++) mapped.u8(uint8_t(i * 60)).u8(1).u8(2);
    // A packet byte with the top bit set repeats one pixel, otherwise literals follow; the count
    // is the low bits plus one. So 0x85 is six pixels, running over the end of a row of four.
    mapped.u8(0x85).u8(2).u8(0x02).u8(1).u8(3).u8(0).u8(0x83).u8(1);
    s.push_back(mapped.data);
    Bytes rgba;
    // Type 10 is run-length coded true colour, and 0x20 puts the first row at the top. One run of
    // three and three literals fill the 3x2 picture.
    rgba.u8(0).u8(0).u8(10).u16(0).u16(0).u8(0).u16(0).u16(0).u16(3).u16(2).u8(32).u8(0x20);
    rgba.u8(0x82).u32(0x11223344).u8(0x02).u32(1).u32(2).u32(3);
    s.push_back(rgba.data);
    Bytes rgb;
    rgb.u8(0).u8(0).u8(2).u16(0).u16(0).u8(0).u16(0).u16(0).u16(3).u16(2).u8(24).u8(0);
    rgb.fill(18, 0x42);
    s.push_back(rgb.data);
    Bytes grey;
    grey.u8(0).u8(0).u8(3).u16(0).u16(0).u8(0).u16(0).u16(0).u16(4).u16(2).u8(8).u8(0).fill(8, 0x90);
    s.push_back(grey.data);
    return s;
  };
}

ZORV_FUZZ_TARGET(pcx) {
  ImageTarget<TPCXTextureManager>(target);
  target.seeds = [] {
    std::vector<bytes_t> s;
    // Makes the 128-byte header. The window is stored by its last column and row, hence w - 1 and
    // h - 1, and the 16-colour palette sits inside the header.
    auto header = [](int bits, int planes, int w, int h, int bpl, int version) {
      Bytes b;
      b.u8(10).u8(uint8_t(version)).u8(1).u8(uint8_t(bits)).u16(0).u16(0).u16(uint16_t(w - 1)).u16(uint16_t(h - 1));
      b.u16(72).u16(72);
      for (int i = 0; i < 16; i++) b.u8(uint8_t(i * 16)).u8(uint8_t(255 - i * 16)).u8(uint8_t(i * 5));
      b.u8(0).u8(uint8_t(planes)).u16(uint16_t(bpl)).u16(1).fill(58);
      return b;
    };
    Bytes p8 = header(8, 1, 4, 3, 4, 5);
    // A byte with both top bits set is a count, so 0xC4, 7 gives four 7s. A pixel of 0xC5 would
    // itself look like a count and has to be written as a run of one.
    p8.u8(0xC4).u8(7).u8(1).u8(2).u8(0xC2).u8(9).u8(0xC1).u8(0xC5).u8(3).u8(4).u8(5).u8(6);
    // The byte 12 marks the 256-colour palette that closes the file.
    p8.u8(12);
    for (int i = 0; i < 256; i++) p8.u8(uint8_t(i)).u8(uint8_t(i / 2)).u8(uint8_t(255 - i));
    s.push_back(p8.data);
    Bytes p24 = header(8, 3, 2, 2, 2, 5);
    // Each run of six covers one whole row: three planes of 2 bytes.
    p24.u8(0xC6).u8(0x40).u8(0xC6).u8(0x80);
    s.push_back(p24.data);
    Bytes p1 = header(1, 1, 10, 2, 2, 5);
    p1.u8(0xAA).u8(0x55).u8(0xC2).u8(0xF0);
    s.push_back(p1.data);
    Bytes planar = header(1, 4, 8, 2, 1, 2);
    // Four one-bit planes of 1 byte for two rows make 8 bytes; 0x3C is below 0xC0 and so stands
    // for itself.
    planar.fill(8, 0x3C);
    s.push_back(planar.data);
    return s;
  };
}

ZORV_FUZZ_TARGET(patch) {
  ImageTarget<TPatchTextureManager>(target);
  target.setup = [] {
    g_world = std::make_unique<PaletteWorld>();
    g_world->Start();
  };
  target.teardown = [] {
    g_world->Stop();
    g_world.reset();
  };
  target.seeds = [] {
    std::vector<bytes_t> s;
    Bytes b;  // three columns: two posts, a tall column, an empty one
    // The columns start at 20, right after 8 header bytes and three 4-byte offsets. The pad bytes
    // that end the first two columns keep the offsets 36 and 50 true.
    b.i16(3).i16(160).i16(-3).i16(7).u32(20).u32(36).u32(50);
    b.u8(0).u8(2).u8(0).u8(1).u8(2).u8(0).u8(100).u8(2).u8(0).u8(3).u8(4).u8(0).u8(255).u8(0).u8(0).u8(0);
    b.u8(0).u8(1).u8(0).u8(5).u8(0).u8(254).u8(3).u8(0).u8(6).u8(7).u8(8).u8(0).u8(255).u8(0);
    b.u8(255);
    s.push_back(b.data);
    Bytes w;
    // Both columns point at offset 16, so they share one set of posts.
    w.i16(2).i16(2).i16(0).i16(0).u32(16).u32(16).u8(0).u8(2).u8(0).u8(9).u8(9).u8(0).u8(255);
    s.push_back(w.data);
    return s;
  };
}

namespace {

// The files a material may name, served from memory; "FUZZ.MATERIAL" is the
// input.
std::string g_material;
// Hands out a new stream that the caller has to free, or null for a name it does not know.
// SELF.MATERIAL names FUZZ again, so an input with texture=SELF makes a circle that the loader has
// to break.
TKStream* MaterialOpener(const std::string& name) {
  auto tga = [](int w, int h, uint32_t c) {
    Bytes t;
    t.u8(0).u8(0).u8(2).u16(0).u16(0).u8(0).u16(0).u16(0).u16(uint16_t(w)).u16(uint16_t(h)).u8(24).u8(0x20);
    for (int i = 0; i < w * h; i++) t.u8(uint8_t(c)).u8(uint8_t(c >> 8)).u8(uint8_t(c >> 16));
    return t.text();
  };
  std::string data;
  if (name == "FUZZ.MATERIAL")
    data = g_material;
  else if (name == "WALLA.TGA")
    data = tga(2, 2, 0x102030);
  else if (name == "MASK.TGA")
    data = tga(1, 2, 0x808080);
  else if (name == "SELF.MATERIAL")
    data = "texture=FUZZ\n";
  else
    return nullptr;
  auto* s = new TKMemoryStream();
  s->Write(data.data(), int32_t(data.size()));
  // Writing leaves the position at the end, so without this the reader would find nothing.
  s->Seek(0, sFromBeginning);
  return s;
}
texturestreamopener_t g_savedopener = nullptr;

}  // namespace

ZORV_FUZZ_TARGET(material) {
  target.dictionary = {"texture=", "alpha=", "WALLA", "MASK", "SELF", "FUZZ", "\r\n", "\n", ".MATERIAL", ".TGA"};
  target.setup = [] {
    T_Init();
    // Saved after T_Init, so that teardown restores the opener in force once the textures are set
    // up.
    g_savedopener = T_TextureStreamOpener;
    T_TextureStreamOpener = MaterialOpener;
  };
  target.teardown = [] {
    T_TextureStreamOpener = g_savedopener;
    T_ShutDown();
  };
  target.seeds = [] {
    return std::vector<bytes_t>{zfuzz::Bytes("texture=WALLA\r\nalpha=MASK\r\n"), zfuzz::Bytes("texture=SELF\n")};
  };
  target.run = [](const uint8_t* data, size_t size) {
    g_material = zfuzz::Text(data, size);
    // The same name is loaded for every input, so a miss remembered from an earlier one must not
    // answer for this text.
    T_ClearMissCache();
    std::unique_ptr<TTexture> t(T_LoadExternalTexture("fuzz"));
    if (t) zfuzz::Accepted();
  };
}
