// Console commands on the lump directory: "lumpsize", "lumpnum",
// "numlumps" and "savelumptodisk" with their aliases.
#pragma once

#include <string>

void W_InitUtilCommands();

void Cmd_lumpsize(const std::string& parm, const std::string&);
void Cmd_lumpnum(const std::string& parm, const std::string&);
void Cmd_numlumps(const std::string&, const std::string&);
void Cmd_savelumptodisk(const std::string& lumpname, const std::string& filename);
