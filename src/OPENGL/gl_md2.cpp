/*
 * Decodes an MD2 model and draws its frames, singly or blended. Parse checks the counts, offsets
 * and indices it uses against the data, then unpacks each frame into its own array of triangle
 * corners, all in the same corner order as the one shared texture coordinate array. That common
 * order lets Draw blend two frames index by index and lets MergeFrames append the frames of
 * another model with the same corner count. A single frame is compiled into a display list when
 * first drawn, so frames and lists must keep equal lengths.
 */
#include "OPENGL/gl_md2.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "OPENGL/gl_api.h"

namespace {

// Builds the value from little-endian bytes, whatever the machine's own order. The uint8_t casts
// stop a signed char from spreading its sign bit. Nothing here checks the position, so callers
// must have checked the range first.
int32_t ReadInt(const std::string& d, size_t pos) {
  return int32_t(uint32_t(uint8_t(d[pos])) | uint32_t(uint8_t(d[pos + 1])) << 8 |
                 uint32_t(uint8_t(d[pos + 2])) << 16 | uint32_t(uint8_t(d[pos + 3])) << 24);
}
int16_t ReadShort(const std::string& d, size_t pos) { return int16_t(uint8_t(d[pos]) | uint8_t(d[pos + 1]) << 8); }
float ReadFloat(const std::string& d, size_t pos) {
  // Copying the bits with memcpy avoids reading an integer through a float pointer.
  const uint32_t u = uint32_t(ReadInt(d, pos));
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

// Never returns, so code after a failed check in Parse can rely on the checked condition.
[[noreturn]] void Bad(const std::string& name, const std::string& what) {
  I_Error(FormatText("TMD2Model.Create(): Invalid MD2 model %s: %s", name, what));
}

constexpr size_t HEADERSIZE = 68;

// The memory a model of that many frames and triangles holds once decoded:
// per frame three points a corner, and once the texture coordinates and the
// corners' vertex numbers.
int64_t DecodedBytes(int64_t frames, int64_t triangles) { return (frames + 1) * 9 * triangles * int64_t(sizeof(float)); }

// Example: 200 frames of 1000 triangles take 201 * 9 * 1000 * 4 = 7236000 bytes, just under 7 MB.
// A limit below 1 counts as 1 MB. Parse calls this after checking the counts against the file
// size, which keeps the product within 64 bits.
void CheckDecodedSize(const std::string& name, int64_t frames, int64_t triangles) {
  const int32_t megabytes = std::max(gl_maxmodelmegabytes, 1);
  const int64_t decoded = DecodedBytes(frames, triangles);
  if (decoded > int64_t(megabytes) << 20)
    Bad(name, FormatText("%d frames of %d triangles take %d MB, more than gl_maxmodelmegabytes (%d MB)",
                         int32_t(frames), int32_t(triangles), int32_t(std::min<int64_t>(decoded >> 20, INT32_MAX)),
                         megabytes));
}

}  // namespace

// Turns a frame name into the name of its animation group. The field need not end in a zero byte,
// so the scan stops at 16. Blanks and control characters are trimmed from both ends before the
// number is cut off.
std::string MD2_GroupName(const char name[16]) {
  size_t n = 0;
  while (n < 16 && name[n] != 0) n++;
  std::string s(name, n);
  size_t a = 0, b = s.size();
  while (a < b && uint8_t(s[a]) < 33) a++;
  while (b > a && uint8_t(s[b - 1]) < 33) b--;
  s = UpperCaseText(s.substr(a, b - a));
  // A name that trims to nothing stays the empty group.
  if (s.empty()) return s;
  const char last = s.back();
  // A final digit removes two characters, anything else removes one: "stand01" gives "STAND",
  // "run1" gives "RU" and "polea" gives "POLE". A lone digit leaves the empty name.
  if (last >= '0' && last <= '9')
    s.erase(s.size() >= 2 ? s.size() - 2 : 0);
  else
    s.pop_back();
  return s;
}

TMD2Model::TMD2Model(const std::string& name, float xoffset, float yoffset, float zoffset, float xscale,
                     float yscale, float zscale, const std::vector<std::string>* framemerge)
    : filename(name) {
  PrintText(FormatText("  Found external model %s\r\n", name));
  std::string data;
  if (!GL_ReadModelFile(name, data)) I_Error(FormatText("TMD2Model.Create(): Can not find model %s!", name));
  Parse(data, xoffset, yoffset, zoffset, xscale, yscale, zscale);
  if (framemerge)
    for (const std::string& other : *framemerge) {
      // The other model gets the same offsets and scales, so its corners land in the same space.
      // It passes no merge list, so merging goes one level deep. It has drawn nothing, so its
      // destructor has no display lists to delete.
      TMD2Model m(other, xoffset, yoffset, zoffset, xscale, yscale, zscale, nullptr);
      // The limit applies to the combined frames and is tested before they are copied. Models with
      // differing corner counts skip it because MergeFrames refuses them anyway.
      if (m.cornercount == cornercount) CheckDecodedSize(filename, int64_t(framecount) + m.framecount, cornercount / 3);
      if (!MergeFrames(&m))
        I_Error(FormatText("TMD2Model.MergeFrames(): Can not merge model \"%s\" into model \"%s\"", other, name));
    }
}

TMD2Model::TMD2Model(const std::string& name, const std::string& data, float xoffset, float yoffset, float zoffset,
                     float xscale, float yscale, float zscale)
    : filename(name) {
  Parse(data, xoffset, yoffset, zoffset, xscale, yscale, zscale);
}

// Only frames that were drawn own a list; 0 marks the others. The pointer test covers GL entry
// points that are not loaded.
TMD2Model::~TMD2Model() {
  for (uint32_t l : lists)
    if (l != 0 && gl.DeleteLists) gl.DeleteLists(l, 1);
}

void TMD2Model::Parse(const std::string& d, float xoffset, float yoffset, float zoffset, float xscale,
                      float yscale, float zscale) {
  // Offsets and scales arrive in map units and are divided by 128 to give GL units.
  xoffset /= 128, yoffset /= 128, zoffset /= 128;
  xscale /= 128, yscale /= 128, zscale /= 128;
  if (d.size() < HEADERSIZE) Bad(filename, FormatText("the file is %d bytes, shorter than its header", int32_t(d.size())));
  int32_t h[17];
  for (int i = 0; i < 17; i++) h[i] = ReadInt(d, size_t(i) * 4);
  if (h[0] != MD2_MAGIC) I_Error(FormatText("TMD2Model.Create(): Invalid MD2 model magic (%d)!", h[0]));
  const int32_t skinwidth = h[2], skinheight = h[3], framesize = h[4];
  const int32_t numverts = h[6], numst = h[7], numtris = h[8], numframes = h[10], ofsst = h[12];
  const int64_t size = int64_t(d.size());
  if (skinwidth <= 0 || skinheight <= 0)
    Bad(filename, FormatText("skin size %dx%d", skinwidth, skinheight));
  if (numverts < 0 || numst < 0 || numtris < 0 || numframes < 0)
    Bad(filename, FormatText("negative counts (%d vertices, %d texture coordinates, %d triangles, %d frames)",
                             numverts, numst, numtris, numframes));
  if (ofsst < int32_t(HEADERSIZE) || ofsst > size) Bad(filename, FormatText("texture coordinates at offset %d", ofsst));
  // Triangles are read right behind the texture coordinates (4 bytes each) and frames right behind
  // the triangles (12 bytes each). The sums use 64 bits so that large counts cannot wrap past the
  // size checks.
  const int64_t trisat = int64_t(ofsst) + int64_t(numst) * 4;
  const int64_t framesat = trisat + int64_t(numtris) * 12;
  if (framesat > size) Bad(filename, "texture coordinates or triangles reach past the end of the file");
  // A frame starts with 40 bytes: three scale floats, three translate floats and a 16-byte name.
  // Each vertex adds 4 bytes.
  if (numframes > 0 && int64_t(framesize) < 40 + int64_t(numverts) * 4)
    Bad(filename, FormatText("frame size %d too small for %d vertices", framesize, numverts));
  if (framesat + int64_t(numframes) * int64_t(framesize) > size)
    Bad(filename, FormatText("%d frames of %d bytes reach past the end of the file", numframes, framesize));

  // Each count is bounded by the file, their product is not: a small file of
  // many frames and many triangles would decode to gigabytes.
  CheckDecodedSize(filename, numframes, numtris);

  framecount = numframes;
  cornercount = 3 * numtris;
  // Triangle corners in reverse winding, with their texture coordinates.
  std::vector<int32_t> cornervertex(static_cast<size_t>(cornercount));
  texcoords.assign(size_t(cornercount) * 2, 0.0f);
  for (int32_t t = 0; t < numtris; t++) {
    const size_t at = size_t(trisat) + size_t(t) * 12;
    for (int k = 0; k < 3; k++) {
      // Corner k is taken from file corner 2 - k, which turns the winding around; the vertex and
      // texture indices must be swapped together.
      const int32_t src = 2 - k;
      const int32_t v = ReadShort(d, at + size_t(src) * 2);
      const int32_t st = ReadShort(d, at + 6 + size_t(src) * 2);
      // Indices are read as signed 16-bit values, so one above 32767 comes out negative and is
      // refused here. This check is what makes the later lookups in verts valid.
      if (v < 0 || v >= numverts) Bad(filename, FormatText("triangle %d names vertex %d of %d", t, v, numverts));
      if (st < 0 || st >= numst)
        Bad(filename, FormatText("triangle %d names texture coordinate %d of %d", t, st, numst));
      const size_t c = size_t(t) * 3 + size_t(k);
      cornervertex[c] = v;
      // Texel positions become fractions of the skin: 64 on a skin 256 wide gives 0.25.
      texcoords[c * 2] = float(ReadShort(d, size_t(ofsst) + size_t(st) * 4)) / float(skinwidth);
      texcoords[c * 2 + 1] = float(ReadShort(d, size_t(ofsst) + size_t(st) * 4 + 2)) / float(skinheight);
    }
  }
  frames.assign(size_t(numframes), {});
  std::unordered_map<std::string, size_t> groupat;
  // Only the frames bound the vertex count: without frames, no memory for it.
  std::vector<float> verts(numframes > 0 ? size_t(numverts) * 3 : 0);
  for (int32_t f = 0; f < numframes; f++) {
    const size_t at = size_t(framesat) + size_t(f) * size_t(framesize);
    float scale[3], translate[3];
    for (int k = 0; k < 3; k++) {
      scale[k] = ReadFloat(d, at + size_t(k) * 4);
      translate[k] = ReadFloat(d, at + 12 + size_t(k) * 4);
    }
    char name[16];
    std::memcpy(name, d.data() + at + 24, 16);
    const std::string group = MD2_GroupName(name);
    // The first frame of a name opens a group and later ones move its end. A group is one span, so
    // if its name returns after other groups, the span covers their frames too.
    const auto [it, added] = groupat.try_emplace(group, groups.size());
    if (added)
      groups.push_back({group, f, f});
    else
      groups[it->second].endframe = f;
    const float ms[3] = {xscale, yscale, zscale}, mo[3] = {xoffset, yoffset, zoffset};
    for (int32_t v = 0; v < numverts; v++)
      for (int k = 0; k < 3; k++) {
        // Positions are stored as bytes and unpacked with the frame's own scale and translation,
        // then the model's. Byte 100 with scale 0.5 and translation -20 gives 30; with a model
        // scale of 1, already divided by 128, that is 0.234375. The fourth byte of a vertex is not
        // used.
        const float b = float(uint8_t(d[at + 40 + size_t(v) * 4 + size_t(k)]));
        verts[size_t(v) * 3 + size_t(k)] = (b * scale[k] + translate[k]) * ms[k] + mo[k];
      }
    std::vector<float>& out = frames[size_t(f)];
    out.resize(size_t(cornercount) * 3);
    for (int32_t c = 0; c < cornercount; c++) {
      const float* p = &verts[size_t(cornervertex[size_t(c)]) * 3];
      // The file's y, z (up) and x become GL's first, second and third axes.
      out[size_t(c) * 3] = p[1];
      out[size_t(c) * 3 + 1] = p[2];
      out[size_t(c) * 3 + 2] = p[0];
    }
  }
  // Zero means not compiled yet; DrawSimple fills the entry in.
  lists.assign(size_t(numframes), 0);
}

// Appends copies of the other model's frames and shifts its groups behind this model's: with 40
// frames here, a group 0 to 5 becomes 40 to 45. Only the corner count is compared, and this
// model's texture coordinates serve the added frames too. On false nothing has changed.
bool TMD2Model::MergeFrames(const TBaseModel* other) {
  const auto* o = dynamic_cast<const TMD2Model*>(other);
  if (!o || o->cornercount != cornercount) return false;
  const int32_t n = framecount;
  for (const md2framegroup_t& g : o->groups) groups.push_back({g.name, g.startframe + n, g.endframe + n});
  for (int32_t k = 0; k < o->framecount; k++) {
    frames.push_back(o->frames[size_t(k)]);
    // The new frames start without a list, since a list compiled by the other model is deleted
    // with it.
    lists.push_back(0);
  }
  framecount += o->framecount;
  return true;
}

int32_t TMD2Model::StartFrame(int32_t position) const {
  return position >= 0 && position < GroupCount() ? groups[size_t(position)].startframe : -1;
}
int32_t TMD2Model::EndFrame(int32_t position) const {
  return position >= 0 && position < GroupCount() ? groups[size_t(position)].endframe : -1;
}
// Group names are stored in upper case, so the search ignores case. It expects the name without
// its frame number. If merged models share a name, the first group wins.
int32_t TMD2Model::FrameNameIndex(const std::string& name) const {
  const std::string upper = UpperCaseText(name);
  for (size_t i = 0; i < groups.size(); i++)
    if (groups[i].name == upper) return int32_t(i);
  return -1;
}
// An unknown name gives index -1, which StartFrame in turn answers with -1.
int32_t TMD2Model::StartFrameByName(const std::string& name) const { return StartFrame(FrameNameIndex(name)); }
int32_t TMD2Model::EndFrameByName(const std::string& name) const { return EndFrame(FrameNameIndex(name)); }
std::string TMD2Model::FrameName(int32_t position) const {
  return position >= 0 && position < GroupCount() ? groups[size_t(position)].name : std::string();
}

void TMD2Model::DrawSimple(int32_t frame) {
  // Frames outside the model draw nothing.
  if (!ValidFrame(frame)) return;
  uint32_t& list = lists[size_t(frame)];
  if (list != 0) {
    gl.CallList(list);
    return;
  }
  list = gl.GenLists(1);
  // Compiles and draws in one pass, so the first call shows the frame as well. Later calls only
  // replay the list, so changes to the frame's corners after this would not be seen.
  gl.NewList(list, GL_COMPILE_AND_EXECUTE);
  gl.Begin(GL_TRIANGLES);
  const float* p = frames[size_t(frame)].data();
  for (int32_t c = 0; c < cornercount; c++) {
    gl.TexCoord2f(texcoords[size_t(c) * 2], texcoords[size_t(c) * 2 + 1]);
    gl.Vertex3fv(p + size_t(c) * 3);
  }
  gl.End();
  gl.EndList();
}

void TMD2Model::Draw(int32_t frame1, int32_t frame2, float fraction) {
  // Close to either end the blend is replaced by one whole frame, which can use its display list.
  // A negative frame2 means there is nothing to blend towards.
  if (frame1 == frame2 || frame2 < 0 || fraction < 0.01f) {
    DrawSimple(frame1);
    return;
  }
  if (fraction > 0.99f) {
    DrawSimple(frame2);
    return;
  }
  if (!ValidFrame(frame1) || !ValidFrame(frame2)) {
    // With one valid frame that one is drawn unblended; with none, DrawSimple rejects frame2 and
    // nothing is drawn.
    DrawSimple(ValidFrame(frame1) ? frame1 : frame2);
    return;
  }
  const float* a = frames[size_t(frame1)].data();
  const float* b = frames[size_t(frame2)].data();
  // The weights add up to 1: at fraction 0.25, coordinates 1.0 and 2.0 give 0.75 + 0.5 = 1.25. The
  // result changes with the fraction, so it is sent directly and not kept in a list.
  const float w = 1.0f - fraction;
  gl.Begin(GL_TRIANGLES);
  for (int32_t c = 0; c < cornercount; c++) {
    const size_t i = size_t(c) * 3;
    gl.TexCoord2fv(&texcoords[size_t(c) * 2]);
    gl.Vertex3f(w * a[i] + fraction * b[i], w * a[i + 1] + fraction * b[i + 1], w * a[i + 2] + fraction * b[i + 2]);
  }
  gl.End();
}
