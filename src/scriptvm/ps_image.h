// The compiled image of a script: the checked program (types, host
// classes, globals, imports, routines and their code as a tree code in
// pre-order) in our own binary form, with magic, version and checksum. The
// same program always gives the same bytes. Reading verifies every table,
// index and structure, so that a damaged or hostile image fails with a
// message instead of reaching the executor.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "scriptvm/ps_ast.h"

inline constexpr char kPSImageMagic[4] = {'Z', 'S', 'V', 'M'};
inline constexpr uint32_t kPSImageVersion = 1;

// Writes the image of a program.
std::string PS_WriteImage(const TPSProgram& program);

// A program read back from an image; owns everything it points to.
struct TPSLoadedProgram {
  std::vector<std::unique_ptr<TPSType>> types;
  std::vector<std::unique_ptr<TPSClass>> classes;
  std::vector<std::unique_ptr<TPSRegProc>> imports;
  std::vector<std::unique_ptr<TPSProc>> procs;  // script routines, then the main block last
  TPSProgram program;                           // views of the above
};

// Reads and verifies an image. On failure gives nullptr and the reason.
std::unique_ptr<TPSLoadedProgram> PS_ReadImage(const std::string& image, std::string& error);

// CRC-32 (IEEE) of a byte range.
uint32_t PS_Crc32(const void* data, size_t len);
