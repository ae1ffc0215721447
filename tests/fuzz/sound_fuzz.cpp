// The music readers: XMI, standard MIDI (plain and in a RIFF form) and MIDI
// streams. What a reader takes in converts, is written as standard MIDI and
// read back.
#include <stdexcept>

#include "fuzz.h"
#include "sound/xmi_fixture.h"

using namespace xmitest;
using zfuzz::bytes_t;

namespace {

using reader_t = bool (TXMICore::*)(TXMIMemStream&);

// Reads the input with the TXMICore reader the target names, converts the song to MIDI, writes it
// and reads the result back. A refused input ends the run quietly, but once a song has been read,
// a failure to write it or read it back is thrown out of the run as an error. The song's kind and
// properties are globals shared with the converter, so they are set only after the read, and the
// kind must match the reader used.
void ReadSong(const uint8_t* data, size_t size, reader_t read, const char* kind) {
  // A converter of its own: making it empties the song, ending it too.
  auto core = std::make_unique<TXMICore>();
  TXMIMemStream s(std::vector<uint8_t>(data, data + size));
  if (!((*core).*read)(s)) return;
  zfuzz::Accepted();
  SongKind = kind;
  core->Convert("mid");
  XMI_SetPropInt("MIDIType", 1);
  // Only filled in when the reader left no division; a value taken from the input is kept, so odd
  // ones reach the writer.
  if (SongProperties.IndexOf("Division") < 0) XMI_SetPropInt("Division", 96);
  TXMIMemStream out;
  if (!core->WriteMIDI(out)) throw std::logic_error("a song that was read could not be written");
  TXMIMemStream again(out.Bytes());
  if (!core->ReadMIDI(again)) throw std::logic_error("a written song could not be read back");
}

}  // namespace

ZORV_FUZZ_TARGET(xmi) {
  target.dictionary = {"FORM", "XDIR", "XMID", "CAT ", "EVNT", "TIMB", "INFO", "RBRN"};
  target.seeds = [] { return std::vector<bytes_t>{zfuzz::Bytes(SampleXmi().data)}; };
  target.run = [](const uint8_t* data, size_t size) { ReadSong(data, size, &TXMICore::ReadXMI, "xmi"); };
}

ZORV_FUZZ_TARGET(midi) {
  target.dictionary = {"MThd", "MTrk", "RIFF", "RMID", "data"};
  target.seeds = [] {
    // The second seed's track holds nothing but the end-of-track event: delta 0, then FF 2F 00.
    return std::vector<bytes_t>{zfuzz::Bytes(SampleMidi().data),
                                zfuzz::Bytes(SmfFile(0, 1, 0x81, 0x20, {Bytes().u8(0).u8(0xFF).u8(0x2F).u8(0)}).data)};
  };
  target.run = [](const uint8_t* data, size_t size) { ReadSong(data, size, &TXMICore::ReadMIDI, "mid"); };
}

ZORV_FUZZ_TARGET(midi_riff) {
  target.dictionary = {"RIFF", "RMID", "data", "MThd", "MTrk"};
  target.seeds = [] {
    return std::vector<bytes_t>{zfuzz::Bytes(RiffForm("RMID", RiffChunk("data", SampleMidi())).data)};
  };
  target.run = [](const uint8_t* data, size_t size) { ReadSong(data, size, &TXMICore::ReadRIFFMIDI, "mid"); };
}

ZORV_FUZZ_TARGET(midi_stream) {
  target.dictionary = {"RIFF", "MIDS", "fmt ", "data"};
  target.seeds = [] {
    Bytes data;
    // Two blocks, each with a start tick, a byte count and pairs of delta and event. The first
    // counts 16 bytes for two pairs: a note-on after 5 ticks (90 3C 64, low byte first) and a
    // tempo, where the top byte 01 marks the kind and 0x051615 is 333333 microseconds per quarter
    // note. The second counts 8 bytes for one note-off.
    data.u32(2).u32(0).u32(16).u32(5).u32(0x00643C90).u32(0).u32(0x01051615);
    data.u32(0).u32(8).u32(5).u32(0x00003C80);
    Bytes contents;
    contents.append(RiffChunk("fmt ", Bytes().u16(96).fill(10))).append(RiffChunk("data", data));
    return std::vector<bytes_t>{zfuzz::Bytes(RiffForm("MIDS", contents).data)};
  };
  target.run = [](const uint8_t* data, size_t size) { ReadSong(data, size, &TXMICore::ReadMIDS, "mid"); };
}
