// SNDINFO sound aliases and their resolution.
#include <gtest/gtest.h>

#include "lang_fixture.h"
#include "Base/d_pelkor_streams.h"
#include "resources/w_wad.h"
#include "support/packs.h"

namespace {

using SndInfoTest = LangTest;

TEST_F(SndInfoTest, LineFormsAndResolution) {
  // The lines mix the accepted forms: quotes, an optional equals sign, tabs, a backslash for a
  // slash and both comment signs. The value of one alias may be the name of another.
  SC_AddSndInfoText(
      "// a comment line\n"
      "dog/sight DSDGSIT\n"
      "\"dog/active\" = \"dsdgact\"\n"
      "dog\\pain\tDSDGPAIN ; trailing comment\n"
      "dog/sight OTHER\n"  // the first definition wins
      "chain/one chain/two\n"
      "chain/two DSCHAIN\n"
      "long/one long/two\n"
      "long/two long/three\n"
      "long/three DSLONG\n"
      "toolong/x DSTOOLONGNAME\n"
      "$random dog/any { dog/sight dog/pain }\n"
      "lonely\n"
      "\n");
  struct row_t {
    const char* name;
    const char* result;
    const char* warning;
  };
  // At most two steps are followed: chain/one goes through chain/two to DSCHAIN, but long/one
  // stops at LONG/THREE, which is 10 characters long and gives "0". A name without an alias comes
  // back in its own case if it has 8 characters or fewer. A leading $random is skipped when a name
  // follows; alone it is looked up like any other alias.
  const row_t rows[] = {
      {"dog/sight", "DSDGSIT", ""},
      {"DOG/SIGHT", "DSDGSIT", ""},
      {"dog/active", "DSDGACT", ""},
      {"dog/pain", "DSDGPAIN", ""},
      {"dog\\pain", "DSDGPAIN", ""},
      {"chain/one", "DSCHAIN", ""},
      {"long/one", "0", "Sound LONG/THREE has length 10 > 8."},
      {"toolong/x", "0", "Sound DSTOOLONGNAME has length 13 > 8."},
      {"DsPistol", "DsPistol", ""},
      {"12345678", "12345678", ""},
      {"123456789", "0", "Sound 123456789 has length 9 > 8."},
      {"no/alias", "0", "Sound no/alias does not have a corresponding alias."},
      {"$random dog/sight", "DSDGSIT", ""},
      {"$RANDOM", "0", "has length 28 > 8."},
      {"lonely", "lonely", ""},
      {"", "0", ""},
      {"15", "15", ""},
  };
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.name);
    // Drops what earlier rows printed, so that the text taken after the call belongs to this row
    // alone.
    capture.take();
    EXPECT_EQ(SC_SoundAlias(r.name), r.result);
    const std::string w = capture.take();
    if (*r.warning) {
      EXPECT_TRUE(Has(w, r.warning)) << w;
    } else {
      EXPECT_EQ(w, "");
    }
  }
}

TEST_F(SndInfoTest, LumpsAndPackEntriesInOrderFirstWins) {
  testsupport::TempDir dir;
  const std::string a = testsupport::WadBuilder().lump("SNDINFO", "dog/sight DSFIRST\n").save(dir, "a.wad");
  const std::string b = testsupport::WadBuilder()
                            .lump("SNDINFO", "dog/sight DSSECOND\ndog/pain DSPAIN2\n")
                            .lump("SNDINFO", "// only a comment\n")
                            .save(dir, "b.wad");
  TKStringList list;
  list.Add(a);
  list.Add(b);
  // The files must be open before the parse, which goes through their SNDINFO lumps in file order.
  ASSERT_GT(W_InitMultipleFiles(&list), 0);
  SC_ParseSndInfoLumps();
  EXPECT_EQ(SC_SoundAlias("dog/sight"), "DSFIRST");
  // A later lump still adds names that the earlier ones lack.
  EXPECT_EQ(SC_SoundAlias("dog/pain"), "DSPAIN2");
  // The sound table resolves names through the aliases from now on.
  const int32_t n = S_GetSoundNumForName("dog/pain");
  // The alias gives DSPAIN2 and the table keeps the name without its DS prefix.
  EXPECT_EQ(S_sfx[n].name, "PAIN2");
  W_ShutDown();
  // The list was given only file names; the streams hang on it as objects after loading and are
  // freed here, once the WAD code has shut down.
  for (int32_t i = 0; i < list.Count(); i++) delete static_cast<TKStream*>(list.GetObject(i));
}

}  // namespace
