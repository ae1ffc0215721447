/*
 * Lets the console query the lump directory and copy a lump to disk. The handlers registered at
 * start-up find a lump through the masked W_CheckNumForName with mask 0, which takes the last lump
 * of the name and only warns about a name that is too long. Failures are printed and the handler
 * returns.
 */
#include "resources/w_utils.h"

#include "Base/c_cmds.h"
#include "Base/c_con.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "Base/m_argv.h"
#include "Base/m_misc.h"
#include "Base/z_zone.h"
#include "resources/w_wad.h"

void W_InitUtilCommands() {
  C_AddCmd("lumpsize, lumplength, lumplen", Cmd_lumpsize);
  C_AddCmd("lumpnum, checknumforname", Cmd_lumpnum);
  C_AddCmd("numlumps", Cmd_numlumps);
  C_AddCmd("savelumptodisk", Cmd_savelumptodisk);
}

// A number outside the directory is reported like a missing lump: a typing
// slip at the console does not end the program.
void Cmd_lumpsize(const std::string& parm, const std::string&) {
  if (parm.empty()) {
    PrintText("Please specify the lump name\r\n");
    return;
  }
  // A number is taken as a lump index before it is tried as a name; text that is no number, and -1
  // itself, go to the name look-up.
  int32_t lump = TextToIntDef(parm, -1);
  if (lump == -1) lump = W_CheckNumForName(parm, uint32_t(0));
  // W_LumpLength ends the program on a bad index, so the range is tested first.
  if (lump < 0 || lump >= W_NumLumps()) {
    PrintText(FormatText("Lump %s does not exist\r\n", parm));
    return;
  }
  int32_t size = W_LumpLength(lump);
  PrintText(FormatText("Lump %s size = %dKB (%d bytes)\r\n", parm, size / 1024, size));
}

void Cmd_lumpnum(const std::string& parm, const std::string&) {
  if (parm.empty()) {
    PrintText("Please specify the lump name\r\n");
    return;
  }
  int32_t lump = W_CheckNumForName(parm, uint32_t(0));
  if (lump < 0)
    PrintText(FormatText("Lump %s does not exist\r\n", parm));
  else
    PrintText(FormatText("Lump %s num = %d\r\n", parm, lump));
}

void Cmd_numlumps(const std::string&, const std::string&) { PrintText(FormatText("%d total lumps\r\n", W_NumLumps())); }

void Cmd_savelumptodisk(const std::string& lumpname, const std::string& filename) {
  if (C_RefuseFromData("savelumptodisk")) return;
  if (lumpname.empty() || filename.empty()) {
    PrintText("Usage is:\r\n");
    PrintText("  savelumptodisk [lumpname] [filename]\r\n");
    return;
  }
  if (!C_IsSafeUserPath(filename)) {
    PrintText(FormatText("savelumptodisk: %s is outside the program's folders\r\n", filename));
    return;
  }
  std::string name = filename;
  // "demo" becomes "demo.lmp", while "demo.bin" stays as it is.
  if (name.find('.') == std::string::npos) name += ".lmp";
  name = M_WritableFileName(name);
  int32_t lump = W_CheckNumForName(lumpname, uint32_t(0));
  if (lump < 0) {
    PrintText(FormatText("Lump %s not found.\r\n", lumpname));
    return;
  }
  int32_t size = W_LumpLength(lump);
  // An empty lump still gets a one-byte block. The block has no owner, so it must be freed by hand
  // below.
  void* block = Z_Malloc(size > 0 ? size : 1, ZT_STATIC, nullptr);
  W_ReadLump(lump, block);
  if (M_WriteFile(name, block, size))
    PrintText(FormatText("Lump %s saved to file %s (%d bytes).\r\n", lumpname, name, size));
  else
    I_Warning("Can not save lump %s to file %s.\r\n", lumpname, name);
  Z_Free(block);
}
