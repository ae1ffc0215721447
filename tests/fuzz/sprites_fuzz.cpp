// Sprite pictures: two lumps between the sprite markers, each an 8-byte
// name and its bytes from the input, turned into sprite definitions and
// drawn once as a thing ahead of the view. The input is, per lump, a 4-byte
// length, the 8-byte name and that many bytes.
#include <cstring>
#include <memory>

#include "Base/i_io.h"
#include "Base/m_defaults.h"
#include "actordef/info_h.h"
#include "fuzz.h"
#include "play/p_mobj.h"
#include "renderer/r_colormap.h"
#include "renderer/r_data.h"
#include "renderer/r_frame.h"
#include "renderer/r_main.h"
#include "renderer/r_sprites.h"
#include "renderer/r_stages.h"
#include "renderer/r_things.h"
#include "renderer/r_view.h"
#include "resources/v_video.h"
#include "resources/w_sprite.h"
#include "support/renderer.h"
#include "support/tempdir.h"

using zfuzz::bytes_t;

namespace {

// The environment is built on the directory, so set-up makes the directory first and teardown
// drops the environment before it.
std::unique_ptr<testsupport::TempDir> g_dir;
std::unique_ptr<testsupport::LumpEnv> g_env;

// Appends one record in the layout the run reads back: a 12-byte header, whose length counts the
// data alone, then the data.
void Lump(testsupport::Bytes& b, const std::string& name, const std::string& data) {
  b.u32(uint32_t(data.size())).fixed(name, 8).str(data);
}

}  // namespace

ZORV_FUZZ_TARGET(sprites) {
  target.setup = [] {
    g_dir = std::make_unique<testsupport::TempDir>();
    g_env = std::make_unique<testsupport::LumpEnv>(*g_dir);
    soft_screenwidth = 320;
    soft_screenheight = 200;
    V_AllocScreens();
    R_InitTables();
    screenblocks = 11;
    detaillevel = 2;
    R_SetViewSize();
    R_ExecuteSetViewSize();
    devparm = true;
  };
  target.teardown = [] {
    devparm = false;
    V_ShutDown();
    g_env.reset();
    g_dir.reset();
  };
  target.seeds = [] {
    using namespace testsupport;
    std::vector<bytes_t> s;
    Bytes a;
    Lump(a, "TROOA0", PatchLump(3, 20, {{{0, "\1\2\3"}, {5, "\4\5"}}, {{2, "\6"}}, {}}, 1, 20));
    Lump(a, "PLAYA0B0", SolidPatchLump(2, 4, 7));
    s.push_back(zfuzz::Bytes(a.text()));
    Bytes b;
    Lump(b, "TROOB0", PatchLump(1, 300, {{{0, std::string(200, '\3')}, {100, std::string(50, '\4')}}}, 0, 300));
    // The length of 12 is given because the text holds zero bytes; without it the string would end
    // after its first byte.
    Lump(b, "TROOA0", std::string("\x04\x00\x04\x00\x00\x00\x00\x00\x40\x00\x00\x00", 12));
    s.push_back(zfuzz::Bytes(b.text()));
    return s;
  };
  target.run = [](const uint8_t* data, size_t size) {
    using namespace testsupport;
    LumpList pictures;
    size_t at = 0;
    // Stops at two pictures or when fewer than 12 bytes are left for a header. One picture or none
    // is still a valid input.
    while (pictures.size() < 2 && at + 12 <= size) {
      const uint32_t n = uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
                         uint32_t(data[at + 3]) << 24;
      std::string name(reinterpret_cast<const char*>(data + at + 4), 8);
      name.resize(strnlen(name.c_str(), 8));
      at += 12;
      // The loop condition keeps at within size, so the subtraction cannot wrap. A length beyond
      // the remaining bytes drops the whole input, before anything is loaded that would need
      // freeing.
      if (n > size - at) return;
      pictures.push_back({name, std::string(reinterpret_cast<const char*>(data + at), n)});
      at += n;
    }
    LumpList lumps;
    // The pictures go straight after S_START, in input order, so they count as sprites; appended
    // at the end they would lie outside the markers.
    for (const auto& l : RendererLumps()) {
      lumps.push_back(l);
      if (l.first == "S_START")
        for (const auto& p : pictures) lumps.push_back(p);
    }
    g_env->Start(lumps);
    // Declared before the first R_Init call, so the tables are released on every way out, also
    // when a loader or the drawing throws.
    struct Free {
      ~Free() {
        R_ShutDownSprites();
        R_FreeSpriteLumps();
        W_ShutDownSpriteLumpCache();
        R_FreeColormaps();
      }
    } free;
    R_InitColormaps();
    R_InitSpriteLumps();
    const std::vector<int32_t> names = SpriteNameTable({"TROO", "PLAY"});
    R_InitSprites(names.data());
    zfuzz::Accepted();
    // The view stands at the origin with cosine 1 and sine 0, looking along positive x, so the
    // thing at x = 40 is 40 units straight ahead.
    viewx = viewy = viewz = 0;
    viewangle = 0;
    viewcos = FRACUNIT;
    viewsin = 0;
    viewplayer = nullptr;
    for (int32_t frame : {0, 1}) {
      mobj_t thing;
      thing.x = 40 * FRACUNIT;
      thing.z = -20 * FRACUNIT;
      thing.frame = frame;
      thing.angle = 0x60000000u;
      // Empties the sprite list, so the second pass does not draw the thing of frame 0 again.
      R_ClearSprites();
      R_ProjectSprite(&thing);
      R_DrawMasked();
    }
  };
}
