/*
 * Keeps one MP3 player and the reader that feeds it from a borrowed stream, and ends the previous
 * song before starting another.
 */
#include "sound/i_mp3music.h"

#include <memory>

#include "Base/d_pelkor_streams.h"
#include "Base/i_io.h"
#include "Base/m_defaults.h"
#include "platform/i_mp3.h"
#include "sound/i_music.h"
#include "resources/sounds.h"

namespace {

std::unique_ptr<TMp3Player> player;
std::unique_ptr<TStreamAudioReader<TKStream>> reader;

}  // namespace

TMp3Player* I_MP3Player() { return player.get(); }

void I_InitMP3() { player = std::make_unique<TMp3Player>(); }

void I_PlayMP3(TKStream* stream) {
  I_StopMP3();
  if (!stream) return;
  player = std::make_unique<TMp3Player>();
  reader = std::make_unique<TStreamAudioReader<TKStream>>(*stream);
  // The stream may have been read before, so play starts from its beginning.
  stream->Seek(0, 0);
  if (!player->Open(reader.get())) {
    I_Warning("I_PlayMP3(): %s%s\r\n", player->Error(), I_MusicSourceText());
    return;
  }
  player->SetGapless(true);
  player->SetVolume(music_volume > 0 ? 0xFFFFFFFFu : 0u);
  if (!player->Play()) I_Warning("TMPEGPlayer.Play(): Thread creation failed.\r\n");
}

void I_StopMP3() {
  // The player was given a bare pointer to the reader, so it is stopped and destroyed before the
  // reader is freed.
  if (player) {
    if (player->IsPlaying()) player->Stop();
    player.reset();
  }
  reader.reset();
}

void I_PauseMP3() {
  if (player) player->Pause();
}

void I_ResumeMP3() {
  if (player) player->Resume();
}

void I_SetMP3Volume(int32_t volume) {
  if (player) player->SetVolume(volume > 0 ? 0xFFFFFFFFu : 0u);
}

void I_ShutDownMP3() {
  I_StopMP3();
  S_FreeMusicStreams();
}
