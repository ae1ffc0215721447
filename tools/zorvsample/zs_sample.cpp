/*
 * Collects every lump of the sample in memory, saves them as a WAD in a work folder, checks that
 * file and only then moves it to its final place. The animations and the engine's pack follow once
 * the WAD is there. Each step runs only if the one before it succeeded.
 */
#include "zs_sample.h"

#include <filesystem>

#include "resources/w_wadwriter.h"
#include "zs_check.h"
#include "zs_maps.h"
#include "zs_nodes.h"
#include "zs_system.h"

bool ZS_BuildSample(const std::string& glbsp, const std::string& workdir, samplelumps_t& lumps, std::string& error) {
  // The steps below only append, so their order is the order in the WAD.
  lumps.clear();
  ZS_AddColourTables(lumps);
  ZS_AddFonts(lumps);
  ZS_AddPictures(lumps);
  ZS_AddScreenPictures(lumps);
  ZS_AddTexturesAndFlats(lumps);
  ZS_AddSprites(lumps);
  ZS_AddSounds(lumps);
  ZS_AddMusic(lumps);
  ZS_AddDemos(lumps);
  ZS_AddParTimes(lumps);
  ZS_AddActordef(lumps);
  ZS_AddShowcase(lumps);
  for (const zsmapdef_t& map : ZS_SampleMaps()) {
    zsmaplumps_t binary;
    if (!ZS_BuildMapLumps(map, binary, error)) return false;
    if (!ZS_BuildNodes(map.name, binary, glbsp, workdir, lumps, error)) return false;
  }
  return true;
}

bool ZS_SaveLumps(const samplelumps_t& lumps, const std::string& filename) {
  TWadWriter writer;
  for (const zorvlump_t& l : lumps) {
    // A lump without data is a marker, such as a map's name.
    if (l.data.empty())
      writer.AddSeparator(l.name);
    else
      writer.AddData(l.name, l.data.data(), int32_t(l.data.size()));
  }
  return writer.SaveToFile(filename);
}

bool ZS_WriteSample(const std::string& filename, const std::string& glbsp, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Made absolute so that a bare file name also has a parent folder.
  const fs::path target = fs::absolute(filename, ec);
  // Lies beside the target, "a.wad" giving "a.wad.work", since a rename cannot cross file systems.
  const fs::path work = target.parent_path() / (target.filename().string() + ".work");
  fs::create_directories(work, ec);
  if (ec) {
    error = "could not make the folder " + work.string();
    return false;
  }
  // Written into the work folder and moved over the target once whole and
  // checked, so that a failed run never leaves a broken WAD for start-up to
  // find.
  const std::string temp = (work / "zorvsample.wad").string();
  samplelumps_t lumps;
  bool done = ZS_BuildSample(glbsp, work.string(), lumps, error);
  if (done) {
    done = ZS_SaveLumps(lumps, temp);
    if (!done) error = "could not write " + temp;
  }
  if (done) {
    const std::vector<std::string> problems = ZS_CheckWad(temp);
    if (!problems.empty()) {
      error.clear();
      for (const std::string& p : problems) error += p + "\n";
      done = false;
    }
  }
  if (done) {
    // Replaces an older WAD. If a later step fails, the new one stays although the result is
    // false.
    fs::rename(temp, target, ec);
    if (ec) {
      error = "could not move " + temp + " to " + target.string();
      done = false;
    }
  }
  // The animations the engine finds beside its data.
  if (done) done = ZS_WriteAnimations(target.parent_path().string(), error);
  // The engine's own pack, found in the programs' folder.
  if (done) {
    const fs::path pack = work / "Zorv3D.pk3";
    done = ZS_WriteSystemPack(pack.string(), error);
    if (done) {
      fs::rename(pack, target.parent_path() / "Zorv3D.pk3", ec);
      if (ec) {
        error = "could not move " + pack.string() + " beside " + target.string();
        done = false;
      }
    }
  }
  // Reached after success and failure alike; an error in clearing up does not change the result.
  fs::remove_all(work, ec);
  return done;
}
