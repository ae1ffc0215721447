// Utility module d_pelkor: see d_pelkor.h.
#pragma once
