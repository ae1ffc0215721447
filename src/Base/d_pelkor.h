// The utility module: memory primitives, streams, lists, string lists, text
// output and conversions, and the string and file helpers every other module
// leans on. It is one module split over several files; include this header.
#pragma once

#include "Base/d_pelkor_memory.h"
#include "Base/d_pelkor_streams.h"
#include "Base/d_pelkor_lists.h"
#include "Base/d_pelkor_strings.h"
#include "Base/d_pelkor_text.h"
#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_math.h"
