// What the start-up reads from outside before a game runs: the state names
// of a STATEDEF lump, console text of AUTOEXEC lumps, the configuration
// file, the default-parameter file and response files, WADs through the
// second reader (every -file WAD and the data file), and the translation of
// the game's own data folder.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Base/c_cmds.h"
#include "Base/c_con.h"
#include "Base/c_con_internal.h"
#include "Base/d_pelkor_memory.h"
#include "Base/d_pelkor_streams.h"
#include "Base/d_pelkor_strings.h"
#include "Base/m_argv.h"
#include "Base/m_defaults.h"
#include "Base/z_zone.h"
#include "actordef/info.h"
#include "actordef/info_common.h"
#include "actordef/sc_states.h"
#include "Base/sc_tokens.h"
#include "fuzz.h"
#include "game/d_main.h"
#include "resources/w_wad.h"
#include "resources/w_wadreader.h"
#include "resources/zorv_files.h"
#include "resources/zorv_xlat_wad.h"
#include "resources/v_screenlinks.h"
#include "support/maps.h"
#include "support/packs.h"
#include "support/renderer.h"
#include "support/tempdir.h"

using zfuzz::bytes_t;

namespace startupfuzz {

std::unique_ptr<testsupport::TempDir> g_dir;
int g_stdout = -1;  // the terminal, while a target sends it to the null device

void MakeDir() { g_dir = std::make_unique<testsupport::TempDir>(); }
void DropDir() { g_dir.reset(); }

std::string_view View(const uint8_t* data, size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data), size);
}

// A WAD of one text lump (and a palette) loaded into the lump directory
// for the time of the call.
template <typename F>
void WithLump(const char* name, const uint8_t* data, size_t size, F&& use) {
  TKStringList list;
  list.Add(testsupport::WadBuilder().lump("PLAYPAL", std::string(768, '\0')).lump(name, View(data, size)).save(
      *g_dir, "text.wad"));
  struct Close {
    TKStringList& l;
    ~Close() {
      W_ShutDown();
      for (int32_t i = 0; i < l.Count(); i++) delete static_cast<TKStream*>(l.GetObject(i));
    }
  } close{list};
  if (W_InitMultipleFiles(&list) <= 0) return;
  use();
}

// Puts the argument table back to the program's name alone.
void ResetArgs() {
  M_ResetArgvForTesting();
  myargv[0] = "ZORV3D";
  myargc = 1;
}

}  // namespace startupfuzz

using namespace startupfuzz;

ZORV_FUZZ_TARGET(statedef) {
  target.seeds = [] {
    return std::vector<bytes_t>{zfuzz::Bytes("S_NULL s_blood1 S_GORE2\nS_PUFF1\n// c\n\"S_QUOTED\"\n"),
                                zfuzz::Bytes("S_A S_B, S_C; S_D\r\n{ S_E }\r\n")};
  };
  target.dictionary = {"S_NULL", "S_PLAY", " ", "\n", "\"", "//", "/*", "*/", ",", "{", "}"};
  target.maxsize = 1 << 14;
  target.setup = [] {
    MakeDir();
    Info_ShutDown();
    I_InitInfo(true);
  };
  target.teardown = [] {
    SC_ShutDownStateNames();
    Info_ShutDown();
    DropDir();
  };
  target.run = [](const uint8_t* data, size_t size) {
    WithLump("STATEDEF", data, size, [] {
      SC_ShutDownStateNames();
      SC_ParseStateDefLumps();
      if (!statenames || statenames->Count() > numstates) throw std::logic_error("more names than states");
      SC_PadStateNames();
      if (statenames->Count() != numstates) throw std::logic_error("padded names differ from the states");
      for (int32_t i = 0; i < numstates; i += 17) statenames->IndexOfToken(statenames->Get(i));
      zfuzz::Accepted();
    });
  };
}

// AUTOEXEC lumps run as game data: commands that reach files or programs
// refuse, the rest (printing, settings, the console's own commands) run.
ZORV_FUZZ_TARGET(autoexec) {
  target.seeds = [] {
    return std::vector<bytes_t>{
        zfuzz::Bytes("printf hello %s\r\n// note\r\nset screenblocks 10\r\nscreenblocks\r\nuse 1\r\n"),
        zfuzz::Bytes("type secret.txt\r\nexec other.con\r\ndir *.*\r\ncls\r\nhelp\r\nmem\r\n"),
        zfuzz::Bytes("\"quoted word\" 'x' ; ;;\n\tcmdlist\nconsolecolormap 3\nwriteln a b c d e f\n")};
  };
  target.dictionary = {"printf ", "set ",     "get ",    "typeof ", "writeln ", "cmdlist", "help",
                       "mem",     "zonemem",  "cls",     "use ",    "\r\n",     "\"",      ";",
                       " ",       "%s",       "%d",      "%n",      "999999999", "-1",     "screenblocks"};
  target.maxsize = 1 << 13;
  target.setup = [] {
    MakeDir();
    ResetArgs();
    V_InstallScreenLinks();
    C_ClearCommandsForTesting();
    C_Init();
    consoleautoexecpending = false;
    // The console echoes every line to the terminal: the lines still go
    // the console's whole way, the terminal is the null device meanwhile.
    fflush(stdout);
    g_stdout = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, STDOUT_FILENO);
      close(null);
    }
  };
  target.teardown = [] {
    fflush(stdout);
    if (g_stdout >= 0) {
      dup2(g_stdout, STDOUT_FILENO);
      close(g_stdout);
      g_stdout = -1;
    }
    C_ShutDown();
    C_ClearCommandsForTesting();
    M_ResetArgvForTesting();
    DropDir();
  };
  target.run = [](const uint8_t* data, size_t size) {
    WithLump("AUTOEXEC", data, size, [] {
      C_RunAutoExecLumps();
      if (C_LineFromData()) throw std::logic_error("the data mark outlived the text");
      zfuzz::Accepted();
    });
  };
}

ZORV_FUZZ_TARGET(configuration) {
  target.seeds = [] {
    std::string body = "[Zorv3D ver 2.06]\r\n[Display]\r\nscreenblocks=10\r\nusegamma=2\r\nchatmacro0=hello\r\n";
    body += "[OpenGL]\r\ngl_tex_filter=GL_NEAREST\r\ngl_drawsky=0\r\nscreenblocks=3\r\nnosuchkey=1\r\n";
    return std::vector<bytes_t>{zfuzz::Bytes(body), zfuzz::Bytes("ver 1.10\nkey_right=77\nmouse_sensitivity=-5\n")};
  };
  target.dictionary = {"ver 2.06", "=",  "\r\n", "[", "]", "screenblocks", "usegamma", "gl_tex_filter",
                       "-2147483648", "4294967296", "0x", "$FF", "yes", "true"};
  target.setup = [] {
    MakeDir();
    ResetArgs();
    basedefault = g_dir->file("Zorv3D.ini");
  };
  target.teardown = [] {
    basedefault = g_dir->file("none.ini");
    M_LoadDefaults();  // every setting back to its default
    basedefault = "Zorv3D.ini";
    defaultfile.clear();
    M_ResetArgvForTesting();
    DropDir();
  };
  target.run = [](const uint8_t* data, size_t size) {
    g_dir->write("Zorv3D.ini", View(data, size));
    M_LoadDefaults();
    for (int i = 0; i < NUMDEFAULTS; i++)
      if (defaults[i].kind != tGroup) M_DefaultValueText(defaults[i]);
    zfuzz::Accepted();
  };
}

// The default-parameter file (Zorv3D.cmd) and response files ("@name")
// both add words to the command line.
ZORV_FUZZ_TARGET(command_files) {
  target.seeds = [] {
    return std::vector<bytes_t>{
        zfuzz::Bytes("\x01// Add default command line parameters to this file.\r\nzorv3d -nosound -warp 1 1 // x\r\n"),
        zfuzz::Bytes("\x02-file a.wad b.wad\r\n-skill 3 @again\r\n-config x.ini -nomusic\n"),
        zfuzz::Bytes("\x02   \r\n\r\n\t-\r\n@\r\n")};
  };
  target.dictionary = {"-file ", "-warp ", "// ", "@", "\r\n", " ", "\t", "-DEFAULTCMDMARKER"};
  target.setup = MakeDir;
  target.teardown = [] {
    M_ResetArgvForTesting();
    DropDir();
  };
  target.run = [](const uint8_t* data, size_t size) {
    if (size == 0) return;
    const std::string path = g_dir->write("words.txt", View(data + 1, size - 1));
    ResetArgs();
    if (data[0] & 1) {
      M_ReadCmdFile(path, false);
    } else {
      myargv[myargc++] = "-NOSOUND";
      myargv[myargc++] = "@" + path;
      myargv[myargc++] = "@" + path;  // twice: the table stays within its size
      D_FindResponseFile();
    }
    if (myargc < 1 || myargc > MAXARGVS) throw std::logic_error("argument count outside the table");
    M_FindParam("-file");
    M_FindParam("-warp");
    zfuzz::Accepted();
  };
}

// The second WAD reader, on the bytes as a file: the directory, every entry
// read, and the edition checksum.
ZORV_FUZZ_TARGET(wad_reader) {
  target.seeds = [] {
    const testsupport::LumpList lumps = {{"PLAYPAL", std::string(768, '\x01')}, {"E1M1", ""}, {"THINGS", "thing"},
                                         {"E1M1", "second"}, {"F_END", ""}};
    return std::vector<bytes_t>{zfuzz::Bytes(testsupport::RawWad("PWAD", lumps).text()),
                                zfuzz::Bytes(testsupport::RawWad("IWAD", lumps).text()),
                                zfuzz::Bytes(testsupport::ZvdContainer(1, 0x2A, lumps).text()),
                                zfuzz::Bytes(testsupport::ZvdContainer(2, 0xFF, lumps).text())};
  };
  target.dictionary = {"PWAD", "IWAD", "CD&RRR", "WORLD&ART&DIRECTORY", std::string("\xFF\xFF\xFF\x7F", 4),
                       std::string("\x00\x00\x00\x80", 4)};
  target.setup = MakeDir;
  target.teardown = DropDir;
  target.run = [](const uint8_t* data, size_t size) {
    const std::string path = g_dir->write("read.wad", View(data, size));
    TWadReader r;
    r.OpenWadFile(path);
    const int32_t n = r.NumEntries();
    if (n < 0) throw std::logic_error("a negative entry count");
    for (int32_t i = 0; i < n && i < 256; i++) {
      std::vector<uint8_t> bytes;
      if (r.ReadEntry(i, bytes) && int32_t(bytes.size()) != r.EntrySize(i))
        throw std::logic_error("an entry read in another size than its record's");
      r.EntryIndex(r.EntryName(i));
    }
    W_WadDirectoryCRC32(path);
    if (n > 0) zfuzz::Accepted();
  };
}

// The translation of the game's data folder: the input's first byte picks
// the file it stands for (a palette, the fog table, the font or the data
// container whose maps and sprites the translation fixes), the rest is the
// file; the other files are intact.
namespace startupfuzz {

const char* const kGameFiles[] = {"GAME.PAL", "WATER.PAL", "FOGTABLE.DAT", "ASCII.FNT", "ZORV.ZVD"};

std::string Palette(int shift) {
  std::string p(768, '\0');
  for (size_t i = 0; i < p.size(); i++) p[i] = char((i * 7 + size_t(shift)) % 64);
  return p;
}

std::string Container() {
  testsupport::LumpList lumps = {{"PLAYPAL", std::string(768, 'c')}};
  for (const auto& [name, bytes] : testsupport::ConvexRoom().lumps("E1M1")) lumps.push_back({name, bytes});
  for (const auto& [name, bytes] : testsupport::TwoRooms().lumps("E2M5")) lumps.push_back({name, bytes});
  // The texture names that choose the control sectors' side texture.
  lumps.push_back({"TEXTURE1", testsupport::TextureLump({{"ZBRICK1", 64, 128, {{0, 0, 0}}},
                                                         {"WALL3-22", 64, 128, {{0, 0, 0}}}})});
  lumps.push_back({"S_START", ""});
  std::string patch = std::string("\x04\x00\x04\x00\x02\x00\x02\x00", 8);
  for (int x = 0; x < 4; x++) patch += std::string{char(24 + x), 0, 0, 0};
  patch += std::string(4, '\xFF');
  lumps.push_back({"MOUSI1", patch});
  lumps.push_back({"S_END", ""});
  return testsupport::ZvdContainer(1, 0x5A, lumps).text();
}

std::string GameFile(int which) {
  switch (which) {
    case 0: return Palette(0);
    case 1: return Palette(5);
    case 2: {
      std::string fog(8192, '\0');
      for (size_t i = 0; i < fog.size(); i++) fog[i] = char(i * 13 % 251);
      return fog;
    }
    case 3: {
      std::string fnt(2048, '\0');
      for (int y = 0; y < 16; y++) fnt[size_t(65 * 16 + y)] = char(0x81);
      return fnt;
    }
    default: return Container();
  }
}

}  // namespace startupfuzz

ZORV_FUZZ_TARGET(data_translation) {
  target.seeds = [] {
    std::vector<bytes_t> s;
    for (int which = 0; which < 5; which++) {
      bytes_t b{uint8_t(which)};
      const std::string f = GameFile(which);
      b.insert(b.end(), f.begin(), f.end());
      s.push_back(b);
    }
    return s;
  };
  target.dictionary = {"CD&RRR", "PWAD", "E1M1", "THINGS", "SECTORS", "S_START", "S_END", "TEXTURE1", "TEXTURE2",
                       std::string("\xFF\xFF", 2), std::string("\x00\x80", 2)};
  target.maxsize = 1 << 15;
  target.setup = [] {
    MakeDir();
    Z_Init();
  };
  target.teardown = [] {
    zorvdatafile.clear();
    zorvdatafolder.clear();
    DropDir();
  };
  target.run = [](const uint8_t* data, size_t size) {
    if (size == 0) return;
    const int which = data[0] % 5;
    for (int k = 0; k < 5; k++)
      g_dir->write(kGameFiles[k], k == which ? std::string(View(data + 1, size - 1)) : GameFile(k));
    zorvdatafile = g_dir->file("ZORV.ZVD");
    zorvdatafolder = g_dir->path() + "/";
    TKMemoryStream m;
    ZORV_ConvertDataToWAD(&m);
    if (m.Size() < 12) throw std::logic_error("no PWAD written");
    zfuzz::Accepted();
  };
}
