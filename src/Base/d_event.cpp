#include "Base/d_event.h"

event_t events[MAXEVENTS];
int eventhead = 0, eventtail = 0;
int32_t eventsdropped = 0;

void D_QueueEvent(const event_t& ev) {
  const int next = (eventhead + 1) & (MAXEVENTS - 1);
  // A full ring keeps what it holds: the newest event is dropped and counted.
  if (next == eventtail) {
    eventsdropped++;
    return;
  }
  events[eventhead] = ev;
  eventhead = next;
}
