// Dialog texts: the input as a file of a pack's DIALOGS folder, loaded by
// name and word-wrapped in a font of solid glyphs, and the input as a lump
// text (zero bytes as blanks) wrapped at several margins.
#include <memory>
#include <string>

#include "fuzz.h"
#include "game/hud_fixture.h"
#include "game/zorv_dialog.h"
#include "resources/w_pak.h"
#include "support/packs.h"
#include "support/tempdir.h"

using zfuzz::bytes_t;

namespace {

// Sends each input down two paths: through a zip pack that is written, mounted and read back, and
// straight into the word wrapper. Start must have run first, since the pack goes into g_dir and
// the wrapper measures with the glyphs put into hu_fonts. Both globals last for the whole run,
// while the pack file system is opened and shut for each input.
std::unique_ptr<testsupport::TempDir> g_dir;
std::unique_ptr<hudtest::TestFont> g_font;

void Start() {
  g_dir = std::make_unique<testsupport::TempDir>();
  g_font = std::make_unique<hudtest::TestFont>();
  for (int i = 0; i < HU_FONTSIZE; i++) hu_fonts[fnt_STCFR][i] = g_font->glyphs[i];
}

// The font slots are cleared before g_font goes, so that none still refers to a released glyph.
void Stop() {
  for (int i = 0; i < HU_FONTSIZE; i++) hu_fonts[fnt_STCFR][i] = nullptr;
  g_font.reset();
  g_dir.reset();
}

}  // namespace

ZORV_FUZZ_TARGET(dialogtext) {
  target.setup = Start;
  target.teardown = Stop;
  target.maxsize = 1 << 13;
  target.dictionary = {" ", "\r\n", "\n", "\r", std::string(1, '\0'), "\xFF", "WORD", std::string(70, 'W')};
  target.seeds = [] {
    // The last seed gives its length of 16, as a plain literal would end at the first zero byte.
    return std::vector<bytes_t>{zfuzz::Bytes("Welcome to the sample.\r\nPress space to read on."),
                                zfuzz::Bytes("one two three four five six seven eight nine ten eleven twelve\n\n"
                                             "x " +
                                             std::string(80, 'y') + " z\r\n  many   blanks  \r\n"),
                                zfuzz::Bytes(std::string("zero\0bytes\0\0here", 16))};
  };
  target.run = [](const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    PAK_InitFileSystem();
    // Shuts the packs on each way out, including a fatal error thrown while loading.
    struct Close {
      ~Close() { PAK_ShutDown(); }
    } close;
    const std::string pack = testsupport::ZipBuilder().stored("DIALOGS/FUZZDIALOG.TXT", text).save(*g_dir, "d.pk3");
    if (!PAK_AddFile(pack)) return;
    const std::string loaded = ZORV_LoadDialogText("FUZZDIALOG.TXT");
    if (!loaded.empty()) zfuzz::Accepted();
    ZORV_WrapDialogText(DIALOG_MARGIN, loaded);
    std::string lump = text;
    for (char& c : lump)
      if (c == 0) c = ' ';
    for (int32_t margin : {DIALOG_MARGIN, 0, 160, 200, -50}) ZORV_WrapDialogText(margin, lump);
  };
}
