#include "zs_sample.h"

#include <cstdio>
#include <filesystem>

#include "resources/w_wadwriter.h"
#include "zs_check.h"
#include "zs_maps.h"
#include "zs_nodes.h"

bool ZS_BuildSample(const std::string& glbsp, const std::string& workdir, samplelumps_t& lumps, std::string& error) {
  lumps.clear();
  ZS_AddColourTables(lumps);
  ZS_AddFonts(lumps);
  ZS_AddPictures(lumps);
  ZS_AddTexturesAndFlats(lumps);
  ZS_AddSprites(lumps);
  ZS_AddSounds(lumps);
  ZS_AddMusic(lumps);
  ZS_AddActordef(lumps);
  for (const zsmapdef_t& map : ZS_SampleMaps()) {
    zsmaplumps_t binary;
    if (!ZS_BuildMapLumps(map, binary, error)) return false;
    if (!ZS_BuildNodes(map.name, binary, glbsp, workdir, lumps, error)) return false;
  }
  return true;
}

bool ZS_WriteSample(const std::string& filename, const std::string& glbsp, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path target = fs::absolute(filename, ec);
  const fs::path work = target.parent_path() / (target.filename().string() + ".work");
  fs::create_directories(work, ec);
  if (ec) {
    error = "could not make the folder " + work.string();
    return false;
  }
  samplelumps_t lumps;
  const bool built = ZS_BuildSample(glbsp, work.string(), lumps, error);
  fs::remove_all(work, ec);
  if (!built) return false;

  // Written beside the target and moved over it once whole and checked, so
  // that a failed run never leaves a broken WAD for start-up to find.
  const std::string temp = target.string() + ".new";
  TWadWriter writer;
  for (const zorvlump_t& l : lumps) {
    if (l.data.empty())
      writer.AddSeparator(l.name);
    else
      writer.AddData(l.name, l.data.data(), int32_t(l.data.size()));
  }
  if (!writer.SaveToFile(temp)) {
    error = "could not write " + temp;
    return false;
  }
  const std::vector<std::string> problems = ZS_CheckWad(temp);
  if (!problems.empty()) {
    error.clear();
    for (const std::string& p : problems) error += p + "\n";
    std::remove(temp.c_str());
    return false;
  }
  fs::rename(temp, target, ec);
  if (ec) {
    error = "could not move " + temp + " to " + target.string();
    std::remove(temp.c_str());
    return false;
  }
  return true;
}
