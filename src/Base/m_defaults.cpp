/*
 * Keeps the program's settings in global variables and ties them to the keys of a configuration
 * file through one table, which the loader, the saver and the console commands share.
 * M_LoadDefaults gives the rows their defaults and lays the values of an accepted file over them.
 * M_SaveDefaults writes the rows back to the same file, with a value held by M_KeepSavedValue
 * taking the place of the live one. Cmd_set changes a row if the present game mode permits it,
 * then calls the registered hooks. Loading comes before saving, because a save does nothing while
 * defaultfile is empty.
 */
#include "Base/m_defaults.h"

#include <algorithm>
#include "Base/m_defaultshook.h"

#include <cerrno>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Base/c_cmds.h"
#include "Base/d_gamestate.h"
#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_strings.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "Base/m_argv.h"
#include "platform/i_midi.h"
#include "platform/i_path.h"

// The initial values from here on hold only until M_LoadDefaults copies the defaults of the table
// over them. A default is therefore written twice, here and in its row, and the two have to be
// changed together, or code that reads a setting before the load sees a different value from code
// that reads it afterwards.
int32_t soft_screenwidth = -1;
int32_t soft_screenheight = -1;
int32_t soft_fullscreen = 1;
int32_t soft_windowxpos = 0;
int32_t soft_windowypos = 0;
int32_t gl_screenwidth = -1;
int32_t gl_screenheight = -1;
bool gl_fullscreen = true;
int32_t gl_windowxpos = 0;
int32_t gl_windowypos = 0;
bool interpolate = true;
bool interpolateprecise = false;
bool interpolateoncapped = true;
bool fixstallhack = true;
// The key of this setting, in the file and on the console, is "32bittexturepaletteeffects",
// without the leading "use"; its row in the table makes the link.
bool use32bittexturepaletteeffects = true;
bool zaxisshift = true;
bool usefake3d = false;
bool chasecamera = false;
int32_t chasecamera_viewxy = 56;
int32_t chasecamera_viewz = 32;
bool p_confcoloredblood = false;
bool drawfps = false;
bool drawcrosshair = true;
int32_t shademenubackground = 1;
std::string menubackgroundflat = "FLORD-02";
bool extendedstatusbar = false;
bool displaydiskbusyicon = true;
bool displayendscreen = true;
bool showdemoplaybackprogress = true;
int32_t screenblocks = 10;
int32_t detaillevel = 3;
bool allowlowdetails = false;
bool allowhidetails = false;
bool optimizedcolumnrendering = true;
bool optimizedthingsrendering = true;
bool uselightboost = true;
bool uselightboostgodmode = true;
int32_t lightboostfactor = 192;
int32_t usegamma = 0;
bool forcecolormaps = false;
bool use32bitfuzzeffect = false;
bool usetransparentsprites = true;
bool diher8bittransparency = false;
bool hidedoublicatedbarrels = true;
bool autoadjustmissingtextures = false;
bool widescreensupport = true;
bool intermissionstretch = true;
bool excludewidescreenplayersprites = true;
std::string forcedaspect = "0.00";
bool precisescalefromglobalangle = true;
bool r_uselightmaps = true;
bool r_lightmaponmasked = true;
int32_t r_lightmapfadeoutfunc = 0;
bool r_lightmaponemitters = false;
int32_t lightmapcolorintensity = 128;
int32_t lightwidthfactor = 5;
bool gldefs_as_lightdef = true;
bool r_bltasync = true;
int32_t r_blitmultiplier = 1;
bool preciseslopedrawing = false;
bool r_fakecontrast = true;
int32_t u_disp_strength_pct = 2;
int32_t default_transparent_filter_percent = 66;
bool use_fog = true;
int32_t fog_density = 100;
bool use_white_fog = true;
int32_t white_fog_density = 200;
bool use_underwater_fog = true;
int32_t underwater_fog_density = 200;
int32_t gl_nearclip = 5;
std::string gl_tex_filter = "GL_LINEAR";
bool gl_texture_filter_anisotropic = false;
bool gl_renderwireframe = false;
bool gl_no_glfinish_hack = true;
bool gl_old_ripple_effect = false;
bool gl_drawsky = true;
bool gl_stencilsky = true;
bool gl_drawmodels = true;
bool gl_smoothmodelmovement = true;
bool gl_precachemodeltextures = true;
std::string gl_modellibraryfolder;
// Declared by the OpenGL renderer's model and voxel modules, which use them.
int32_t gl_maxmodelmegabytes = 256;
bool gl_uselightmaps = true;
bool gl_drawshadows = false;
bool gl_screensync = true;
bool gl_linear_hud = true;
bool gl_add_all_lines = false;
int32_t gl_underwater_pp = 0;
bool useglnodesifavailable = true;
bool autoloadgwafiles = true;
bool gl_drawvoxels = true;
bool r_drawvoxels = true;
int32_t r_voxellightmapaccuracy = 1;
int32_t vx_maxoptimizerpasscount = 0;
int32_t vx_maxquads = 1000000;
bool r_generatespritesfromvoxels = true;
bool allowautomapoverlay = true;
bool allowautomaprotate = true;
bool texturedautomap = true;
bool automapgrid = false;
bool useexternaltextures = true;
bool preferetexturesnamesingamedirectory = true;
bool extremeflatfiltering = false;
int32_t pngtransparentcolor = 0;
int32_t pngtransparentcolor2 = 0;
bool assumecommontranspantcolors = false;
bool compatibilitymode = false;
bool keepcheatsinplayerreborn = false;
bool allowplayerjumps = true;
bool allowplayercrouch = true;
bool showbriefingscreen = true;
bool showintermissionscreen = true;
bool allowplayerbreath = false;
bool majorbossdeathendshekt1level = false;
bool allowterrainsplashes = true;
int32_t dogs = 0;
int32_t dog_jumping = 1;
bool allowvanillademos = false;
bool decorate_as_actordef = true;
bool showmessageboxonmodified = false;
bool showfullhdlogo = false;
int32_t autorunmode = 2;
int32_t key_right = 174;
int32_t key_left = 172;
int32_t key_up = 173;
int32_t key_down = 175;
int32_t key_strafeleft = 44;
int32_t key_straferight = 46;
int32_t key_jump = 97;
int32_t key_crouch = 122;
int32_t key_fire = 157;
int32_t key_use = 32;
int32_t key_strafe = 184;
int32_t key_speed = 182;
int32_t key_lookup = 197;
int32_t key_lookdown = 202;
int32_t key_lookcenter = 199;
int32_t key_lookright = 198;
int32_t key_lookleft = 200;
int32_t key_lookforward = 13;
int32_t key_weapon0 = 48;
int32_t key_weapon1 = 49;
int32_t key_weapon2 = 50;
int32_t key_weapon3 = 51;
int32_t key_weapon4 = 52;
int32_t key_weapon5 = 53;
int32_t key_weapon6 = 54;
int32_t key_weapon7 = 55;
int32_t key_weapon8 = 56;
int32_t key_weapon9 = 57;
int32_t key_am_gobigkey = 48;
int32_t key_am_followkey = 102;
int32_t key_am_gridkey = 103;
int32_t key_am_rotatekey = 114;
int32_t key_am_texturedautomap = 116;
int32_t key_am_markkey = 109;
int32_t key_am_clearmarkkey = 99;
bool use_mouse = true;
int32_t mouse_sensitivity = 5;
int32_t mouse_sensitivityx = 5;
int32_t mouse_sensitivityy = 5;
bool invertmouselook = false;
bool invertmouseturn = false;
int32_t mouseb_fire = 0;
int32_t mouseb_strafe = 1;
int32_t mouseb_forward = 2;
bool use_joystick = true;
int32_t joyb_fire = 0;
int32_t joyb_strafe = 1;
int32_t joyb_use = 3;
int32_t joyb_speed = 2;
int32_t joyb_jump = 4;
int32_t joyb_crouch = 5;
int32_t joyb_lookleft = 6;
int32_t joyb_lookright = 7;
int32_t snd_channels = 32;
int32_t sfx_volume = 15;
int32_t music_volume = 8;
int32_t miditempo = 160;
bool usemp3 = true;
bool preferemp3namesingamedirectory = true;
bool useexternalwav = true;
bool preferewavnamesingamedirectory = true;
bool full_sounds = true;
int32_t console_colormap = 16;
bool mirror_stdout = true;
bool mirrorjpgsshot = false;
std::string screenshotformat = "PNG";
bool keepsavegamename = true;
int32_t show_messages = 1;
bool show_obituaries = false;
std::string chatmacro0 = "No";
std::string chatmacro1 = "I'm ready to kick butt!";
std::string chatmacro2 = "I'm OK.";
std::string chatmacro3 = "I'm not looking too good!";
std::string chatmacro4 = "Help!";
std::string chatmacro5 = "You suck!";
std::string chatmacro6 = "Next time, scumbag...";
std::string chatmacro7 = "Come here!";
std::string chatmacro8 = "I'll take care of it.";
std::string chatmacro9 = "Yes";
bool spawnrandommonsters = false;
bool safemode = false;
bool usemmx = true;
bool usemultithread = false;
bool dotestactivethreads = true;
int32_t force_numwallrenderingthreads_8bit = 0;
int32_t force_numwallrenderingthreads_32bit = 0;
bool criticalcpupriority = false;
int32_t zonesize = 32;
bool searchhektwaddir = true;
bool searchhektwadpath = true;
bool searchsteampaths = true;
std::string additionalwadpaths = "";
std::string nodebuilder = "";
std::string steamappids = "";
std::string wads_autoload = "";
std::string paks_autoload = "";
std::string zorv_zvd_file = "";
int32_t netpeertimeout = 10;
int32_t netstarttimeout = 300;
bool allowscriptlibraries = false;
// The row in the table takes its default from the same constant, so the two cannot drift apart.
int32_t maxscriptstatements = MAXSCRIPTSTATEMENTS_DEFAULT;

// The configuration file used when the command line has no "-config" with a value. M_SaveDefaults
// also compares against it to decide whether a failed save deserves a warning.
std::string basedefault = "Zorv3D.ini";
// The file that M_LoadDefaults chose and that M_SaveDefaults writes. It stays empty after
// "-defaultvalues", which is how such a run leaves the file on disk untouched.
std::string defaultfile;
// True until M_LoadDefaults accepts a configuration file. While it is true, the load ends by
// putting key layout 1 over the key defaults of the table.
bool firstrun = true;

// A row holds the name, the address of the variable, the setable bits, the default as string,
// integer and boolean, and the kind. The kind decides which default counts and to which type the
// address is cast, so it has to match the variable: tInteger needs an int32_t, tBoolean a bool,
// and both string kinds a std::string. A setable of 0 makes a row read-only for Cmd_set; otherwise
// ModeMask picks the bit that is tested. A tGroup row has no variable and only starts a section of
// the saved file, so the order of the rows is the order of the file.
default_t defaults[] = {
  {"Display", nullptr, 0, "", 0, false, tGroup},
  {"soft_screenwidth", &soft_screenwidth, 0, "", -1, false, tInteger},
  {"soft_screenheight", &soft_screenheight, 0, "", -1, false, tInteger},
  {"soft_fullscreen", &soft_fullscreen, 0, "", 1, false, tInteger},
  {"soft_windowxpos", &soft_windowxpos, 0, "", 0, false, tInteger},
  {"soft_windowypos", &soft_windowypos, 0, "", 0, false, tInteger},
  {"gl_screenwidth", &gl_screenwidth, 0, "", -1, false, tInteger},
  {"gl_screenheight", &gl_screenheight, 0, "", -1, false, tInteger},
  {"gl_fullscreen", &gl_fullscreen, 0, "", 0, true, tBoolean},
  {"gl_windowxpos", &gl_windowxpos, 0, "", 0, false, tInteger},
  {"gl_windowypos", &gl_windowypos, 0, "", 0, false, tInteger},
  {"interpolate", &interpolate, 0, "", 0, true, tBoolean},
  {"interpolateprecise", &interpolateprecise, 3, "", 0, false, tBoolean},
  {"interpolateoncapped", &interpolateoncapped, 0, "", 0, true, tBoolean},
  {"fixstallhack", &fixstallhack, 3, "", 0, true, tBoolean},
  {"32bittexturepaletteeffects", &use32bittexturepaletteeffects, 0, "", 0, true, tBoolean},
  {"zaxisshift", &zaxisshift, 0, "", 0, true, tBoolean},
  {"usefake3d", &usefake3d, 0, "", 0, false, tBoolean},
  {"chasecamera", &chasecamera, 3, "", 0, false, tBoolean},
  {"chasecamera_viewxy", &chasecamera_viewxy, 3, "", 56, false, tInteger},
  {"chasecamera_viewz", &chasecamera_viewz, 3, "", 32, false, tInteger},
  {"p_confcoloredblood", &p_confcoloredblood, 1, "", 0, false, tBoolean},
  {"drawfps", &drawfps, 3, "", 0, false, tBoolean},
  {"drawcrosshair", &drawcrosshair, 3, "", 0, true, tBoolean},
  {"shademenubackground", &shademenubackground, 3, "", 1, false, tInteger},
  {"menubackgroundflat", &menubackgroundflat, 3, "FLORD-02", 0, false, tString},
  {"extendedstatusbar", &extendedstatusbar, 3, "", 0, false, tBoolean},
  {"displaydiskbusyicon", &displaydiskbusyicon, 3, "", 0, true, tBoolean},
  {"displayendscreen", &displayendscreen, 3, "", 0, true, tBoolean},
  {"showdemoplaybackprogress", &showdemoplaybackprogress, 3, "", 0, true, tBoolean},
  {"screenblocks", &screenblocks, 0, "", 10, false, tInteger},
  {"detaillevel", &detaillevel, 0, "", 3, false, tInteger},
  {"allowlowdetails", &allowlowdetails, 3, "", 0, false, tBoolean},
  {"allowhidetails", &allowhidetails, 3, "", 0, false, tBoolean},
  {"optimizedcolumnrendering", &optimizedcolumnrendering, 3, "", 0, true, tBoolean},
  {"optimizedthingsrendering", &optimizedthingsrendering, 3, "", 0, true, tBoolean},
  {"uselightboost", &uselightboost, 3, "", 0, true, tBoolean},
  {"uselightboostgodmode", &uselightboostgodmode, 3, "", 0, true, tBoolean},
  {"lightboostfactor", &lightboostfactor, 3, "", 192, false, tInteger},
  {"usegamma", &usegamma, 3, "", 0, false, tInteger},
  {"forcecolormaps", &forcecolormaps, 3, "", 0, false, tBoolean},
  {"use32bitfuzzeffect", &use32bitfuzzeffect, 0, "", 0, false, tBoolean},
  {"usetransparentsprites", &usetransparentsprites, 3, "", 0, true, tBoolean},
  {"diher8bittransparency", &diher8bittransparency, 0, "", 0, false, tBoolean},
  {"hidedoublicatedbarrels", &hidedoublicatedbarrels, 1, "", 0, true, tBoolean},
  {"autoadjustmissingtextures", &autoadjustmissingtextures, 1, "", 0, false, tBoolean},
  {"widescreensupport", &widescreensupport, 3, "", 0, true, tBoolean},
  {"intermissionstretch", &intermissionstretch, 3, "", 0, true, tBoolean},
  {"excludewidescreenplayersprites", &excludewidescreenplayersprites, 3, "", 0, true, tBoolean},
  {"forcedaspect", &forcedaspect, 0, "0.00", 0, false, tString},
  {"precisescalefromglobalangle", &precisescalefromglobalangle, 3, "", 0, true, tBoolean},
  {"r_uselightmaps", &r_uselightmaps, 3, "", 0, true, tBoolean},
  {"r_lightmaponmasked", &r_lightmaponmasked, 3, "", 0, true, tBoolean},
  {"r_lightmapfadeoutfunc", &r_lightmapfadeoutfunc, 3, "", 0, false, tInteger},
  {"r_lightmaponemitters", &r_lightmaponemitters, 3, "", 0, false, tBoolean},
  {"lightmapcolorintensity", &lightmapcolorintensity, 3, "", 128, false, tInteger},
  {"lightwidthfactor", &lightwidthfactor, 3, "", 5, false, tInteger},
  {"gldefs_as_lightdef", &gldefs_as_lightdef, 3, "", 0, true, tBoolean},
  {"r_bltasync", &r_bltasync, 3, "", 0, true, tBoolean},
  {"r_blitmultiplier", &r_blitmultiplier, 3, "", 1, false, tInteger},
  {"preciseslopedrawing", &preciseslopedrawing, 3, "", 0, false, tBoolean},
  {"r_fakecontrast", &r_fakecontrast, 3, "", 0, true, tBoolean},
  {"u_disp_strength_pct", &u_disp_strength_pct, 3, "", 2, false, tInteger},
  {"OpenGL", nullptr, 0, "", 0, false, tGroup},
  {"default_transparent_filter_percent", &default_transparent_filter_percent, 3, "", 66, false, tInteger},
  {"use_fog", &use_fog, 3, "", 0, true, tBoolean},
  {"fog_density", &fog_density, 3, "", 100, false, tInteger},
  {"use_white_fog", &use_white_fog, 3, "", 0, true, tBoolean},
  {"white_fog_density", &white_fog_density, 3, "", 200, false, tInteger},
  {"use_underwater_fog", &use_underwater_fog, 3, "", 0, true, tBoolean},
  {"underwater_fog_density", &underwater_fog_density, 3, "", 200, false, tInteger},
  {"gl_nearclip", &gl_nearclip, 3, "", 5, false, tInteger},
  {"gl_tex_filter", &gl_tex_filter, 3, "GL_LINEAR", 0, false, tString},
  {"gl_texture_filter_anisotropic", &gl_texture_filter_anisotropic, 3, "", 0, false, tBoolean},
  {"gl_renderwireframe", &gl_renderwireframe, 3, "", 0, false, tBoolean},
  {"gl_no_glfinish_hack", &gl_no_glfinish_hack, 3, "", 0, true, tBoolean},
  {"gl_old_ripple_effect", &gl_old_ripple_effect, 3, "", 0, false, tBoolean},
  {"gl_drawsky", &gl_drawsky, 3, "", 0, true, tBoolean},
  {"gl_stencilsky", &gl_stencilsky, 3, "", 0, true, tBoolean},
  {"gl_drawmodels", &gl_drawmodels, 3, "", 0, true, tBoolean},
  {"gl_smoothmodelmovement", &gl_smoothmodelmovement, 3, "", 0, true, tBoolean},
  {"gl_precachemodeltextures", &gl_precachemodeltextures, 3, "", 0, true, tBoolean},
  // Native code named by model definitions runs with the program's rights:
  // only the configuration file names the folder it may come from.
  {"gl_modellibraryfolder", &gl_modellibraryfolder, 0, "", 0, false, tString},
  // Limits on what one model file may make, so that no file takes all the
  // memory or stalls the start-up: the decoded size of an MD2 model and the
  // faces of a voxel model. Set in the configuration file only.
  {"gl_maxmodelmegabytes", &gl_maxmodelmegabytes, 0, "", 256, false, tInteger},
  {"gl_uselightmaps", &gl_uselightmaps, 3, "", 0, true, tBoolean},
  {"gl_drawshadows", &gl_drawshadows, 3, "", 0, false, tBoolean},
  {"gl_screensync", &gl_screensync, 3, "", 0, true, tBoolean},
  {"gl_linear_hud", &gl_linear_hud, 3, "", 0, true, tBoolean},
  {"gl_add_all_lines", &gl_add_all_lines, 3, "", 0, false, tBoolean},
  {"gl_underwater_pp", &gl_underwater_pp, 3, "", 0, false, tInteger},
  {"useglnodesifavailable", &useglnodesifavailable, 3, "", 0, true, tBoolean},
  {"autoloadgwafiles", &autoloadgwafiles, 3, "", 0, true, tBoolean},
  {"Voxels", nullptr, 0, "", 0, false, tGroup},
  {"gl_drawvoxels", &gl_drawvoxels, 3, "", 0, true, tBoolean},
  {"r_drawvoxels", &r_drawvoxels, 3, "", 0, true, tBoolean},
  {"r_voxellightmapaccuracy", &r_voxellightmapaccuracy, 3, "", 1, false, tInteger},
  {"vx_maxoptimizerpasscount", &vx_maxoptimizerpasscount, 3, "", 0, false, tInteger},
  {"vx_maxquads", &vx_maxquads, 0, "", 1000000, false, tInteger},
  {"r_generatespritesfromvoxels", &r_generatespritesfromvoxels, 3, "", 0, true, tBoolean},
  {"Automap", nullptr, 0, "", 0, false, tGroup},
  {"allowautomapoverlay", &allowautomapoverlay, 0, "", 0, true, tBoolean},
  {"allowautomaprotate", &allowautomaprotate, 3, "", 0, true, tBoolean},
  {"texturedautomap", &texturedautomap, 3, "", 0, true, tBoolean},
  {"automapgrid", &automapgrid, 3, "", 0, false, tBoolean},
  {"Textures", nullptr, 0, "", 0, false, tGroup},
  {"useexternaltextures", &useexternaltextures, 0, "", 0, true, tBoolean},
  {"preferetexturesnamesingamedirectory", &preferetexturesnamesingamedirectory, 3, "", 0, true, tBoolean},
  {"extremeflatfiltering", &extremeflatfiltering, 0, "", 0, false, tBoolean},
  {"pngtransparentcolor", &pngtransparentcolor, 3, "", 0, false, tInteger},
  {"pngtransparentcolor2", &pngtransparentcolor2, 3, "", 0, false, tInteger},
  {"assumecommontranspantcolors", &assumecommontranspantcolors, 3, "", 0, false, tBoolean},
  {"Compatibility", nullptr, 0, "", 0, false, tGroup},
  {"compatibilitymode", &compatibilitymode, 0, "", 0, false, tBoolean},
  {"keepcheatsinplayerreborn", &keepcheatsinplayerreborn, 1, "", 0, false, tBoolean},
  {"allowplayerjumps", &allowplayerjumps, 1, "", 0, true, tBoolean},
  {"allowplayercrouch", &allowplayercrouch, 1, "", 0, true, tBoolean},
  {"showbriefingscreen", &showbriefingscreen, 3, "", 0, true, tBoolean},
  {"showintermissionscreen", &showintermissionscreen, 3, "", 0, true, tBoolean},
  {"allowplayerbreath", &allowplayerbreath, 3, "", 0, false, tBoolean},
  {"majorbossdeathendshekt1level", &majorbossdeathendshekt1level, 1, "", 0, false, tBoolean},
  {"allowterrainsplashes", &allowterrainsplashes, 1, "", 0, true, tBoolean},
  {"dogs", &dogs, 3, "", 0, false, tInteger},
  {"dog_jumping", &dog_jumping, 3, "", 1, false, tInteger},
  {"allowvanillademos", &allowvanillademos, 3, "", 0, false, tBoolean},
  {"decorate_as_actordef", &decorate_as_actordef, 3, "", 0, true, tBoolean},
  {"UserInterface", nullptr, 0, "", 0, false, tGroup},
  {"showmessageboxonmodified", &showmessageboxonmodified, 3, "", 0, false, tBoolean},
  {"showfullhdlogo", &showfullhdlogo, 3, "", 0, false, tBoolean},
  {"Controls", nullptr, 0, "", 0, false, tGroup},
  {"autorunmode", &autorunmode, 3, "", 2, false, tInteger},
  {"Keyboard", nullptr, 0, "", 0, false, tGroup},
  {"key_right", &key_right, 0, "", 174, false, tInteger},
  {"key_left", &key_left, 0, "", 172, false, tInteger},
  {"key_up", &key_up, 0, "", 173, false, tInteger},
  {"key_down", &key_down, 0, "", 175, false, tInteger},
  {"key_strafeleft", &key_strafeleft, 0, "", 44, false, tInteger},
  {"key_straferight", &key_straferight, 0, "", 46, false, tInteger},
  {"key_jump", &key_jump, 0, "", 97, false, tInteger},
  {"key_crouch", &key_crouch, 0, "", 122, false, tInteger},
  {"key_fire", &key_fire, 0, "", 157, false, tInteger},
  {"key_use", &key_use, 0, "", 32, false, tInteger},
  {"key_strafe", &key_strafe, 0, "", 184, false, tInteger},
  {"key_speed", &key_speed, 0, "", 182, false, tInteger},
  {"key_lookup", &key_lookup, 0, "", 197, false, tInteger},
  {"key_lookdown", &key_lookdown, 0, "", 202, false, tInteger},
  {"key_lookcenter", &key_lookcenter, 0, "", 199, false, tInteger},
  {"key_lookright", &key_lookright, 0, "", 198, false, tInteger},
  {"key_lookleft", &key_lookleft, 0, "", 200, false, tInteger},
  {"key_lookforward", &key_lookforward, 0, "", 13, false, tInteger},
  {"key_weapon0", &key_weapon0, 0, "", 48, false, tInteger},
  {"key_weapon1", &key_weapon1, 0, "", 49, false, tInteger},
  {"key_weapon2", &key_weapon2, 0, "", 50, false, tInteger},
  {"key_weapon3", &key_weapon3, 0, "", 51, false, tInteger},
  {"key_weapon4", &key_weapon4, 0, "", 52, false, tInteger},
  {"key_weapon5", &key_weapon5, 0, "", 53, false, tInteger},
  {"key_weapon6", &key_weapon6, 0, "", 54, false, tInteger},
  {"key_weapon7", &key_weapon7, 0, "", 55, false, tInteger},
  {"key_weapon8", &key_weapon8, 0, "", 56, false, tInteger},
  {"key_weapon9", &key_weapon9, 0, "", 57, false, tInteger},
  {"key_am_gobigkey", &key_am_gobigkey, 0, "", 48, false, tInteger},
  {"key_am_followkey", &key_am_followkey, 0, "", 102, false, tInteger},
  {"key_am_gridkey", &key_am_gridkey, 0, "", 103, false, tInteger},
  {"key_am_rotatekey", &key_am_rotatekey, 0, "", 114, false, tInteger},
  {"key_am_texturedautomap", &key_am_texturedautomap, 0, "", 116, false, tInteger},
  {"key_am_markkey", &key_am_markkey, 0, "", 109, false, tInteger},
  {"key_am_clearmarkkey", &key_am_clearmarkkey, 0, "", 99, false, tInteger},
  {"Mouse", nullptr, 0, "", 0, false, tGroup},
  {"use_mouse", &use_mouse, 3, "", 0, true, tBoolean},
  {"mouse_sensitivity", &mouse_sensitivity, 3, "", 5, false, tInteger},
  {"mouse_sensitivityx", &mouse_sensitivityx, 3, "", 5, false, tInteger},
  {"mouse_sensitivityy", &mouse_sensitivityy, 3, "", 5, false, tInteger},
  {"invertmouselook", &invertmouselook, 3, "", 0, false, tBoolean},
  {"invertmouseturn", &invertmouseturn, 3, "", 0, false, tBoolean},
  {"mouseb_fire", &mouseb_fire, 3, "", 0, false, tInteger},
  {"mouseb_strafe", &mouseb_strafe, 3, "", 1, false, tInteger},
  {"mouseb_forward", &mouseb_forward, 3, "", 2, false, tInteger},
  {"Joystick", nullptr, 0, "", 0, false, tGroup},
  {"use_joystick", &use_joystick, 3, "", 0, true, tBoolean},
  {"joyb_fire", &joyb_fire, 3, "", 0, false, tInteger},
  {"joyb_strafe", &joyb_strafe, 3, "", 1, false, tInteger},
  {"joyb_use", &joyb_use, 3, "", 3, false, tInteger},
  {"joyb_speed", &joyb_speed, 3, "", 2, false, tInteger},
  {"joyb_jump", &joyb_jump, 3, "", 4, false, tInteger},
  {"joyb_crouch", &joyb_crouch, 3, "", 5, false, tInteger},
  {"joyb_lookleft", &joyb_lookleft, 3, "", 6, false, tInteger},
  {"joyb_lookright", &joyb_lookright, 3, "", 7, false, tInteger},
  {"Sound", nullptr, 0, "", 0, false, tGroup},
  {"snd_channels", &snd_channels, 0, "", 32, false, tInteger},
  {"sfx_volume", &sfx_volume, 3, "", 15, false, tInteger},
  {"music_volume", &music_volume, 3, "", 8, false, tInteger},
  {"miditempo", &miditempo, 0, "", 160, false, tInteger},
  {"midi_soundfont", &midi_soundfont, 0, MIDI_DEFAULT_SOUNDFONT, 0, false, tString},
  {"usemp3", &usemp3, 0, "", 0, true, tBoolean},
  {"preferemp3namesingamedirectory", &preferemp3namesingamedirectory, 3, "", 0, true, tBoolean},
  {"useexternalwav", &useexternalwav, 0, "", 0, true, tBoolean},
  {"preferewavnamesingamedirectory", &preferewavnamesingamedirectory, 3, "", 0, true, tBoolean},
  {"full_sounds", &full_sounds, 3, "", 0, true, tBoolean},
  {"Console", nullptr, 0, "", 0, false, tGroup},
  {"console_colormap", &console_colormap, 3, "", 16, false, tInteger},
  {"mirror_stdout", &mirror_stdout, 3, "", 0, true, tBoolean},
  {"mirrorjpgsshot", &mirrorjpgsshot, 3, "", 0, false, tBoolean},
  {"screenshotformat", &screenshotformat, 3, "PNG", 0, false, tString},
  {"keepsavegamename", &keepsavegamename, 3, "", 0, true, tBoolean},
  {"show_messages", &show_messages, 3, "", 1, false, tInteger},
  {"show_obituaries", &show_obituaries, 3, "", 0, false, tBoolean},
  {"Chat strings", nullptr, 0, "", 0, false, tGroup},
  {"chatmacro0", &chatmacro0, 3, "No", 0, false, tString},
  {"chatmacro1", &chatmacro1, 3, "I'm ready to kick butt!", 0, false, tString},
  {"chatmacro2", &chatmacro2, 3, "I'm OK.", 0, false, tString},
  {"chatmacro3", &chatmacro3, 3, "I'm not looking too good!", 0, false, tString},
  {"chatmacro4", &chatmacro4, 3, "Help!", 0, false, tString},
  {"chatmacro5", &chatmacro5, 3, "You suck!", 0, false, tString},
  {"chatmacro6", &chatmacro6, 3, "Next time, scumbag...", 0, false, tString},
  {"chatmacro7", &chatmacro7, 3, "Come here!", 0, false, tString},
  {"chatmacro8", &chatmacro8, 3, "I'll take care of it.", 0, false, tString},
  {"chatmacro9", &chatmacro9, 3, "Yes", 0, false, tString},
  {"Randomizer", nullptr, 0, "", 0, false, tGroup},
  {"spawnrandommonsters", &spawnrandommonsters, 1, "", 0, false, tBoolean},
  {"Advanced", nullptr, 0, "", 0, false, tGroup},
  {"safemode", &safemode, 3, "", 0, false, tBoolean},
  {"usemmx", &usemmx, 0, "", 0, true, tBoolean},
  {"usemultithread", &usemultithread, 3, "", 0, false, tBoolean},
  {"dotestactivethreads", &dotestactivethreads, 3, "", 0, true, tBoolean},
  {"force_numwallrenderingthreads_8bit", &force_numwallrenderingthreads_8bit, 3, "", 0, false, tInteger},
  {"force_numwallrenderingthreads_32bit", &force_numwallrenderingthreads_32bit, 3, "", 0, false, tInteger},
  {"criticalcpupriority", &criticalcpupriority, 3, "", 0, false, tBoolean},
  {"zonesize", &zonesize, 3, "", 32, false, tInteger},
  // Native code from the packs runs with the program's rights: only the
  // configuration file may turn it on, never a console line.
  {"allowscriptlibraries", &allowscriptlibraries, 0, "", 0, false, tBoolean},
  // A budget lifted by a line from a pack would let its script freeze the
  // game again: the configuration file only.
  {"maxscriptstatements", &maxscriptstatements, 0, "", MAXSCRIPTSTATEMENTS_DEFAULT, false, tInteger},
  {"Paths", nullptr, 0, "", 0, false, tGroup},
  {"searchhektwaddir", &searchhektwaddir, 3, "", 0, true, tBoolean},
  {"searchhektwadpath", &searchhektwadpath, 3, "", 0, true, tBoolean},
  {"searchsteampaths", &searchsteampaths, 3, "", 0, true, tBoolean},
  {"steamappids", &steamappids, 3, "", 0, false, tString},
  {"additionalwadpaths", &additionalwadpaths, 3, "", 0, false, tString},
  {"nodebuilder", &nodebuilder, 0, "", 0, false, tString},
  {"Files", nullptr, 0, "", 0, false, tGroup},
  {"wads_autoload", &wads_autoload, 0, "", 0, false, tString255},
  {"paks_autoload", &paks_autoload, 0, "", 0, false, tString255},
  {"zorv_zvd_file", &zorv_zvd_file, 0, "", 0, false, tString255},
  {"Network", nullptr, 0, "", 0, false, tGroup},
  {"netpeertimeout", &netpeertimeout, 3, "", 10, false, tInteger},
  {"netstarttimeout", &netstarttimeout, 3, "", 300, false, tInteger},
};

// The group rows are counted too, so a loop over the table has to pass over tGroup before it uses
// a location, which is null there.
const int NUMDEFAULTS = int(sizeof(defaults) / sizeof(defaults[0]));

namespace {

// Lookups lower the name they are given and compare it with the table's names as they stand, so a
// new row is found only if its own name is in lower case.
std::string LowerCase(std::string_view s) { return LowerCaseText(s); }

// The bit that a row's setable must contain for the console to change it at this moment. It is
// worked out afresh by each command, since netgame can differ from one command to the next. A row
// with setable 0 fails the test in both modes.
int ModeMask() { return netgame ? DFS_NETGAME : DFS_CONSOLE; }

// Only '*' makes a name a pattern. The names in the table contain none, so a command that calls
// itself for each matching name does not expand a second time.
bool HasWildcard(const std::string& s) { return s.find('*') != std::string::npos; }

// The names a pattern is matched against, in table order and without the group headings. Read-only
// settings are included, because get and typeof apply to them as well; Cmd_set builds a narrower
// list of its own.
std::vector<std::string> VariableNames() {
  std::vector<std::string> names;
  for (int i = 0; i < NUMDEFAULTS; i++)
    if (defaults[i].kind != tGroup) names.emplace_back(defaults[i].name);
  return names;
}

// Writes the row's default straight into its variable. It prints nothing, checks no setable bits
// and calls no hooks; M_SetDefault makes the permission check before it comes here, while
// M_LoadDefaults wants each row reset whatever its bits are.
void SetToDefault(default_t& d) {
  switch (d.kind) {
    case tString:
      *static_cast<std::string*>(d.location) = d.defaultstring;
      break;
    case tString255: {
      std::string v = d.defaultstring;
      // Holds the default to the 255 characters that loading and Cmd_set also enforce, so a
      // tString255 variable has the same limit whichever way it is filled.
      if (v.size() > 255) v.resize(255);
      *static_cast<std::string*>(d.location) = v;
      break;
    }
    case tInteger:
      *static_cast<int32_t*>(d.location) = d.defaultint;
      break;
    case tBoolean:
      *static_cast<bool*>(d.location) = d.defaultbool;
      break;
    // A group row's location is null, so nothing may be written through it.
    case tGroup:
      break;
  }
}

// An integer of the configuration file: a number, or a key given as a
// character ('f', "5" or f).
int32_t ReadIntegerValue(const std::string& value) {
  // The number stands unless one of the character forms below replaces it. An empty value matches
  // neither form and keeps what TextToInt gives.
  int32_t v = TextToInt(value);
  // The quoted form is exactly three characters with the same quote at both ends, so 'f" is not
  // taken as a key.
  if (value.size() == 3 && (value[0] == '\'' || value[0] == '"') && value[2] == value[0]) {
    char c = value[1];
    // A quoted digit gives the digit's value and not its character code: "5" gives 5, while 'f'
    // gives 102. The cast keeps characters above 127 from becoming negative where char is signed.
    v = (c >= '0' && c <= '9') ? c - '0' : static_cast<unsigned char>(c);
  } else if (value.size() == 1 && !(value[0] >= '0' && value[0] <= '9')) {
    // A lone digit is left to TextToInt, so 5 remains the number 5; another lone character gives
    // its code, so f gives 102.
    v = static_cast<unsigned char>(value[0]);
  }
  return v;
}

}  // namespace

// Finds a row by name without regard to case, by walking the table from the top. The pointer leads
// into the table itself, so writing through its location changes the live setting. Group headings
// are passed over: "Sound" gives null, as an unknown or empty name does.
default_t* M_FindDefault(const std::string& name) {
  std::string key = LowerCase(name);
  for (int i = 0; i < NUMDEFAULTS; i++)
    if (defaults[i].kind != tGroup && key == defaults[i].name) return &defaults[i];
  return nullptr;
}

// The text of the live value as the configuration file stores it, and as M_KeepSavedValue records
// it. Integers are written in decimal, so a key set to 'f' is saved as 102, which ReadIntegerValue
// reads back as a number.
std::string M_DefaultValueText(const default_t& d) {
  switch (d.kind) {
    case tString:
    case tString255:
      return *static_cast<const std::string*>(d.location);
    case tInteger:
      return std::to_string(*static_cast<const int32_t*>(d.location));
    case tBoolean:
      // Written as a digit because M_LoadDefaults reads a boolean as a number and tests it against
      // 0; the ON and OFF of Cmd_get are for display only.
      return *static_cast<const bool*>(d.location) ? "1" : "0";
    case tGroup:
      break;
  }
  return "";
}

namespace {
// The values the configuration file keeps for settings changed for one run.
std::vector<std::pair<std::string, std::string>>& KeptValues() {
  // Each pair is a row's name as the table spells it and the value text to save. Being static
  // inside the function, the list is built at the first call, so a caller that runs during
  // start-up of the globals finds it ready.
  static std::vector<std::pair<std::string, std::string>> kept;
  return kept;
}
}  // namespace

// Writes one of the two key layouts straight into the key variables, without hooks or messages.
// M_LoadDefaults uses layout 1 on a first run. Another number changes nothing, so a caller cannot
// end up with half a layout.
void G_SetKeyDefaults(int layout) {
  if (layout != 0 && layout != 1) return;
  // From here to the automap keys the assignments are common to both layouts; only movement,
  // strafing, jumping and crouching depend on the number.
  key_right = 174;
  key_left = 172;
  key_fire = 157;
  key_use = 32;
  key_strafe = 184;
  key_speed = 182;
  key_lookup = 197;
  key_lookdown = 202;
  key_lookcenter = 199;
  key_lookright = 198;
  key_lookleft = 200;
  key_lookforward = 13;
  int32_t* weapons[10] = {&key_weapon0, &key_weapon1, &key_weapon2, &key_weapon3, &key_weapon4,
                          &key_weapon5, &key_weapon6, &key_weapon7, &key_weapon8, &key_weapon9};
  // The digit characters are consecutive, so weapons 0 to 9 get the codes 48 to 57, the same
  // numbers as in their table rows.
  for (int i = 0; i < 10; i++) *weapons[i] = '0' + i;
  key_am_gobigkey = 'o';
  key_am_followkey = 'f';
  key_am_gridkey = 'g';
  key_am_rotatekey = 'r';
  key_am_texturedautomap = 't';
  key_am_markkey = 'm';
  key_am_clearmarkkey = 'c';
  // Layout 0 gives these six keys the same numbers as their table rows: ',' is 44, '.' is 46, 'a'
  // is 97 and 'z' is 122.
  if (layout == 0) {
    key_up = 173;
    key_down = 175;
    key_strafeleft = ',';
    key_straferight = '.';
    key_jump = 'a';
    key_crouch = 'z';
  } else {
    // Layout 1 moves with w, a, s and d. Since 'a' now strafes, jumping goes to 'e', and crouching
    // goes to 'q'.
    key_up = 'w';
    key_down = 's';
    key_strafeleft = 'a';
    key_straferight = 'd';
    key_jump = 'e';
    key_crouch = 'q';
  }
}

// Settles the settings in layers: the table's defaults, then the values of the file, or key layout
// 1 if no file has been accepted, and last the loaded hook. The command line has to be in place
// beforehand, since it can name another file or rule out a file altogether. The hooks of
// M_AddDefaultChangedHook are not called for values set here.
void M_LoadDefaults() {
  // Values kept before an earlier load would otherwise replace the newly loaded ones at the next
  // save.
  KeptValues().clear();
  // The defaults go in first, so a setting that the file does not mention, such as one added since
  // the file was written, still gets a definite value.
  for (int i = 0; i < NUMDEFAULTS; i++) SetToDefault(defaults[i]);
  defaultfile.clear();
  // Leaves with defaultfile empty, so a later save writes nothing. Key layout 1 and the loaded
  // hook are skipped too, and the settings are exactly the table's defaults.
  if (M_FindParam("-defaultvalues") > 0) return;

  // The resolved path is only for the message; defaultfile keeps the spelling given on the command
  // line, and that spelling is opened and later saved to.
  if (M_ParamValue("-config", defaultfile)) {
    PrintText(FormatText(" default file: %s\r\n", I_ResolvePath(defaultfile)));
  } else {
    defaultfile = basedefault;
  }

  TKStringList file;
  bool accepted = false;
  // More than one line is needed: a file with nothing but its header has no settings to offer and
  // does not end the first run.
  if (FileExists(defaultfile) && file.LoadFromFile(defaultfile) && file.Count() > 1) {
    // The first line has to contain a version from 2.07 down to 1.10. The last part is padded to
    // two digits, so 206 gives "ver 2.06", which is found in the "[Zorv3D ver 2.06]" that
    // M_SaveDefaults writes. Raising the saved version above 2.07 means raising this upper bound
    // as well, or the program would refuse its own file.
    for (int version = 207; version >= 110 && !accepted; version--) {
      std::string tag = FormatText("ver %d.%.*d", version / 100, 2, version % 100);
      accepted = file.Strings(0).find(tag) != std::string::npos;
    }
  }
  // A file that was not accepted leaves the defaults in force, yet defaultfile still names it, so
  // the next save writes over it.
  if (accepted) {
    file.Delete(0);
    // Keeps the test further down from laying key layout 1 over the keys that are about to be
    // read.
    firstrun = false;
    std::vector<std::string> lines;
    for (int32_t i = 0; i < file.Count(); i++) lines.push_back(file.Strings(i));
    // The value of a key is that of its first line in the file.
    std::unordered_map<std::string, std::string> values;
    // The first pass gathers the values. emplace does not replace an existing entry, so with
    // "dogs=1" and a later "dogs=3" the map holds 1.
    for (const std::string& line : lines) {
      size_t eq = line.find('=');
      // A line without '=', such as a section heading or a blank line, gets an empty key, which no
      // row matches. The split is at the first '=', so "chatmacro1=a=b" gives the value "a=b".
      std::string key = LowerCase(eq == std::string::npos ? std::string() : line.substr(0, eq));
      std::string value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
      values.emplace(key, value);
    }
    // The second pass stores the values. A repeated key is stored again for each of its lines, but
    // from the map, so the result is still that of its first line.
    for (const std::string& line : lines) {
      size_t eq = line.find('=');
      std::string key = LowerCase(eq == std::string::npos ? std::string() : line.substr(0, eq));
      default_t* d = M_FindDefault(key);
      // Keys that the table does not know are dropped here, and as the save writes only table
      // rows, they disappear from the file at the next save.
      if (!d) continue;
      const std::string& value = values[key];
      switch (d->kind) {
        case tInteger:
          *static_cast<int32_t*>(d->location) = ReadIntegerValue(value);
          break;
        case tBoolean:
          *static_cast<bool*>(d->location) = TextToInt(value) != 0;
          break;
        case tString:
          *static_cast<std::string*>(d->location) = value;
          break;
        case tString255:
          *static_cast<std::string*>(d->location) = value.substr(0, 255);
          break;
        case tGroup:
          break;
      }
    }
  }
  // Replaces the key values that came from the table: key_up, for example, goes from 173 to 'w',
  // which is 119.
  if (firstrun) G_SetKeyDefaults(1);
  // Called last, so the hook sees the final values of the load, including the key layout.
  if (m_defaultsloadedhook) m_defaultsloadedhook();
}

// Null means that nobody is called. The null is in place before any code runs, so a hook installed
// while other globals are being set up is not wiped out by this definition.
void (*m_defaultsloadedhook)() = nullptr;


// Fixes the value that the file will get for a setting, whatever happens to the variable
// afterwards. It has to be called before the change, because it records the value of that moment:
// with dogs at 0, keeping it and then setting it to 3 still saves "dogs=0". An unknown name is
// ignored.
void M_KeepSavedValue(const std::string& name) {
  const default_t* row = M_FindDefault(name);
  if (!row) return;
  // A second call must not record again, since by then the variable may hold the value meant for
  // this run only. This also limits the list to one entry per setting.
  for (const auto& k : KeptValues())
    if (k.first == row->name) return;
  KeptValues().emplace_back(row->name, M_DefaultValueText(*row));
}

namespace {
// The registered hooks, in the order they were added. The list is created at the first call, so
// modules may register while their own globals are being set up.
std::vector<defaultchangedhook_t>& ChangedHooks() {
  static std::vector<defaultchangedhook_t> hooks;
  return hooks;
}
}  // namespace

void M_AddDefaultChangedHook(defaultchangedhook_t hook) {
  auto& hooks = ChangedHooks();
  // A null hook would crash the loop in Cmd_set, and one registered twice would be called twice
  // for a single change, so both are turned away.
  if (hook && std::find(hooks.begin(), hooks.end(), hook) == hooks.end()) hooks.push_back(hook);
}

// Undoes M_KeepSavedValue, so that the next save takes the live value again. Nothing happens for
// an unknown name or one that was not kept.
void M_ForgetSavedValue(const std::string& name) {
  const default_t* row = M_FindDefault(name);
  if (!row) return;
  auto& kept = KeptValues();
  for (auto k = kept.begin(); k != kept.end(); ++k)
    if (k->first == row->name) {
      // The erase invalidates the iterator, so the loop has to end here; no second entry can
      // exist, because M_KeepSavedValue refuses a repeated name.
      kept.erase(k);
      return;
    }
}

// Writes the whole table anew, in table order, instead of editing the old file, so comments or
// unknown keys in it are lost. The live settings are not altered.
void M_SaveDefaults() {
  if (defaultfile.empty()) return;
  TKStringList file;
  // Gives "[Zorv3D ver 2.06]". M_LoadDefaults looks for this version text in the first line, so it
  // has to come before everything else.
  file.Add(FormatText("[Zorv3D ver %d.%.*d]", 2, 2, 6));
  for (int i = 0; i < NUMDEFAULTS; i++) {
    const default_t& d = defaults[i];
    // A group becomes a blank line and a heading such as "[Sound]". Both are for the human reader;
    // the loader skips them for want of a '='.
    if (d.kind == tGroup) {
      file.Add("");
      file.Add(std::string("[") + d.name + "]");
    } else {
      std::string value = M_DefaultValueText(d);
      // A value kept for this setting takes the place of the live one, so a change made for one
      // run does not reach the file.
      for (const auto& k : KeptValues())
        if (k.first == d.name) value = k.second;
      file.Add(std::string(d.name) + "=" + value);
    }
  }
  // Cleared so that an error left over from earlier work is not reported as the reason for this
  // failure.
  errno = 0;
  if (file.SaveToFile(defaultfile)) return;
  // Where the logs could not be written either, the start-up has already
  // said that the settings cannot be saved.
  if (I_NothingWritable() && defaultfile == basedefault) return;
  // Copied at once, because building the message calls other functions that may change errno. A
  // file chosen with "-config" under another name gets the warning even where nothing is writable.
  const int err = errno;
  I_Warning("M_SaveDefaults(): Could not write the configuration file %s: %s\r\n", I_ResolvePath(defaultfile),
            err ? std::strerror(err) : "write failed");
}

// Handles the console's set in a fixed order: no name prints the usage, a pattern lists names, a
// missing value is asked for, and only then is something changed. A variable comes before a
// command of the same name; a name that is no variable is tried as a command with the value as its
// argument.
void Cmd_set(const std::string& name, const std::string& value) {
  int mask = ModeMask();
  if (name.empty()) {
    PrintText("Usage is:\r\nset [name] [value]\r\n");
    PrintText(" Configures the following settings:\r\n");
    // Lists only what can be changed at this moment, so the list can be shorter during a network
    // game.
    for (int i = 0; i < NUMDEFAULTS; i++)
      if (defaults[i].kind != tGroup && (defaults[i].setable & mask))
        PrintText(FormatText("  %s\r\n", defaults[i].name));
    return;
  }
  // A pattern never sets anything, even if a value follows it; it only shows the matching names
  // that are open to change now.
  if (HasWildcard(name)) {
    std::vector<std::string> names;
    for (int i = 0; i < NUMDEFAULTS; i++)
      if (defaults[i].kind != tGroup && (defaults[i].setable & mask)) names.emplace_back(defaults[i].name);
    for (const std::string& n : C_FilterNames(names, name)) PrintText(FormatText("%s\r\n", n));
    return;
  }
  // An empty value counts as missing, so set cannot clear a string setting; that takes the
  // configuration file, or a reset where the default is empty.
  if (value.empty()) {
    PrintText(FormatText("Please give the value to set %s\r\n", name));
    return;
  }
  if (default_t* d = M_FindDefault(name)) {
    if (d->setable & mask) {
      switch (d->kind) {
        // Character forms such as 'f' are not understood here, unlike in the file. The key
        // settings, for which those forms exist, are read-only and do not get this far.
        case tInteger:
          *static_cast<int32_t*>(d->location) = TextToInt(value);
          break;
        case tBoolean: {
          bool& b = *static_cast<bool*>(d->location);
          b = C_StrToBool(value, b ? 1 : 0) != 0;
          break;
        }
        case tString:
          *static_cast<std::string*>(d->location) = value;
          break;
        case tString255:
          *static_cast<std::string*>(d->location) = value.substr(0, 255);
          break;
        case tGroup:
          break;
      }
      // Runs after the assignment, so a hook reads the new value through the row it is given. A
      // hook must not register another one from here, because that could move the vector while
      // this loop is walking it.
      for (defaultchangedhook_t hook : ChangedHooks()) hook(*d);
    } else if (d->setable == 0) {
      I_Warning("Can not set readonly variable: %s\r\n", name);
    } else {
      I_Warning("Can not set variable: %s during network game\r\n", name);
    }
    // A known variable ends the command here even when the change was refused, so the refusal
    // cannot fall through to a command of the same name.
    return;
  }
  // Not a setting: "set name value" then acts like the command "name value".
  cmdentry_t e;
  if (C_FindCmd(name, e)) {
    C_ExecuteCmdEntry(e, value);
    return;
  }
  C_UnknownCmd();
}

// Prints one setting or the settings that match a pattern. It checks no setable bits, so read-only
// values can be seen at any time. M_SetDefault also uses it to show the result of a reset.
void Cmd_get(const std::string& name, const std::string&) {
  if (name.empty()) {
    PrintText("Usage is:\r\nget [name]\r\n");
    PrintText(" Display the current settings of:\r\n");
    for (int i = 0; i < NUMDEFAULTS; i++)
      if (defaults[i].kind != tGroup) PrintText(FormatText("  %s\r\n", defaults[i].name));
    return;
  }
  if (HasWildcard(name)) {
    // Each match is a plain name, so the inner call goes straight to the lookup and prints one
    // line.
    for (const std::string& n : C_FilterNames(VariableNames(), name)) Cmd_get(n, "");
    return;
  }
  // The lookup ignores case, but the line repeats the name as it was typed: "get DOGS" prints
  // "DOGS=0" when dogs is 0.
  if (default_t* d = M_FindDefault(name)) {
    switch (d->kind) {
      case tInteger:
        PrintText(FormatText("%s=%d\r\n", name, *static_cast<int32_t*>(d->location)));
        break;
      case tBoolean:
        PrintText(FormatText(*static_cast<bool*>(d->location) ? "%s=ON\r\n" : "%s=OFF\r\n", name));
        break;
      case tString:
      case tString255:
        PrintText(FormatText("%s=%s\r\n", name, *static_cast<std::string*>(d->location)));
        break;
      case tGroup:
        break;
    }
    return;
  }
  // A name that is no setting is run as a command with an empty argument, so get can have whatever
  // effect that command has.
  cmdentry_t e;
  if (C_FindCmd(name, e)) {
    C_ExecuteCmdEntry(e, "");
    return;
  }
  C_UnknownCmd();
}

// Follows the pattern of Cmd_get but knows only settings: a command's name is reported as an
// unknown variable and is not run.
void Cmd_typeof(const std::string& name, const std::string&) {
  if (name.empty()) {
    PrintText("Usage is:\r\ntypeof [name]\r\n");
    PrintText(" Display the type of variable.\r\n");
    return;
  }
  if (HasWildcard(name)) {
    for (const std::string& n : C_FilterNames(VariableNames(), name)) Cmd_typeof(n, "");
    return;
  }
  default_t* d = M_FindDefault(name);
  if (!d) {
    PrintText(FormatText("Unknown variable: %s\r\n", name));
    return;
  }
  // Indexed by the kind, so the order of these texts has to follow the numeric order of the kinds,
  // and a new kind of variable needs a text here. A group cannot arrive, as M_FindDefault passes
  // over those rows.
  static const char* const forms[] = {"%s is string\r\n", "%s is string[255]\r\n", "%s is integer\r\n",
                                      "%s is boolean\r\n"};
  PrintText(FormatText(forms[d->kind], name));
}

// Puts a setting, or those matching a pattern, back to the table's default. An open row is written
// directly; a closed one is changed only through a console command of the same name, if there is
// one. Otherwise it stays as it is without a message, and so does an unknown name.
void M_SetDefault(const std::string& name) {
  if (HasWildcard(name)) {
    for (const std::string& n : C_FilterNames(VariableNames(), name)) M_SetDefault(n);
    return;
  }
  std::string key = LowerCase(name);
  int mask = ModeMask();
  for (int i = 0; i < NUMDEFAULTS; i++) {
    default_t& d = defaults[i];
    if (d.kind == tGroup || key != d.name) continue;
    // The row is open in the present mode, so the default is stored without any command, and
    // Cmd_get prints the value now in force.
    if (d.setable & mask) {
      SetToDefault(d);
      PrintText(FormatText("Setting default value for %s\r\n", name));
      Cmd_get(key, "");
    } else if (C_CmdExists(name)) {
      PrintText(FormatText("Setting default value for %s\r\n", name));
      std::string arg;
      switch (d.kind) {
        case tInteger:
          arg = std::to_string(d.defaultint);
          break;
        case tBoolean:
          // The command gets a word, not the 1 or 0 of the configuration file.
          arg = d.defaultbool ? "YES" : "NO";
          break;
        // Only the two string kinds arrive here, since group rows were skipped at the top of the
        // loop.
        default:
          arg = d.defaultstring;
          break;
      }
      cmdentry_t e;
      if (C_FindCmd(name, e)) C_ExecuteCmdEntry(e, arg);
    }
  }
}

// Both arguments are ignored. The pattern takes in the whole table, but read-only rows without a
// command of their own, among them settings meant for the configuration file only, keep their
// values.
void Cmd_defaults(const std::string&, const std::string&) { M_SetDefault("*"); }
