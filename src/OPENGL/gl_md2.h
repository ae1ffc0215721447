// MD2 models: per-frame triangle corners read from an MD2 file, drawn from a
// display list per frame or blended between two frames vertex by vertex.
// Frames of further MD2 files may be appended (frame merging); frames are
// grouped by name (STAND01, STAND02 -> STAND).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "OPENGL/gl_modelbase.h"

inline constexpr int32_t MD2_MAGIC = 0x32504449;

// The setting gl_maxmodelmegabytes (in the configuration file's table): the
// most memory one MD2 model may take once decoded; a larger one is refused.
extern int32_t gl_maxmodelmegabytes;

struct md2framegroup_t {
  std::string name;  // upper case
  int32_t startframe = 0;
  int32_t endframe = 0;
};

class TMD2Model : public TBaseModel {
 public:
  // Loads the file and merges the listed files; every failure is fatal
  // (I_Error) and names the file. Offsets are in map units.
  TMD2Model(const std::string& name, float xoffset, float yoffset, float zoffset, float xscale, float yscale,
            float zscale, const std::vector<std::string>* framemerge);
  // From the file's bytes (no look-up); fatal on a bad file.
  TMD2Model(const std::string& name, const std::string& data, float xoffset, float yoffset, float zoffset,
            float xscale, float yscale, float zscale);
  ~TMD2Model() override;

  void Draw(int32_t frame1, int32_t frame2, float fraction) override;
  void DrawSimple(int32_t frame) override;

  bool MergeFrames(const TBaseModel* other);
  int32_t StartFrame(int32_t position) const;
  int32_t EndFrame(int32_t position) const;
  int32_t StartFrameByName(const std::string& name) const;
  int32_t EndFrameByName(const std::string& name) const;
  std::string FrameName(int32_t position) const;
  int32_t FrameNameIndex(const std::string& name) const;

  int32_t FrameCount() const { return framecount; }
  int32_t CornerCount() const { return cornercount; }
  int32_t GroupCount() const { return int32_t(groups.size()); }
  const float* Corners(int32_t frame) const { return frames[size_t(frame)].data(); }
  const float* TexCoords() const { return texcoords.data(); }
  const std::string& FileName() const { return filename; }
  uint32_t DisplayList(int32_t frame) const { return lists[size_t(frame)]; }

 private:
  void Parse(const std::string& data, float xoffset, float yoffset, float zoffset, float xscale, float yscale,
             float zscale);
  bool ValidFrame(int32_t frame) const { return frame >= 0 && frame < framecount; }

  int32_t framecount = 0;
  int32_t cornercount = 0;
  std::vector<md2framegroup_t> groups;
  std::vector<std::vector<float>> frames;  // per frame: cornercount x (x, y, z)
  std::vector<float> texcoords;            // cornercount x (s, t)
  std::vector<uint32_t> lists;
  std::string filename;
};

// The group name of an MD2 frame name: trimmed, upper case, without its last
// two characters when it ends in a digit, else without its last one.
std::string MD2_GroupName(const char name[16]);
