/*
 * Installs a set of drawers for a detail level and three settings, then reads back by slot name
 * which drawer a slot holds. Install writes the settings and the wanted level to globals before
 * R_SetDetailDrawers runs, and Slot turns a slot into a name that can be compared as text. The
 * level and texture commands are tested through the globals they change and the text they print,
 * which PrintCapture collects. Since this state is global, TearDown puts settings back between
 * tests; the drawers themselves stay as the last install left them.
 */
#include "renderer/r_detail.h"

#include <gtest/gtest.h>

#include <vector>

#include "Base/m_defaults.h"
#include "renderer/r_view.h"
#include "resources/screens_fixture.h"
#include "resources/v_palette.h"
#include "support/capture.h"

namespace {

// Rows on queued span slots need m set, because without it those slots keep whatever an earlier
// row installed.
struct slotcase_t {
  int level;
  bool m, d, f;
  const char* slot;
  const char* drawer;  // "" for an empty slot
};

// The wanted level goes into setdetail, not detaillevel, and the four globals must be set before
// the call, which picks the drawers from them.
void Install(int level, bool m, bool d, bool f) {
  usemultithread = m;
  diher8bittransparency = d;
  use32bitfuzzeffect = f;
  setdetail = level;
  R_SetDetailDrawers();
}

class DrawerSetTest : public testing::Test {
 protected:
  // videomode32 is cleared by hand, because no drawers are installed here that would set it.
  void TearDown() override {
    usemultithread = diher8bittransparency = use32bitfuzzeffect = false;
    allowhidetails = allowlowdetails = false;
    detaillevel = 3;
    setdetail = -1;
    videomode32 = false;
  }
  // An unknown slot fails the expectation and still returns an empty string, the same value a
  // known but empty slot gives. The expectation is what tells the two apart.
  std::string Slot(const char* name) {
    std::string d;
    EXPECT_TRUE(R_DrawerSlotName(name, d)) << name;
    return d;
  }
};

TEST_F(DrawerSetTest, SlotsByLevelAndSetting) {
  const slotcase_t cases[] = {
      // Sprites at level 4 use the level-3 column, walls the level-4 one.
      {4, false, false, false, "colfunc", "R_DrawColumnNormal"},
      {4, false, false, false, "wallcolfunc", "R_DrawColumnUltra"},
      {4, false, false, false, "basecolfunc", "R_DrawColumnUltra"},
      {5, false, false, false, "colfunc", "R_DrawColumnUltra"},
      {0, false, false, false, "colfunc", "R_DrawColumnLowest"},
      {2, false, false, false, "tallcolfunc", "R_DrawTallColumnMedium"},
      {5, false, false, false, "skycolfunc", "R_DrawSkyColumnUltra"},
      // Dithered translucency at 8 bits only, with no batched or queued
      // alpha drawer.
      {1, true, true, false, "avgcolfunc", "R_DrawAlphaColumnDither8"},
      {1, true, true, false, "alphacolfunc", "R_DrawAlphaColumnDither8"},
      {1, true, true, false, "batchavgcolfunc", ""},
      {1, true, true, false, "batchalphacolfunc", ""},
      {1, true, true, false, "queuedbatchalphacolfunc", ""},
      {1, true, false, false, "queuedbatchalphacolfunc", "R_DrawMaskedAlphaBatchItem8"},
      {1, false, false, false, "avgcolfunc", "R_DrawAverageColumnLow"},
      {3, false, true, false, "avgcolfunc", "R_DrawAverageColumnNormal"},
      {3, false, true, false, "batchalphacolfunc", "R_DrawBatchAlphaColumn32"},
      // The 32-bit fuzz: the effect with F, a darkening without; 8 bits
      // ignore F.
      {3, false, false, true, "fuzzcolfunc", "R_DrawFuzzColumn32"},
      {3, false, false, false, "fuzzcolfunc", "R_DrawShadowColumn32"},
      {5, false, false, false, "batchfuzzcolfunc", "R_DrawBatchShadowColumn32"},
      {2, false, false, true, "fuzzcolfunc", "R_DrawFuzzColumn"},
      // Levels 0 and 1 have no rippled or slope spans of their own.
      {0, false, false, false, "ripplespanfunc", "R_DrawSpanLow"},
      {1, false, false, false, "rippleslopespanfunc", "R_DrawSpanLow"},
      {2, false, false, false, "slopespanfunc", "R_DrawSlopeSpanMedium"},
      {2, true, false, false, "slopespanfunc", "R_StoreSpan8"},
      {4, true, false, false, "spanfunc", "R_QueueSpan32"},
      {4, false, false, false, "ripplespanfunc", "R_DrawSpanRipple32"},
      {5, true, false, false, "ripplequeuedspanfunc", "R_DrawQueuedSpanRipple32"},
      {3, true, false, false, "basequeuedspanfunc", "R_DrawQueuedSpan32"},
      // The light halos by colour.
      {3, false, false, false, "lightcolfunc", "R_DrawLightColumn32"},
      {4, false, false, false, "lightcolfunc4", "R_DrawLightColumnRed32"},
      {5, false, false, false, "lightcolfunc8", "R_DrawLightColumnGreen32"},
      {3, false, false, false, "lightcolfunc16", "R_DrawLightColumnBlue32"},
      {3, false, false, false, "lightcolfunc32", "R_DrawLightColumnYellow32"},
      // Queued drawers only with multithreading.
      {3, true, false, false, "queuedcolfunc", "R_DrawMaskedColumnItem32"},
      {4, true, false, false, "queuedcolfunc", ""},
      {3, false, false, false, "queuedcolfunc", ""},
      {0, true, false, false, "queuedbatchcolfunc", "R_DrawMaskedBatchItemLow"},
      {0, false, false, false, "queuedbatchcolfunc", ""},
      {2, false, false, false, "batchlightcolfunc", ""},
      {3, false, false, false, "batchlightcolfunc16", "R_DrawBatchLightColumn32Bit4"},
      {1, false, false, false, "lightcolfunc8", "R_DrawFuzzColumn"},
      {5, false, false, false, "maskedhirescolfunc", "R_DrawMaskedHiResColumnUltra"},
  };
  for (const auto& c : cases) {
    Install(c.level, c.m, c.d, c.f);
    EXPECT_EQ(Slot(c.slot), c.drawer) << c.slot << " at level " << c.level << (c.m ? " M" : "") << (c.d ? " D" : "")
                                      << (c.f ? " F" : "");
    // Levels 0 to 2 draw in 8 bits and 3 to 5 in 32, and the install must switch the mode along
    // with the drawers.
    EXPECT_EQ(videomode32, c.level >= 3);
  }
  std::string d;
  EXPECT_FALSE(R_DrawerSlotName("nosuchslot", d));
}

TEST_F(DrawerSetTest, QueuedSpanSlotsKeepTheirDrawerWithoutMultithreading) {
  // The queued span slots must first be filled with multithreading on, because the next install,
  // without it, leaves them alone. That is why they still show the level 2 names at level 4, while
  // spanfunc moves on to a 32-bit drawer.
  Install(2, true, false, false);
  EXPECT_EQ(Slot("queuedspanfunc"), "R_DrawQueuedSpanMedium");
  EXPECT_EQ(Slot("ripplequeuedspanfunc"), "R_DrawQueuedRippleSpanMedium");
  Install(4, false, false, false);
  EXPECT_EQ(Slot("queuedspanfunc"), "R_DrawQueuedSpanMedium");
  EXPECT_EQ(Slot("spanfunc"), "R_DrawSpan32");
  // A level outside the table changes nothing.
  Install(6, true, false, false);
  // Had level 6 been taken with multithreading on, spanfunc would hold a queueing drawer, as it
  // does at level 4 in the table above.
  EXPECT_EQ(Slot("spanfunc"), "R_DrawSpan32");
  EXPECT_TRUE(videomode32);
}

TEST_F(DrawerSetTest, LevelCommands) {
  PrintCapture cap;
  allowhidetails = allowlowdetails = true;
  // A false leaves a level only when it is the current one: hires at 4 drops to 3, while at 2 it
  // stays. lowestres at 0 goes up to 2, the level that mediumres sets. A word that is neither true
  // nor false changes nothing, and an empty argument just reports.
  const struct {
    void (*cmd)(const std::string&, const std::string&);
    int before;
    const char* arg;
    int after;
    const char* printed;
  } cases[] = {
      {Cmd_lowestres, 0, "false", 2, "Current setting: lowestres = FALSE.\r\n"},
      {Cmd_hires, 4, "false", 3, "Current setting: hires = FALSE.\r\n"},
      {Cmd_hires, 2, "false", 2, "Current setting: hires = FALSE.\r\n"},
      {Cmd_hires, 2, "maybe", 2, "Current setting: hires = FALSE.\r\n"},
      {Cmd_mediumres, 0, "on", 2, "Current setting: mediumres = TRUE.\r\n"},
      {Cmd_ultrares, 5, "", 5, "Current setting: ultrares = TRUE.\r\ntrue.\r\n"},
      {Cmd_ultrares, 5, "no", 4, "Current setting: ultrares = FALSE.\r\nfalse.\r\n"},
      {Cmd_detaillevel, 2, "high", 4, "Current setting: detailLevel = HIGH.\r\n"},
      {Cmd_detaillevel, 2, "4", 4, "Current setting: detailLevel = HIGH.\r\n"},
      {Cmd_detaillevel, 2, "junk", 2,
       "detaillevel: junk is no detail level; give LOWEST .. ULTRA or 0..5.\r\nCurrent setting: detailLevel = "
       "MEDIUM.\r\n"},
      {Cmd_detaillevel, 2, "99", 2,
       "detaillevel: 99 is no detail level; give LOWEST .. ULTRA or 0..5.\r\nCurrent setting: detailLevel = "
       "MEDIUM.\r\n"},
      {Cmd_detaillevel, 2, "-1", 2,
       "detaillevel: -1 is no detail level; give LOWEST .. ULTRA or 0..5.\r\nCurrent setting: detailLevel = "
       "MEDIUM.\r\n"},
      {Cmd_detaillevel, 1, "", 1, "Current setting: detailLevel = LOW.\r\n"},
  };
  for (const auto& c : cases) {
    // The current and the wanted level both start from the row's value, so an earlier row's result
    // can't pass for this row's change.
    detaillevel = c.before;
    setdetail = c.before;
    setblocks = screenblocks;
    // Throws away the text printed so far, so the comparison below sees just what this command
    // printed.
    cap.take();
    c.cmd(c.arg, "");
    EXPECT_EQ(detaillevel, c.after) << c.printed;
    EXPECT_EQ(cap.take(), c.printed);
  }
}

TEST_F(DrawerSetTest, TextureOptionCommands) {
  PrintCapture cap;
  extremeflatfiltering = false;
  Cmd_extremeflatfiltering("extreme", "");
  EXPECT_TRUE(extremeflatfiltering);
  Cmd_extremeflatfiltering("off", "");
  EXPECT_FALSE(extremeflatfiltering);
  Cmd_extremeflatfiltering("", "");
  // The capture hands over the text of three commands in one piece and is emptied by it. The last
  // line shows that an empty argument reports the setting without changing it.
  EXPECT_EQ(cap.take(),
            "Current setting: extremeflatfiltering = EXTREME.\r\n"
            "Current setting: extremeflatfiltering = NORMAL.\r\n"
            "Current setting: extremeflatfiltering = NORMAL.\r\n");
  Cmd_useexternaltextures("0", "");
  EXPECT_FALSE(useexternaltextures);
  Cmd_useexternaltextures("yes", "");
  EXPECT_EQ(cap.take(),
            "Current setting: useexternaltextures = FALSE.\r\nCurrent setting: useexternaltextures = TRUE.\r\n");
}

}  // namespace
