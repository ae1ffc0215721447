/*
 * Runs the heads-up text: messages, chat, level title and time, and the frame rate.
 * HU_ResetForLevel lays out the widgets, after which HU_RunTic moves each waiting player message
 * into the message block and times it out, and HU_Drawer paints the result. Typed chat goes from
 * HU_HandleEvent both into the local input line and into a ring queue, while characters from other
 * players arrive in their tic commands and are collected per player until Enter. The fonts must be
 * loaded by HU_Init before any layout, because row positions come from glyph heights. Frame times
 * go into two rings from which the frame rate is computed on demand.
 */
#include "game/hu_stuff.h"

#include <array>
#include <cstring>

#include "Base/c_cmds.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_system.h"
#include "Base/m_defaults.h"
#include "Base/z_zone.h"
#include "game/am_map.h"
#include "actordef/d_strings.h"
#include "game/g_demo.h"
#include "game/g_game.h"
#include "play/d_player.h"
#include "play/p_hooks.h"
#include "play/p_tick.h"
#include "resources/r_2dservices.h"
#include "resources/v_video.h"
#include "resources/w_wad.h"
#include "sound/s_sound.h"
#include "resources/sounds.h"

// The colon is part of the name because HU_RunTic passes it as the prefix of a chat message.
std::string player_names[4] = {"Green:", "Indigo:", "Brown:", "Red:"};

humsgblock_t hudMessage;
hutextline_t hudTitle, hudLevelTime;
huinputline_t hudChat;
huinputline_t hudChatInput[4];
// The widgets hold pointers to messageShown and chatActive as their visibility flags, so changing
// either one here shows or hides the widget without a further call.
bool messageShown = false, messageForced = false, messageKeep = false, chatActive = false, hudActive = false;
int32_t messageTics = 0;
// The last target code received from each player: 1 to 4 for a single player, HU_BROADCAST for
// everyone. It stays in force until that player sends another.
int32_t chatTarget[4] = {};
std::string lastChatText;
std::string fpsText;

namespace {

// Starts from the identity, maps a..z to capitals by subtracting 32, then overrides the listed
// pairs, so 49 ('1') becomes 33 ('!'). There are only 128 entries, so a caller must check the
// range of a key code before indexing.
constexpr std::array<uint8_t, 128> MakeShiftTable() {
  std::array<uint8_t, 128> t{};
  for (int i = 0; i < 128; i++) t[size_t(i)] = uint8_t(i);
  for (int c = 'a'; c <= 'z'; c++) t[size_t(c)] = uint8_t(c - 32);
  constexpr uint8_t pairs[][2] = {{39, 34}, {44, 60}, {45, 95}, {46, 62}, {47, 63}, {48, 41}, {49, 33},
                                  {50, 64}, {51, 35}, {52, 36}, {53, 37}, {54, 94}, {55, 38}, {56, 42},
                                  {57, 40}, {59, 58}, {61, 43}, {92, 33}, {94, 34}, {96, 39}};
  for (const auto& p : pairs) t[p[0]] = p[1];
  return t;
}

}  // namespace

// Identity except the shifted forms of letters and of the punctuation keys.
const std::array<uint8_t, 128> hu_shifttable = MakeShiftTable();

namespace {

// Five episodes of nine maps in order, indexed by HU_LevelTitle. The last nine entries belong to
// episode 5.
const char* const maptitles[45] = {
    "E1M1: Resistance", "E1M2: Enviroment Control", "E1M3: Base City", "E1M4: Conspiracy",
    "E1M5: Back to the past", "E1M6: Zaker", "E1M7: Skynet City", "Episode 1 - Mission 8", "Episode 1 - Mission 9",
    "Episode 2 - Mission 1", "Episode 2 - Mission 2", "Episode 2 - Mission 3", "Episode 2 - Mission 4",
    "Episode 2 - Mission 5", "Episode 2 - Mission 6", "Episode 2 - Mission 7", "Episode 2 - Mission 8",
    "Episode 2 - Mission 9", "Episode 3 - Mission 1", "Episode 3 - Mission 2", "Episode 3 - Mission 3",
    "Episode 3 - Mission 4", "Episode 3 - Mission 5", "Episode 3 - Mission 6", "Episode 3 - Mission 7",
    "Episode 3 - Mission 8", "Episode 3 - Mission 9", "Episode 4 - Mission 1", "Episode 4 - Mission 2",
    "Episode 4 - Mission 3", "Episode 4 - Mission 4", "Episode 4 - Mission 5", "Episode 4 - Mission 6",
    "Episode 4 - Mission 7", "Episode 4 - Mission 8", "Episode 4 - Mission 9", "NEWLEVEL", "NEWLEVEL", "NEWLEVEL",
    "NEWLEVEL", "NEWLEVEL", "NEWLEVEL", "NEWLEVEL", "NEWLEVEL", "NEWLEVEL",
};

// Pointers rather than copies, so a macro is read as it stands when its key is pressed.
const std::string* const chatmacros[10] = {&chatmacro0, &chatmacro1, &chatmacro2, &chatmacro3, &chatmacro4,
                                           &chatmacro5, &chatmacro6, &chatmacro7, &chatmacro8, &chatmacro9};
const std::string* const destinationkeys[4] = {&HUSTR_KEYGREEN, &HUSTR_KEYINDIGO, &HUSTR_KEYBROWN, &HUSTR_KEYRED};

// The player whose messages HU_RunTic shows, taken from consoleplayer at each HU_ResetForLevel.
int32_t hudplayer = 0;
bool shiftHeld = false, altHeld = false;
int32_t talkToSelf = 0;
int32_t fpsCountdown = HU_FPSREFRESH;

// A ring: chathead is the next slot to write, chattail the next to read, and equal indices mean
// empty. One slot therefore stays free, and 127 characters fit.
uint8_t chatqueue[HU_CHATQUEUESIZE];
int32_t chathead = 0, chattail = 0;

// Frame-time rings of 16.16 tic times.
int32_t frametimes128[128], frametimes512[512];
// The index of the newest entry. Starting at -1 makes the first recorded frame land in slot 0.
int32_t frameindex128 = -1, frameindex512 = -1;

constexpr int32_t KEY_SHIFT = 182;
constexpr int32_t KEY_ALT = 184;
constexpr int32_t KEY_ENTER = 13;
constexpr int32_t KEY_ESCAPE = 27;

// The message is stored with its length in byte 0. The cast to uint8_t keeps lengths above 127
// from turning negative. The view points into the player, so it must be used before the message is
// overwritten.
std::string_view PlayerMessage(const player_t& p) { return std::string_view(p.message + 1, uint8_t(p.message[0])); }

std::string LineText(const hutextline_t& l) { return std::string(l.chars, size_t(l.len)); }

// Replaces the whole line; text the line refuses to take is cut off at that point.
void SetLineText(hutextline_t& l, const std::string& text) {
  HULib_ClearLine(l);
  for (char c : text)
    if (!HULib_LineAddChar(l, c)) break;
}

// The target code is queued ahead of any text, because the receiving HU_RunTic needs it to decide
// whom the finished line is for.
void StartChat(uint8_t target) {
  chatActive = true;
  HULib_ResetInputLine(hudChat);
  HU_PushChatChar(target);
}

const char* TalkToSelfText(int32_t n) {
  if (n <= 2) return "You mumble to yourself";
  if (n <= 5) return "Who's there?";
  if (n <= 8) return "You scare yourself";
  if (n <= 31) return "You start to rave";
  return "You've lost it...";
}

void Cmd_fps(const std::string&, const std::string&) { PrintText(FormatText("%d fps\r\n", HU_FrameRate())); }

void Cmd_playermessage(const std::string& parm1, const std::string& parm2) {
  // The command arrives split in two, so the parts are joined again with one space. The cut to 255
  // matches the largest length the leading length byte can hold.
  const std::string text = parm2.empty() ? parm1 : parm1 + " " + parm2;
  SetPlayerMessage(players[consoleplayer], text.substr(0, 255));
}

hufont_t HudFont() { return hu_fonts[fnt_SFNTE]; }

int32_t HudRowHeight() { return HU_FontHeight(hu_fonts[fnt_SFNTA]); }

void HU_DrawFPS() {
  int32_t x, y;
  if (automapstate == 1) {
    x = 311;
    y = 1;
  } else {
    const int32_t w = V_GetScreenWidth(0), h = V_GetScreenHeight(0);
    // Converts the right edge of the view from frame pixels to the 320-wide layout, less 9 for the
    // last glyph cell. A 640-pixel view at the left of a 640-pixel frame gives 640 * 320 / 640 - 9
    // = 311, the same place as on the automap.
    x = w > 0 ? (viewwindowx + viewwidth) * 320 / w - 9 : 311;
    y = h > 0 ? viewwindowy * 200 / h + 1 : 1;
  }
  hufont_t font = HudFont();
  // The text is laid out leftwards from x; a message long enough to reach its
  // left edge pushes the counter below the message lines.
  int32_t left = x + 8;
  // Must use the same widths as the drawing loop below. For "35 fps" at x = 311, five glyphs and a
  // space take 44 units, so left is 319 - 44 = 275.
  for (const char c : fpsText) left -= c == ' ' ? 4 : 8;
  const hutextextent_t msg = HULib_MessageExtent(hudMessage);
  if (msg.right > left && msg.bottom > y) y = msg.bottom + 1;
  // Draws from the last character to the first, so the text stays right-aligned whatever the
  // number of digits.
  for (size_t i = fpsText.size(); i-- > 0;) {
    const uint8_t c = uint8_t(fpsText[i]);
    if (c == ' ') {
      x -= 4;
      continue;
    }
    // Letters are drawn as capitals, and a character without a glyph still takes its 8 units.
    const int32_t u = c >= 'a' && c <= 'z' ? c - 32 : c;
    if (u >= HU_FONTSTART && u <= 127 && font[u - HU_FONTSTART]) V_DrawPatch(x, y, 0, true, font[u - HU_FONTSTART]);
    x -= 8;
  }
}

}  // namespace

void HU_Init() {
  HU_LoadFonts();
  HU_ClearFrameTimes();
  HU_ClearChatQueue();
  C_AddCmd("fps", Cmd_fps);
  C_AddCmd("playermessage", Cmd_playermessage);
  // Play code rebuilds the widgets through this hook; the fonts are already loaded by then, which
  // the row heights depend on.
  playhooks.resethud = HU_ResetForLevel;
}

void HU_ShutDown() {
  hudActive = false;
  lastChatText.clear();
  fpsText.clear();
}

// With zeroed rings the span is 0, which HU_FrameRate reports as 35.
void HU_ClearFrameTimes() {
  std::memset(frametimes128, 0, sizeof(frametimes128));
  std::memset(frametimes512, 0, sizeof(frametimes512));
  frameindex128 = frameindex512 = -1;
}

void HU_ClearChatQueue() { chathead = chattail = 0; }

void HU_ResetForLevel() {
  // Stays false until every widget is set up, since the tic, erase and draw routines test it
  // first.
  hudActive = false;
  hudplayer = consoleplayer;
  messageShown = messageForced = messageKeep = chatActive = false;
  const int32_t h = HudRowHeight();
  HULib_InitMessageBlock(hudMessage, 0, 0, 1, HudFont(), HU_FONTSTART, &messageShown);
  // Title and time sit just above row 160, with the time on top: a font 8 rows high puts them at
  // 152 and 144.
  HULib_InitLine(hudTitle, 0, hudvariant.titlerow ? hudvariant.titlerow() : 160 - h, HudFont(), HU_FONTSTART);
  HULib_InitLine(hudLevelTime, 0, hudvariant.timerow ? hudvariant.timerow() : 160 - 2 * h, HudFont(), HU_FONTSTART);
  SetLineText(hudTitle, HU_LevelTitle());
  HULib_InitInputLine(hudChat, 0, h + 1, HudFont(), HU_FONTSTART, &chatActive);
  // These lines only collect what the other players type and are not drawn here, so they need no
  // font, position or visibility flag.
  for (huinputline_t& in : hudChatInput) HULib_InitInputLine(in, 0, 0, nullptr, 0, nullptr);
  hudActive = true;
}

std::string HU_LevelTitle() {
  // Episode 2, map 3 gives 9 + 3 - 1 = 11. An index outside the table falls back to the generated
  // title below.
  const int32_t n = (gameepisode - 1) * 9 + gamemap - 1;
  std::string title = n >= 0 && n < 45 ? maptitles[n] : "";
  if (title.empty()) title = FormatText("Episode %d - Mission %d", gameepisode, gamemap);
  return title;
}

std::string HU_LevelTimeText(int32_t tics) {
  // At 35 tics a second, 2100 tics make a minute and 126000 an hour. 130000 tics read as "Time:
  // 01:01:54".
  return FormatText("Time: %.2d:%.2d:%.2d", tics / 126000, tics / 2100 % 60, tics / 35 % 60);
}

void HU_RecordFrameTimeAt(int32_t fractime) {
  frameindex128 = (frameindex128 + 1) % 128;
  frameindex512 = (frameindex512 + 1) % 512;
  frametimes128[frameindex128] = fractime;
  frametimes512[frameindex512] = fractime;
}

void HU_RecordFrameTime() { HU_RecordFrameTimeAt(I_GetFracTime()); }

namespace {

// Newest minus oldest of a ring: the clock is a 32-bit counter that wraps
// (after about a quarter of an hour), so the difference is taken modulo 2^32.
int64_t RingSpan(const int32_t* ring, int32_t size, int32_t index) {
  const int32_t n = index < 0 ? 0 : index;
  // The slot after the newest is the next to be overwritten, hence the oldest in a full ring.
  // Across a wrap, newest 0x10 less oldest 0xFFFFFFF0 still gives 32.
  return int64_t(int32_t(uint32_t(ring[n]) - uint32_t(ring[(n + 1) % size])));
}

}  // namespace

int32_t HU_FrameRate() {
  // No time between the oldest and the newest frame (no frames recorded
  // yet) measures nothing: it reads as 35, like a clock going back.
  const int64_t d = RingSpan(frametimes128, 128, frameindex128);
  if (d <= 0 || d >= 2147483647) return 35;
  // Times are in 1/65536 tic. Frames exactly one tic apart span 127 * 65536 over the ring, which
  // gives 35.
  const int32_t r = int32_t(int64_t(35) * 128 * 65536 / (d + 1));
  // Above 128 frames a second the short ring covers less than a second, so the longer ring is used
  // for a steadier figure, provided its span is usable.
  if (r <= 128) return r;
  const int64_t d512 = RingSpan(frametimes512, 512, frameindex512);
  if (d512 <= 0 || d512 >= 2147483647) return r;
  return int32_t(int64_t(35) * 512 * 65536 / (d512 + 1));
}

void HU_PushChatChar(uint8_t c) {
  // When the ring is full the character is dropped and the player is told; what is already queued
  // stays.
  if ((chathead + 1) % HU_CHATQUEUESIZE == chattail) {
    SetPlayerMessage(players[consoleplayer], "[Message unsent]");
    return;
  }
  chatqueue[chathead] = c;
  chathead = (chathead + 1) % HU_CHATQUEUESIZE;
}

uint8_t HU_PopChatChar() {
  if (chathead == chattail) return 0;
  const uint8_t c = chatqueue[chattail];
  chattail = (chattail + 1) % HU_CHATQUEUESIZE;
  return c;
}

void HU_RunTic() {
  // Runs before the hudActive test, so the counter text is renewed every 17 calls even while the
  // widgets are down.
  if (--fpsCountdown <= 0) {
    fpsText = std::to_string(HU_FrameRate());
    fpsText += " fps";
    fpsCountdown = HU_FPSREFRESH;
  }
  if (!hudActive) return;

  // Zero means no timer is running. On expiry the oldest line goes, and if the current line still
  // holds text, it gets a full timeout of its own.
  if (messageTics != 0 && --messageTics == 0) {
    HULib_DropFirstTextLine(hudMessage);
    messageShown = hudMessage.lines[hudMessage.current].len != 0;
    if (messageShown) messageTics = HU_MSGTIMEOUT;
    messageKeep = false;
  }

  player_t& me = players[hudplayer];
  if ((show_messages || messageForced) && playeringame[hudplayer]) {
    const std::string_view msg = PlayerMessage(me);
    // While messageKeep is set, an ordinary message is left in the player and not cleared, so it
    // can still appear once the kept one expires. A forced message passes at once.
    if (!msg.empty() && (!messageKeep || messageForced)) {
      HULib_AppendMessage(hudMessage, "", msg);
      me.message[0] = 0;
      messageShown = true;
      messageTics = HU_MSGTIMEOUT;
      // Must come before messageForced is cleared, as it hands the flag on.
      messageKeep = messageForced;
      messageForced = false;
    }
  }

  if (!netgame) return;
  for (int32_t i = 0; i < MAXPLAYERS; i++) {
    // The own player is skipped because HU_HandleEvent already shows the local text as a player
    // message.
    if (!playeringame[i] || i == hudplayer) continue;
    uint8_t c = players[i].cmd.chatchar;
    if (c == 0) continue;
    // Codes 1 to 5 choose the target and never enter the text.
    if (c <= HU_BROADCAST) {
      chatTarget[i] = c;
    } else {
      if (c >= 'a' && c <= 'z') c = hu_shifttable[c];
      if (HULib_InputKey(hudChatInput[i], c) && c == KEY_ENTER) {
        hutextline_t& l = hudChatInput[i].line;
        // Targets count from 1, so player 0 accepts code 1 as well as the broadcast code.
        if (l.len != 0 && (chatTarget[i] == hudplayer + 1 || chatTarget[i] == HU_BROADCAST)) {
          HULib_AddMessage(hudMessage, player_names[i], LineText(l));
          messageKeep = messageShown = true;
          messageTics = HU_MSGTIMEOUT;
          S_StartSound(nullptr, sfx_tink);
        }
        // Emptied even when the line was meant for someone else, or the next message would
        // continue it.
        HULib_ResetInputLine(hudChatInput[i]);
      }
    }
    // Marks the character as used, so another pass over the same command does not add it twice.
    players[i].cmd.chatchar = 0;
  }
}

bool HU_HandleEvent(const event_t& ev) {
  // Both modifiers are handled ahead of the key-down filter because their release must clear the
  // flag. They are not consumed, so other handlers see them too.
  if (ev.data1 == KEY_SHIFT) {
    shiftHeld = ev.type == ev_keydown;
    return false;
  }
  if (ev.data1 == KEY_ALT) {
    altHeld = ev.type == ev_keydown;
    return false;
  }
  if (ev.type != ev_keydown) return false;
  player_t& me = players[consoleplayer];

  if (!chatActive) {
    // Outside chat, Enter brings the message block back for another full timeout.
    if (ev.data1 == KEY_ENTER) {
      messageShown = true;
      messageTics = HU_MSGTIMEOUT;
      return true;
    }
    if (!netgame) return false;
    if (ev.data1 == HU_CHATKEY) {
      StartChat(HU_BROADCAST);
      return true;
    }
    int32_t players_in = 0;
    for (bool in : playeringame) players_in += in;
    // With two players a broadcast already reaches the only other one, so the personal keys work
    // from three players on.
    if (players_in <= 2) return false;
    for (int32_t i = 0; i < MAXPLAYERS; i++) {
      const std::string& key = *destinationkeys[i];
      if (key.empty() || ev.data1 != uint8_t(key[0])) continue;
      if (i == consoleplayer) {
        SetPlayerMessage(me, TalkToSelfText(++talkToSelf));
      } else if (playeringame[i]) {
        StartChat(uint8_t(i + 1));
        return true;
      }
    }
    return false;
  }

  if (altHeld) {
    if (ev.data1 < '0' || ev.data1 > '9') return false;
    const std::string& macro = *chatmacros[ev.data1 - '0'];
    // The leading Enter ends whatever was typed so far on the receiving side, so the macro forms a
    // line of its own.
    HU_PushChatChar(KEY_ENTER);
    for (char c : macro) HU_PushChatChar(uint8_t(c));
    HU_PushChatChar(KEY_ENTER);
    chatActive = false;
    lastChatText = macro;
    SetPlayerMessage(me, macro);
    return true;
  }

  int32_t c = ev.data1;
  // Letters become capitals with or without shift; other keys change only while it is held. The
  // range test protects the 128-entry table.
  if ((shiftHeld || (c >= 'a' && c <= 'z')) && c >= 0 && c < 128) c = hu_shifttable[c];
  if (c < 0 || c > 255) return false;
  const bool eaten = HULib_InputKey(hudChat, uint8_t(c));
  // Only keys the local line accepted are queued, which keeps the receivers' copy of the line in
  // step with it.
  if (eaten) HU_PushChatChar(uint8_t(c));
  if (c == KEY_ENTER) {
    chatActive = false;
    if (hudChat.line.len != 0) {
      lastChatText = LineText(hudChat.line);
      SetPlayerMessage(me, lastChatText);
    }
  } else if (c == KEY_ESCAPE) {
    chatActive = false;
  }
  return eaten;
}

void HU_Erase() {
  if (!hudActive) return;
  HULib_EraseMessageBlock(hudMessage);
  HULib_EraseInputLine(hudChat);
  HULib_EraseLine(hudTitle);
}

int32_t HU_DemoBarCopies(int32_t progress, int32_t viewwidth, int32_t picturewidth) {
  if (picturewidth <= 0 || viewwidth <= 0 || progress <= 0) return 0;
  // Progress is capped at 65536, the whole demo, and the product is taken in 64 bits. Half a demo
  // in a 320-wide view is 160 units, which a picture 9 wide covers with (160 + 8) / 9 = 18 copies.
  const int64_t length = (int64_t(progress > 65536 ? 65536 : progress) * viewwidth) >> 16;
  return int32_t((length + picturewidth - 1) / picturewidth);
}

void HU_DrawDemoProgress() {
  const int32_t lump = W_CheckNumForName("DEMOTIME", 0);
  if (lump < 0) return;
  const int32_t size = W_LumpLength(lump);
  // A lump shorter than 8 bytes cannot hold the picture header read below.
  if (size < 8) return;
  const auto* picture = static_cast<const patch_t*>(W_CacheLumpNum(lump, ZT_CACHE));
  const int32_t w = V_GetScreenWidth(0), h = V_GetScreenHeight(0);
  if (w <= 0 || h <= 0 || picture->width <= 0) return;
  // From frame pixels to layout units: a view ending at pixel row 336 of a 400-row frame has its
  // bottom at 168.
  const int32_t left = viewwindowx * 320 / w, bottom = (viewwindowy + viewheight) * 200 / h;
  const int32_t copies = HU_DemoBarCopies(G_DemoProgress(), viewwidth * 320 / w, picture->width);
  for (int32_t i = 0; i < copies; i++)
    V_DrawPatchTranslucent(left + i * picture->width + picture->leftoffset,
                           bottom - picture->height + picture->topoffset, 0, true, picture, size);
}

void HU_Drawer() {
  // Tested before hudActive, so a replacement drawer is called even when the widgets are not set
  // up and replaces everything below.
  if (hudvariant.drawer) {
    hudvariant.drawer();
    return;
  }
  if (!hudActive) return;
  if (drawfps) HU_DrawFPS();
  if (demoplayback && showdemoplaybackprogress) HU_DrawDemoProgress();
  HULib_DrawMessageLines(hudMessage);
  HULib_DrawInputLine(hudChat);
  if (automapstate == 1) {
    // The time changes as the level runs, so its text is rebuilt at every draw, unlike the title,
    // which is set once per reset.
    SetLineText(hudLevelTime, HU_LevelTimeText(leveltime));
    HULib_DrawLine(hudLevelTime, false);
    HULib_DrawLine(hudTitle, false);
  }
}
