#include "sound/i_music.h"

std::string I_MusicSource;

const char* I_MusicSourceText() {
  static thread_local std::string text;
  text = I_MusicSource.empty() ? std::string() : " (" + I_MusicSource + ")";
  return text.c_str();
}
