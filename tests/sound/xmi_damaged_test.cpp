// Damaged files: every reader stays inside the bytes it was given (the
// sanitizer build checks that), ends, and whatever it read converts and
// writes into a file that the standard MIDI reader accepts again.
#include <random>

#include "xmi_fixture.h"

using namespace xmitest;

namespace {

class XmiDamagedTest : public XmiTest {
 protected:
  // Damages a copy of the file: overwritten bytes, a cut, or both.
  Bytes Damage(const Bytes& good, std::mt19937& rng) {
    Bytes b = good;
    std::uniform_int_distribution<int> kind(0, 2);
    int k = kind(rng);
    if (k != 1) {
      int n = std::uniform_int_distribution<int>(1, 4)(rng);
      for (int i = 0; i < n; i++) {
        size_t at = std::uniform_int_distribution<size_t>(0, b.size() - 1)(rng);
        b.data[at] = uint8_t(std::uniform_int_distribution<int>(0, 255)(rng));
      }
    }
    if (k != 0) b.data.resize(std::uniform_int_distribution<size_t>(0, b.size())(rng));
    return b;
  }

  // Converts what was read to standard MIDI, writes it and reads it again.
  void WriteAndReread(const std::string& kind) {
    SongKind = kind;
    core->Convert("mid");
    XMI_SetPropInt("MIDIType", 1);
    if (SongProperties.IndexOf("Division") < 0) XMI_SetPropInt("Division", 96);
    TXMIMemStream out;
    ASSERT_TRUE(core->WriteMIDI(out));
    size_t tracks = Tracks.size();
    TXMIMemStream again(out.Bytes());
    ASSERT_TRUE(core->ReadMIDI(again));
    EXPECT_EQ(Tracks.size(), tracks);
  }
};

}  // namespace

TEST_F(XmiDamagedTest, DamagedXmiFiles) {
  std::mt19937 rng(1234);
  const Bytes good = SampleXmi();
  int read = 0;
  for (int round = 0; round < 1500; round++) {
    SCOPED_TRACE(round);
    Bytes b = Damage(good, rng);
    TXMIMemStream s = StreamOf(b);
    SongProperties.Clear();
    if (!core->ReadXMI(s)) continue;
    read++;
    WriteAndReread("xmi");
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(read, 300) << "most damaged files still read";
}

TEST_F(XmiDamagedTest, DamagedMidiFiles) {
  std::mt19937 rng(99);
  const Bytes good = SampleMidi();
  const Bytes riff = RiffForm("RMID", RiffChunk("data", good));
  int read = 0;
  for (int round = 0; round < 1500; round++) {
    SCOPED_TRACE(round);
    Bytes b = Damage(round % 2 ? riff : good, rng);
    TXMIMemStream s = StreamOf(b);
    SongProperties.Clear();
    bool ok = round % 2 ? core->ReadRIFFMIDI(s) : core->ReadMIDI(s);
    if (!ok) continue;
    read++;
    WriteAndReread("mid");
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(read, 300) << "most damaged files still read";
}

TEST_F(XmiDamagedTest, DamagedMidiStreamFiles) {
  std::mt19937 rng(7);
  Bytes data;
  data.u32(2).u32(0).u32(16).u32(5).u32(0x00643C90).u32(0).u32(0x01051615);
  data.u32(0).u32(8).u32(5).u32(0x00003C80);
  Bytes contents;
  contents.append(RiffChunk("fmt ", Bytes().u16(96).fill(10))).append(RiffChunk("data", data));
  const Bytes good = RiffForm("MIDS", contents);
  int read = 0;
  for (int round = 0; round < 1500; round++) {
    SCOPED_TRACE(round);
    Bytes b = Damage(good, rng);
    TXMIMemStream s = StreamOf(b);
    SongProperties.Clear();
    if (!core->ReadMIDS(s)) continue;
    read++;
    WriteAndReread("mid");
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(read, 300) << "most damaged files still read";
}
