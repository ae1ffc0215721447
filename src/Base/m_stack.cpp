#include "Base/m_stack.h"

#include "Base/d_pelkor_lists.h"
#include "Base/i_io.h"

namespace {

// Lives as long as the program; made on first use.
TIntegerStack& GlobalValues() {
  static TIntegerStack stack;
  return stack;
}

}  // namespace

void M_PushValue(int32_t value) { GlobalValues().Push(value); }

int32_t M_PopValue() {
  int32_t value;
  if (GlobalValues().Pop(value)) return value;
  I_DevError("M_PopValue(): Global Stack is empty!\r\n");
  return 0;
}
