// The music converter's headless window driven by its command-line tool:
// files of every kind open, convert and save as standard MIDI files that
// the engine's MIDI file reader accepts, with the log and grid texts of the
// converter.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "sound/i_midifile.h"
#include "sound/xmi_fixture.h"
#include "support/music_formats.h"
#include "support/tempdir.h"

namespace {

using testsupport::Bytes;
using namespace xmitest;

// The code stays -1 when the tool did not exit by itself, for example after a signal, so it
// matches neither of the results 0 and 1 that the tests expect.
struct toolrun_t {
  int code = -1;
  std::vector<std::string> lines;
};

// One run handles all the files. The output folder is the first argument and the inputs follow in
// the given order, each in single quotes, so names must not contain a single quote themselves.
toolrun_t RunTool(const testsupport::TempDir& dir, const std::vector<std::string>& files) {
  std::string cmd = std::string("'") + ZORV_XMICONVERT + "' '" + dir.file("out") + "'";
  for (const std::string& f : files) cmd += " '" + dir.file(f) + "'";
  // Standard error joins standard output in the one file, so messages from both land in the lines
  // that Section searches.
  cmd += " >'" + dir.file("tool.out") + "' 2>&1";
  std::filesystem::create_directories(dir.file("out"));
  toolrun_t r;
  const int status = std::system(cmd.c_str());
  // std::system returns a wait status, not the exit code, so it has to be unpacked first.
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::istringstream in(testsupport::ReadFileBytes(dir.file("tool.out")));
  for (std::string l; std::getline(in, l);) r.lines.push_back(l);
  return r;
}

// The lines of one file's section of the tool's output.
std::vector<std::string> Section(const toolrun_t& r, const std::string& name) {
  // A line that starts with "== " opens a section and ends the one before it. The name is compared
  // whole, the header line is left out, and a name that never appears gives an empty list.
  std::vector<std::string> out;
  bool in = false;
  for (const std::string& l : r.lines) {
    if (l.rfind("== ", 0) == 0) in = l == "== " + name;
    else if (in) out.push_back(l);
  }
  return out;
}

// Keeps the rows after "-- track 0" up to the next line that starts with "-- ", so further tracks
// and the status lines are dropped.
std::vector<std::string> GridOf(const std::vector<std::string>& section) {
  std::vector<std::string> grid;
  bool in = false;
  for (const std::string& l : section) {
    if (l == "-- track 0") in = true;
    else if (l.rfind("-- ", 0) == 0) in = false;
    else if (in) grid.push_back(l);
  }
  return grid;
}

// Compares whole lines; a line that only contains the text does not count.
bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(Converter, EveryKindOpensAndSavesAsStandardMidi) {
  testsupport::TempDir dir;
  // The sixteen filler bytes span the distance between the 40 and 56 given to CmfFile. The events
  // after them are note 60 on, its note-off 16 ticks later, and the end-of-track event FF 2F 00.
  Bytes cmf = testsupport::CmfFile(0x0101, 40, 56, 0, 1);
  cmf.fill(16, 3).u8(0).u8(0x90).u8(60).u8(100).u8(0x10).u8(0x80).u8(60).u8(0).u8(0).u8(0xFF).u8(0x2F).u8(0);
  // The same note again, but this stream ends with the single byte FC in place of the end-of-track
  // event.
  Bytes musEv;
  musEv.u8(0).u8(0x90).u8(60).u8(100).u8(0x10).u8(0x80).u8(60).u8(0).u8(0).u8(0xFC);
  // The first event is a delay of 0, kind 2, note 60 and length 96, which the grid below must show
  // as "Play Note | Note = 60 (C5), duration = 96". The second event makes the track's other row.
  Bytes sopTrack;
  sopTrack.u16(0).u8(2).u8(60).u16(96).u16(1).u8(4).u8(100);
  Bytes herad = testsupport::HeradHeader(60, {50});
  herad.u8(0).u8(0x90).u8(60).u8(100).u8(0x81).u8(0x00).u8(0xE0).u8(1).u8(0xFF).u8(0);
  herad.fill(40, 1);
  // A list of pairs keeps the order in which the files go to the tool. song.mus and song.ims hold
  // the same bytes under two extensions. song.raw has no header and uses running status: after 90
  // 3C 40 and a delay of 10 hex, 3C 00 is again a note-on, with velocity 0.
  const std::vector<std::pair<std::string, Bytes>> files = {
      {"song.mid", SampleMidi()},
      {"song.xmi", SampleXmi()},
      {"song.rmi", RiffForm("RMID", RiffChunk("data", SampleMidi()))},
      {"song.cmf", cmf},
      {"song.rol", testsupport::RolFile()},
      {"song.mus", testsupport::MusFile(musEv, 0, 0)},
      {"song.ims", testsupport::MusFile(musEv, 0, 0)},
      {"song.sop", testsupport::SopFile({sopTrack, sopTrack})},
      {"song.sdb", herad},
      {"song.raw", Bytes().u8(0x00).u8(0x90).u8(0x3C).u8(0x40).u8(0x10).u8(0x3C).u8(0x00)},
      {"song.syx", Bytes().u8(0xF0).u8(0x43).u8(0x10).u8(0xF7)},
  };
  std::vector<std::string> names;
  for (const auto& [name, bytes] : files) {
    dir.write(name, bytes.data);
    names.push_back(name);
  }
  const toolrun_t run = RunTool(dir, names);
  EXPECT_EQ(run.code, 0);
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    const std::vector<std::string> section = Section(run, name);
    EXPECT_TRUE(Has(section, "[+] Saved.")) << testsupport::ReadFileBytes(dir.file("tool.out"));
    EXPECT_TRUE(Has(section, "-- saved"));
    EXPECT_FALSE(GridOf(section).empty());
    // The engine's own reader plays what was saved.
    const std::string saved =
        testsupport::ReadFileBytes(dir.file("out/" + std::filesystem::path(name).stem().string() + ".mid"));
    // Fourteen bytes are a full standard MIDI header: "MThd", a four-byte length and six bytes of
    // data.
    ASSERT_GE(saved.size(), 14u);
    EXPECT_EQ(saved.substr(0, 4), "MThd");
    TMidi midi;
    EXPECT_TRUE(midi.ParseOnly(reinterpret_cast<const uint8_t*>(saved.data()), uint32_t(saved.size())));
  }

  // The texts of the standard MIDI file's first track, and of the XMI song
  // (its note-on with its duration, the AIL controller, the Roland SysEx).
  const std::vector<std::string> mid = GridOf(Section(run, "song.mid"));
  // The first column is the time since the row before, not since the start, which is why 0 can
  // follow 192. The second is the channel, counted from 1 and empty for system events. Note 60 is
  // C5 here, as 60 / 12 = 5.
  const std::vector<std::string> midExpected = {
      "0 |  | System: Meta Event | Time Signature: 4/4 time, 24 MIDI clock(s) per dotted-quarter, 8 notated "
      "32nd-notes per MIDI quarter note",
      "0 | 1 | Note On | Note = 60 (C5), velocity = 100",
      "96 | 1 | Note On | Note = 62 (D5), velocity = 100",
      "192 | 1 | Note Off | Note = 60 (C5), velocity = 0",
      "0 | 1 | Note Off | Note = 62 (D5), velocity = 0",
      "0 |  | System: Exclusive | Manufacturer = Sequential Circuits, data = F7",
      "0 |  | System: Meta Event | End Of Track",
  };
  // The whole list is compared, so a missing, extra or moved row fails.
  EXPECT_EQ(mid, midExpected);
  const std::vector<std::string> xmi = Section(run, "song.xmi");
  // At 500 ms a quarter, 263 * 500 / 60 = 2191.7 ms, rounded to 2.192 seconds.
  EXPECT_TRUE(Has(xmi, "-- length: Time: 00:00:02.192"));  // 263 ticks at 60 a quarter
  // An XMI note carries its own duration, so it takes one row and has no Note Off row.
  const std::vector<std::string> xmiExpected = {
      "0 | 1 | Program Change | Instrument = 5 (Electric Piano 2)",
      "0 | 1 | Control: AIL Select Bank | Value = 1",
      "0 | 1 | Play Note | Note = 60 (C5), velocity = 100, duration = 128",
      "143 |  | System: Meta Event | Tempo: 500.000 ms/4th (120 BPM, 100%) (ignored)",
      "32 |  | System: Exclusive | Manufacturer = Roland, data = 10F7",
      "0 | 1 | Pitch Bend | Value = 8192",
      "48 |  | System: Meta Event | End Of Track",
  };
  EXPECT_EQ(GridOf(xmi), xmiExpected);
  const std::vector<std::string> sop = GridOf(Section(run, "song.sop"));
  ASSERT_EQ(sop.size(), 2u);
  EXPECT_EQ(sop[0], "0 | 1 | Play Note | Note = 60 (C5), duration = 96");
  const std::vector<std::string> syx = GridOf(Section(run, "song.syx"));
  ASSERT_FALSE(syx.empty());
  // From the bytes F0 43 10 F7, 43 names the manufacturer and the rest is printed as data.
  EXPECT_EQ(syx[0], "0 |  | System: Exclusive | Manufacturer = Yamaha, data = 10F7");
}

// One bad file must not keep the next from being tried: all three get a section, and the exit code
// is 1.
TEST(Converter, FilesThatCannotBeReadAreReported) {
  testsupport::TempDir dir;
  dir.write("junk.txt", "this is not music");
  // The header gives its length as 2, where a standard MIDI file has 6. Only the failure to save
  // is checked for this file, not the wording of its message.
  dir.write("bad.mid", Bytes().str("MThd").u32be(2).fill(10).data);
  const toolrun_t run = RunTool(dir, {"junk.txt", "bad.mid", "missing.mid"});
  EXPECT_EQ(run.code, 1);
  EXPECT_TRUE(Has(Section(run, "junk.txt"), "[-] Unknown file format."));
  EXPECT_TRUE(Has(Section(run, "missing.mid"), "[-] Load file failed."));
  for (const char* f : {"junk.txt", "bad.mid", "missing.mid"}) EXPECT_TRUE(Has(Section(run, f), "-- not saved")) << f;
}

}  // namespace
