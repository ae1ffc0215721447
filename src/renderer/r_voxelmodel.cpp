// The software renderer's voxel models: the readers fill the renderer's
// voxel working grid through the shared parsers (resources/vx_voxelmodel.h)
// and hand it to the renderer's model builder.
#include <algorithm>
#include <string>

#include "Base/d_pelkor_lists.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "actordef/sc_voxeldefs.h"
#include "renderer/r_voxels.h"
#include "resources/vx_voxelmodel.h"

static_assert(VOXELMAXSIZE == VX_MAXEDGE, "the working grid holds the largest model of the files");

namespace {

// The renderer's working grid as a sink.
struct gridsink_t : voxelsink_t {
  uint8_t* grid;
  // Stays 0 until the parser calls Begin, so that Set rejects cells sent before it.
  int32_t N = 0;
  explicit gridsink_t(uint8_t* g) : grid(g) {}
  void Begin(int32_t n) override {
    N = n;
    R_VoxelClearBuffer(grid, n);
  }
  void Set(int32_t a, int32_t b, int32_t c, uint32_t color) override {
    // Cells outside the size given to Begin are dropped, as R_VoxelCell would address memory
    // outside that cube.
    if (a < 0 || b < 0 || c < 0 || a >= N || b >= N || c >= N) return;
    R_VoxelSetColor(R_VoxelCell(grid, a, b, c), color);
  }
};

using parser_t = bool (*)(std::string_view, const std::string&, voxelsink_t&, std::string_view);

// Reads, parses and builds in the one shared grid, so a load has to finish before the next begins.
// The parser fills the grid through the sink, and sink.N then gives the size for the later passes.
// The columns must be marked before R_VoxelBuildModel, which skips columns by their marks. Null is
// returned when a step fails; parse is called only when kvx is false.
voxelmodel_t* LoadWith(std::string_view name, fixed_t scale, bool kvx, parser_t parse, const char* reader,
                       bool hidden) {
  uint8_t* grid = R_VoxelGrid();
  if (!grid) {
    I_Warning("%s(): Voxel working memory is not allocated, %s not loaded\r\n", reader, std::string(name));
    return nullptr;
  }
  std::string data;
  if (!(kvx ? VX_ReadKVXFile(name, data) : VX_ReadVoxelFile(name, data))) return nullptr;
  gridsink_t sink(grid);
  const bool ok = kvx ? VX_ParseKVX(name, data, sink, reader, false) : parse(name, data, sink, reader);
  if (!ok) return nullptr;
  if (hidden) R_VoxelRemoveHiddenCells(grid, sink.N);
  R_VoxelMarkEmptyColumns(grid, sink.N);
  voxelmodel_t* frame = R_VoxelBuildModel(grid, sink.N, scale);
  if (!frame) I_Warning("%s(): File %s has too many slabs for a model\r\n", reader, std::string(name));
  return frame;
}

}  // namespace

voxelmodel_t* R_LoadPHVOX(std::string_view name, fixed_t, fixed_t scale) {
  return LoadWith(name, scale, false, VX_ParsePHVOX, "R_LoadPHVOX", true);
}
voxelmodel_t* R_LoadPHMESH(std::string_view name, fixed_t, fixed_t scale) {
  // The file holds only visible voxels: no hidden-cell pass.
  return LoadWith(name, scale, false, VX_ParsePHMESH, "R_LoadPHMESH", false);
}
voxelmodel_t* R_LoadKVX(std::string_view name, fixed_t, fixed_t scale) {
  // No parser is passed, since kvx makes LoadWith call VX_ParseKVX itself.
  return LoadWith(name, scale, true, nullptr, "R_LoadKVX", true);
}
voxelmodel_t* R_LoadVOX(std::string_view name, fixed_t, fixed_t scale) {
  return LoadWith(name, scale, false, VX_ParseVOX, "R_LoadVOX", true);
}

TVoxelModel::TVoxelModel(std::string_view name, fixed_t offset_, fixed_t scale_, uint32_t flags_, float, float)
    : frames(new TKPointerList), offset(offset_), scale(scale_), flags(flags_) {
  PrintFormat("  Found external voxel %s\r\n", std::string(name));
  // The extension picks the loader, and a name without one is read as KVX. If loading fails, the
  // model still exists but has no frame; R_DrawThingVoxel checks FrameCount for that before
  // drawing.
  const std::string ext = VX_FileExtension(name);
  voxelmodel_t* frame = nullptr;
  if (ext == ".PHMESH")
    frame = R_LoadPHMESH(name, offset, scale);
  else if (ext == ".PHVOX")
    frame = R_LoadPHVOX(name, offset, scale);
  else if (ext == ".KVX" || ext.empty())
    frame = R_LoadKVX(name, offset, scale);
  else if (ext == ".VOX")
    frame = R_LoadVOX(name, offset, scale);
  else
    I_Warning("TVoxelModel.Create(): Can not identify voxel type \"%s\"\r\n", std::string(name));
  if (frame) frames->Add(frame);
  for (int32_t i = 0; i < frames->Count(); i++)
    extent = std::max(extent, static_cast<voxelmodel_t*>(frames->Get(i))->radius);
}

TVoxelModel::~TVoxelModel() {
  // The list holds plain pointers, so the frames are freed one by one before the list itself.
  for (int32_t i = 0; i < frames->Count(); i++) R_VoxelFreeModel(static_cast<voxelmodel_t*>(frames->Get(i)));
  delete frames;
}

int32_t TVoxelModel::FrameCount() const { return frames->Count(); }
voxelmodel_t* TVoxelModel::Frame(int32_t index) const { return static_cast<voxelmodel_t*>(frames->Get(index)); }

void R_InstallVoxelModels() {
  // Hands the shared voxel code the callbacks for this renderer's models. What create makes is
  // released through destroy, whose delete also frees the frames, and extent reports the largest
  // frame radius.
  voxelmodelmaker_t maker;
  maker.create = [](std::string_view name, fixed_t offset, fixed_t scale, uint32_t flags, float unitoffset,
                    float unitscale) { return new TVoxelModel(name, offset, scale, flags, unitoffset, unitscale); };
  maker.extent = [](const TVoxelModel* model) { return model->extent; };
  maker.destroy = [](TVoxelModel* model) { delete model; };
  VX_SetVoxelModelMaker(maker);
}
