/*
 * Turns sound-buffer calls into calls on a mixer voice, after checking arguments and capability
 * flags. I_SoundDeviceCreate or I_SoundDeviceCreateOn ties a device to a mixer, and the device's
 * CreateSoundBuffer checks the format, asks the mixer for a voice and wraps it in a buffer that
 * owns it. A null voice marks the primary buffer, so methods test for it before they touch the
 * voice. Samples are written between Lock and Unlock. Devices and buffers come from new and end
 * through their own Release.
 */
#include "platform/i_soundbuffer.h"

#include <algorithm>

#include "platform/i_audio.h"

TSoundBuffer::TSoundBuffer(uint32_t flags, std::unique_ptr<TMixerVoice> voice)
    : flags_(flags), voice_(std::move(voice)) {}

TSoundBuffer::~TSoundBuffer() = default;

int TSoundBuffer::SetFormat(const waveformatex_t& format) {
  if (!IsPrimary()) return I_DSERR_INVALIDCALL;
  primaryformat_ = format;
  return I_DS_OK;
}

int TSoundBuffer::Play(uint32_t flags) {
  // Without a voice there is nothing to start, so the call succeeds and does nothing, as Stop
  // does.
  if (voice_) voice_->Play((flags & DSBPLAY_LOOPING) != 0);
  return I_DS_OK;
}

int TSoundBuffer::Stop() {
  if (voice_) voice_->Stop();
  return I_DS_OK;
}

int TSoundBuffer::SetCurrentPosition(uint32_t bytes) {
  if (!voice_) return I_DSERR_INVALIDCALL;
  if (bytes >= voice_->SizeBytes()) return I_DSERR_INVALIDPARAM;
  voice_->SetPosition(bytes);
  return I_DS_OK;
}

int TSoundBuffer::GetCurrentPosition(uint32_t* play, uint32_t* write) {
  if (!voice_) return I_DSERR_INVALIDCALL;
  uint32_t p = voice_->Position();
  // A position at or past the end is reported as 0, which keeps the result an offset that
  // SetCurrentPosition accepts.
  if (p >= voice_->SizeBytes()) p = 0;
  if (play) *play = p;
  if (write) *write = p;
  return I_DS_OK;
}

int TSoundBuffer::SetVolume(int hundredths) {
  if (!voice_ || !(flags_ & DSBCAPS_CTRLVOLUME)) return I_DSERR_CONTROLUNAVAIL;
  if (hundredths < I_VOLUME_MIN || hundredths > I_VOLUME_MAX) return I_DSERR_INVALIDPARAM;
  voice_->SetVolume(hundredths);
  return I_DS_OK;
}

int TSoundBuffer::GetVolume(int* hundredths) {
  if (!voice_ || !(flags_ & DSBCAPS_CTRLVOLUME)) return I_DSERR_CONTROLUNAVAIL;
  if (hundredths) *hundredths = voice_->Volume();
  return I_DS_OK;
}

int TSoundBuffer::SetPan(int hundredths) {
  if (!voice_ || !(flags_ & DSBCAPS_CTRLPAN)) return I_DSERR_CONTROLUNAVAIL;
  if (hundredths < I_PAN_LEFT || hundredths > I_PAN_RIGHT) return I_DSERR_INVALIDPARAM;
  voice_->SetPan(hundredths);
  return I_DS_OK;
}

int TSoundBuffer::GetPan(int* hundredths) {
  if (!voice_ || !(flags_ & DSBCAPS_CTRLPAN)) return I_DSERR_CONTROLUNAVAIL;
  if (hundredths) *hundredths = voice_->Pan();
  return I_DS_OK;
}

int TSoundBuffer::SetFrequency(uint32_t rate) {
  if (!voice_ || !(flags_ & DSBCAPS_CTRLFREQUENCY)) return I_DSERR_CONTROLUNAVAIL;
  // Zero skips the range check and is handed to the voice as it is, while a rate of 50 is
  // rejected.
  if (rate != 0 && (rate < DSBFREQUENCY_MIN || rate > DSBFREQUENCY_MAX))
    return I_DSERR_INVALIDPARAM;
  voice_->SetFrequency(int(rate));
  return I_DS_OK;
}

int TSoundBuffer::GetStatus(uint32_t* status) {
  if (!status) return I_DSERR_INVALIDPARAM;
  *status = 0;
  if (voice_ && voice_->IsPlaying()) {
    *status |= DSBSTATUS_PLAYING;
    if (voice_->IsLooping()) *status |= DSBSTATUS_LOOPING;
  }
  return I_DS_OK;
}

int TSoundBuffer::Lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1,
                             void** part2, uint32_t* bytes2, uint32_t flags) {
  if (!voice_ || !part1 || !bytes1) return I_DSERR_INVALIDCALL;
  const uint32_t size = voice_->SizeBytes();
  if (flags & DSBLOCK_ENTIREBUFFER) {
    // The flag overrides the caller's offset and length, so their values are never checked.
    offset = 0;
    bytes = size;
  }
  // The length may pass the end but not exceed the buffer, so a wrapped second part stops at or
  // before the offset and the parts never overlap.
  if (offset >= size || bytes == 0 || bytes > size) return I_DSERR_INVALIDPARAM;
  // The voice is locked as a whole because both parts are cut from the one base pointer.
  uint8_t* base = voice_->Lock(0, size);
  if (!base) return I_DSERR_INVALIDPARAM;
  // With size 1000, offset 900 and 300 bytes, the first part gets 100 bytes at 900 and the second
  // 200 bytes at the start.
  uint32_t first = std::min(bytes, size - offset);
  *part1 = base + offset;
  *bytes1 = first;
  if (first < bytes) {
    if (!part2 || !bytes2) {
      // The lock is already held here and must be given back before the error return, since a
      // caller that sees a failure will not call Unlock.
      voice_->Unlock();
      return I_DSERR_INVALIDPARAM;
    }
    *part2 = base;
    *bytes2 = bytes - first;
  } else {
    if (part2) *part2 = nullptr;
    if (bytes2) *bytes2 = 0;
  }
  return I_DS_OK;
}

// The arguments are ignored, as Lock took the whole buffer.
int TSoundBuffer::Unlock(void*, uint32_t, void*, uint32_t) {
  if (!voice_) return I_DSERR_INVALIDCALL;
  voice_->Unlock();
  return I_DS_OK;
}

void TSoundBuffer::Release() { delete this; }

int TSoundDevice::SetCooperativeLevel(void*, int level) {
  return level == DSSCL_NORMAL || level == DSSCL_PRIORITY ? I_DS_OK : I_DSERR_INVALIDPARAM;
}

int TSoundDevice::CreateSoundBuffer(const dsbufferdesc_t& desc, TSoundBuffer** buffer) {
  // Past this check, an error return leaves the caller's pointer null.
  if (!buffer) return I_DSERR_INVALIDPARAM;
  *buffer = nullptr;
  if (desc.flags & DSBCAPS_PRIMARYBUFFER) {
    if (desc.bufferbytes != 0 || desc.format) return I_DSERR_INVALIDPARAM;
    *buffer = new TSoundBuffer(desc.flags, nullptr);
    return I_DS_OK;
  }
  const waveformatex_t* f = desc.format;
  if (!f || f->formattag != WAVE_FORMAT_PCM) return I_DSERR_INVALIDPARAM;
  if (desc.bufferbytes < DSBSIZE_MIN || desc.bufferbytes > DSBSIZE_MAX) return I_DSERR_INVALIDPARAM;
  if (f->samplespersec < DSBFREQUENCY_MIN || f->samplespersec > DSBFREQUENCY_MAX)
    return I_DSERR_INVALIDPARAM;
  pcmformat_t pf;
  pf.rate = int(f->samplespersec);
  pf.bits = f->bitspersample;
  pf.channels = f->channels;
  // The derived fields must agree with the basic ones: 16-bit stereo at 22050 Hz needs a block
  // align of 4 and 88200 bytes per second.
  if (!pf.Valid() || f->blockalign != pf.BlockAlign() ||
      f->avgbytespersec != f->samplespersec * uint32_t(pf.BlockAlign()))
    return I_DSERR_INVALIDPARAM;
  auto voice = mixer_.CreateVoice(pf, desc.bufferbytes);
  if (!voice) return I_DSERR_INVALIDPARAM;
  *buffer = new TSoundBuffer(desc.flags, std::move(voice));
  return I_DS_OK;
}

void TSoundDevice::Release() { delete this; }

int I_SoundDeviceCreate(TSoundDevice** out) {
  if (!out) return I_DSERR_INVALIDPARAM;
  // Runs after the null check, so a rejected call leaves the output alone.
  I_AudioEnsureOutput();
  *out = new TSoundDevice(I_Mixer());
  return I_DS_OK;
}

int I_SoundDeviceCreateOn(TMixer& mixer, TSoundDevice** out) {
  if (!out) return I_DSERR_INVALIDPARAM;
  *out = new TSoundDevice(mixer);
  return I_DS_OK;
}
