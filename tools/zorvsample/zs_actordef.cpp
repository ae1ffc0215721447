// The ACTORDEF lump of the sample: the player class, the pistol, two
// monsters and the items the maps place. Item kinds follow their sprites'
// names (the pick-up table of the play code); the editor numbers are those
// of zs_content.h.
#include <algorithm>
#include <sstream>

#include "zs_content.h"

namespace {

const char* const ACTORDEF = R"(// Zorv3D sample actors. Generated; original content.

ACTOR SamplePlayer replaces PLAYER
{
  Health 100
  Radius 16
  Height 56
  Mass 100
  PainChance 255
  PainSound "ROLEHURT"
  DeathSound "ROLEDTH"
}

WEAPON Pistol
  ammo Bullet
  states
  {
  Up:
    PISG A 1 A_Raise
    Loop
  Down:
    PISG A 1 A_Lower
    Loop
  Ready:
    PISG A 1 A_WeaponReady
    Loop
  Attack:
    PISG A 4
    PISG B 6 A_FirePistol
    PISG C 4
    PISG A 5 A_ReFire
    Goto Ready
  Flash:
    PISF A 7 BRIGHT A_Light1
    PISF A 0 A_Light0
    Stop
  }

ACTOR SamplePistolPickup 5010
{
  Radius 20
  Height 16
  +SPECIAL
  +COUNTITEM
  States
  {
  Spawn:
    LITC A -1
    Stop
  }
}

ACTOR SampleClip 2007
{
  Radius 20
  Height 16
  +SPECIAL
  States
  {
  Spawn:
    GUN1 A -1
    Stop
  }
}

ACTOR SampleMedkit 2011
{
  Radius 20
  Height 16
  +SPECIAL
  States
  {
  Spawn:
    HSP1 A -1
    Stop
  }
}

ACTOR SampleBlueCard 5
{
  Radius 20
  Height 16
  +SPECIAL
  +NOTDMATCH
  States
  {
  Spawn:
    ICR2 A 10
    ICR2 B 10 BRIGHT
    Loop
  }
}

ACTOR SampleSuit 2025
{
  Radius 20
  Height 16
  +SPECIAL
  +COUNTITEM
  States
  {
  Spawn:
    DFK4 A -1 BRIGHT
    Stop
  }
}

ACTOR SampleDrone 3004
{
  Health 60
  Radius 20
  Height 48
  Speed 8
  PainChance 128
  Mass 100
  SeeSound "MOUSAPP"
  AttackSound "MOUSATT"
  PainSound "MOUSHURT"
  DeathSound "MOUSDTH"
  ActiveSound "MOUSAPP"
  MONSTER
  +FLOAT
  +NOGRAVITY
  States
  {
  Spawn:
    DRON AB 10 A_Look
    Loop
  See:
    DRON AABBCCDD 3 A_Chase
    Loop
  Missile:
    DRON E 10 A_FaceTarget
    DRON F 8 BRIGHT A_PosAttack
    DRON E 8
    Goto See
  Pain:
    DRON G 3
    DRON G 3 A_Pain
    Goto See
  Death:
    DRON H 5 BRIGHT
    DRON I 5 BRIGHT A_Scream
    DRON J 5 BRIGHT A_Fall
    DRON K 5
    DRON L -1
    Stop
  }
}

ACTOR SampleCrawler 3001
{
  Health 120
  Radius 24
  Height 28
  Speed 10
  PainChance 180
  Mass 200
  SeeSound "MECHAPP"
  AttackSound "MECHATT"
  PainSound "MECHHURT"
  DeathSound "MECHDTH"
  ActiveSound "MECHAPP"
  MONSTER
  States
  {
  Spawn:
    CRAW AB 10 A_Look
    Loop
  See:
    CRAW AABBCCDD 2 A_Chase
    Loop
  Melee:
    CRAW E 8 A_FaceTarget
    CRAW F 8 A_SargAttack
    CRAW E 8
    Goto See
  Pain:
    CRAW G 2
    CRAW G 2 A_Pain
    Goto See
  Death:
    CRAW H 8
    CRAW I 8 A_Scream
    CRAW J 6
    CRAW K 6 A_Fall
    CRAW L -1
    Stop
  }
}
)";

}  // namespace

std::string ZS_ActordefText() { return ACTORDEF + ZS_ShowcaseActordef(); }

// The game's own definitions patch, read before every other: the sample's
// game keeps the built-in tables, so it holds only the patch header.
const char* const GAMEDEF = R"(Patch File for DeHackEd
# Zorv3D sample game definitions. Generated; original content.
# The sample's game keeps the built-in tables; its actors are in ACTORDEF.

Hekt version = 21
Patch format = 6
)";

void ZS_AddActordef(samplelumps_t& out) {
  ZS_AddText(out, "GAMEDEF", GAMEDEF);
  ZS_AddText(out, "ACTORDEF", ZS_ActordefText());
}

const std::vector<int32_t>& ZS_EditorNumbers() {
  static const std::vector<int32_t> numbers = [] {
    // Player starts, deathmatch starts and the teleport exit are types of
    // the built-in table; the rest are the numbers on the ACTOR header lines.
    std::vector<int32_t> v = {ZS_ED_PLAYER1, ZS_ED_PLAYER2,    ZS_ED_PLAYER3,
                              ZS_ED_PLAYER4, ZS_ED_DEATHMATCH, ZS_ED_TELEPORTDEST};
    std::istringstream in(ZS_ActordefText());
    for (std::string line; std::getline(in, line);) {
      std::istringstream words(line);
      std::string keyword, name, number;
      if (!(words >> keyword >> name >> number) || keyword != "ACTOR") continue;
      if (!number.empty() && std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
        v.push_back(std::stoi(number));
    }
    return v;
  }();
  return numbers;
}
