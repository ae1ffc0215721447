// The plane movers' records in saved games (classes 0 to 3 and 11 of the
// specials section).
#pragma once

// Registers the ceiling, door, floor, platform and elevator classes with
// the archive; play's start-up calls it.
void P_RegisterMoverClasses();
