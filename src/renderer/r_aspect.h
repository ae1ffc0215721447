// The aspect of the view, shared by both renderers: the widescreen factor
// from the widest display mode (or the forced aspect setting), and the
// commands that change it.
#pragma once

// The widest 32-bit display mode's aspect against 4:3, held to 1..2 (set
// by R_InitAspect).
extern double monitoraspect;

// Measures the display modes and registers "widescreen,widescreensupport",
// "excludewidescreenplayersprites" and "forcedaspect".
void R_InitAspect();
// The `forcedaspect` setting as a ratio ("16:9", "16/9" or a number); 0
// when it names none of at least 1 (the setting is rewritten as the number).
double R_ForcedAspectRatio();
// How much wider than 4:3 the view is drawn: 1 without `widescreensupport`,
// else the forced aspect or the monitor's, held to 1..2.
double R_WideScreenFactor();
