// The music converter's AdLib-era readers: each input is read as its kind
// and, when accepted, written back in the same kind.
#include <memory>

#include "fuzz.h"
#include "sound/converter/xmi_bank.h"
#include "sound/converter/xmi_bytes.h"
#include "sound/converter/xmi_core.h"
#include "support/music_formats.h"
#include "support/tempdir.h"

using testsupport::Bytes;
using zfuzz::bytes_t;

namespace {

// Runs fuzz input through the converter core. ConverterTarget gives a target its seeds and
// temporary directory, and the run lambdas hand a reader and a writer to ConverterInput, which
// reads, displays, writes and converts the song. The song's kind and tracks are globals outside
// the TXMICore object, so they outlive an input. Setup has to come before run, because several
// lambdas build paths from gDir. The bank target shares only the seeds and directory and works
// through files instead.
std::unique_ptr<testsupport::TempDir> gDir;

// The conversions each kind goes through after it was read and written
// back, ending in standard MIDI.
std::vector<const char*> ConversionsOf(const std::string& kind) {
  // The steps run in order, each starting from the song the previous one left, so this chain turns
  // the song into mdi and back to cmf before the final mid.
  if (kind == "cmf") return {"mdi", "cmf", "mid"};
  if (kind == "rol") return {"mid", "mus", "mdi", "rol", "mid"};
  if (kind == "mus") return {"mdi", "mus", "rol", "mid"};
  if (kind == "ims") return {"rol", "mid"};
  if (kind == "sop") return {"mus", "mid"};
  if (kind == "herad") return {"herad_v2", "mid"};
  // Kinds without a line of their own end up here, such as the "syx" of music_sysex.
  return {"mus", "mid"};
}

// One converter per input, with the song's kinds set for the reader.
template <class Read, class Write>
void ConverterInput(const uint8_t* data, size_t size, const char* kind, Read read, Write write) {
  // The core is new for each input but the kinds are not: the previous run left SongKind at "mid",
  // so they must be set before the read.
  TXMICore core;
  FileKind = SongKind = kind;
  BaseKind = "mid";
  TXMIMemStream s(data, size);
  if (!read(core, s)) return;
  zfuzz::Accepted();
  // Every event's line of text in the grid, as the reader left the song.
  ViewKind = SongKind;
  core.Events.VisibleRowCount = 1 << 20;
  for (size_t t = 0; t < Tracks.size(); t++) core.ShowTrack(int(t));
  // -1 selects nothing when the song has no tracks. The index is set again after each conversion,
  // since the number of tracks may have changed.
  core.TrkCh.ItemIndex = Tracks.empty() ? -1 : 0;
  TXMIMemStream out;
  write(core, out);
  // Any other kind, such as "syx", becomes "mid" before the first conversion. This comes after the
  // write so that the writer still sees the kind the reader left.
  if (SongKind != "herad" && SongKind != "cmf" && SongKind != "rol" && SongKind != "mus" && SongKind != "ims" &&
      SongKind != "sop")
    SongKind = "mid";
  // The chain is chosen by the kind passed in, not by SongKind, which the reader or the line above
  // may have changed.
  for (const char* step : ConversionsOf(kind)) {
    core.Convert(step);
    core.TrkCh.ItemIndex = Tracks.empty() ? -1 : 0;
  }
  SongKind = "mid";
  TXMIMemStream midi;
  core.WriteMIDI(midi);
}

void ConverterTarget(zfuzz::Target& target, std::vector<bytes_t> seeds) {
  // The seeds are captured by value because the lambda is called after this function has returned.
  target.seeds = [seeds] { return seeds; };
  target.setup = [] { gDir = std::make_unique<testsupport::TempDir>(); };
  target.teardown = [] { gDir.reset(); };
}

bytes_t SopSeed() {
  Bytes t;
  t.u16(0).u8(2).u8(60).u16(96).u16(1).u8(4).u8(100).u16(0).u8(7).u8(1).u16(0).u8(6).u8(3);
  return testsupport::SopFile({t, t, Bytes().u16(0).u8(3).u8(60)}).data;
}

}  // namespace

ZORV_FUZZ_TARGET(music_cmf) {
  // The 16 bytes filled in below match the gap between the 40 and 56 passed here.
  Bytes song = testsupport::CmfFile(0x0101, 40, 56, 0, 1);
  song.fill(16, 3).u8(0).u8(0x90).u8(60).u8(100).u8(0x10).u8(0x80).u8(60).u8(0).u8(0).u8(0xFF).u8(0x2F).u8(0);
  ConverterTarget(target, {song.data, testsupport::CmfFile(0x0100, 0, 0, 0, 0).data});
  // The explicit length keeps the zero byte; as a plain literal the first entry would be an empty
  // string.
  target.dictionary = {"CTMF", std::string("\x00\x01", 2), std::string("\x01\x01", 2)};
  target.run = [](const uint8_t* d, size_t n) {
    ConverterInput(d, n, "cmf", [](TXMICore& c, TXMIMemStream& s) { return c.ReadCMF(s); },
                   [](TXMICore& c, TXMIMemStream& o) { c.WriteCMF(o); });
  };
}

ZORV_FUZZ_TARGET(music_rol) {
  ConverterTarget(target, {testsupport::RolFile().data, testsupport::RolHeader().data});
  target.dictionary = {"\\roll\\default", std::string("\x00\x00\x04\x00", 4)};
  target.run = [](const uint8_t* d, size_t n) {
    ConverterInput(d, n, "rol", [](TXMICore& c, TXMIMemStream& s) { return c.ReadROL(s, gDir->file("f.rol")); },
                   [](TXMICore& c, TXMIMemStream& o) { c.WriteROL(o, gDir->file("o.rol")); });
  };
}

ZORV_FUZZ_TARGET(music_adlib_mus) {
  Bytes ev;
  ev.u8(0).u8(0x90).u8(60).u8(100).u8(0xF8).u8(0x10).u8(62).u8(0).u8(0).u8(0xF0).u8(0x7F).u8(0).u8(2).u8(0x40);
  ev.u8(0xF7).u8(0).u8(0xFF).u8(0x03).u8(2).str("ab").u8(0).u8(0xFC);
  Bytes ims = testsupport::MusFile(ev, 0, 0);
  ims.u16(0x7777).u16(1).fixed("organ", 9);
  ConverterTarget(target, {testsupport::MusFile(ev, 16, 8).data, ims.data});
  target.run = [](const uint8_t* d, size_t n) {
    // The first byte chooses the layout: MUS or IMS.
    if (n == 0) return;
    // Only bit 0 counts: 4 reads as MUS, 5 as IMS. The test for n == 0 has to come first, or d[0]
    // would be read past the end and n - 1 would wrap.
    const char* kind = d[0] & 1 ? "ims" : "mus";
    ConverterInput(d + 1, n - 1, kind, [](TXMICore& c, TXMIMemStream& s) { return c.ReadMUS(s, gDir->file("f.mus")); },
                   [](TXMICore& c, TXMIMemStream& o) { c.WriteMUS(o, gDir->file("o.mus")); });
  };
  auto seeds = target.seeds;
  target.seeds = [seeds] {
    std::vector<bytes_t> s = seeds();
    // The index becomes the layout byte, so the order of the seeds matters: seed 0 gets 0 and is
    // read as MUS, seed 1 gets 1 and is read as IMS.
    for (size_t i = 0; i < s.size(); i++) s[i].insert(s[i].begin(), uint8_t(i));
    return s;
  };
}

ZORV_FUZZ_TARGET(music_sop) {
  ConverterTarget(target, {SopSeed()});
  target.dictionary = {"sopepos"};
  target.run = [](const uint8_t* d, size_t n) {
    ConverterInput(d, n, "sop", [](TXMICore& c, TXMIMemStream& s) { return c.ReadSOP(s); },
                   [](TXMICore& c, TXMIMemStream& o) { c.WriteSOP(o); });
  };
}

ZORV_FUZZ_TARGET(music_herad) {
  Bytes plain = testsupport::HeradHeader(62, {50, 56});
  plain.u8(0).u8(0x90).u8(60).u8(100).u8(0).u8(0xFF).u8(0).u8(0xC0).u8(3).u8(0x81).u8(0x00).u8(0xFF);
  plain.u8(1).fill(39, 2);
  Bytes hsq;
  hsq.u8(0x04).u8(0).u8(0).u8(0x0A).u8(0).u8(0x9D).u8(0x11).u8(0).u8(0x41).u8(0xFF);
  Bytes sqx;
  sqx.u8(0).u8(0).u8(0).u8(1).u8(2).u8(4).u8(0xD4).u8(0).u8(0x41).u8(0x42).u8(0xFE).u8(0).u8(0).u8(0);
  ConverterTarget(target, {plain.data, hsq.data, sqx.data});
  target.run = [](const uint8_t* d, size_t n) {
    ConverterInput(d, n, "herad", [](TXMICore& c, TXMIMemStream& s) { return c.ReadHERAD(s); },
                   [](TXMICore& c, TXMIMemStream& o) { c.WriteHERAD(o); });
  };
}

ZORV_FUZZ_TARGET(music_sysex) {
  ConverterTarget(target, {bytes_t{0xF0, 0x43, 0x10, 0xF7, 0xF0, 0x7E, 0x00}, bytes_t{0x00, 0x90, 0x3C, 0x40, 0x10}});
  target.run = [](const uint8_t* d, size_t n) {
    // The raw read runs only if the SysEx read succeeded, on the same stream, and the input counts
    // as accepted only when both succeed.
    ConverterInput(d, n, "syx", [](TXMICore& c, TXMIMemStream& s) { return c.ReadSysEx(s) && c.ReadRaw(s); },
                   [](TXMICore& c, TXMIMemStream& o) {
                     c.WriteSysEx(o);
                     c.WriteRaw(o);
                   });
  };
}

ZORV_FUZZ_TARGET(music_banks) {
  ConverterTarget(target, {testsupport::BnkFile({"b", "A", "piano"}).data, testsupport::SndFile({"lead", "bass"}).data});
  target.dictionary = {"ADLIB-"};
  target.run = [](const uint8_t* d, size_t n) {
    SongProperties.Clear();
    const std::string in = gDir->file("in.bnk"), out = gDir->file("out.bnk");
    // The bank loaders take a path, so the input goes through a file. Stopping when the write
    // fails keeps them from reading a file left by an earlier input.
    if (!XMI_SaveWholeFile(in, bytes_t(d, d + n))) return;
    if (XMI_LoadBNK(in)) {
      zfuzz::Accepted();
      XMI_SaveBNK(out);
    }
    // Both loaders try the same file whatever the first one answered.
    if (XMI_LoadSND(in)) {
      zfuzz::Accepted();
      XMI_SaveSND(out);
    }
    SongProperties.Clear();
  };
}
