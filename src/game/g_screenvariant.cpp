/*
 * Holds the one shared set of screen overrides, initially empty.
 */
#include "game/g_screenvariant.h"

screenvariant_t screenvariant;
