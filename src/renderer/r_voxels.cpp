/*
 * Turns a cubic grid of coloured cells into voxel models ready for drawing. A loader gets the
 * shared grid from R_VoxelGrid, clears and fills it, may have enclosed cells emptied, and has the
 * empty columns marked. R_VoxelBuildModel then reads colours and marks and packs each column into
 * vertical slabs, at full size and at cells two and three times as coarse, so the marks must be up
 * to date before a build. The model lives in zone memory and does not refer to the grid, which can
 * be reused at once; R_VoxelFreeModel releases it.
 */
#include "renderer/r_voxels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "Base/i_io.h"
#include "Base/m_defaults.h"
#include "Base/mt_utils.h"
#include "Base/z_zone.h"
#include "renderer/r_palettetable.h"
#include "resources/v_palette.h"

uint8_t* voxelbuffer = nullptr;

namespace {
bool voxelbufferonuse = false;  // R_VoxelGrid allocates the working memory
}  // namespace

uint8_t* R_VoxelGrid() {
  // Allocates on the first request, but only after R_AllocVoxelBufferOnUse; without that or an
  // earlier allocation the caller gets null. The grid starts behind a scratch area of
  // VOXELSCRATCHSIZE bytes, so the returned pointer must not be passed to free.
  if (!voxelbuffer && voxelbufferonuse) R_AllocVoxelBuffer();
  return voxelbuffer ? voxelbuffer + VOXELSCRATCHSIZE : nullptr;
}

void R_AllocVoxelBufferOnUse() { voxelbufferonuse = true; }

void R_AllocVoxelBuffer() {
  if (voxelbuffer) return;
  // Left uncleared: every reader clears the part of the grid it uses.
  voxelbuffer = static_cast<uint8_t*>(std::malloc(size_t(VOXELWORKSIZE)));
  if (!voxelbuffer) I_Error("R_InitVoxels(): Can not allocate %d bytes of voxel working memory", VOXELWORKSIZE);
}

void R_FreeVoxelBuffer() {
  std::free(voxelbuffer);
  voxelbuffer = nullptr;
  // Also withdraws the permission to allocate, so R_VoxelGrid returns null until one of the two
  // allocation calls is made again.
  voxelbufferonuse = false;
}

namespace {

bool UsePool(int32_t N) { return usemultithread && N >= 32 && MT_PoolActive(); }

// One x range of a grid pass.
struct voxelpass_t {
  uint8_t* grid;
  int32_t N;
  int32_t first, last;  // inclusive
};

// The four x ranges of a pass over first..last: with q = N / 4 and
// h = N / 2, first..q, q+1..h, h+1..q+h, q+h+1..last.
void SplitPass(uint8_t* grid, int32_t N, int32_t first, int32_t last, voxelpass_t parts[4]) {
  const int32_t q = N / 4, h = N / 2;
  // For N 64 and the range 1..62 this gives 1..16, 17..32, 33..48 and 49..62.
  parts[0] = {grid, N, first, q};
  parts[1] = {grid, N, q + 1, h};
  parts[2] = {grid, N, h + 1, q + h};
  parts[3] = {grid, N, q + h + 1, last};
}

bool Filled(uint8_t* grid, int32_t x, int32_t y, int32_t z) {
  return R_VoxelGetColor(R_VoxelCell(grid, x, y, z)) != 0;
}

// Flags filled cells whose six neighbours are all filled. It changes no colour: an emptied cell
// would make its neighbours look exposed, and with four jobs the outcome would depend on their
// timing. y and z stay off the outer layer, where a neighbour would lie outside the cube; the
// caller limits x the same way.
void MarkHidden(const voxelpass_t& p) {
  const int32_t n = p.N;
  for (int32_t x = p.first; x <= p.last; x++)
    for (int32_t y = 1; y <= n - 2; y++)
      for (int32_t z = 1; z <= n - 2; z++) {
        uint8_t* c = R_VoxelCell(p.grid, x, y, z);
        if (R_VoxelGetColor(c) == 0) continue;
        if (Filled(p.grid, x - 1, y, z) && Filled(p.grid, x + 1, y, z) && Filled(p.grid, x, y - 1, z) &&
            Filled(p.grid, x, y + 1, z) && Filled(p.grid, x, y, z - 1) && Filled(p.grid, x, y, z + 1))
          R_VoxelFlag(c) = 1;
      }
}

void EmptyMarked(const voxelpass_t& p) {
  const int32_t n = p.N;
  for (int32_t x = p.first; x <= p.last; x++)
    for (int32_t y = 1; y <= n - 2; y++)
      for (int32_t z = 1; z <= n - 2; z++) {
        uint8_t* c = R_VoxelCell(p.grid, x, y, z);
        if (R_VoxelFlag(c)) {
          R_VoxelSetColor(c, 0);
          R_VoxelFlag(c) = 0;
        }
      }
}

void MarkColumns(const voxelpass_t& p) {
  for (int32_t x = p.first; x <= p.last; x++)
    for (int32_t z = 0; z < p.N; z++) {
      bool empty = true;
      for (int32_t y = 0; y < p.N && empty; y++) empty = !Filled(p.grid, x, y, z);
      R_VoxelColumnMark(p.grid, x, z) = empty ? 1 : 0;
    }
}

int32_t MarkHiddenJob(void* p) {
  MarkHidden(*static_cast<voxelpass_t*>(p));
  return 0;
}
int32_t EmptyMarkedJob(void* p) {
  EmptyMarked(*static_cast<voxelpass_t*>(p));
  return 0;
}
int32_t MarkColumnsJob(void* p) {
  MarkColumns(*static_cast<voxelpass_t*>(p));
  return 0;
}

}  // namespace

void R_VoxelClearBuffer(uint8_t* grid, int32_t N) {
  if (!grid || N <= 0) return;
  if (N >= VOXELMAXSIZE) {
    MT_MemZero(grid, VOXELGRIDSIZE);
    return;
  }
  // Rows start at y = -1, so the N cells in front of row 0 are cleared as well.
  for (int32_t x = 0; x < N; x++)
    for (int32_t y = -1; y < N; y++) std::memset(R_VoxelCell(grid, x, y, 0), 0, size_t(N) * VOXELCELLSIZE);
}

void R_VoxelRemoveHiddenCells(uint8_t* grid, int32_t N) {
  if (!grid || N < 3 || N > VOXELMAXSIZE) return;
  if (UsePool(N)) {
    voxelpass_t parts[4];
    SplitPass(grid, N, 1, N - 2, parts);
    // Marking has to be complete in all four ranges before emptying starts, since a cell at a
    // range border looks at its neighbour in the next range. Both calls also rely on MT_Execute
    // waiting for its jobs, as parts is on the stack.
    MT_Execute(MarkHiddenJob, &parts[0], &parts[1], &parts[2], &parts[3]);
    MT_Execute(EmptyMarkedJob, &parts[0], &parts[1], &parts[2], &parts[3]);
    return;
  }
  const voxelpass_t all{grid, N, 1, N - 2};
  MarkHidden(all);
  EmptyMarked(all);
}

void R_VoxelMarkEmptyColumns(uint8_t* grid, int32_t N) {
  if (!grid || N <= 0 || N > VOXELMAXSIZE) return;
  if (UsePool(N)) {
    voxelpass_t parts[4];
    SplitPass(grid, N, 0, N - 1, parts);
    MT_Execute(MarkColumnsJob, &parts[0], &parts[1], &parts[2], &parts[3]);
    return;
  }
  MarkColumns({grid, N, 0, N - 1});
}

namespace {

uint8_t NearestIndex(uint32_t color) {
  return uint8_t(V_FindNearestColor(R_GetPaletteTable32(), color & 0xFFFFFF, 1, 255));
}

// The rounded per-channel average of the non-empty colours, 0 when none.
uint32_t AverageColor(const uint32_t* colors, int32_t count) {
  int64_t r = 0, g = 0, b = 0;
  int32_t n = 0;
  for (int32_t i = 0; i < count; i++) {
    const uint32_t c = colors[i];
    if (c == 0) continue;
    r += c >> 16 & 0xFF;
    g += c >> 8 & 0xFF;
    b += c & 0xFF;
    n++;
  }
  if (n == 0) return 0;
  auto avg = [n](int64_t s) {
    // Empty cells do not darken the result: reds of 10 and 13 beside an empty cell give 23 / 2 =
    // 11.5, rounded to 12.
    const long v = std::lrint(double(s) / n);
    return uint32_t(std::clamp<long>(v, 0, 255));
  };
  return avg(r) << 16 | avg(g) << 8 | avg(b);
}

// The slabs of one column of n cells at divisor b, in a list of the model's
// slab records (linked later, once the records stop moving).
struct columnslab_t {
  // Counted in full-size cells from the top of the grid, at reduced levels too.
  int32_t start, length;
  uint8_t index;
  uint32_t color;
};

std::vector<columnslab_t> BuildColumn(const uint32_t* cells, int32_t n, int32_t b) {
  std::vector<uint32_t> groups;
  if (b <= 1) {
    groups.assign(cells, cells + n);
  } else {
    // The last group takes the remainder: 32 cells at divisor 3 make ten groups, the last
    // averaging cells 27 to 31.
    const int32_t count = n / b;
    for (int32_t g = 0; g < count; g++) {
      const int32_t first = g * b;
      const int32_t last = g == count - 1 ? n : first + b;
      groups.push_back(AverageColor(cells + first, last - first));
    }
  }
  std::vector<columnslab_t> slabs;
  const int32_t count = int32_t(groups.size());
  for (int32_t i = 0; i < count;) {
    if (groups[size_t(i)] == 0) {
      i++;
      continue;
    }
    // Neighbouring groups join when they share the nearest palette index, and the slab keeps the
    // colour of its first group. At divisor 2, groups with index 5, 5, empty and 7 become a slab
    // at 0 of length 4 and one at 6 of length 2.
    const uint8_t index = NearestIndex(groups[size_t(i)]);
    int32_t j = i + 1;
    while (j < count && groups[size_t(j)] != 0 && NearestIndex(groups[size_t(j)]) == index) j++;
    slabs.push_back({b * i, b * (j - i), index, groups[size_t(i)]});
    i = j;
  }
  return slabs;
}

struct pendingcolumn_t {
  int32_t cx, cz;
  std::vector<columnslab_t> slabs;
};

angle_t ColumnAngle(fixed_t dx, fixed_t dz) {
  // Measured from the +z axis towards +x, with half a turn as 2^31: (0, 1) gives 0, (1, 0) gives
  // 0x40000000, and (-1, 0) wraps to 0xC0000000.
  const double a = std::atan2(double(dx), double(dz)) * 2147483648.0 / M_PI;
  return angle_t(uint32_t(int64_t(std::nearbyint(a))));
}

// Lays the columns of one level out in zone blocks.
// The slab records of one level must fit one zone block.
bool MipFits(const std::vector<pendingcolumn_t>& pending) {
  size_t total = 0;
  for (const auto& c : pending) total += c.slabs.size();
  return total * sizeof(voxelslab_t) <= size_t(INT32_MAX);
}

void FinishMip(voxelmip_t& mip, std::vector<pendingcolumn_t>& pending, int32_t N, fixed_t unit, int32_t divisor) {
  mip = {};
  mip.divisor = divisor;
  mip.numcolumns = int32_t(pending.size());
  if (mip.numcolumns == 0) return;
  size_t total = 0;
  for (const auto& c : pending) total += c.slabs.size();
  // The slabs of the level share one block, which starts at columns[0]. FreeMip relies on that to
  // free it, and the next pointers lead from record to record inside it.
  auto* slabs = static_cast<voxelslab_t*>(Z_Malloc(int32_t(total * sizeof(voxelslab_t)), ZT_STATIC, nullptr));
  mip.columns = static_cast<voxelslab_t**>(Z_Malloc(mip.numcolumns * int32_t(sizeof(voxelslab_t*)), ZT_STATIC, nullptr));
  voxelslab_t* s = slabs;
  for (int32_t i = 0; i < mip.numcolumns; i++) {
    const pendingcolumn_t& c = pending[size_t(i)];
    mip.columns[i] = s;
    uint16_t maxlength = 0;
    for (const auto& cs : c.slabs) maxlength = std::max<uint16_t>(maxlength, uint16_t(cs.length));
    const fixed_t dx = c.cx * unit, dz = c.cz * unit;
    const angle_t angle = ColumnAngle(dx, dz);
    const size_t n = c.slabs.size();
    for (size_t k = 0; k < n; k++) {
      const columnslab_t& cs = c.slabs[k];
      voxelslab_t& v = s[k];
      v = {};
      v.dx = dx;
      v.dz = dz;
      v.cx = c.cx;
      v.cz = c.cz;
      v.unit = unit;
      v.start = cs.start;
      v.startfrac = cs.start * FRACUNIT;
      v.length = cs.length;
      v.lengthfrac = cs.length * FRACUNIT;
      v.height = N * FRACUNIT;
      // Heights run up from the grid's bottom while start counts down from its top: with N 64,
      // start 10 gives a top of 54.
      v.top = v.height - v.startfrac;
      v.angle = angle;
      v.index = cs.index;
      v.color = cs.color;
      // A side is open when no slab touches it; a touching slab of another colour closes it.
      v.opentop = k == 0 || c.slabs[k - 1].start + c.slabs[k - 1].length < cs.start;
      v.openbottom = k + 1 == n || cs.start + cs.length < c.slabs[k + 1].start;
      v.next = k + 1 < n ? &s[k + 1] : nullptr;
      v.maxlength = maxlength;
    }
    s += n;
  }
  // Points outside the model at 45 degree steps, in cells from the centre, one for each of the
  // eight orders. Columns are sorted by squared distance to the point, nearest first, and
  // R_DrawThingVoxel picks the order by the sector the view lies in.
  static const int32_t refs[8][2] = {{0, 256},    {-256, 256}, {-256, 0}, {-256, -256},
                                     {0, -256},   {256, -256}, {256, 0},  {256, 256}};
  std::vector<uint16_t> idx(size_t(mip.numcolumns));
  for (int r = 0; r < 8; r++) {
    // 16-bit numbers can name 65536 columns, as many as a grid with an edge of 256 has.
    for (int32_t i = 0; i < mip.numcolumns; i++) idx[size_t(i)] = uint16_t(i);
    auto key = [&](uint16_t i) {
      const int64_t ex = refs[r][0] - mip.columns[i]->cx, ez = refs[r][1] - mip.columns[i]->cz;
      return uint32_t(ex * ex + ez * ez);
    };
    std::stable_sort(idx.begin(), idx.end(), [&](uint16_t a, uint16_t b) { return key(a) < key(b); });
    mip.order[r] = static_cast<uint16_t*>(Z_Malloc(mip.numcolumns * 2, ZT_STATIC, nullptr));
    mip.sorted[r] =
        static_cast<voxelslab_t**>(Z_Malloc(mip.numcolumns * int32_t(sizeof(voxelslab_t*)), ZT_STATIC, nullptr));
    for (int32_t i = 0; i < mip.numcolumns; i++) {
      mip.order[r][i] = idx[size_t(i)];
      mip.sorted[r][i] = mip.columns[idx[size_t(i)]];
    }
  }
}

// A reduced level: the columns (x, z) with x mod d = z mod d = d - 1, each
// row the average of the d x d cells ending there.
void BuildReducedLevel(uint8_t* grid, int32_t N, int32_t d, std::vector<pendingcolumn_t>& out) {
  const int32_t c = N / 2;
  std::vector<uint32_t> cells(static_cast<size_t>(N)), block(static_cast<size_t>(d * d));
  // With d 3 the first column is x 2, which stands for cells 0 to 2.
  for (int32_t x = d - 1; x < N; x += d)
    for (int32_t z = d - 1; z < N; z += d) {
      // One unmarked column is enough to keep the block; a block without one is skipped before its
      // cells are read.
      bool any = false;
      for (int32_t i = 0; i < d && !any; i++)
        for (int32_t j = 0; j < d && !any; j++) any = R_VoxelColumnMark(grid, x - i, z - j) == 0;
      if (!any) continue;
      for (int32_t y = 0; y < N; y++) {
        for (int32_t i = 0; i < d; i++)
          for (int32_t j = 0; j < d; j++) block[size_t(i * d + j)] = R_VoxelGetColor(R_VoxelCell(grid, x - i, y, z - j));
        // Averages across x and z here; BuildColumn then averages d of these rows at a time down
        // the column.
        cells[size_t(y)] = AverageColor(block.data(), d * d);
      }
      auto slabs = BuildColumn(cells.data(), N, d);
      if (!slabs.empty()) out.push_back({x - c, z - c, std::move(slabs)});
    }
}

void FreeMip(voxelmip_t& mip) {
  // An empty level owns no blocks, so columns[0] must not be touched.
  if (mip.numcolumns > 0) {
    Z_Free(mip.columns[0]);  // the block of every slab of the level
    Z_Free(mip.columns);
    for (int r = 0; r < 8; r++) {
      Z_Free(mip.order[r]);
      Z_Free(mip.sorted[r]);
    }
  }
  mip = {};
}

}  // namespace

voxelmodel_t* R_VoxelBuildModel(uint8_t* grid, int32_t N, fixed_t unit) {
  if (!grid || N <= 0 || N > VOXELMAXSIZE) return nullptr;
  auto* model = static_cast<voxelmodel_t*>(Z_Malloc(int32_t(sizeof(voxelmodel_t)), ZT_STATIC, nullptr));
  *model = {};
  for (int32_t d = 1; d <= 3; d++) model->mips[d - 1].divisor = d;
  const int32_t c = N / 2;
  std::vector<pendingcolumn_t> pending;
  std::vector<uint32_t> cells(static_cast<size_t>(N));
  double largest = 0;
  for (int32_t x = 0; x < N; x++)
    for (int32_t z = 0; z < N; z++) {
      if (R_VoxelColumnMark(grid, x, z)) continue;
      for (int32_t y = 0; y < N; y++) cells[size_t(y)] = R_VoxelGetColor(R_VoxelCell(grid, x, y, z));
      auto slabs = BuildColumn(cells.data(), N, 1);
      if (slabs.empty()) continue;
      const double ux = double(x - c) * unit / FRACUNIT, uz = double(z - c) * unit / FRACUNIT;
      largest = std::max(largest, ux * ux + uz * uz);
      pending.push_back({x - c, z - c, std::move(slabs)});
    }
  if (!MipFits(pending)) {
    // The levels are still empty here, so only the model record is released.
    R_VoxelFreeModel(model);
    return nullptr;
  }
  FinishMip(model->mips[0], pending, N, unit, 1);
  // Each reduced level is averaged from the grid itself, not from the level before.
  for (int32_t d = 2; d <= 3; d++) {
    pending.clear();
    BuildReducedLevel(grid, N, d, pending);
    FinishMip(model->mips[d - 1], pending, N, unit, d);
  }
  // The farthest column's distance plus one unit, rounded: a column 10 units out on both axes
  // gives 14.14 + 1, so 15.
  model->radius = fixed_t(std::nearbyint(std::sqrt(largest) + 1)) * FRACUNIT;
  return model;
}

void R_VoxelFreeModel(voxelmodel_t* model) {
  if (!model) return;
  for (auto& mip : model->mips) FreeMip(mip);
  Z_Free(model);
}
