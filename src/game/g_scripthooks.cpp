/*
 * Defines the one hook table, whose entries all start null.
 */
#include "game/g_scripthooks.h"

gamescripthooks_t gamescripthooks;
