/*
 * Converts one song of an XMI file to MIDI bytes and reports how that went. The converter is
 * started and shut down around each call, so no open file carries over to the next song; midi
 * holds data only when the result is converted.
 */
#include "sound/zorv_xmisongs.h"

#include "sound/converter/xmi_core.h"
#include "sound/converter/xmi_lib.h"

xmisong_t ZORV_ReadXmiSong(const std::string& path, int32_t track, std::vector<uint8_t>& midi) {
  midi.clear();
  XMI_Init();
  xmisong_t result = xmisong_t::unreadable;
  if (XMI_OpenFile(path)) {
    // A track beyond the file's songs would come out as a MIDI file
    // without tracks: it adds nothing.
    const int songs = XMI_Current() != nullptr ? int(XMI_Current()->TrkCh.Items.size()) : 0;
    uint8_t* buffer = nullptr;
    uint32_t size = 0;
    if (track >= songs) {
      result = xmisong_t::missing;
    } else if (XMI_ExtractTrack(track, "mid", buffer, size) && buffer != nullptr && size > 0) {
      midi.assign(buffer, buffer + size);
      result = xmisong_t::converted;
    } else {
      result = xmisong_t::failed;
    }
    // Freed after midi has its own copy, and also when the extraction failed but left a buffer.
    if (buffer != nullptr) XMI_FreeBuffer(buffer, size);
  }
  XMI_ShutDown();
  return result;
}

void ZORV_InstallXmiSongReader() { zorvxmisongreader = ZORV_ReadXmiSong; }
