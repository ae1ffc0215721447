/* A model library for the tests: records its calls. */
#include <stdbool.h>
#include <stdint.h>

int32_t calls = 0;
float last[3] = {-1, -1, -1};

bool _MyDraw(int32_t frame1, int32_t frame2, float fraction) {
  calls++;
  last[0] = (float)frame1;
  last[1] = (float)frame2;
  last[2] = fraction;
  return true;
}

bool draw(int32_t frame1, int32_t frame2, float fraction) {
  (void)frame1, (void)frame2, (void)fraction;
  calls += 100;
  return false;
}
