/*
 * Tests the system services: the clock, processor detection and its console command, reading sizes
 * from Windows program files, halting, and thread priority. Many of the settings are globals that
 * one call changes and the next reads, so each test sets the ones it depends on first. Where the
 * result depends on the machine, the expected value is worked out from the processor count, the
 * architecture or the right to raise priority.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <cstdlib>

#include "Base/d_pelkor_memory.h"
#include "Base/i_system.h"
#include "Base/m_defaults.h"
#include "platform/i_sysinfo.h"
#include "platform/i_video_sdl.h"
#include "support/bytes.h"
#include "support/capture.h"
#include "support/tempdir.h"

namespace {

TEST(TimeBase, StartsAtZeroAndCountsTics) {
  I_ResetTimeForTesting();
  EXPECT_EQ(I_GetTime(), 0);
  EXPECT_LT(I_GetFracTime(), 65536 * 35);  // well below a second of tics
  I_Sleep(120);
  int32_t t = I_GetTime();
  EXPECT_GE(t, 4);  // at least 0.12 s at 35 a second
  // Read after t, so it can only be equal or later. One tic is 65536 units, so 4 tics are at least
  // 262144.
  int32_t f = I_GetFracTime();
  EXPECT_GE(f, t * 65536);
  long double before = I_GetSysTime();
  I_WaitMS(30);
  EXPECT_GE(I_GetSysTime() - before, 0.030L);
}

TEST(Processor, UsemmxCommand) {
  PrintCapture out;
  usemmx = true;
  mmxavailable = true;
  Cmd_usemmx("on", "");  // same value: only the setting is shown
  EXPECT_EQ(out.take(), "Current setting: usemmx = TRUE.\r\n");
  Cmd_usemmx("OFF", "");
  // Switching off clears the detected features along with the setting itself.
  EXPECT_FALSE(usemmx);
  EXPECT_FALSE(mmxavailable);
  EXPECT_FALSE(amd3dnowavailable);
  EXPECT_EQ(out.take(), "Current setting: usemmx = FALSE.\r\n");
  Cmd_usemmx("perhaps", "");  // not a boolean word: unchanged
  EXPECT_EQ(out.take(), "Current setting: usemmx = FALSE.\r\n");
  Cmd_usemmx("yes", "");
  // Switching on runs the detection again, and its report comes before the setting line. The
  // report varies with the machine, so only its known pieces and the end are compared.
  std::string text = out.take();
  EXPECT_TRUE(usemmx);
  EXPECT_NE(text.find(" Multithreading mode "), std::string::npos);
  const std::string last = "Current setting: usemmx = TRUE.\r\n";
  ASSERT_GE(text.size(), last.size());
  EXPECT_EQ(text.substr(text.size() - last.size()), last);
#if defined(__x86_64__)
  EXPECT_TRUE(mmxavailable);
  EXPECT_EQ(text.rfind(" MMX extentions detected\r\n", 0), 0u);
#endif
  EXPECT_FALSE(amd3dnowavailable);
  EXPECT_EQ(MemUseBlockStores, mmxavailable ? 1 : 0);
  EXPECT_EQ(I_GetNumCPUs(), I_ProcessorCount());
}

TEST(Processor, FirstRunChoosesMultithreadingByProcessorCount) {
  PrintCapture out;
  firstrun = true;
  usemultithread = false;
  I_DetectCPU();
  EXPECT_EQ(usemultithread, I_ProcessorCount() > 1);
  firstrun = false;
  // Outside a first run the user's choice stands, so detection must leave this off even with
  // several processors.
  usemultithread = false;
  I_DetectCPU();
  EXPECT_FALSE(usemultithread);
  std::string text = out.take();
  EXPECT_NE(text.find(I_ProcessorCount() > 1 ? " Multithreading mode OFF (will not use all cores)\r\n"
                                              : " Multithreading mode OFF\r\n"),
            std::string::npos);
}

TEST(SmallServices, ImageSizeOfWindowsProgramsOnly) {
  testsupport::TempDir d;
  testsupport::Bytes pe;
  // 2 + 58 bytes reach offset 60, where the format keeps the position of the PE header; those 4
  // bytes end at 64, just where the header begins.
  pe.str("MZ").fill(58).u32(64);  // PE header at 64
  pe.str("PE").u16(0);
  pe.u16(0x14c).u16(1).u32(0).u32(0).u32(0).u16(224).u16(0x102);  // file header
  testsupport::Bytes opt;
  // The image size lies at offset 56 of the optional header (2 + 54). The rest fills it up to the
  // 224 bytes that the file header declares.
  opt.u16(0x10B).fill(54).u32(0x123000).fill(224 - 60);
  pe.append(opt);
  std::string exe = d.write("prog.exe", pe.data);
  EXPECT_EQ(I_GetExeImageSize(exe.c_str()), 0x123000u);
  // 4 signature bytes and 20 of file header put the optional header's magic at 64 + 24. It changes
  // from 0x10B to 0x20B, for which the size is reported as 0.
  pe.data[64 + 24] = 0x0B;
  pe.data[64 + 25] = 0x02;  // a 64-bit optional header
  EXPECT_EQ(I_GetExeImageSize(d.write("prog64.exe", pe.data).c_str()), 0u);
  EXPECT_EQ(I_GetExeImageSize(d.write("short.exe", "MZ").c_str()), 0u);
  EXPECT_EQ(I_GetExeImageSize(nullptr), 0u);  // the running program is no Windows program
  EXPECT_EQ(I_GetExeVersion(nullptr), "2.0.6.0");
  EXPECT_EQ(I_GetExeVersion(exe.c_str()), "");
}

TEST(SystemDeathTest, HaltEndsTheRunWithCodeZero) {
  // Codes 3 and 4 tell a failed video start and a halt that did not end the run apart from the
  // expected 0.
  EXPECT_EXIT(
      {
        std::string error;
        if (!I_VideoInit(error)) std::exit(3);
        Cmd_halt("", "");
        I_PumpMessages();
        std::exit(4);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace

// Raising the priority either reaches the FIFO class (with the right to) or
// leaves the thread as it was; restoring always gives back the old class.
TEST(ThreadPriority, RaiseAndRestoreLeaveTheThreadAsItWas) {
  int before = -1, during = -1, after = -1;
  sched_param pb{}, pd{}, pa{};
  ASSERT_EQ(pthread_getschedparam(pthread_self(), &before, &pb), 0);
  I_RaiseThreadPriority();
  I_RaiseThreadPriority();  // a second raise keeps the first saved state
  ASSERT_EQ(pthread_getschedparam(pthread_self(), &during, &pd), 0);
  // Without the right to use FIFO the raise fails quietly, so either outcome is accepted as long
  // as the flag agrees with it.
  EXPECT_EQ(during, I_ThreadPriorityRaised() ? SCHED_FIFO : before);
  I_RestoreThreadPriority();
  // A second restore has nothing left to undo and must not disturb the thread.
  I_RestoreThreadPriority();
  ASSERT_EQ(pthread_getschedparam(pthread_self(), &after, &pa), 0);
  EXPECT_EQ(after, before);
  EXPECT_EQ(pa.sched_priority, pb.sched_priority);
  EXPECT_FALSE(I_ThreadPriorityRaised());
}
