/*
 * Checks who drives the mixer under the null, device and manual outputs, and how messages from
 * audio threads reach the rest of the program. The output test watches a playing voice or the
 * mixer's frame counter and never calls Render itself. The output and the mixer are shared by the
 * whole process, so that test ends by stopping the output. The message tests join their thread
 * before they look at what it left behind.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/i_audio.h"
#include "platform/i_soundbuffer.h"
#include "platform/i_mixer.h"

namespace {

// Waits (at most a minute, a limit for a run gone wrong) until the engine's
// mixer has rendered `frames` more frames than `from`.
bool RendersOnItsOwn(uint64_t from, uint64_t frames) {
  for (int i = 0; i < 6000; i++) {
    if (I_Mixer().FramesRendered() >= from + frames) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace

TEST(AudioOutput, NullAndDeviceOutputsDriveTheMixer) {
  // The last argument keeps a driver already chosen in the environment; only an unset one becomes
  // the dummy.
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  ASSERT_TRUE(I_AudioStartOutput(audiooutput_t::null));
  EXPECT_EQ(I_AudioOutput(), audiooutput_t::null);
  // A voice plays to its end with nobody calling Render.
  TSoundDevice* ds = nullptr;
  ASSERT_EQ(I_SoundDeviceCreate(&ds), I_DS_OK);
  // One byte a frame at 48000 Hz, so the 480-byte buffer holds 10 ms of sound. Play(0) does not
  // loop it, so the status can fall to 0.
  waveformatex_t f{WAVE_FORMAT_PCM, 1, 48000, 48000, 1, 8, 0};
  TSoundBuffer* b = nullptr;
  ASSERT_EQ(ds->CreateSoundBuffer({DSBCAPS_CTRLVOLUME, 480, &f}, &b), I_DS_OK);
  b->Play(0);
  uint32_t status = DSBSTATUS_PLAYING;
  for (int i = 0; i < 12000 && (status & DSBSTATUS_PLAYING); i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    b->GetStatus(&status);
  }
  EXPECT_EQ(status, 0u);
  b->Release();
  ds->Release();

  ASSERT_TRUE(I_AudioStartOutput(audiooutput_t::device)) << I_AudioLastError();
  EXPECT_EQ(I_AudioOutput(), audiooutput_t::device);
  EXPECT_TRUE(RendersOnItsOwn(I_Mixer().FramesRendered(), 4800));
  I_AudioStopOutput();
  EXPECT_EQ(I_AudioOutput(), audiooutput_t::none);

  // Manual driving is kept by the layers that ensure an output.
  ASSERT_TRUE(I_AudioStartOutput(audiooutput_t::manual));
  I_AudioEnsureOutput();
  EXPECT_EQ(I_AudioOutput(), audiooutput_t::manual);
  uint64_t before = I_Mixer().FramesRendered();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  // With manual output no thread renders, so the counter stands still over the 30 ms.
  EXPECT_EQ(I_Mixer().FramesRendered(), before);
  I_AudioStopOutput();
  I_AudioEnsureOutput();
  EXPECT_NE(I_AudioOutput(), audiooutput_t::none);
  I_AudioStopOutput();
}

TEST(AudioOutput, FatalConditionsWaitForTheMainThread) {
  std::string msg;
  EXPECT_FALSE(I_AudioTakeFatal(msg));
  std::thread t([] {
    I_AudioPostFatal("first");
    I_AudioPostFatal("second");
  });
  t.join();
  ASSERT_TRUE(I_AudioTakeFatal(msg));
  // Of several fatal messages posted before a take, the first is the one reported; taking it
  // leaves nothing pending, not even the second.
  EXPECT_EQ(msg, "first");
  EXPECT_FALSE(I_AudioTakeFatal(msg));
}

namespace {
std::mutex hooklock;
std::vector<std::string> hooked;
void Hook(const std::string& m) {
  std::lock_guard lk(hooklock);
  hooked.push_back(m);
}
}  // namespace

TEST(AudioOutput, LibraryMessagesGoToTheHook) {
  {
    std::lock_guard lk(hooklock);
    hooked.clear();
  }
  I_AudioSetMessageHook(Hook);
  std::thread t([] { I_AudioMessage("from an audio thread"); });
  t.join();
  I_AudioSetMessageHook(nullptr);
  std::lock_guard lk(hooklock);
  EXPECT_EQ(hooked, (std::vector<std::string>{"from an audio thread"}));
}
