/*
 * Checks that voxel definition texts become definitions, voxel states and links on the actor
 * states, and that bad input gives the expected warnings. A test hands texts, and sometimes pack
 * files, to the fixture, which builds a WAD and a ZIP, starts the environment over them and runs
 * the voxel set-up. The results are then read back from the global state table, the VX_ registries
 * and the captured console text. Because those tables are global and the set-up writes to them,
 * they are rebuilt around each test.
 */
#include "actordef/sc_voxeldefs.h"

#include <gtest/gtest.h>

#include <memory>

#include "Base/c_cmds.h"
#include "Base/d_pelkor_lists.h"
#include "Base/m_defaults.h"
#include "actordef/info.h"
#include "actordef/info_common.h"
#include "actordef/sc_states.h"
#include "renderer/r_voxels.h"
#include "resources/vx_voxelmodel.h"
#include "support/capture.h"
#include "support/tempdir.h"
#include "support/voxels.h"

using namespace testsupport;

namespace {

class VoxelDefTest : public testing::Test {
 protected:
  void SetUp() override {
    usemultithread = false;
    R_InstallVoxelModels();
    // Earlier links and voxel sizes live in the state table itself, so it is dropped and built
    // anew before a test counts on unlinked states.
    Info_ShutDown();
    I_InitInfo(true);
    SC_InitStateNames();
    C_ClearCommandsForTesting();
  }
  void TearDown() override {
    R_VoxelsDone();
    Info_ShutDown();
    C_ClearCommandsForTesting();
  }
  // Starts the voxel set-up over a WAD with the VOXELDEF texts and a pack of
  // the files.
  void Init(const std::vector<std::string>& texts, const std::vector<std::pair<std::string, std::string>>& files = {}) {
    LumpList lumps;
    for (const auto& t : texts) lumps.push_back({"VOXELDEF", t});
    std::vector<std::string> packs;
    if (!files.empty()) {
      ZipBuilder z;
      for (const auto& f : files) z.stored(f.first, f.second);
      // The running number gives each pack its own file name, so a second call in one test would
      // not overwrite the first pack.
      packs.push_back(z.save(dir, "pack" + std::to_string(++count) + ".pk3"));
    }
    env.Start(packs, lumps);
    // Drops what the start printed, so cap.text afterwards holds only the output of the voxel
    // set-up.
    cap.take();
    R_InitVoxels();
  }
  // The links of a state as (definition name, frame) texts.
  std::vector<std::string> Links(int32_t state) {
    std::vector<std::string> out;
    const TKNumberList* l = states[state].voxels;
    // A state without links has a null list, which gives an empty result. Each entry is the index
    // of a voxel state, which in turn holds the index of its definition and a frame.
    for (int32_t i = 0; l && i < l->Count(); i++) {
      const voxelstate_t* s = VX_GetVoxelState(l->Get(i));
      out.push_back(VX_GetVoxelDef(s->voxelidx)->name + "/" + std::to_string(s->frame));
    }
    return out;
  }
  std::vector<int32_t> StatesOf(const char* sprite) {
    // The list returned by the search belongs to the caller, so it is freed here once its numbers
    // are copied.
    std::unique_ptr<TKNumberList> l(Info_FindStatesFromSprite(sprite));
    std::vector<int32_t> out;
    for (int32_t i = 0; i < l->Count(); i++) out.push_back(l->Get(i));
    return out;
  }
  PrintCapture cap;
  TempDir dir;
  // Built from dir, so it must stay declared after it; members are destroyed in reverse order, and
  // the directory outlives the environment.
  VoxelEnv env{dir};
  int count = 0;
};

TEST_F(VoxelDefTest, VoxeldefFormReplacesASprite) {
  Init({"VOXELDEF dogs.kvx OFFSET 2 SCALE 0.5 REPLACE SPRITE DOGS\nVOXELDEF tiny.kvx SCALE 0 CLIPPED ANGLEOFFSET 90"});
  ASSERT_EQ(VX_NumVoxelDefs(), 2);
  const voxeldef_t* d = VX_GetVoxelDef(0);
  EXPECT_EQ(d->name, "DOGS.KVX");
  // The written offset is scaled by 128: OFFSET 2 is stored as 256 * FRACUNIT.
  EXPECT_EQ(d->offset, 256 * FRACUNIT);
  EXPECT_EQ(d->scale, FRACUNIT / 2);
  ASSERT_NE(d->model, nullptr);
  EXPECT_EQ(d->model->scale, FRACUNIT / 2);
  const auto dogs = StatesOf("DOGS");
  ASSERT_FALSE(dogs.empty());
  for (int32_t s : dogs) EXPECT_EQ(Links(s), std::vector<std::string>{"DOGS.KVX/0"}) << s;
  // One voxel state is made per replaced actor state; the second definition has no REPLACE and
  // adds none.
  EXPECT_EQ(VX_NumVoxelStates(), int32_t(dogs.size()));
  const voxeldef_t* t = VX_GetVoxelDef(1);
  // 65536 / 100 is 655.36, cut to 655.
  EXPECT_EQ(t->scale, 655);  // at least 0.01
  EXPECT_EQ(t->flags, VF_CLIPPED);
  EXPECT_EQ(t->angleoffset, 90);
  EXPECT_NE(cap.text.find("SC_ParseVoxelDefinitions: Parsing VOXELDEF lumps.\r\n"), std::string::npos);
  EXPECT_NE(cap.text.find("  Found external voxel DOGS.KVX\r\n"), std::string::npos);
}

// The models are the renderer's: a definition made before one is installed
// stops the program naming the voxel.
TEST_F(VoxelDefTest, WithoutTheRenderersModelsADefinitionIsAFatalError) {
  // An empty maker replaces the one from SetUp, which installs it again for the next test.
  VX_SetVoxelModelMaker(voxelmodelmaker_t());
  voxeldef_t def;
  def.name = "LONELY.KVX";
  EXPECT_EQ(FatalMessageOf([&def] { VX_RegisterVoxel(def); }),
            "VX_RegisterVoxel(): No renderer makes voxel models (voxel \"LONELY.KVX\")");
  // The failure comes before the definition is added, so the registry stays empty.
  EXPECT_EQ(VX_NumVoxelDefs(), 0);
}

TEST_F(VoxelDefTest, StateAndSpriteForms) {
  Init({"STATE S_PLAY FRAME 1 VOXEL player.kvx\nDOGSA = Dogs-a.kvx SPIN 4\nSTATE S_NOPE VOXEL q.kvx\nSTATE S_TNT1 FRAME 2"});
  EXPECT_EQ(Links(S_PLAY), std::vector<std::string>{"PLAYER.KVX/1"});
  const voxeldef_t* d = VX_GetVoxelDef(1);
  ASSERT_NE(d, nullptr);
  // The sprite form keeps the case of the file name, while the VOXELDEF and STATE forms store it
  // in upper case.
  EXPECT_EQ(d->name, "Dogs-a.kvx");
  EXPECT_EQ(d->droppedspin, 4);
  EXPECT_EQ(d->placedspin, 4);
  for (int32_t s : StatesOf("DOGSA")) EXPECT_EQ(Links(s), std::vector<std::string>{"Dogs-a.kvx/0"});
  for (int32_t s : StatesOf("DOGS")) {
    // The fifth letter of DOGSA selects frame A, which is 0, so the other frames of DOGS must stay
    // unlinked. The mask removes the flag bits stored beside the frame number.
    if ((states[s].frame & FF_FRAMEMASK) != 0) {
      EXPECT_TRUE(Links(s).empty()) << s;
    }
  }
  // An unknown state is warned and links state 0; a link without a voxel
  // is not added.
  EXPECT_NE(cap.text.find("SC_ParseVoxelDefinition(): Unknown state \"S_NOPE\" at line 3"), std::string::npos);
  EXPECT_EQ(Links(S_NULL), std::vector<std::string>{"Q.KVX/0"});
  EXPECT_TRUE(Links(S_TNT1).empty());
}

TEST_F(VoxelDefTest, WarningsAndRepeatedNames) {
  Init({"ZZZZ = x.kvx\nVOXELDEF a.kvx SCALE 2\nVOXELDEF a.kvx SCALE 3 REPLACE SPRITE DOGS\n"
        "VOXELDEF b.kvx REPLACE FOO\nVOXELDEF c.kvx REPLACE SPRITE QQQQ",
        "VOXELDEF"});
  const std::string w = cap.text;
  EXPECT_NE(w.find("SC_ParseVoxelDefinition(): Unknown token \"ZZZZ\" at line 1"), std::string::npos);
  EXPECT_NE(w.find("SC_ParseVoxelDefinition(): Unknown token \"X.KVX\" at line 1"), std::string::npos);
  EXPECT_NE(w.find("SC_ParseVoxelDefinition(): \"SPRITE\" expected at line 4"), std::string::npos);
  EXPECT_NE(w.find("SC_ParseVoxelDefinition(): Unknown token \"FOO\" at line 4"), std::string::npos);
  EXPECT_NE(w.find("SC_ParseVoxelDefinition(): Can not find sprite QQQQ at line 5"), std::string::npos);
  // Comes from the second lump, which ends right after the keyword, where a voxel name has to
  // follow.
  EXPECT_NE(w.find("SC_ParseVoxelDefinition(): Token expected at line "), std::string::npos) << w;
  // The first definition of a name keeps its values and model.
  ASSERT_EQ(VX_NumVoxelDefs(), 3);
  EXPECT_EQ(VX_GetVoxelDef(0)->name, "A.KVX");
  EXPECT_EQ(VX_GetVoxelDef(0)->scale, 2 * FRACUNIT);
  // Only the values of the repeated definition are ignored; its REPLACE still applies and links
  // the sprite to the first A.KVX.
  for (int32_t s : StatesOf("DOGS")) EXPECT_EQ(Links(s), std::vector<std::string>{"A.KVX/0"});
  // Model loading printed one line per distinct name.
  size_t lines = 0;
  for (size_t p = w.find("Found external voxel A.KVX"); p != std::string::npos; p = w.find("Found external voxel A.KVX", p + 1)) lines++;
  EXPECT_EQ(lines, 1u);
}

TEST_F(VoxelDefTest, StateSizesAndTheMappingCommand) {
  std::vector<voxel_t> block;
  for (int x = 0; x < 3; x++)
    for (int y = 0; y < 3; y++)
      for (int z = 0; z < 3; z++) block.push_back({x, y, z, 100});
  Init({"VOXELDEF dogs.vox REPLACE SPRITE DOGS"}, {{"voxels/DOGS.VOX", VoxFile(3, 3, 3, block)}});
  const voxeldef_t* d = VX_GetVoxelDef(0);
  ASSERT_EQ(d->model->FrameCount(), 1);
  EXPECT_EQ(d->model->extent, 2 * FRACUNIT);
  // The size given to a linked state is twice the model's extent here, 2 * 2 = 4 units; the
  // unlinked player state below keeps 0.
  for (int32_t s : StatesOf("DOGS")) EXPECT_EQ(states[s].voxelsize, 4 * FRACUNIT) << s;
  EXPECT_EQ(states[S_PLAY].voxelsize, 0);
  cap.take();
  ASSERT_TRUE(C_ExecuteCmd("voxelmapping"));
  const std::string out = cap.take();
  int mapped = 0, unmapped = 0;
  // The command prints one such line per actor type. The 17 characters compared are the 10 of the
  // arrow text, "mapped" and the carriage return, so a longer word starting with "mapped" would
  // not count.
  for (size_t p = out.find(" -> voxel "); p != std::string::npos; p = out.find(" -> voxel ", p + 1))
    (out.compare(p, 17, " -> voxel mapped\r") == 0 ? mapped : unmapped)++;
  EXPECT_EQ(mapped + unmapped, nummobjtypes);
  int dogtypes = 0;
  for (int32_t t = 0; t < nummobjtypes; t++) {
    const int32_t s = mobjinfo[t].spawnstate;
    // The test for at least 1 leaves out the null state and keeps a negative number from indexing
    // the table.
    dogtypes += s >= 1 && states[s].voxels != nullptr;
  }
  // Without this, the comparison below could pass as 0 equals 0.
  EXPECT_GE(dogtypes, 1);
  EXPECT_EQ(mapped, dogtypes);
}

TEST_F(VoxelDefTest, PackEntriesFollowTheLumps) {
  // The WAD lump is read before the pack entries, and an entry counts whatever its folder or
  // extension, as sub/VOXELDEF.txt shows.
  Init({"VOXELDEF first.kvx"}, {{"VOXELDEF", "VOXELDEF second.kvx"}, {"sub/VOXELDEF.txt", "VOXELDEF third.kvx"}});
  ASSERT_EQ(VX_NumVoxelDefs(), 3);
  EXPECT_EQ(VX_GetVoxelDef(0)->name, "FIRST.KVX");
  EXPECT_EQ(VX_GetVoxelDef(1)->name, "SECOND.KVX");
  EXPECT_EQ(VX_GetVoxelDef(2)->name, "THIRD.KVX");
}

}  // namespace
