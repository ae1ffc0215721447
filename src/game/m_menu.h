// The menu module's start-up: M_Init registers the settings commands.
#pragma once

void M_Init();
