/*
 * Defines the one shared hook table; its slots start out empty.
 */
#include "play/p_hooks.h"

playhooks_t playhooks;
