/*
 * Keeps one converter object and drives it without a window: a file is opened by name, then
 * reopened for each track to be extracted. XMI_Init must come first, since the other routines do
 * nothing or return false while there is no converter.
 */
#include "sound/converter/xmi_lib.h"

#include <cstdlib>

#include "Base/d_pelkor_helpers.h"
#include "sound/converter/xmi_core.h"

std::string LastFileName;

namespace {

TXMICore* current = nullptr;

}  // namespace

TXMICore* XMI_Current() { return current; }

TXMICore* XMI_Init() {
  delete current;
  current = new TXMICore();
  return current;
}

bool XMI_OpenFile(const std::string& name) {
  if (!current || name.empty() || !FileExists(name)) return false;
  LastFileName = name;
  bool ok = current->OpenFile(name);
  // A failed load can still leave tracks listed, so this does not depend on ok.
  if (!current->TrkCh.Items.empty()) {
    current->TrkCh.ItemIndex = 0;
    current->ShowTrack(0);
  }
  current->UpdateButtons();
  return ok;
}

bool XMI_ExtractTrack(int track, const std::string& extension, uint8_t*& buffer, uint32_t& size) {
  if (!current) return false;
  XMI_StopPlayback();
  // Reopening brings back the tracks that an earlier extraction deleted.
  if (!XMI_OpenFile(LastFileName)) return false;
  LoopPlayback = true;
  current->TrkCh.ItemIndex = track >= 0 && track < int(current->TrkCh.Items.size()) ? track : -1;
  current->ShowTrack(track);
  current->UpdateButtons();
  // Going from the last track down keeps the lower indices valid while tracks are removed.
  for (int t = int(Tracks.size()) - 1; t >= 0; t--)
    if (t != track) current->DeleteTrack(t);
  current->FillTrackList();
  if (!Tracks.empty()) {
    current->TrkCh.ItemIndex = 0;
    current->ShowTrack(0);
  }
  current->UpdateButtons();
  return current->SaveToBuffer("tmp." + extension, buffer, size);
}

void XMI_FreeBuffer(uint8_t*& buffer, uint32_t) {
  std::free(buffer);
  buffer = nullptr;
}

void XMI_ShutDown() {
  delete current;
  current = nullptr;
}

void XMI_StopPlayback() {
  if (current) current->bStopClick();
}
