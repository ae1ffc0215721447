// Zorv3D: the software-rendered program.
#include "Base/i_system.h"
#include "game/d_loop.h"
#include "game/d_main.h"
#include "renderer/r_frame.h"
#include "renderer/r_main.h"
#include "renderer/r_view.h"

int main(int argc, char** argv) {
  D_InstallSystemHooks();
  D_SetRenderer(R_Init, R_ShutDown);
  viewrenderer_t view;
  view.renderplayerview = R_RenderPlayerView;
  view.interpolateticker = R_InterpolateTicker;
  view.executesetviewsize = [] {
    // The hook may be called at any time; it does work only while a size change is pending.
    if (setsizeneeded) R_ExecuteSetViewSize();
  };
  D_SetViewRenderer(view);
  // Should this call return, main ends with exit code 0.
  I_ProgramMain(argc, argv, "Zorv3D");
}
