// The frame split of a benchmark build: where the main thread's time goes
// in each frame (game tic, BSP walk, walls, planes, masked, 2D layer, frame
// finish, present; the OpenGL frame also sky, lights and the 2D layer's
// upload), and the heap allocations of each stage, counted over a timed
// demo and printed at its end.
//
// Built only with the CMake option ZORV_FRAMESPLIT (which also links the
// counting allocator); in every other build the marks are empty inline
// functions and cost nothing.
#pragma once

#include <cstdint>

enum framestage_t : int32_t {
  fs_other,    // the main loop between the stages (input, sound, waits outside the frame)
  fs_tic,      // the game tic: input, net, play simulation
  fs_setup,    // the view set-up before the walk (view, colour tables, clears)
  fs_bsp,      // the BSP walk (without the wall columns drawn during it)
  fs_walls,    // wall columns: drawn by the walk (serial) or waited for (threaded)
  fs_planes,   // visplanes and 3D-floor planes
  fs_masked,   // sprites, masked walls, weapon, the full-view effects
  fs_2d,       // the 2D layer: status bar, HUD, border, menus, console
  fs_finish,   // the frame finish: 8-bit to 32-bit conversion
  fs_present,  // the hand-over to the window (texture update, copy, present)
  // Stages only the OpenGL frame has.
  fs_sky,      // the sky: sky pieces of walls, the dome, the stencil pass
  fs_lights,   // dynamic lights, lightmaps and coronas
  fs_upload,   // the 2D layer's texture upload and its quad over the scene
  NUMFRAMESTAGES
};

#ifdef ZORV_FRAMESPLIT

// Makes `stage` the main thread's current stage; the time since the last
// change is counted to the stage it leaves. Returns the stage left.
framestage_t FS_Enter(framestage_t stage);
// Counts one drawn frame or one game tic.
void FS_CountFrame();
void FS_CountTic();
// Starts counting afresh (the first frames of a demo load and cache).
void FS_Restart();
// Prints the split of the frames counted since FS_Restart: each stage
// that was entered in the run.
void FS_Report();
// The name the report gives a stage (a program whose stages differ from
// the software frame's names them at start-up); `name` must outlive the run.
void FS_NameStage(framestage_t stage, const char* name);

#else

inline framestage_t FS_Enter(framestage_t) { return fs_other; }
inline void FS_CountFrame() {}
inline void FS_CountTic() {}
inline void FS_Restart() {}
inline void FS_Report() {}
inline void FS_NameStage(framestage_t, const char*) {}

#endif

// A stage for the length of a scope; the stage it found is current again
// at its end.
class FS_Stage {
 public:
  explicit FS_Stage(framestage_t stage) : previous(FS_Enter(stage)) {}
  ~FS_Stage() { FS_Enter(previous); }
  FS_Stage(const FS_Stage&) = delete;
  FS_Stage& operator=(const FS_Stage&) = delete;

 private:
  framestage_t previous;
};
