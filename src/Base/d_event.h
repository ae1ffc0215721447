// Input events: what the input layer queues once per pass of the main loop
// and the console, the menus and the game responder consume.
#pragma once

#include <cstdint>

enum evtype_t : uint8_t {
  ev_keydown = 0,
  ev_keyup = 1,
  ev_mouse = 2,
  ev_joystick = 3,
};

// Key events carry the key number in data1; mouse and joystick events their
// button bits in data1 and the offsets from the centre in data2 and data3.
struct event_t {
  evtype_t type = ev_keydown;
  int32_t data1 = 0;
  int32_t data2 = 0;
  int32_t data3 = 0;
};

constexpr int MAXEVENTS = 256;

// The event ring: the input layer queues at the head, the main loop reads
// from the tail. A full ring keeps what it holds: the newest event is
// dropped and counted in eventsdropped.
extern event_t events[MAXEVENTS];
extern int eventhead, eventtail;
extern int32_t eventsdropped;
void D_QueueEvent(const event_t& ev);
