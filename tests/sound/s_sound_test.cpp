// The sound front end: volume and separation, channel choice, the origin
// rules, updates and the console commands.
#include <gtest/gtest.h>

#include "Base/c_cmds.h"
#include "Base/m_rnd.h"
#include "actordef/info_h.h"
#include "play/p_mobj.h"
#include "play/p_tick.h"
#include "sound_fixture.h"
#include "support/allocations.h"

namespace {

using testsupport::ClassicSound;
using testsupport::Square8;

const std::string kTone = ClassicSound(11025, Square8(11025, 100));  // one second

// Takes map units and scales them to fixed point.
mobj_t At(double x, double y) {
  mobj_t m;
  m.x = fixed_t(x * FRACUNIT);
  m.y = fixed_t(y * FRACUNIT);
  return m;
}

using FrontEnd = SoundTest;

// TearDown puts the map number and the sound volume back, so the rows can set both directly.
TEST_F(FrontEnd, VolumeAndSeparationByDistanceAndAngle) {
  Start({}, {}, false);
  struct row_t {
    const char* what;
    int map;
    int sfxvol;
    double x, y;           // the source; the listener is at 0, 0 facing east
    angle_t lookangle;
    bool audible;
    // A centred sound has separation 128, and a source straight to the side moves it by 95: 128 -
    // 95 = 33 on the left, 128 + 95 = 223 on the right. The diagonal row counts as 600 units, so
    // it has the same volume as the first.
    int volume, sep;       // -1: not checked
  } rows[] = {
      {"600 units ahead", 1, 15, 600, 0, 0, true, 8, 128},
      {"1100 units", 1, 15, 1100, 0, 0, true, 1, -1},
      {"1150 units is silent", 1, 15, 1150, 0, 0, false, -1, -1},
      {"beyond the clip distance", 1, 15, 1300, 0, 0, false, -1, -1},
      {"close sounds play at the setting", 1, 12, 100, 0, 0, true, 12, -1},
      {"on the listener", 1, 15, 0, 0, 0, true, 15, 128},
      {"to the left", 1, 15, 0, 600, 0, true, 8, 33},
      {"to the right", 1, 15, 0, -600, 0, true, 8, 223},
      {"looking left turns a sound ahead to the right", 1, 15, 600, 0, ANG90, true, 8, 223},
      {"diagonal distance", 1, 15, 400, 400, 0, true, 8, -1},  // 400 + 400 - 200
      {"map 8 never cuts off", 8, 15, 5000, 0, 0, true, 15, -1},
      {"map 8 keeps a silent setting silent", 8, 0, 1300, 0, 0, false, -1, -1},
      {"map 8 with a low setting", 8, 5, 1300, 0, 0, true, 5, -1},
  };
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.what);
    gamemap = r.map;
    sfx_volume = r.sfxvol;
    mobj_t listener = At(0, 0);
    // The body angle is left alone, so the ANG90 row shows that lookangle by itself turns the
    // stereo image.
    listener.lookangle = r.lookangle;
    mobj_t source = At(r.x, r.y);
    // Values that no row expects, so an output that was not written fails the comparison.
    int32_t vol = -5, sep = -5;
    EXPECT_EQ(S_ComputeSoundParams(&listener, &source, vol, sep), r.audible);
    if (r.volume >= 0) {
      EXPECT_EQ(vol, r.volume);
    }
    if (r.sep >= 0) {
      EXPECT_EQ(sep, r.sep);
    }
  }
  // Without a listener the sound counts as audible and both values stay as the caller set them, so
  // a caller must fill them in first.
  int32_t vol = 3, sep = 7;
  mobj_t source = At(10, 10);
  EXPECT_TRUE(S_ComputeSoundParams(nullptr, &source, vol, sep));
  EXPECT_EQ(vol, 3);
  EXPECT_EQ(sep, 7);
}

TEST_F(FrontEnd, ChannelChoiceByPriority) {
  // Set before Start runs S_Init, so that the eight sounds of a row fill every channel. With a
  // free channel left there would be nothing to choose.
  snd_channels = 8;
  Start({}, {}, false);
  mobj_t listener = At(0, 0);
  players[consoleplayer].mo = &listener;
  // The first eight own the busy channels; the ninth asks for a new one.
  mobj_t things[9];
  // Sound entries of the priorities the cases need.
  auto withpriority = [](int32_t p) {
    const int32_t n = Sfx("PRIO" + std::to_string(p));
    S_sfx[n].priority = p;
    return &S_sfx[n];
  };
  // A lower number is more important. In the first row the new 60 passes over the equal sounds in
  // channels 0 and 1 and takes the 70 in channel 2, without looking for the 80 behind it. In the
  // last four rows every busy sound is more important, and the origin decides.
  struct row_t {
    const char* what;
    int busy[8];
    int newpriority;
    int originkind;  // 0 another thing, 1 none, 2 the listener, 3 the player's own origin
    // With the listener on channel 0 the choice moves on to channel 1: the player's own sound is
    // not the one given up.
    int ownedbyplayer;  // this busy channel plays from the listener (-1: none)
    int expect;
  } rows[] = {
      {"the first less important sound goes", {60, 60, 70, 80, 60, 60, 60, 60}, 60, 0, -1, 2},
      {"else the first of the same value", {50, 50, 60, 60, 50, 50, 50, 50}, 60, 0, -1, 2},
      {"another thing's unimportant sound is dropped", {50, 50, 50, 50, 50, 50, 50, 50}, 60, 0, -1, -1},
      {"a sound without origin takes another thing's channel", {50, 50, 50, 50, 50, 50, 50, 50}, 60, 1, 0, 1},
      {"so does the listener's", {50, 50, 50, 50, 50, 50, 50, 50}, 60, 2, -1, 0},
      {"and the player's own origin's", {50, 50, 50, 50, 50, 50, 50, 50}, 60, 3, 0, 1},
  };
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.what);
    for (int i = 0; i < 8; i++) {
      channels[i].sfx = withpriority(r.busy[i]);
      channels[i].origin = i == r.ownedbyplayer ? sfxorigin_t(&listener) : sfxorigin_t(&things[i]);
    }
    sfxorigin_t origin = r.originkind == 0   ? sfxorigin_t(&things[8])
                         : r.originkind == 1 ? sfxorigin_t(nullptr)
                         : r.originkind == 2 ? sfxorigin_t(&listener)
                                             : sfxorigin_t(&players[consoleplayer].jetsoundorigin);
    sfxinfo_t* s = withpriority(r.newpriority);
    EXPECT_EQ(S_PickChannel(origin, s), r.expect);
    // Picking also claims the channel, so it must already hold the new sound and origin. A result
    // of -1 means that the new sound is dropped.
    if (r.expect >= 0) {
      EXPECT_EQ(channels[r.expect].sfx, s);
      EXPECT_TRUE(channels[r.expect].origin == origin);
    }
    // The channels were filled by hand and no sound was started for them, so they are emptied by
    // hand too.
    for (int i = 0; i < 8; i++) channels[i].sfx = nullptr;
  }
}

// A null origin counts as an origin of its own: a second start replaces the first, just as it does
// for a thing.
TEST_F(FrontEnd, OneSoundPerOriginAndOneWithoutOrigin) {
  Start({{"GUN1SHT", kTone}, {"DSSTNMOV", kTone}, {"DSSWON", kTone}});
  mobj_t listener = At(0, 0), thing = At(100, 0);
  players[consoleplayer].mo = &listener;
  auto busy = [] {
    int n = 0;
    for (int32_t i = 0; i < numchannels; i++) n += channels[i].sfx != nullptr;
    return n;
  };
  S_StartSound(nullptr, sfx_pistol);
  const uint32_t first = channels[0].handle;
  EXPECT_TRUE(I_IsSoundPlaying(first));
  S_StartSound(nullptr, sfx_stnmov);
  EXPECT_FALSE(I_IsSoundPlaying(first));
  EXPECT_EQ(busy(), 1);
  S_StartSound(&thing, sfx_pistol);
  S_StartSound(&thing, sfx_swtchn);
  // One channel holds the sound without origin and one the thing's second sound.
  EXPECT_EQ(busy(), 2);
  S_StopSound(&thing);
  EXPECT_EQ(busy(), 1);
  S_StopSound(nullptr);
  EXPECT_EQ(busy(), 0);
  // The pistol was started twice and ended twice, each time by being replaced, so its uses must
  // balance.
  EXPECT_EQ(S_sfx[sfx_pistol].usecount, 0);
}

// An empty placeholder sound (common in add-ons) plays nothing, and its
// handle names no other start: stopping it, or its origin going out of
// reach, leaves the next sound playing.
TEST_F(FrontEnd, AnEmptySoundNamesNoOtherSound) {
  Start({{"GUN1SHT", kTone}, {"DSSTNMOV", ""}});
  mobj_t listener = At(0, 0), silent = At(0, 300), shooter = At(100, 0);
  players[consoleplayer].mo = &listener;
  // Gives 0 when no channel holds the pistol, which the assertion below then reports as not
  // playing.
  auto pistol = [] {
    for (int32_t i = 0; i < numchannels; i++)
      if (channels[i].sfx == &S_sfx[sfx_pistol]) return channels[i].handle;
    return 0u;
  };
  for (const char* how : {"stopped", "out of reach"}) {
    SCOPED_TRACE(how);
    // The empty sound goes first: were its handle to match the one given out next, stopping it
    // would silence the pistol.
    S_StartSound(&silent, sfx_stnmov);
    S_StartSound(&shooter, sfx_pistol);
    const uint32_t h = pistol();
    ASSERT_TRUE(I_IsSoundPlaying(h));
    if (std::string(how) == "stopped") {
      S_StopSound(&silent);
    } else {
      // At 5000 units the update finds the source out of reach and ends its sound.
      silent.y = 5000 * FRACUNIT;
      S_UpdateSounds(&listener);
    }
    EXPECT_TRUE(I_IsSoundPlaying(h));
    // A handle that reports playing is not enough; the mixer must still produce the tone.
    EXPECT_GT(Render(480).left, 1000);
    // Frees the pistol and brings the silent thing back, so the second pass starts like the first.
    S_StopSound(&shooter);
    silent.y = 300 * FRACUNIT;
  }
  EXPECT_NE(out.take().find("I_StartSound(): Sound " + std::to_string(sfx_stnmov) + "(stnmov) has zero length."),
            std::string::npos);
}

TEST_F(FrontEnd, DetachedSoundKeepsItsPositionAndFollowsTheListener) {
  Start({{"GUN1SHT", kTone}});
  mobj_t listener = At(0, 0), thing = At(600, 0);
  players[consoleplayer].mo = &listener;
  S_StartSound(&thing, sfx_pistol);
  const int32_t slot = SlotOf(channels[0].handle);
  ASSERT_GE(slot, 0);
  int v = 0;
  soundslots[slot].buffer->GetVolume(&v);
  // 600 units at setting 15 give volume 8, as in the distance table above.
  EXPECT_EQ(v, I_VolumeToAttenuation(8));
  S_DetachSoundOrigin(&thing);
  // The channel now points to its own stored origin, so the thing may be freed while the sound
  // plays on.
  EXPECT_EQ(channels[0].origin.ptr, &channelorigins[0]);
  // Were the channel still following the thing, the volume would rise from 8 to 15 here.
  thing.x = 0;  // the thing is gone; the sound stays where it was
  S_UpdateSounds(&listener);
  soundslots[slot].buffer->GetVolume(&v);
  EXPECT_EQ(v, I_VolumeToAttenuation(8));
  listener.x = 500 * FRACUNIT;  // 100 units away now
  S_UpdateSounds(&listener);
  soundslots[slot].buffer->GetVolume(&v);
  EXPECT_EQ(v, I_VolumeToAttenuation(15));
  // The stored position is at 600, so the distance is 1300.
  listener.x = -700 * FRACUNIT;  // out of reach: the channel is freed
  S_UpdateSounds(&listener);
  EXPECT_EQ(channels[0].sfx, nullptr);
  S_DetachSoundOrigin(nullptr);
}

// Starting a sound claims a channel even without output, and the next update frees it because its
// handle is not playing. With output, the channel must last exactly as long as the sound.
TEST_F(FrontEnd, UpdateFreesFinishedSoundsAndNoOutputNeverPlays) {
  Start({{"GUN1SHT", ClassicSound(11025, Square8(110, 100))}}, {}, false);
  S_StartSound(nullptr, sfx_pistol);
  ASSERT_NE(channels[0].sfx, nullptr);  // claimed, with a handle that never plays
  EXPECT_NE(channels[0].handle, 0u);
  EXPECT_FALSE(I_IsSoundPlaying(channels[0].handle));
  S_UpdateSounds(nullptr);
  EXPECT_EQ(channels[0].sfx, nullptr);

  I_InitSound();
  S_StartSound(nullptr, sfx_pistol);
  S_UpdateSounds(nullptr);
  // The sound has not been rendered yet, so this update must leave it alone.
  EXPECT_NE(channels[0].sfx, nullptr);
  // A fiftieth of a second is 20 ms, twice the length of the 110 samples at 11025 Hz.
  Render(I_MIXRATE / 50);  // the sound lasts 10 ms
  S_UpdateSounds(nullptr);
  EXPECT_EQ(channels[0].sfx, nullptr);
}

TEST_F(FrontEnd, RefusedAndMissingSounds) {
  Start({});
  // Zero, a negative number and the first index past the table. The fixture makes fatal errors
  // throw, so each refusal can be caught.
  for (int32_t n : {0, -3, numsfx}) {
    SCOPED_TRACE(n);
    try {
      S_StartSound(nullptr, n);
      ADD_FAILURE() << "not refused";
    } catch (const FatalError& e) {
      EXPECT_NE(e.message.find(FormatText("S_StartSoundAtVolume(): Bad sfx #: %d", n)), std::string::npos);
    }
  }
  // A valid number whose lump is absent is only reported and does not end the program.
  S_StartSound(nullptr, sfx_oof);
  EXPECT_NE(out.take().find("S_StartSoundAtVolume(): Sfx #: 8 not found."), std::string::npos);
}

TEST_F(FrontEnd, LongSoundNamesFindTheirLumpByEightCharacters) {
  Start({{"ABCDEFGH", kTone}});
  const int32_t n = Sfx("LONGONE");
  // Ten characters, while a WAD directory entry holds eight, so the search has to cut the name.
  S_sfx[n].name = "ABCDEFGHIJ";
  EXPECT_EQ(I_FindSoundLump(&S_sfx[n]), W_CheckNumForName("ABCDEFGH"));
}

TEST_F(FrontEnd, PitchDrawsTheSoundStreamExceptForTwoSounds) {
  Start({{"GUN1SHT", kTone}, {"DSITEMUP", kTone}, {"DSTINK", kTone}});
  struct row_t {
    int32_t sfx;
    int draws;
  } rows[] = {{sfx_pistol, 1}, {sfx_itemup, 0}, {sfx_tink, 0}, {sfx_oof, 1}};
  // The pistol and oof each draw one number although oof has no lump: the draw must not depend on
  // whether the sound is found.
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.sfx);
    const int32_t before = rndindex;
    S_StartSound(nullptr, r.sfx);
    // The index wraps at 256, so the difference is masked: from 255 to 0 it is -255, and -255 &
    // 255 = 1.
    EXPECT_EQ((rndindex - before) & 255, r.draws);
  }
}

TEST_F(FrontEnd, VolumeSettingsOutOfRange) {
  Start({}, {}, false);
  S_SetSfxVolume(16);
  EXPECT_EQ(sfx_volume, 15);
  EXPECT_NE(out.take().find("S_SetSfxVolume(): Attempt to set sfx volume at 16"), std::string::npos);
  S_SetMusicVolume(-1);
  // The refused value leaves the 8 that Start gave to S_Init, whereas the effects volume of 16
  // above was cut to 15.
  EXPECT_EQ(music_volume, 8);
  EXPECT_NE(out.take().find("S_SetMusicVolume(): Attempt to set music volume at -1"), std::string::npos);
  S_SetSfxVolume(3);
  EXPECT_EQ(sfx_volume, 3);
}

// The rows run in order on shared settings: after three refused values miditempo still shows 160,
// and usemp3 stays TRUE until the off row.
TEST_F(FrontEnd, ConsoleCommands) {
  Start({}, {}, false);
  const int32_t savedtempo = miditempo;
  const bool savedmp3 = usemp3;
  struct row_t {
    const char* line;
    const char* printed;
  } rows[] = {
      {"miditempo 0", "Specify an integer number in [1..255]\r\n"},
      {"miditempo 256", "Specify an integer number in [1..255]\r\n"},
      {"miditempo x", "Specify an integer number in [1..255]\r\n"},
      {"miditempo", "Current setting: miditempo = 160\r\n"},
      {"miditempo 100", "Current setting: miditempo = 100\r\n"},
      {"usemp3 maybe", "Current setting: usemp3 = TRUE.\r\n"},
      {"usemp3 off", "Current setting: usemp3 = FALSE.\r\n"},
      {"usemp3", "Current setting: usemp3 = FALSE.\r\n"},
      {"useexternalwav NO", "Current setting: useexternalwav = FALSE.\r\n"},
      {"useexternalwav", "Current setting: useexternalwav = FALSE.\r\n"},
  };
  // The starting values that the rows expect. The fixture does not restore these two settings, so
  // the test saves them itself.
  miditempo = 160;
  usemp3 = true;
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.line);
    ASSERT_TRUE(C_ExecuteCmd(r.line));
    EXPECT_EQ(out.take(), r.printed);
  }
  miditempo = savedtempo;
  usemp3 = savedmp3;
}

TEST_F(FrontEnd, PrecacheReadsTheSoundsOfTheLevelsThings) {
  Start({{"GUN1SHT", std::string(3000, '\x80')}, {"DSOOF", std::string(2000, '\x80')}});
  mobjinfo_t info{};
  info.seesound = sfx_pistol;
  info.customsound3 = sfx_oof;
  // A negative number names no sound and must be passed over without an error.
  info.deathsound = -4;
  mobj_t mo;
  mo.info = &info;
  // This function marks the thinker as a thing; the links below make it the only entry in the
  // circular list.
  mo.thinker.function = thinkfunc_t(P_MobjThinker);
  mo.thinker.prev = mo.thinker.next = &thinkercap;
  thinkercap.next = thinkercap.prev = &mo.thinker;
  S_PrecacheSounds();
  // The list is emptied again before mo goes out of scope, or it would point into a dead stack
  // frame.
  thinkercap.next = thinkercap.prev = &thinkercap;
  // The two lumps hold 3000 + 2000 = 5000 bytes, which is 4 KB when cut to whole kilobytes.
  EXPECT_EQ(out.take(), "S_PrecacheSounds()\r\n     4 KB memory usage for sound cache\r\n");
  EXPECT_GE(S_sfx[sfx_pistol].lumpnum, 0);
  EXPECT_GE(S_sfx[sfx_oof].lumpnum, 0);
}

}  // namespace

namespace {

TEST_F(FrontEnd, UpdatePassAllocatesNothing) {
  if (!testsupport::LargestAllocation::Available()) GTEST_SKIP() << "needs the AddressSanitizer runtime";
  Start({{"GUN1SHT", kTone}, {"DSSTNMOV", kTone}});
  mobj_t listener = At(0, 0);
  std::vector<mobj_t> things;
  // Pointers to the things are taken only after this loop, since a growing vector moves its
  // elements. The farthest thing, at 750 and 450, counts as 750 + 450 - 225 = 975 units, still
  // within hearing.
  for (int i = 0; i < 16; i++) things.push_back(At(50 * i, 30 * i));
  players[consoleplayer].mo = &listener;
  for (int i = 0; i < 16; i++) S_StartSound(&things[size_t(i)], i % 2 ? sfx_pistol : sfx_stnmov);
  // Created after the sounds have started, so that only the update passes are measured.
  testsupport::LargestAllocation largest;
  for (int pass = 0; pass < 20; pass++) {
    // Turning by 45 degrees gives the sounds a new separation to work out in each pass.
    listener.angle += ANG45;
    S_UpdateSounds(&listener);
  }
  EXPECT_EQ(largest.bytes(), 0u);
}

}  // namespace

namespace {

TEST_F(FrontEnd, LevelStartFreesEveryChannelAndThePause) {
  Start({{"GUN1SHT", kTone}});
  mobj_t a = At(10, 0), b = At(20, 0);
  S_StartSound(&a, sfx_pistol);
  S_StartSound(&b, sfx_pistol);
  const uint32_t h = channels[0].handle;
  EXPECT_TRUE(I_IsSoundPlaying(h));
  musicinfo_t music;
  // S_PauseMusic does nothing unless a piece is set as playing, so a stand-alone entry serves
  // here.
  mus_playing = &music;
  S_PauseMusic();
  EXPECT_TRUE(mus_paused);
  S_StartLevel();
  for (int32_t i = 0; i < numchannels; i++) EXPECT_EQ(channels[i].sfx, nullptr) << i;
  // The sound itself must stop, not just lose its channel.
  EXPECT_FALSE(I_IsSoundPlaying(h));
  EXPECT_FALSE(mus_paused);
  EXPECT_EQ(S_sfx[sfx_pistol].usecount, 0);
  // Cleared before music goes out of scope, and it sets up the last case.
  mus_playing = nullptr;
  S_PauseMusic();  // nothing plays: nothing to pause
  EXPECT_FALSE(mus_paused);
}

}  // namespace
