// The detail levels and the drawer set. Levels 0 to 2 draw 8-bit palette
// pixels through colormaps, 3 to 5 32-bit pixels through light values; the
// drawer set is the record of drawer slots that R_SetDetailDrawers fills for
// the requested level, and every wall, plane, sprite and masked routine
// draws through these slots only.
#pragma once

#include <cstdint>
#include <string>

#include "renderer/r_drawers.h"
#include "renderer/r_rendercmds.h"

// The drawer set, in its record order.
extern drawfunc_t basebatchcolfunc, batchcolfunc, batchfuzzcolfunc, batchlightcolfunc, basebatchlightcolfunc;
extern drawfunc_t batchlightcolfunc4, batchlightcolfunc8, batchlightcolfunc16, batchlightcolfunc32;
extern drawfunc_t batchtranscolfunc, batchavgcolfunc, batchalphacolfunc, batchaddcolfunc, batchsubcolfunc;
extern itemdrawfunc_t queuedbatchcolfunc, queuedbatchalphacolfunc, queuedbatchaddcolfunc, queuedbatchsubcolfunc;
extern itemdrawfunc_t queuedcolfunc, queuedalphacolfunc, queuedaddcolfunc, queuedsubcolfunc;
extern drawfunc_t colfunc, basecolfunc, wallcolfunc, tallcolfunc, skycolfunc, transcolfunc, avgcolfunc;
extern drawfunc_t alphacolfunc, addcolfunc, subcolfunc, maskedcolfunc, maskedhirescolfunc, fuzzcolfunc;
extern drawfunc_t lightcolfunc, baselightcolfunc, lightcolfunc4, lightcolfunc8, lightcolfunc16, lightcolfunc32;
extern drawfunc_t spanfunc, basespanfunc, ripplespanfunc, slopespanfunc, baseslopespanfunc, rippleslopespanfunc;
extern itemdrawfunc_t queuedspanfunc, basequeuedspanfunc, ripplequeuedspanfunc, baseslopequeuedspanfunc,
    rippleslopequeuedspanfunc;

// Fills the drawer set for setdetail and the settings usemultithread,
// diher8bittransparency and use32bitfuzzeffect; a level outside 0..5
// changes nothing.
void R_SetDetailDrawers();

// One slot of the set by name ("colfunc"), for tests and diagnostics: the
// name of the drawer it holds, "" when it is empty; false for an unknown
// slot.
bool R_DrawerSlotName(std::string_view slot, std::string& drawer);

// The screen-mode and 32-bit texture commands of this renderer (the
// resolution and detail commands are shared, r_rendercmds.h).
void Cmd_fullscreen(const std::string& parm, const std::string&);
void Cmd_extremeflatfiltering(const std::string& parm, const std::string&);
void Cmd_32bittexturepaletteeffects(const std::string& parm, const std::string&);
