/*
 * Defines the fixed sound table, whose row numbers are its addresses, so rows must keep their
 * places.
 */
#include "resources/zorv_soundtable.h"

// Names are not unique: DROPEN stands at 12 and again at 60 to 62, PSTART at 63 and 64. Each row
// sets just its name; path, soundnum and duration start from the defaults in zorvsound_t.
zorvsound_t zorvsounds[NUMZORVSOUNDS] = {
    {"ARM1HURT"}, {"BAL2ACT"},  {"BAL2ATT"},  {"BARLEXP"},  {"BUBBLE"},   {"CHEMHURT"}, {"DEATH"},
    {"DEATH1"},   {"DEATH2"},   {"DEF2ACT"},  {"DEF2ATT"},  {"DEF2DTH"},  {"DROPEN"},   {"FIR1ACT"},
    {"FIR1ATT"},  {"FIR1EXP"},  {"FISHATT"},  {"FISHDTH"},  {"FISHHURT"}, {"FISTEXP"},  {"FISTSHT"},
    {"GLASEXP"},  {"GUN1SHT"},  {"GUN2ACT"},  {"GUN2SHT"},  {"GUN3EXP"},  {"GUN5EXP"},  {"GUN6SHT"},
    {"GUN7SHT"},  {"GUN8SHT"},  {"ITEMUP"},   {"LAKEACT"},  {"LAKEAPP"},  {"LAKEATT"},  {"LAKEDTH"},
    {"LAKEHURT"}, {"MEC1ACT"},  {"MEC2ACT"},  {"MECHAPP"},  {"MECHATT"},  {"MECHDTH"},  {"MECHHURT"},
    {"MECXDTH"},  {"MIS1ACT"},  {"MIS1EXP"},  {"MIS1SHT"},  {"MONSDTH"},  {"MOS1DTH"},  {"MOUSAPP"},
    {"MOUSATT"},  {"MOUSDTH"},  {"MOUSHURT"}, {"ROLEDTH"},  {"ROLEHURT"}, {"SRAGATT"},  {"SWON"},
    {"TELEPORT"}, {"WATERIN"},  {"WATERIN1"}, {"SNDJET"},   {"DROPEN"},   {"DROPEN"},   {"DROPEN"},
    {"PSTART"},   {"PSTART"},
};
