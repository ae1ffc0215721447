/*
 * Turns the five lumps of one map into a full set by way of an outside program. The lumps go into
 * a small WAD, glbsp runs over it, and the WAD it writes is read back, its lumps appended to
 * `out`. Both WADs are scratch files in `workdir`, named after the map.
 */
#include "zs_nodes.h"

#include <unistd.h>

#include <cstdio>

#include "platform/i_process.h"
#include "resources/w_wadreader.h"
#include "resources/w_wadwriter.h"

// ZS_BuildNodes picks lumps by their place here (1, 3, 8 and 9), so a new order needs those
// numbers changed too.
const char* const ZS_MAPLUMPS[10] = {"THINGS",   "LINEDEFS", "SIDEDEFS", "VERTEXES", "SEGS",
                                     "SSECTORS", "NODES",    "SECTORS",  "REJECT",   "BLOCKMAP"};

namespace {

// The builder's time limit; the sample maps take a fraction of a second.
constexpr int GLBSPTIMEOUTMS = 60000;

}  // namespace

// Appends to `out` as it goes: a failure late in the run leaves the marker and some lumps there,
// so the caller must not use the list after false.
bool ZS_BuildNodes(const std::string& mapname, const zsmaplumps_t& map, const std::string& glbsp,
                   const std::string& workdir, samplelumps_t& out, std::string& error) {
  const std::string in = workdir + "/" + mapname + "-in.wad", result = workdir + "/" + mapname + "-out.wad";
  {
    TWadWriter w;
    w.AddSeparator(mapname);
    w.AddData("THINGS", map.things.data(), int32_t(map.things.size()));
    w.AddData("LINEDEFS", map.linedefs.data(), int32_t(map.linedefs.size()));
    w.AddData("SIDEDEFS", map.sidedefs.data(), int32_t(map.sidedefs.size()));
    w.AddData("VERTEXES", map.vertexes.data(), int32_t(map.vertexes.size()));
    w.AddData("SECTORS", map.sectors.data(), int32_t(map.sectors.size()));
    if (!w.SaveToFile(in)) {
      error = mapname + ": could not write " + in;
      return false;
    }
  }
  // A result left by an earlier run must not pass for the output of this one.
  std::remove(result.c_str());
  std::string log;
  const processresult_t r = I_RunProcess({glbsp, "-q", "-xp", in, "-o", result}, GLBSPTIMEOUTMS,
                                         [&log](std::string_view text) { log.append(text); });
  std::remove(in.c_str());
  if (!r.started) {
    error = "the node builder " + glbsp + " could not be started (install the glbsp package)";
    return false;
  }
  if (r.timedout || !r.exited || r.exitcode != 0) {
    error = mapname + ": the node builder " + glbsp +
            (r.timedout ? std::string(" took too long") : " failed with exit status " + std::to_string(r.exitcode)) +
            "\n" + log;
    std::remove(result.c_str());
    return false;
  }

  TWadReader reader;
  reader.OpenWadFile(result);
  const int32_t marker = reader.EntryIndex(mapname);
  if (marker < 0) {
    error = mapname + ": the node builder wrote no map of that name into " + result;
    std::remove(result.c_str());
    return false;
  }
  ZS_AddMarker(out, mapname);
  std::vector<uint8_t> lumps[10];
  for (int32_t i = 0; i < 10; i++) {
    const int32_t n = reader.EntryIndex(ZS_MAPLUMPS[i]);
    // A name not found gives a negative index, and a lump ahead of the marker is not this map's;
    // both leave the entry empty for the checks below.
    if (n > marker) reader.ReadEntry(n, lumps[i]);
  }
  // Where the builder left the reject table or the block map out, our own.
  if (lumps[8].empty()) lumps[8] = ZS_EmptyReject(int32_t(map.sectors.size() / 26));
  // Takes the builder's own vertexes and lines, not those of `map`, so that the block map fits the
  // lumps stored with it.
  if (lumps[9].empty()) lumps[9] = ZS_BuildBlockmap(lumps[3], lumps[1]);
  for (int32_t i = 0; i < 10; i++) {
    // Only REJECT (8) may stay empty.
    if (lumps[i].empty() && i != 8) {
      error = mapname + ": the node builder left the " + ZS_MAPLUMPS[i] + " lump empty";
      std::remove(result.c_str());
      return false;
    }
    ZS_AddLump(out, ZS_MAPLUMPS[i], lumps[i]);
  }
  // The GL nodes follow under their own marker.
  const int32_t glmarker = reader.EntryIndex("GL_" + mapname);
  if (glmarker < 0) {
    error = mapname + ": the node builder wrote no GL nodes";
    std::remove(result.c_str());
    return false;
  }
  ZS_AddMarker(out, "GL_" + mapname);
  for (int32_t n = glmarker + 1; n < reader.NumEntries(); n++) {
    const std::string name = reader.EntryName(n);
    // The first name without the prefix ends the GL lumps.
    if (name.rfind("GL_", 0) != 0) break;
    std::vector<uint8_t> data;
    reader.ReadEntry(n, data);
    if (data.empty())
      ZS_AddMarker(out, name);
    else
      ZS_AddLump(out, name, data);
  }
  reader.Close();
  std::remove(result.c_str());
  return true;
}
