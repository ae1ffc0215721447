/*
 * The recorders turn the current column or span into an item with a depth key and append it to the
 * list of its screen column (walls, sprites, voxels) or row (planes, sloped spans). A lookup scans
 * both lists of a pixel and keeps the greatest key, so drawing order matters only between equal
 * keys. The column recorders read dc_x, dc_yl and dc_yh, so they must run before those change.
 * R_ZBufferEndFrame comes last, as it empties what the lookups read.
 */
#include "renderer/r_zbuffer.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

#include "Base/c_cmds.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "Base/m_argv.h"
#include "Base/m_defaults.h"
#include "Base/m_misc.h"
#include "renderer/r_bsp.h"
#include "renderer/r_draw.h"
#include "renderer/r_dynamiclights.h"
#include "renderer/r_view.h"
#include "resources/i_video.h"

zbufferlist_t zbuffercolumns[ZBUFFERCOLUMNS];
zbufferlist_t zbufferrows[ZBUFFERROWS];

namespace {

// What a lookup returns in place of null. Items must exceed its key of 0 to win, so a plane span
// on the centre row is stored but never found.
const zbufferitem_t emptyitem{0, -1, 0, nullptr, nullptr, ZBUFFERKIND_WALL, INT_MAX};

std::string exportrequest;

// Capacity grows by four items: 0, 4, 8. The realloc may move the array, which ends the life of
// item pointers a lookup gave out. When it fails, the old array stays intact and Add drops the
// item.
zbufferitem_t* Append(zbufferlist_t& list) {
  if (list.count == list.capacity) {
    const int32_t capacity = list.capacity + 4;
    auto* items = static_cast<zbufferitem_t*>(std::realloc(list.items, size_t(capacity) * sizeof(zbufferitem_t)));
    if (!items) return nullptr;
    list.items = items;
    list.capacity = capacity;
  }
  return &list.items[list.count++];
}

void Add(zbufferlist_t& list, int32_t start, int32_t end, uint32_t key, const seg_t* seg, mobj_t* owner, int32_t kind,
         int32_t extra = INT_MAX) {
  if (zbufferitem_t* it = Append(list)) *it = {start, end, key, seg, owner, kind, extra};
}

zbufferlist_t* Column(int32_t x) { return x >= 0 && x < ZBUFFERCOLUMNS ? &zbuffercolumns[x] : nullptr; }
zbufferlist_t* Row(int32_t y) { return y >= 0 && y < ZBUFFERROWS ? &zbufferrows[y] : nullptr; }

// depth / rows is the inverse scale of a plane at that height and row distance, so these keys
// compare with those of R_ColumnDepthKey. Depth 64.0 (4194304) at 16 rows gives 262144, then 0.25,
// then a key of 16384. rows must not be 0.
uint32_t SpanKey(double depth, int32_t rows) {
  return uint32_t(int64_t(std::nearbyint(65536.0 / (depth / rows) * 65536.0)));
}

void Empty(zbufferlist_t* lists, int32_t count) {
  for (int32_t i = 0; i < count; i++) lists[i].count = 0;
}

}  // namespace

uint32_t R_ColumnDepthKey(fixed_t iscale) {
  if (iscale == 0) return 0xFFFFFFFFu;
  return uint32_t(int64_t(65536.0 / double(iscale) * 65536.0));
}

void R_InitZBuffer() {
  R_ShutDownZBuffer();
  C_AddCmd("ExportZBuffer, ZBufferExport", Cmd_ExportZBuffer);
}

void R_ShutDownZBuffer() {
  // Resetting to null and 0 lets a second call free nothing and lets Append start afresh.
  for (zbufferlist_t& l : zbuffercolumns) std::free(l.items), l = {};
  for (zbufferlist_t& l : zbufferrows) std::free(l.items), l = {};
}

void R_AddPlaneSpanToZBuffer(int32_t y, int32_t x1, int32_t x2, fixed_t depth, int32_t extra) {
  zbufferlist_t* row = Row(y);
  if (!row) return;
  const int32_t rows = std::abs(centery - y);
  // A level plane has no finite distance on the centre row; key 0 also avoids a division by 0
  // rows.
  Add(*row, x1, x2, rows == 0 ? 0 : SpanKey(double(depth), rows), nullptr, nullptr, ZBUFFERKIND_WALL, extra);
}

void R_AddSpanToZBuffer(int32_t y, int32_t x1, int32_t x2, double depth) {
  zbufferlist_t* row = Row(y);
  if (!row) return;
  const int32_t rows = std::abs(centery - y);
  // The row distance is held at 4 or more, so the centre row gets a real key too: depth 4194304
  // gives 4096 there.
  Add(*row, x1, x2, SpanKey(depth, rows < 4 ? 4 : rows), nullptr, nullptr, ZBUFFERKIND_WALL);
}

void R_AddWallColumnToZBuffer() {
  if (zbufferlist_t* col = Column(dc_x)) Add(*col, dc_yl, dc_yh, R_ColumnDepthKey(dc_iscale), curline, nullptr, 0);
}

void R_AddThingColumnToZBuffer(mobj_t* thing, uint32_t key) {
  if (zbufferlist_t* col = Column(dc_x)) Add(*col, dc_yl, dc_yh, key, nullptr, thing, ZBUFFERKIND_THING);
}

void R_AddThingColumnsToZBuffer(mobj_t* thing, uint32_t key) {
  const int32_t n = dc_batchcount > 0 ? dc_batchcount : 1;
  for (int32_t i = 0; i < n; i++)
    if (zbufferlist_t* col = Column(dc_x + i)) Add(*col, dc_yl, dc_yh, key, nullptr, thing, ZBUFFERKIND_THING);
}

void R_AddThingPixelToZBuffer(uint32_t key, int32_t column, int32_t row, mobj_t* thing) {
  if (zbufferlist_t* col = Column(column)) Add(*col, row, row, key, nullptr, thing, ZBUFFERKIND_THING);
}

// Keeps the lists short by folding a run into one of the last eight items, as long as they belong
// to the same thing. Given an item 10..20 of key 500, a run 21..25 of key 500 extends it to
// 10..25, a run 12..18 of key 400 is dropped as hidden, and a run 8..30 of key 600 replaces it. A
// run that fits no case is added.
void R_MergeVoxelColumnToZBuffer(uint32_t key, mobj_t* thing) {
  const int32_t n = dc_batchcount > 0 ? dc_batchcount : 1;
  const int32_t yl = dc_yl, yh = dc_yh;
  for (int32_t c = 0; c < n; c++) {
    zbufferlist_t* col = Column(dc_x + c);
    if (!col) continue;
    bool merged = false;
    for (int32_t i = col->count - 1; i >= 0 && i >= col->count - 8 && !merged; i--) {
      zbufferitem_t& it = col->items[i];
      if (it.seg || it.owner != thing) break;
      if (it.key == key && yl >= it.start && yl <= it.end + 1) {
        if (yh > it.end) it.end = yh;
        merged = true;
      } else if (it.key == key && yh >= it.start - 1 && yh <= it.end) {
        if (yl < it.start) it.start = yl;
        merged = true;
      } else if (key < it.key && it.start <= yl && yh <= it.end) {
        merged = true;
      } else if (key >= it.key && yl <= it.start && it.end <= yh) {
        it.start = yl, it.end = yh, it.key = key;
        merged = true;
      }
    }
    if (!merged) Add(*col, yl, yh, key, nullptr, thing, ZBUFFERKIND_THING);
  }
}

const zbufferitem_t* R_ZBufferAt(int32_t x, int32_t y) {
  const zbufferitem_t* best = &emptyitem;
  if (const zbufferlist_t* col = Column(x))
    for (int32_t i = 0; i < col->count; i++) {
      const zbufferitem_t& it = col->items[i];
      if (it.start <= y && y <= it.end && it.key > best->key) best = &it;
    }
  if (const zbufferlist_t* row = Row(y))
    for (int32_t i = 0; i < row->count; i++) {
      const zbufferitem_t& it = row->items[i];
      if (it.start <= x && x <= it.end && it.key > best->key) best = &it;
    }
  return best;
}

const zbufferitem_t* R_NearestZBufferItem(int32_t x, int32_t y) { return R_ZBufferAt(x, y); }

// Scans the column list once for all the rows, then tests each row's own list. values needs
// lastrow - firstrow + 1 entries; rows without a match keep the empty item, never null.
void R_ZBufferColumnNearest(uint32_t key, int32_t column, int32_t firstrow, const zbufferitem_t** values,
                            int32_t lastrow) {
  for (int32_t y = firstrow; y <= lastrow; y++) values[y - firstrow] = &emptyitem;
  const zbufferlist_t* col = Column(column);
  if (col)
    for (int32_t i = 0; i < col->count; i++) {
      const zbufferitem_t& it = col->items[i];
      if (it.key < key) continue;
      const int32_t a = it.start > firstrow ? it.start : firstrow, b = it.end < lastrow ? it.end : lastrow;
      for (int32_t y = a; y <= b; y++)
        if (it.key > values[y - firstrow]->key) values[y - firstrow] = &it;
    }
  for (int32_t y = firstrow; y <= lastrow; y++) {
    const zbufferlist_t* row = Row(y);
    if (!row) continue;
    for (int32_t i = 0; i < row->count; i++) {
      const zbufferitem_t& it = row->items[i];
      if (it.key >= key && it.start <= column && column <= it.end && it.key > values[y - firstrow]->key)
        values[y - firstrow] = &it;
    }
  }
}

bool R_WriteZBufferPng(const std::string& path) {
  const int32_t w = soft_screenwidth, h = soft_screenheight;
  if (w <= 0 || h <= 0) return false;
  std::vector<uint32_t> keys(size_t(w) * size_t(h));
  uint32_t k = 0;
  for (int32_t y = 0; y < h; y++)
    for (int32_t x = 0; x < w; x++) {
      const uint32_t key = R_ZBufferAt(x, y)->key;
      keys[size_t(y) * size_t(w) + size_t(x)] = key;
      if (key > k) k = key;
    }
  for (uint32_t& p : keys) {
    // The square root brightens far keys; k + 1 avoids a division by 0 on an empty frame and keeps
    // g below 255. With k at 65535, a key of 16384 gives sqrt(0.25) x 255, cut to 127.
    const uint32_t g = uint32_t(std::sqrt(double(p) / (double(k) + 1.0)) * 255.0);
    p = g << 16 | g << 8 | g;
  }
  return M_WritePNGPixels(path, keys, w, h);
}

void R_ZBufferEndFrame() {
  if (!exportrequest.empty()) {
    const std::string path = exportrequest;
    // Cleared before the write, so a failed export warns once and is not tried again next frame.
    exportrequest.clear();
    M_MakeScreenShotFolders();
    if (!R_WriteZBufferPng(path)) I_Warning("ExportZBuffer: could not write " + path + "\r\n");
  }
  Empty(zbuffercolumns, ZBUFFERCOLUMNS);
  Empty(zbufferrows, ZBUFFERROWS);
}

std::string R_ZBufferExportRequest() { return exportrequest; }

bool R_ZBufferNeeded() { return R_NumDynamicLights() > 0 || !exportrequest.empty(); }

void Cmd_ExportZBuffer(const std::string& parm, const std::string&) {
  if (parm.empty()) {
    PrintText("Please specify the PNG filename to save zbuffer\r\n");
    return;
  }
  // Only a plain file name, written among the screenshots: a console
  // command from a data file must not choose where a file goes.
  if (parm.find_first_of("/\\:") != std::string::npos || parm == "." || parm == "..") {
    I_Warning("ExportZBuffer: \"" + parm + "\" is not a plain file name; nothing written\r\n");
    return;
  }
  std::string name = parm;
  if (name.size() < 4 || strcasecmp(name.c_str() + name.size() - 4, ".png") != 0) name += ".png";
  // Nothing is written yet: R_ZBufferEndFrame does that, and another command before then replaces
  // the name.
  exportrequest = M_WritableFileName("DATA\\SCREENSHOTS\\" + name);
}
