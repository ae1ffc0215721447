#include "renderer/r_chasecam.h"

#include "renderer/r_border.h"
#include "resources/r_2dservices.h"

void R_ChaseCamera(bool fillwindow) {
  // Every try past the first leaves a part of the view that no wall may
  // cover; it starts black.
  if (R_ChaseCameraMove() && fillwindow) R_FillViewWindow(nearestblack);
}
