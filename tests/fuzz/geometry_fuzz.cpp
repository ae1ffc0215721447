// UDMF text maps (the whole text parsed into binary entries, then written as
// a PWAD in memory) and GL node files (read, then checked against a small
// map's counts and sides).
#include <string>

#include "fuzz.h"
#include "play/p_glnodes.h"
#include "play/p_udmf.h"
#include "support/gwa.h"

using zfuzz::bytes_t;

// Feeds raw bytes to the map geometry readers and reports an input as accepted when the reader has
// no complaint. The udmf target goes one step further and writes the parsed map out as a WAD. The
// gwa target reads a node file and then compares it with a small map described by hand, while
// gwa_directory checks a whole WAD of nodes in one call. The readers are built or called afresh
// for each input, so the runs do not depend on each other's parsed data.
ZORV_FUZZ_TARGET(udmf) {
  target.dictionary = {"namespace", "thing",     "linedef", "sidedef", "vertex",  "sector", "{",    "}",
                       "=",         ";",         "\"",      "//",      "/*",      "*/",     "true", "false",
                       "x",         "y",         "v1",      "v2",      "sidefront", "sideback", "texturetop",
                       "heightfloor", "coop",    "dm",      "1e9",     "-32769",  "65536"};
  // The first text is a small map using each kind of block. The second puts braces and a semicolon
  // inside comments and a quoted string, where they must not end anything.
  target.seeds = [] {
    return std::vector<bytes_t>{
        zfuzz::Bytes("namespace = \"zorv3d\";\nthing { x = 32.5; y = -16.5; type = 3004; skill1 = true; }\n"
                     "vertex { x = 0; y = 0; }\nvertex { x = 64; y = 0; }\n"
                     "linedef { v1 = 0; v2 = 1; sidefront = 0; blocking = true; }\n"
                     "sidedef { sector = 0; texturemiddle = \"WALL\"; }\n"
                     "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLOOR0\"; }\n"),
        zfuzz::Bytes("// comment }\nthing { /* } */ coop = true; dm = true; comment = \"a;b{}\"; }")};
  };
  target.run = [](const uint8_t* data, size_t size) {
    TUDMFManager udmf;
    if (!udmf.LoadFromString(zfuzz::Text(data, size))) return;
    zfuzz::Accepted();
    const std::vector<uint8_t> wad = udmf.WADBytes("MAP01");
    // A WAD header alone takes 12 bytes: the identifier, the lump count and the directory offset.
    // A shorter result means the writer failed on a map the parser took, so it is thrown as an
    // error.
    if (wad.size() < 12) throw std::runtime_error("short WAD");
  };
}

ZORV_FUZZ_TARGET(gwa) {
  target.dictionary = {"gNd2", "gNd3", "gNd4", "gNd5", "GL_VERT", "GL_SEGS", "GL_SSECT", "GL_NODES",
                       std::string("\xFF\xFF", 2), std::string("\x05\x80", 2), std::string("\x00\x00\x00\x80", 4)};
  target.seeds = [] {
    testsupport::GwaBuilder g;
    g.vertexes = {{256 << 16, 128 << 16}};
    // The two segs join end to end through the one GL vertex: a runs from map vertex 0 to GL
    // vertex 0, and b from there to map vertex 1. The gl1 and gl2 flags tell which vertex list an
    // index belongs to.
    testsupport::GwaSeg a, b;
    a.v1 = 0, a.v2 = 0, a.gl2 = true, a.line = 0;
    b.v1 = 0, b.gl1 = true, b.v2 = 1, b.line = 0xFFFF;
    g.segs = {a, b};
    g.subsectors = {{2, 0}};
    std::vector<bytes_t> s;
    // The same geometry is written in four format versions, so mutation starts from a well-formed
    // file of each.
    for (int version : {2, 3, 4, 5}) s.push_back(zfuzz::Bytes(g.bytes(version).data));
    return s;
  };
  target.run = [](const uint8_t* data, size_t size) {
    TGWAFile gwa("fuzz.gwa", std::vector<uint8_t>(data, data + size));
    // Check compares contents with the map, so a file that could not be read stops here.
    if (!gwa.Valid()) return;
    glmapinfo_t map;
    map.numvertexes = 2;
    map.linesides = {1, 3};
    if (gwa.Check(map).empty()) zfuzz::Accepted();
  };
}

// The GL node file of a whole WAD, checked by its directory.
ZORV_FUZZ_TARGET(gwa_directory) {
  target.dictionary = {"gNd2", "gNd3", "gNd4", "gNd5", "GL_VERT", "GL_SEGS", "GL_SSECT", "GL_NODES", "GL_PVS",
                       "GL_E1M1", "PWAD", "IWAD"};
  target.seeds = [] {
    const testsupport::GwaBuilder g = testsupport::TwoRoomsGL();
    std::vector<bytes_t> s;
    for (int version : {2, 3, 4, 5}) {
      testsupport::LumpList lumps;
      // Two maps give the directory a second group, so the check has to find where one map's lumps
      // stop and the next begin. The marker is an empty lump placed ahead of its data.
      for (const char* marker : {"GL_E1M1", "GL_E1M2"})
        lumps.insert(lumps.end(), {{marker, ""},
                                   {"GL_VERT", g.vertLump(version).text()},
                                   {"GL_SEGS", g.segsLump(version).text()},
                                   {"GL_SSECT", g.ssectLump(version).text()},
                                   {"GL_NODES", g.nodesLump(version).text()},
                                   {"GL_PVS", ""}});
      s.push_back(zfuzz::Bytes(testsupport::RawWad("PWAD", lumps).data));
    }
    return s;
  };
  target.run = [](const uint8_t* data, size_t size) {
    // An empty result means no complaint was found.
    if (ND_CheckGLNodeWad(std::vector<uint8_t>(data, data + size)).empty()) zfuzz::Accepted();
  };
}
