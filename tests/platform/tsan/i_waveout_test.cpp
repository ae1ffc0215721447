/*
 * Checks wave output on a private mixer whose blocks the tests render by hand, so each expected
 * sample can be worked out in frames. A header describes a buffer, which is prepared, written to
 * the queue, mixed into the rendered blocks and handed back with a WOM_DONE message. I_WaveOutSync
 * comes before a log is compared, so that the messages have arrived. The last test writes buffers
 * again from inside the notification itself.
 */
#include <gtest/gtest.h>

#include <deque>
#include <mutex>
#include <vector>

#include "platform/i_mixer.h"
#include "platform/i_waveout.h"

namespace {

waveformatex_t Pcm(uint32_t rate, uint16_t bits, uint16_t channels) {
  waveformatex_t f;
  f.formattag = WAVE_FORMAT_PCM;
  f.channels = channels;
  f.samplespersec = rate;
  f.bitspersample = bits;
  // Bytes per frame: 2 channels of 16 bits give 4, which at 48000 Hz makes 192000 bytes a second.
  f.blockalign = uint16_t(channels * bits / 8);
  f.avgbytespersec = rate * f.blockalign;
  return f;
}

struct TDoneLog {
  std::mutex lock;
  std::vector<int> messages;
  std::vector<wavehdr_t*> done;
};

void Callback(TWaveOut*, int msg, void* instance, uintptr_t p1, uintptr_t) {
  auto* log = static_cast<TDoneLog*>(instance);
  std::lock_guard lk(log->lock);
  log->messages.push_back(msg);
  if (msg == WOM_DONE) log->done.push_back(reinterpret_cast<wavehdr_t*>(p1));
}

// A 48000 Hz 16-bit stereo buffer whose frames carry (base + i, -(base + i)).
struct TStereo {
  std::vector<int16_t> samples;
  wavehdr_t hdr;
  TStereo(int frames, int base) : samples(size_t(frames) * 2) {
    for (int i = 0; i < frames; i++) {
      samples[size_t(2 * i)] = int16_t(base + i);
      samples[size_t(2 * i + 1)] = int16_t(-(base + i));
    }
    hdr.data = reinterpret_cast<uint8_t*>(samples.data());
    // The length is in bytes, so 100 frames are 200 samples or 400 bytes. The header points into
    // samples, which must outlive its time in the queue.
    hdr.bufferlength = uint32_t(samples.size() * 2);
  }
};

}  // namespace

TEST(WaveOut, HeadersReturnInOrderAndCloseWaitsForTheQueue) {
  TMixer m;
  TDoneLog log;
  waveformatex_t f = Pcm(48000, 16, 2);
  TWaveOut* h = nullptr;
  ASSERT_EQ(I_WaveOutOpenOn(m, &h, &f, Callback, &log), MMSYSERR_NOERROR);
  TStereo a(100, 1000), b(50, 2000), c(100, 3000);
  EXPECT_EQ(I_WaveOutWrite(h, &a.hdr), WAVERR_UNPREPARED);
  for (TStereo* s : {&a, &b, &c}) {
    ASSERT_EQ(I_WaveOutPrepareHeader(h, &s->hdr), MMSYSERR_NOERROR);
    ASSERT_EQ(I_WaveOutWrite(h, &s->hdr), MMSYSERR_NOERROR);
  }
  // A header still in the queue can be neither queued again nor unprepared, and the device refuses
  // to close rather than wait.
  EXPECT_EQ(I_WaveOutWrite(h, &a.hdr), WAVERR_STILLPLAYING);
  EXPECT_EQ(I_WaveOutUnprepareHeader(h, &a.hdr), WAVERR_STILLPLAYING);
  EXPECT_EQ(I_WaveOutClose(h), WAVERR_STILLPLAYING);

  // The buffers play back to back, unchanged at the mixer's own rate.
  std::vector<int16_t> out(2 * 120);
  // Takes the 100 frames of a and the first 20 of b, so only a is finished after this block.
  m.Render(out.data(), 120);
  EXPECT_EQ(out[0], 1000);
  EXPECT_EQ(out[2 * 99], 1099);
  EXPECT_EQ(out[2 * 100], 2000);
  EXPECT_EQ(out[2 * 100 + 1], -2000);
  I_WaveOutSync(h);
  {
    std::lock_guard lk(log.lock);
    EXPECT_EQ(log.done, (std::vector<wavehdr_t*>{&a.hdr}));
  }
  EXPECT_TRUE(a.hdr.flags.load() & WHDR_DONE);
  EXPECT_FALSE(a.hdr.flags.load() & WHDR_INQUEUE);
  EXPECT_EQ(I_WaveOutClose(h), WAVERR_STILLPLAYING);  // c still queued

  // The 30 frames left of b come first, so c starts at frame 30 and 90 of its frames fit.
  m.Render(out.data(), 120);
  EXPECT_EQ(out[2 * 30], 3000);
  uint64_t pos = 0;
  I_WaveOutGetPosition(h, &pos);
  // The position counts bytes played: two blocks of 120 frames at 4 bytes each make 960.
  EXPECT_EQ(pos, 240u * 4);
  m.Render(out.data(), 120);  // runs dry: silence after c
  EXPECT_EQ(out[2 * 9], 3099);
  EXPECT_EQ(out[2 * 10], 0);
  I_WaveOutSync(h);
  for (TStereo* s : {&a, &b, &c}) EXPECT_EQ(I_WaveOutUnprepareHeader(h, &s->hdr), MMSYSERR_NOERROR);
  EXPECT_EQ(I_WaveOutClose(h), MMSYSERR_NOERROR);
  EXPECT_EQ(log.done, (std::vector<wavehdr_t*>{&a.hdr, &b.hdr, &c.hdr}));
  EXPECT_EQ(log.messages.front(), WOM_OPEN);
  EXPECT_EQ(log.messages.back(), WOM_CLOSE);
}

TEST(WaveOut, PauseHoldsResetReturnsEverything) {
  TMixer m;
  TDoneLog log;
  waveformatex_t f = Pcm(48000, 16, 2);
  TWaveOut* h = nullptr;
  ASSERT_EQ(I_WaveOutOpenOn(m, &h, &f, Callback, &log), MMSYSERR_NOERROR);
  TStereo a(100, 100), b(100, 500);
  for (TStereo* s : {&a, &b}) {
    I_WaveOutPrepareHeader(h, &s->hdr);
    I_WaveOutWrite(h, &s->hdr);
  }
  std::vector<int16_t> out(2 * 10);
  m.Render(out.data(), 10);
  I_WaveOutPause(h);
  m.Render(out.data(), 10);
  EXPECT_EQ(out[0], 0);
  I_WaveOutRestart(h);
  m.Render(out.data(), 10);
  EXPECT_EQ(out[0], 110);  // goes on where it stopped
  // The low word is the left volume, the high word the right.
  I_WaveOutSetVolume(h, 0x0000FFFF);  // right channel silent
  m.Render(out.data(), 1);
  EXPECT_EQ(out[0], 120);
  EXPECT_EQ(out[1], 0);
  // Returns a, with 21 of its 100 frames played, as well as the untouched b, in queue order, and
  // sets the position back to zero.
  I_WaveOutReset(h);
  EXPECT_TRUE(b.hdr.flags.load() & WHDR_DONE);
  // Starts at 1 so that the zero checked below must come from the call.
  uint64_t pos = 1;
  I_WaveOutGetPosition(h, &pos);
  EXPECT_EQ(pos, 0u);
  I_WaveOutSync(h);
  EXPECT_EQ(log.done, (std::vector<wavehdr_t*>{&a.hdr, &b.hdr}));
  EXPECT_EQ(I_WaveOutClose(h), MMSYSERR_NOERROR);
}

TEST(WaveOut, OtherRatesAreResampledAndKeepTheirDuration) {
  for (uint32_t rate : {11025u, 22050u, 44100u}) {
    TMixer m;
    waveformatex_t f = Pcm(rate, 8, 1);
    TWaveOut* h = nullptr;
    ASSERT_EQ(I_WaveOutOpenOn(m, &h, &f), MMSYSERR_NOERROR);
    std::vector<uint8_t> data(rate / 4, 0xC0);  // a quarter second of +0.5
    wavehdr_t hdr;
    hdr.data = data.data();
    hdr.bufferlength = uint32_t(data.size());
    I_WaveOutPrepareHeader(h, &hdr);
    I_WaveOutWrite(h, &hdr);
    int audible = 0;
    std::vector<int16_t> out(2 * 480);
    for (int i = 0; i < 40; i++) {
      m.Render(out.data(), 480);
      for (int j = 0; j < 480; j++) audible += out[size_t(2 * j)] != 0;
    }
    // The buffer length rounds down: at 11025 Hz it is 2756 samples, or about 11999 output frames,
    // hence the small tolerance.
    EXPECT_NEAR(audible, I_MIXRATE / 4, 3) << rate;
    EXPECT_TRUE(hdr.flags.load() & WHDR_DONE) << rate;
    EXPECT_EQ(I_WaveOutClose(h), MMSYSERR_NOERROR);
  }
  waveformatex_t bad = Pcm(48000, 24, 2);
  TWaveOut* h = nullptr;
  TMixer m;
  EXPECT_EQ(I_WaveOutOpenOn(m, &h, &bad), WAVERR_BADFORMAT);
  EXPECT_EQ(h, nullptr);
}

namespace {

// A player loop as the module players run it: a fixed ring of buffers,
// refilled whenever the device hands one back.
struct TRing {
  TWaveOut* h = nullptr;
  // A deque leaves its elements in place as it grows at the end, so the header addresses given to
  // the device stay valid.
  std::deque<TStereo> bufs;
  std::mutex lock;
  std::vector<int> order;
};

void RingCallback(TWaveOut* h, int msg, void* instance, uintptr_t p1, uintptr_t) {
  if (msg != WOM_DONE) return;
  auto* r = static_cast<TRing*>(instance);
  auto* hdr = reinterpret_cast<wavehdr_t*>(p1);
  std::lock_guard lk(r->lock);
  r->order.push_back(int(hdr->user));
  // The first 19 notifications queue their buffer again and the 20th does not, so with the 4
  // initial writes 23 buffers are played.
  if (r->order.size() < 20) I_WaveOutWrite(h, hdr);
}

}  // namespace

TEST(WaveOut, BuffersWrittenAgainFromTheNotificationKeepPlaying) {
  TMixer m;
  TRing r;
  waveformatex_t f = Pcm(48000, 16, 2);
  ASSERT_EQ(I_WaveOutOpenOn(m, &r.h, &f, RingCallback, &r), MMSYSERR_NOERROR);
  for (int i = 0; i < 4; i++) r.bufs.emplace_back(64, 100 * (i + 1));
  for (int i = 0; i < 4; i++) {
    r.bufs[size_t(i)].hdr.user = uintptr_t(i);
    I_WaveOutPrepareHeader(r.h, &r.bufs[size_t(i)].hdr);
    I_WaveOutWrite(r.h, &r.bufs[size_t(i)].hdr);
  }
  // Each block uses up one 64-frame buffer, and the sync lets its notification finish before the
  // next block. The 23 buffers leave 17 blocks to spare.
  for (int block = 0; block < 40; block++) {
    m.Render(64);
    I_WaveOutSync(r.h);
  }
  std::vector<int> want;
  for (int i = 0; i < 23; i++) want.push_back(i % 4);
  EXPECT_EQ(r.order, want);
  EXPECT_EQ(I_WaveOutClose(r.h), MMSYSERR_NOERROR);
}
