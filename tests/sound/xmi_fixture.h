// Shared helpers of the converter tests: chunk builders and a fixture that
// starts every test with a fresh converter and an empty song.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "sound/converter/xmi_core.h"
#include "support/bytes.h"
#include "support/tempdir.h"

namespace xmitest {

using testsupport::Bytes;

// An IFF chunk: id, big-endian size, data, pad byte to an even size.
inline Bytes IffChunk(const std::string& id, const Bytes& data, bool pad = true) {
  Bytes b;
  b.str(id).u32be(uint32_t(data.size())).append(data);
  if (pad && (data.size() & 1)) b.u8(0);
  return b;
}

inline Bytes IffForm(const std::string& id, const std::string& type, const Bytes& contents) {
  Bytes inner;
  inner.str(type).append(contents);
  return IffChunk(id, inner);
}

// A RIFF chunk: id, little-endian size, data, pad byte.
inline Bytes RiffChunk(const std::string& id, const Bytes& data) {
  Bytes b;
  b.str(id).u32(uint32_t(data.size())).append(data);
  if (data.size() & 1) b.u8(0);
  return b;
}

inline Bytes RiffForm(const std::string& type, const Bytes& contents) {
  Bytes inner;
  inner.str(type).append(contents);
  return RiffChunk("RIFF", inner);
}

// An XMI file: the directory (declaring `declared` songs, by default as
// many as given) and a catalogue with one song form per event area.
inline Bytes XmiFile(const std::vector<Bytes>& songs, int declared = -1) {
  Bytes info;
  info.u16(uint16_t(declared < 0 ? songs.size() : size_t(declared)));
  Bytes cat;
  for (const Bytes& s : songs) cat.append(IffForm("FORM", "XMID", IffChunk("EVNT", s)));
  Bytes file;
  file.append(IffForm("FORM", "XDIR", IffChunk("INFO", info)));
  file.append(IffForm("CAT ", "XMID", cat));
  return file;
}

// A standard MIDI file with a 6-byte header.
inline Bytes SmfFile(uint16_t format, uint16_t tracks, uint8_t divHi, uint8_t divLo,
                     const std::vector<Bytes>& trackData) {
  Bytes b;
  b.str("MThd").u32be(6).u16be(format).u16be(tracks).u8(divHi).u8(divLo);
  for (const Bytes& t : trackData) b.append(IffChunk("MTrk", t, false));
  return b;
}

inline TXMIMemStream StreamOf(const Bytes& b) { return TXMIMemStream(b.data); }

// A small XMI file of two songs and a standard MIDI file of two tracks,
// with events of every kind.
inline Bytes SampleXmi() {
  Bytes a, b;
  a.u8(0xC0).u8(5).u8(0xB0).u8(114).u8(1).u8(0x90).u8(60).u8(100).u8(0x81).u8(0x00);
  a.u8(0x7F).u8(0x10).u8(0xFF).u8(0x51).u8(3).u8(0x07).u8(0xA1).u8(0x20);
  a.u8(0x20).u8(0xF0).u8(3).u8(0x41).u8(0x10).u8(0xF7).u8(0xE0).u8(0).u8(0x40);
  a.u8(0x30).u8(0xFF).u8(0x2F).u8(0);
  b.u8(0x91).u8(62).u8(90).u8(20).u8(0xFF).u8(0x03).u8(3).str("abc").u8(0x28).u8(0xFF).u8(0x2F).u8(0);
  return XmiFile({a, b});
}

inline Bytes SampleMidi() {
  Bytes t;
  t.u8(0).u8(0xFF).u8(0x58).u8(4).u8(4).u8(2).u8(24).u8(8);
  t.u8(0).u8(0x90).u8(60).u8(100).u8(0x60).u8(62).u8(100).u8(0x81).u8(0x40).u8(0x80).u8(60).u8(0);
  t.u8(0).u8(62).u8(0).u8(0).u8(0xF0).u8(2).u8(1).u8(0xF7).u8(0).u8(0xFF).u8(0x2F).u8(0);
  return SmfFile(1, 2, 0, 96, {t, t});
}


inline Command Ev(uint64_t ticks, uint8_t status, uint8_t d1 = 0, uint8_t d2 = 0, uint64_t length = 0) {
  return XMI_Command(ticks, status, d1, d2, length);
}

inline Command Meta(uint64_t ticks, uint8_t type, uint64_t value = 0) {
  Command c;
  c.Ticks = ticks;
  c.Status = 0xFF;
  c.Data1 = type;
  c.Value = value;
  return c;
}

class XmiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Tracks.clear();
    FileKind.clear();
    BaseKind.clear();
    SongKind.clear();
    ViewKind.clear();
    SongLoaded = false;
    core = std::make_unique<TXMICore>();
  }
  void TearDown() override {
    core.reset();
    Tracks.clear();
  }

  bool Logged(const std::string& line) const {
    return std::find(core->Log.begin(), core->Log.end(), line) != core->Log.end();
  }
  size_t LogCount(const std::string& line) const {
    return size_t(std::count(core->Log.begin(), core->Log.end(), line));
  }
  std::string LogText() const {
    std::string t;
    for (const std::string& l : core->Log) t += l + "\n";
    return t;
  }
  // The song properties as "key=value" lines.
  std::string Props() const {
    std::string t;
    for (size_t i = 0; i < SongProperties.Count(); i++)
      t += SongProperties.Row(i).first + "=" + SongProperties.Row(i).second + "\n";
    return t;
  }

  std::unique_ptr<TXMICore> core;
};

}  // namespace xmitest
