// Conversions between Creative Music Files and the MIDI dialects, and the
// conversions of HERAD songs.
#include "sound/converter/xmi_adlib_convert.h"
#include "sound/converter/xmi_bank.h"
#include "sound/converter/xmi_bytes.h"
#include "xmi_fixture.h"

using namespace xmitest;

// Both converters are declared by hand here, so these signatures have to follow their definitions;
// a changed parameter list shows up when linking, not when compiling.
std::array<uint8_t, 28> XMI_CMFToAdLibInstrument(const std::vector<uint8_t>& b);
std::vector<uint8_t> XMI_AdLibToCMFInstrument(const std::array<uint8_t, 28>& d);

namespace {

// Returns a visible marker for an absent key, so a failed comparison tells a missing property from
// an empty one, and a test can assert absence with the same macro.
std::string Prop(const std::string& key) {
  std::string v;
  return XMI_GetPropStr(key, v) ? v : "<missing>";
}

class CmfConvertTest : public XmiTest {
 protected:
  // Replaces all tracks by one that holds the given events. A tempo of 1000000 microseconds per
  // quarter with 96 ticks per quarter makes 96 ticks a second. Events() refers to track 0, so it
  // needs this call or another that creates the track first.
  void CmfSong(std::vector<Command> events) {
    Tracks.assign(1, Chunk{});
    Tracks[0].Commands = std::move(events);
    XMI_SetPropInt("InitTempo", 1000000);
    XMI_SetPropInt("Division", 96);
    SongKind = "cmf";
  }
  std::vector<Command>& Events() { return Tracks[0].Commands; }
};

TEST_F(CmfConvertTest, CmfToMidiRhythmModeMarkersAndTempo) {
  // Six events go in. The rhythm switch (controller 0x67) and the program change on channel 11
  // disappear and a tempo event is added in front, which leaves five.
  CmfSong({Ev(0, 0xB0, 0x67, 1), Ev(2, 0xC1, 5), Ev(0, 0x9B, 0x30, 0x7F), Ev(0, 0xB0, 0x66, 5), Ev(0, 0xB0, 0x64, 1),
           Ev(0, 0xCB, 3)});
  core->Convert("mid");
  EXPECT_EQ(SongKind, "mid");
  const std::vector<Command>& e = Events();
  ASSERT_EQ(e.size(), 5u);
  EXPECT_EQ(e[0].Data1, 0x51);
  EXPECT_EQ(e[0].Value, 1000000u);
  EXPECT_EQ(e[1].Status, 0xC1);
  EXPECT_EQ(e[1].Ticks, 2u);  // the deleted rhythm controller's delta passed on
  EXPECT_EQ(e[2].Status, 0x99);
  EXPECT_EQ(e[2].Data1, 0x24);
  EXPECT_EQ(e[3].Data1, 0x06);
  EXPECT_EQ(e[3].Text, "5");
  EXPECT_EQ(e[4].Data1, 0x64);  // other controllers stay; the program change of channel 11 went
  EXPECT_EQ(Prop("Division"), "96");
  // The song's 1000000 now lives in the tempo event, so the property falls back to the MIDI
  // default of 500000.
  EXPECT_EQ(Prop("InitTempo"), "500000");
}

TEST_F(CmfConvertTest, CmfToMdiChannelsInstrumentsAndVolumes) {
  std::vector<uint8_t> cmf = {0xE1, 0x32, 0x8F, 0x45, 0xF3, 0x72, 0x25, 0x16, 0x01, 0x02, 0x0B, 0, 0, 0, 0, 0};
  XMI_SetPropBytes("CMF_Inst#0", cmf);
  // Channel 9 is dropped before controller 0x67 and channel 7 after it, so the order of these
  // events matters. The program change to 4 yields nothing, since no CMF_Inst#4 is set. Seven
  // events less three, plus one in front, make five.
  CmfSong({Ev(0, 0x99, 40, 100), Ev(0, 0xB1, 7, 90), Ev(0, 0xC1, 0), Ev(0, 0xC2, 4), Ev(0, 0xB0, 0x67, 1),
           Ev(0, 0x97, 40, 100), Ev(0, 0x9C, 41, 100)});
  XMI_SetPropBytes("CMF_Inst#0", cmf);
  core->Convert("mdi");
  const std::vector<Command>& e = Events();
  ASSERT_EQ(e.size(), 5u);
  EXPECT_EQ(e[1].Status, 0xD1);  // volume as channel pressure; channel 9 dropped while melodic
  EXPECT_EQ(e[1].Data1, 90);
  // Six leading bytes (ID, opcode, channel) and 28 instrument parameters make 34; byte 5 is the
  // channel, taken from status 0xC1.
  ASSERT_EQ(e[2].Length, 34u);
  EXPECT_EQ(e[2].Data[5], 1);
  const std::array<uint8_t, 28> want = XMI_CMFToAdLibInstrument(cmf);
  EXPECT_TRUE(std::equal(want.begin(), want.end(), e[2].Data.begin() + 6));
  EXPECT_EQ(e[3].Data, (std::vector<uint8_t>{0, 0, 0x3F, 0, 2, 1}));
  EXPECT_EQ(e[4].Status, 0x97);  // rhythm on: channel 7 dropped, channel 12 moved to 7
  EXPECT_EQ(e[4].Data1, 41);
}

TEST_F(CmfConvertTest, InstrumentTableRoundTrip) {
  std::vector<uint8_t> cmf = {0xE1, 0x32, 0x8F, 0x45, 0xF3, 0x72, 0x25, 0x16, 0x01, 0x02, 0x0B};
  std::vector<uint8_t> padded = cmf;
  padded.resize(16, 0);
  // The packed bytes can be followed by hand: 0x8F >> 6 is 2 for d[0], and the last byte 0x0B
  // gives (0x0B >> 1) & 7 = 5 for d[2]. Its bit 0 is set, so the complement in d[12] is 0.
  const std::array<uint8_t, 28> d = XMI_CMFToAdLibInstrument(padded);
  EXPECT_EQ(d[0], 2);                       // KSL from b2
  EXPECT_EQ(d[2], 5);                       // feedback
  EXPECT_EQ(d[12], 0);                      // connection is the complement of bit 0
  EXPECT_EQ(d[15], uint8_t(~5) & 0x7F);
  // The way back returns 11 bytes without the padding, hence the comparison with the unpadded
  // record.
  EXPECT_EQ(XMI_AdLibToCMFInstrument(d), cmf);
}

TEST_F(CmfConvertTest, MdiToCmfProgramsTempoAndNotes) {
  std::vector<uint8_t> inst(28, 1);
  auto kind1 = [&](uint8_t ch) {
    std::vector<uint8_t> p = {ch};
    p.insert(p.end(), inst.begin(), inst.end());
    return XMI_MakeAdLibMeta(1, p);
  };
  Tracks.assign(1, Chunk{});
  // Both channels load the same 28 parameters, so they share record 0: both program changes carry
  // 0 and no CMF_Inst#1 appears.
  Events() = {kind1(0), kind1(3), XMI_MakeTempo(500000), Ev(0, 0x91, 0x40, 0x64), Ev(4, 0x81, 0, 0),
              Ev(0, 0x82, 5, 0)};
  XMI_SetPropInt("InitTempo", 500000);
  XMI_SetPropInt("Division", 120);
  SongKind = "mdi";
  core->Convert("cmf");
  EXPECT_EQ(SongKind, "cmf");
  const std::vector<Command>& e = Events();
  ASSERT_EQ(e.size(), 6u);
  EXPECT_EQ(e[0].Status, 0xC0);
  EXPECT_EQ(e[0].Data1, 0);
  EXPECT_EQ(e[1].Status, 0xC3);
  EXPECT_EQ(e[1].Data1, 0);
  EXPECT_EQ(e[2].Status, 0xB1);  // the velocity as a volume controller
  EXPECT_EQ(e[3].Data2, 127);
  EXPECT_EQ(e[4].Status, 0x91);  // the note off of note 0 ends the held note
  EXPECT_EQ(e[4].Data1, 0x40);
  EXPECT_EQ(e[4].Data2, 0);
  EXPECT_EQ(e[5].Data1, 0x2F);  // the note off without a held note and the tempo went
  // 120 ticks per quarter at 500000 microseconds are 240 ticks a second. The result keeps that
  // speed as Division 240 with a tempo of one second, while CMF_TicksPerQuarter still holds 120.
  EXPECT_EQ(Prop("Division"), "240");
  EXPECT_EQ(Prop("CMF_TicksPerSecond"), "240");
  EXPECT_EQ(Prop("CMF_TicksPerQuarter"), "120");
  EXPECT_EQ(Prop("CMF_Tempo"), "500");
  EXPECT_EQ(Prop("InitTempo"), "1000000");
  std::array<uint8_t, 28> d;
  d.fill(1);
  std::vector<uint8_t> rec(11);
  XMI_GetPropBytes("CMF_Inst#0", rec);
  EXPECT_EQ(rec, XMI_AdLibToCMFInstrument(d));
  EXPECT_EQ(Prop("CMF_Inst#1"), "<missing>");
}

TEST_F(CmfConvertTest, HeradConversions) {
  Tracks.assign(1, Chunk{});
  Events() = {Ev(0, 0x90, 60, 100)};
  // 24000000 / 203 is about 118226.6, so the tempo is 118227. It differs from 500000, which is why
  // the later conversion to MIDI adds a tempo event.
  const int64_t tempo = XMI_Round(500000.0 * 48 / 203);
  XMI_SetPropInt("InitTempo", tempo);
  XMI_SetPropStr("HERAD_Inst#0", "0 5 6 ");
  XMI_SetPropStr("HERAD_Inst#1", "10 5 6 ");
  XMI_SetPropInt("HERAD_V2", 0);
  SongKind = "herad";
  // The target is a variant and not a new kind: SongKind stays "herad" and HERAD_V2 tells the two
  // apart. A leading instrument byte of 0 becomes 1, while 10 is left as it is.
  core->Convert("herad_v2");
  EXPECT_EQ(SongKind, "herad");
  EXPECT_EQ(Prop("HERAD_Inst#0"), "1 5 6 ");
  EXPECT_EQ(Prop("HERAD_Inst#1"), "10 5 6 ");
  EXPECT_EQ(Prop("HERAD_V2"), "1");
  core->Log.clear();
  // The song is already in the second variant, so a repeated conversion does nothing and logs
  // nothing.
  core->Convert("herad_v2");
  EXPECT_TRUE(core->Log.empty());

  core->Convert("mid");
  EXPECT_EQ(SongKind, "mid");
  ASSERT_EQ(Events().size(), 2u);
  EXPECT_EQ(Events()[0].Data1, 0x51);
  EXPECT_EQ(Events()[0].Value, uint64_t(tempo));
  EXPECT_EQ(Prop("InitTempo"), "500000");
}

}  // namespace
