// Scrollers, friction and pushers started by line specials at level start.
#pragma once

void P_SpawnScrollers();
void P_SpawnFriction();
void P_SpawnPushers();
