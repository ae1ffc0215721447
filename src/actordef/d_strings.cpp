/*
 * Holds the game's replaceable texts as global std::string variables: map names, pickup and door
 * messages, menu prompts, chat lines and the like. There is no logic here; a variable starts with
 * its default and, not being const, can be given another text at run time. Code that shows a text
 * should therefore read the variable at that moment, because a pointer into the old characters may
 * dangle after an assignment. The strings are constructed during static initialization, so static
 * initializers in other source files cannot count on them being ready.
 */
#include "actordef/d_strings.h"

// Four episodes of nine maps, stored row by row, so episode e and map m sit at index (e - 1) * 9 +
// (m - 1). E2M3 is at 9 + 2 = 11 and E4M9, the last, at 35. The order has to stay as it is for
// that sum to hold. If NUMMAPNAMES were below 36 this would not compile; above 36, the extra
// elements would be empty strings.
std::string mapnames[NUMMAPNAMES] = {
    "E1M1", "E1M2", "E1M3", "E1M4", "E1M5", "E1M6", "E1M7", "E1M8", "E1M9",
    "E2M1", "E2M2", "E2M3", "E2M4", "E2M5", "E2M6", "E2M7", "E2M8", "E2M9",
    "E3M1", "E3M2", "E3M3", "E3M4", "E3M5", "E3M6", "E3M7", "E3M8", "E3M9",
    "E4M1", "E4M2", "E4M3", "E4M4", "E4M5", "E4M6", "E4M7", "E4M8", "E4M9",
};

std::string PAGE_TITLE = "TITLEPIC";
std::string FINALE_ANIM = "";
std::string END_TEXT_LUMP = "ENDTEXT";

// The ten lines are told apart by position alone, so a changed order gives a slot another message.
// A NUMCHATMACROS above ten would leave the remaining slots empty without any compile error.
std::string chat_macros[NUMCHATMACROS] = {
    "No", "Ready!", "I'm fine.", "I'm hurt!", "Help!",
    "Got you!", "Next time...", "Over here!", "I'll handle it.", "Yes",
};

std::string QUITMSG = "are you sure you want to\r\nquit this great game?";
std::string S_ERR_DIF_NET = "Different Zorv3D versions cannot play a net game!";

// No defaults are given, so every element is an empty string until something assigns it.
std::string startup_texts[NUMSTARTUPTEXTS];

std::string HUSTR_TALKTOSELF1 = "You mumble to yourself";
std::string HUSTR_TALKTOSELF2 = "Who is there?";
std::string HUSTR_TALKTOSELF3 = "You scare yourself";
std::string HUSTR_TALKTOSELF4 = "You start to rave";
std::string HUSTR_TALKTOSELF5 = "You have lost it...";
std::string HUSTR_MESSAGESENT = "[Message Sent]";
std::string HUSTR_MSGU = "[Message unsent]";
// The blank after the colon in these four prefixes is part of the text: it keeps a message joined
// on behind from running into the colon.
std::string HUSTR_PLRGREEN = "Green: ";
std::string HUSTR_PLRINDIGO = "Indigo: ";
std::string HUSTR_PLRBROWN = "Brown: ";
std::string HUSTR_PLRRED = "Red: ";
std::string HUSTR_KEYGREEN = "g";
std::string HUSTR_KEYINDIGO = "i";
std::string HUSTR_KEYBROWN = "b";
std::string HUSTR_KEYRED = "r";
std::string AMSTR_FOLLOWON = "Follow Mode ON";
std::string AMSTR_FOLLOWOFF = "Follow Mode OFF";
std::string AMSTR_GRIDON = "Grid ON";
std::string AMSTR_GRIDOFF = "Grid OFF";
std::string AMSTR_ROTATEON = "Rotate ON";
std::string AMSTR_ROTATEOFF = "Rotate OFF";
std::string AMSTR_MARKEDSPOT = "Marked Spot";
std::string AMSTR_MARKSCLEARED = "All Marks Cleared";
std::string STSTR_MUS = "Music Change";
std::string STSTR_NOMUS = "IMPOSSIBLE SELECTION";
std::string STSTR_DQDON = "Invulnerability ON";
std::string STSTR_DQDOFF = "Invulnerability OFF";
std::string STSTR_KEYSADDED = "Keys Added";
std::string STSTR_KFAADDED = "Weapons, Ammo and Keys Added";
std::string STSTR_FAADDED = "Weapons and Ammo Added";
std::string STSTR_NCON = "No Clipping ON";
std::string STSTR_NCOFF = "No Clipping OFF";
std::string STSTR_BEHOLD = "Power-up: strength, invulnerability, invisibility, suit, map or visor";
std::string STSTR_BEHOLDX = "Power-up Toggled";
std::string STSTR_CLEV = "Changing Level...";
std::string STSTR_LGON = "Low Gravity ON";
std::string STSTR_LGOFF = "Low Gravity OFF";
std::string STSTR_MASSACRE = "All Monsters Killed";
std::string CC_HERO = "HUNTER";
std::string MSG_MODIFIEDGAME = "ATTENTION: This game has been modified. The game may behave differently from the original data.\r\n";
std::string GOTARMOR = "Picked up the shield.";
std::string GOTMEGA = "Picked up the vest!";
std::string GOTARMBONUS = "Picked up an armor shard.";
std::string GOTSUPER = "Super charge!";
// Cards and skulls have separate pickup texts although both open doors: the three card texts say
// "key card", the three skull texts just "key".
std::string GOTBLUECARD = "Picked up the blue key card.";
std::string GOTYELWCARD = "Picked up the yellow key card.";
std::string GOTREDCARD = "Picked up the red key card.";
std::string GOTBLUESKUL = "Picked up the blue key.";
std::string GOTYELWSKUL = "Picked up the yellow key.";
std::string GOTREDSKULL = "Picked up the red key.";
std::string GOTINVUL = "Invulnerability!";
std::string GOTBERSERK = "Strength!";
std::string GOTINVIS = "Invisibility";
std::string GOTSUIT = "Protection Suit";
std::string GOTMAP = "Area Map";
std::string GOTVISOR = "Night Vision Visor";
std::string GOTMSPHERE = "Mega Charge!";
std::string GOTJETPACK = "Picked up the jet pack!";
std::string GOTWEAPON1 = "You got the pistol!";
std::string GOTWEAPON2 = "You got the shock gun!";
std::string GOTWEAPON3 = "You got the nerve gun!";
std::string GOTWEAPON4 = "You got the freeze gun!";
std::string GOTWEAPON5 = "You got the flame gun!";
std::string GOTWEAPON6 = "You got the grenades!";
std::string GOTWEAPON7 = "You got the boomerang disk!";
std::string GOTWEAPON8 = "You got the missile launcher!";
std::string GOTWEAPON9 = "You got the tracking missile launcher!";
std::string GOTHEALTH15 = "Picked up a medkit pack.";
std::string GOTHEALTH25 = "Picked up a medkit potion.";
std::string GOTHEALTH200 = "Picked up the great healing item!";
std::string MSGSECRETSECTOR = "You found a secret area.";
std::string GOTBULLETS = "Picked up bullets.";
std::string GOTTRACKINGMISSILES = "Picked up tracking missiles.";
std::string GOTMISSILESBOX = "Picked up a box of missiles.";
std::string GOTBOXOFBULLETS = "Picked up a box of bullets.";
std::string GOTGRENADES = "Picked up grenades.";
std::string GOTDISK = "Picked up a boomerang disk.";
std::string GOTDISKS = "Picked up boomerang disks.";
std::string RETURNDISK = "Boomerang disk returned!";
std::string GOTFREEZEGUNAMMO = "Picked up freeze gun ammo.";
std::string GOTSCHOCKGUNAMMO = "Picked up shock gun ammo.";
std::string DETAILULTRA = "Ultra detail";
std::string DETAILHI = "High detail";
std::string DETAILNORM = "Normal detail";
std::string DETAILMED = "Medium detail";
std::string DETAILLO = "Low detail";
std::string DETAILLOWEST = "Lowest detail";
std::string GAMMALVL0 = "Gamma correction OFF";
std::string GAMMALVL1 = "Gamma correction level 1";
std::string GAMMALVL2 = "Gamma correction level 2";
std::string GAMMALVL3 = "Gamma correction level 3";
std::string GAMMALVL4 = "Gamma correction level 4";
std::string D_DEVSTR = "Development mode ON.\r\n";
std::string D_CDROM = "CD-ROM Version: Zorv3D.ini from c:\\zorvdata\r\n";
std::string PRESSKEY = "press a key.";
std::string PRESSYN = "press y or n.";
std::string LOADNET = "you can't do load while in a net game!\r\n";
std::string QLOADNET = "you can't quickload during a netgame!\r\n";
std::string QSAVESPOT = "you haven't picked a quicksave slot yet!\r\n";
std::string SAVEDEAD = "you can't save if you aren't playing!\r\n";
// This is a format string: %s takes the name of the saved game. Any text that replaces this one or
// QLPROMPT must keep exactly one %s and no other conversion, since the arguments passed with it
// are fixed by the calling code and a mismatch in printf-style formatting is undefined behaviour.
std::string QSPROMPT = "quicksave over your game named\r\n\r\n'%s'?\r\n";
std::string QLPROMPT = "do you want to quickload the game named\r\n\r\n'%s'?\r\n";
std::string SNEWGAME = "you can't start a new game\r\nwhile in a network game.\r\n";
std::string SNIGHTMARE = "are you sure? this skill level\r\nisn't even remotely fair.";
// This text and EPISTRING break lines with a bare \n, while the other multi-line texts here use
// \r\n. Code that splits or measures these messages has to cope with both forms.
std::string SWSTRING = "This is the demo version.\n\npress a key.";
std::string EPISTRING = "This episode is not part of the demo.\n\npress a key.";
std::string MSGOFF = "Messages OFF";
std::string MSGON = "Messages ON";
std::string NETEND = "you can't end a netgame!\r\n";
std::string SENDGAME = "are you sure you want to end the game?\r\n";
std::string DOSY = "(press y to quit)";
// The last letter of these names selects the wording: O is for an object to activate, K for a door
// that asks for a key, C for one that asks for a card and S for one that asks for a skull.
std::string PD_BLUEO = "You need a blue key to activate this object";
std::string PD_REDO = "You need a red key to activate this object";
std::string PD_YELLOWO = "You need a gold key to activate this object";
std::string PD_BLUEK = "You need a blue key to open this door";
std::string PD_REDK = "You need a red key to open this door";
std::string PD_YELLOWK = "You need a gold key to open this door";
std::string PD_BLUEC = "You need a blue card to open this door";
std::string PD_REDC = "You need a red card to open this door";
std::string PD_YELLOWC = "You need a gold card to open this door";
std::string PD_BLUES = "You need a blue skull to open this door";
std::string PD_REDS = "You need a red skull to open this door";
std::string PD_YELLOWS = "You need a gold skull to open this door";
std::string PD_ANY = "Any key will open this door";
std::string PD_ALL3 = "You need all three keys to open this door";
std::string PD_ALL6 = "You need all six keys to open this door";
std::string GGSAVED = "game saved.";
std::string SAVEGAMENAME = "gamesav";
