// The sample data set: every group of lumps that the generator writes, in
// the order of the WAD. Each routine appends its lumps (an empty lump is a
// marker) to the list; nothing here reads a file or the network, and the
// same build gives the same bytes on every run.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "resources/zorv_fonts.h"

using samplelumps_t = std::vector<zorvlump_t>;

void ZS_AddLump(samplelumps_t& out, const std::string& name, std::vector<uint8_t> data);
void ZS_AddText(samplelumps_t& out, const std::string& name, const std::string& text);
void ZS_AddMarker(samplelumps_t& out, const std::string& name);

// PLAYPAL (22 palettes and their 22 under-water forms), COLORMAP, the water
// palettes and colour map between C_START and C_END, FOGMAP, and the water
// and menu translation tables.
void ZS_AddColourTables(samplelumps_t& out);
// The nineteen fonts, glyphs 033 to 127 (two of them also carry 128).
void ZS_AddFonts(samplelumps_t& out);
// Status bar, heads-up, menu and title pictures.
void ZS_AddPictures(samplelumps_t& out);
// Wall patches (P_START .. P_END), PNAMES, TEXTURE1, SWITCHES and the flats
// (F_START .. F_END).
void ZS_AddTexturesAndFlats(samplelumps_t& out);
// Sprites between S_START and S_END.
void ZS_AddSprites(samplelumps_t& out);
// Sounds under the names of the game's sound table, and the music.
void ZS_AddSounds(samplelumps_t& out);
void ZS_AddMusic(samplelumps_t& out);
// The screens around play: briefing, intermission and finale pictures, the
// dialog backdrop and texts, ANMINFO, ENDTEXT and DOSFONT.
void ZS_AddScreenPictures(samplelumps_t& out);
// The animation files that lie beside the WAD (ZS_AnimationFiles), written
// into the folder; false with the error text.
bool ZS_WriteAnimations(const std::string& folder, std::string& error);
const std::vector<std::string>& ZS_AnimationFiles();
// The title loop's demos DEMO1 to DEMO3, and the maps' par times (a
// DEHACKED lump).
void ZS_AddDemos(samplelumps_t& out);
void ZS_AddParTimes(samplelumps_t& out);
// The ACTORDEF lump.
void ZS_AddActordef(samplelumps_t& out);
std::string ZS_ActordefText();

// The second map's feature area: its voxel lumps (VX_START .. VX_END),
// VOXELDEF, MODELDEF, LIGHTDEF, the model, its skin and the map script with
// the PK3ENTRY lump that names them as pack entries; its sprites (added
// between the sprite markers); its actors (part of ACTORDEF).
void ZS_AddShowcase(samplelumps_t& out);
void ZS_AddShowcaseSprites(samplelumps_t& out);
std::string ZS_ShowcaseActordef();
std::string ZS_VoxeldefText();
std::string ZS_ModeldefText();
std::string ZS_LightdefText();
std::string ZS_MapScriptText();
std::vector<uint8_t> ZS_StatueKvx();
std::vector<uint8_t> ZS_CanisterMd2();
std::vector<uint8_t> ZS_CanisterSkin();
constexpr int32_t ZS_CANISTER_SKIN = 64;  // the skin's width and height
// The lumps that hold pack entries, and the entries' names.
const std::vector<std::pair<std::string, std::string>>& ZS_PackEntries();

// The names the maps may use: wall textures and flats.
const std::vector<std::string>& ZS_TextureNames();
const std::vector<std::string>& ZS_FlatNames();

// The editor numbers of the sample's things.
enum : int32_t {
  ZS_ED_PLAYER1 = 1,
  ZS_ED_PLAYER2 = 2,
  ZS_ED_PLAYER3 = 3,
  ZS_ED_PLAYER4 = 4,
  ZS_ED_DEATHMATCH = 11,
  ZS_ED_TELEPORTDEST = 14,
  ZS_ED_PISTOL = 5010,
  ZS_ED_CLIP = 2007,
  ZS_ED_MEDKIT = 2011,
  ZS_ED_BLUECARD = 5,
  ZS_ED_SUIT = 2025,
  ZS_ED_DRONE = 3004,
  ZS_ED_CRAWLER = 3001,
  ZS_ED_STATUE = 7100,
  ZS_ED_LAMP = 7101,
  ZS_ED_FLICKERLAMP = 7102,
};
// Every editor number that ACTORDEF or the built-in table gives a type.
const std::vector<int32_t>& ZS_EditorNumbers();
