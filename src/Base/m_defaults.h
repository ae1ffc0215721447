// The defaults table: every setting a user can change is a row binding a
// lower-case name to a program variable of one of four kinds with its
// default. The table is read from and written back to the configuration
// file (Zorv3D.ini), and the console commands "set", "get", "typeof" and
// "default" read and change the variables by name.
//
// The variables themselves are declared here; the modules that use a
// setting include this header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum defaulttype_t : uint8_t {
  tString = 0,     // a text of any length
  tString255 = 1,  // a text of at most 255 characters
  tInteger = 2,    // int32
  tBoolean = 3,    // one byte, 0 or 1
  tGroup = 4,      // a section: no variable, groups the rows after it
};

// Bits of `setable`.
constexpr uint8_t DFS_CONSOLE = 1;  // may be changed from the console outside network games
constexpr uint8_t DFS_NETGAME = 2;  // may be changed from the console during a network game

struct default_t {
  const char* name;
  void* location;
  uint8_t setable;
  const char* defaultstring;
  int32_t defaultint;
  bool defaultbool;
  defaulttype_t kind;
};

extern default_t defaults[];
extern const int NUMDEFAULTS;

// The configuration file name the start-up sequence chooses ("Zorv3D.ini"
// or its CD-ROM counterpart), and the file actually read and written
// (empty with "-defaultvalues": nothing is written then).
extern std::string basedefault;
extern std::string defaultfile;
// True until a configuration file of a known version has been read.
extern bool firstrun;

// Key bindings of a layout: 0 the arrow keys, 1 W, A, S, D; other numbers
// change nothing.
void G_SetKeyDefaults(int layout);
void M_LoadDefaults();
void M_SaveDefaults();
void M_SetDefault(const std::string& name);

// The row of a variable (not a section) by lower-case name, or null.
default_t* M_FindDefault(const std::string& name);
// The value of a variable as the configuration file writes it.
std::string M_DefaultValueText(const default_t& row);

// Called after "set" (or a setting's name typed with a value) changed a
// variable from the console, so that the change applies as the menus apply
// it. One hook each; added at start-up.
using defaultchangedhook_t = void (*)(const default_t& row);
void M_AddDefaultChangedHook(defaultchangedhook_t hook);

// Console command routines.
void Cmd_set(const std::string& name, const std::string& value);
void Cmd_get(const std::string& name, const std::string&);
void Cmd_typeof(const std::string& name, const std::string&);
void Cmd_defaults(const std::string&, const std::string&);  // "defaults" and "default"

// The settings.
extern int32_t soft_screenwidth;
extern int32_t soft_screenheight;
extern int32_t soft_fullscreen;
extern int32_t soft_windowxpos;
extern int32_t soft_windowypos;
extern int32_t gl_screenwidth;
extern int32_t gl_screenheight;
extern bool gl_fullscreen;
extern int32_t gl_windowxpos;
extern int32_t gl_windowypos;
extern bool interpolate;
extern bool interpolateprecise;
extern bool interpolateoncapped;
extern bool fixstallhack;
extern bool use32bittexturepaletteeffects;
extern bool zaxisshift;
extern bool usefake3d;
extern bool chasecamera;
extern int32_t chasecamera_viewxy;
extern int32_t chasecamera_viewz;
extern bool p_confcoloredblood;
extern bool drawfps;
extern bool drawcrosshair;
extern int32_t shademenubackground;
extern std::string menubackgroundflat;
extern bool extendedstatusbar;
extern bool displaydiskbusyicon;
extern bool displayendscreen;
extern bool showdemoplaybackprogress;
extern int32_t screenblocks;
extern int32_t detaillevel;
extern bool allowlowdetails;
extern bool allowhidetails;
extern bool optimizedcolumnrendering;
extern bool optimizedthingsrendering;
extern bool uselightboost;
extern bool uselightboostgodmode;
extern int32_t lightboostfactor;
extern int32_t usegamma;
extern bool forcecolormaps;
extern bool use32bitfuzzeffect;
extern bool usetransparentsprites;
extern bool diher8bittransparency;
extern bool hidedoublicatedbarrels;
// The node builder program by path; empty: the one found when the program
// was built. Only the configuration file sets it.
extern std::string nodebuilder;
extern bool autoadjustmissingtextures;
extern bool widescreensupport;
extern bool intermissionstretch;
extern bool excludewidescreenplayersprites;
extern std::string forcedaspect;
extern bool precisescalefromglobalangle;
extern bool r_uselightmaps;
extern bool r_lightmaponmasked;
extern int32_t r_lightmapfadeoutfunc;
extern bool r_lightmaponemitters;
extern int32_t lightmapcolorintensity;
extern int32_t lightwidthfactor;
extern bool gldefs_as_lightdef;
extern bool r_bltasync;
extern int32_t r_blitmultiplier;
extern bool preciseslopedrawing;
extern bool r_fakecontrast;
extern int32_t u_disp_strength_pct;
extern int32_t default_transparent_filter_percent;
extern bool use_fog;
extern int32_t fog_density;
extern bool use_white_fog;
extern int32_t white_fog_density;
extern bool use_underwater_fog;
extern int32_t underwater_fog_density;
extern int32_t gl_nearclip;
extern std::string gl_tex_filter;
extern bool gl_texture_filter_anisotropic;
extern bool gl_renderwireframe;
extern bool gl_no_glfinish_hack;
extern bool gl_old_ripple_effect;
extern bool gl_drawsky;
extern bool gl_stencilsky;
extern bool gl_drawmodels;
// The folder of trusted model libraries (".DLL" models); empty: such models
// are not loaded and their things keep their sprites.
extern std::string gl_modellibraryfolder;
extern bool gl_smoothmodelmovement;
extern bool gl_precachemodeltextures;
extern bool gl_uselightmaps;
extern bool gl_drawshadows;
extern bool gl_screensync;
extern bool gl_linear_hud;
extern bool gl_add_all_lines;
extern int32_t gl_underwater_pp;
extern bool useglnodesifavailable;
extern bool autoloadgwafiles;
extern bool gl_drawvoxels;
extern bool r_drawvoxels;
extern int32_t r_voxellightmapaccuracy;
extern int32_t vx_maxoptimizerpasscount;
extern bool r_generatespritesfromvoxels;
extern bool allowautomapoverlay;
extern bool allowautomaprotate;
extern bool texturedautomap;
extern bool automapgrid;
extern bool useexternaltextures;
extern bool preferetexturesnamesingamedirectory;
extern bool extremeflatfiltering;
extern int32_t pngtransparentcolor;
extern int32_t pngtransparentcolor2;
extern bool assumecommontranspantcolors;
extern bool compatibilitymode;
extern bool keepcheatsinplayerreborn;
extern bool allowplayerjumps;
extern bool allowplayercrouch;
extern bool showbriefingscreen;
extern bool showintermissionscreen;
extern bool allowplayerbreath;
extern bool majorbossdeathendshekt1level;
extern bool allowterrainsplashes;
extern int32_t dogs;
extern int32_t dog_jumping;
extern bool allowvanillademos;
extern bool decorate_as_actordef;
extern bool showmessageboxonmodified;
extern bool showfullhdlogo;
extern int32_t autorunmode;
extern int32_t key_right;
extern int32_t key_left;
extern int32_t key_up;
extern int32_t key_down;
extern int32_t key_strafeleft;
extern int32_t key_straferight;
extern int32_t key_jump;
extern int32_t key_crouch;
extern int32_t key_fire;
extern int32_t key_use;
extern int32_t key_strafe;
extern int32_t key_speed;
extern int32_t key_lookup;
extern int32_t key_lookdown;
extern int32_t key_lookcenter;
extern int32_t key_lookright;
extern int32_t key_lookleft;
extern int32_t key_lookforward;
extern int32_t key_weapon0;
extern int32_t key_weapon1;
extern int32_t key_weapon2;
extern int32_t key_weapon3;
extern int32_t key_weapon4;
extern int32_t key_weapon5;
extern int32_t key_weapon6;
extern int32_t key_weapon7;
extern int32_t key_weapon8;
extern int32_t key_weapon9;
extern int32_t key_am_gobigkey;
extern int32_t key_am_followkey;
extern int32_t key_am_gridkey;
extern int32_t key_am_rotatekey;
extern int32_t key_am_texturedautomap;
extern int32_t key_am_markkey;
extern int32_t key_am_clearmarkkey;
extern bool use_mouse;
extern int32_t mouse_sensitivity;
extern int32_t mouse_sensitivityx;
extern int32_t mouse_sensitivityy;
extern bool invertmouselook;
extern bool invertmouseturn;
extern int32_t mouseb_fire;
extern int32_t mouseb_strafe;
extern int32_t mouseb_forward;
extern bool use_joystick;
extern int32_t joyb_fire;
extern int32_t joyb_strafe;
extern int32_t joyb_use;
extern int32_t joyb_speed;
extern int32_t joyb_jump;
extern int32_t joyb_crouch;
extern int32_t joyb_lookleft;
extern int32_t joyb_lookright;
extern int32_t snd_channels;
extern int32_t sfx_volume;
extern int32_t music_volume;
extern int32_t miditempo;
extern bool usemp3;
extern bool preferemp3namesingamedirectory;
extern bool useexternalwav;
extern bool preferewavnamesingamedirectory;
extern bool full_sounds;
extern int32_t console_colormap;
extern bool mirror_stdout;
extern bool mirrorjpgsshot;
extern std::string screenshotformat;
extern bool keepsavegamename;
extern int32_t show_messages;
extern bool show_obituaries;
extern std::string chatmacro0;
extern std::string chatmacro1;
extern std::string chatmacro2;
extern std::string chatmacro3;
extern std::string chatmacro4;
extern std::string chatmacro5;
extern std::string chatmacro6;
extern std::string chatmacro7;
extern std::string chatmacro8;
extern std::string chatmacro9;
extern bool spawnrandommonsters;
extern bool safemode;
extern bool usemmx;
extern bool usemultithread;
extern bool dotestactivethreads;
extern int32_t force_numwallrenderingthreads_8bit;
extern int32_t force_numwallrenderingthreads_32bit;
extern bool criticalcpupriority;
extern int32_t zonesize;
extern bool searchhektwaddir;
extern bool searchhektwadpath;
extern bool searchsteampaths;
extern std::string additionalwadpaths;
// The store application ids whose install folders the data-file search
// looks in (with searchsteampaths), separated by ";".
extern std::string steamappids;
extern std::string wads_autoload;
extern std::string paks_autoload;
extern std::string zorv_zvd_file;
// Scripts may load libraries from the packs (off: imports of script
// libraries fail with a warning).
extern bool allowscriptlibraries;
// The statements one call of a script from the game (an event, an actor's
// script, the GLOBAL script) may run before it is ended; 0: no limit.
extern int32_t maxscriptstatements;
// A thousand times the longest call of the tests' and the sample's scripts
// (305,002 statements), rounded up: about five seconds of a release build.
constexpr int32_t MAXSCRIPTSTATEMENTS_DEFAULT = 310000000;
// Network games: the seconds a node waits for a peer that sends nothing
// before the game ends, and for the other players at start-up (0: for ever).
extern int32_t netpeertimeout;
extern int32_t netstarttimeout;

// From now on the configuration file is written with the setting's present
// value, whatever the variable becomes in this run: for the play settings
// that a network game's switches or its first player change for this game
// only. Unknown names are ignored; M_LoadDefaults forgets them.
void M_KeepSavedValue(const std::string& name);
// The configuration file is written with the setting's value again (the
// user chose one for good).
void M_ForgetSavedValue(const std::string& name);
