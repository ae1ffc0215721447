/*
 * Checks the editing commands: inserting events, converting between delta and absolute times,
 * merging and deleting tracks, removing redundant events and searching. They work on the shared
 * track list, and the menu commands also use the selected track, the grid row and an optional
 * yes/no callback. Tests that depend on the selection fill the track list first. Since events
 * store the delay since their predecessor, much of the checking concerns where a removed or moved
 * event's time goes.
 */
#include "xmi_fixture.h"

using namespace xmitest;

// InsertEvent refuses to work without InitTempo, so it is set for each test; the value is also the
// default of an inserted tempo event.
class XmiEditTest : public XmiTest {
 protected:
  void SetUp() override {
    XmiTest::SetUp();
    XMI_SetPropDWord("InitTempo", 500000);
  }
};

TEST_F(XmiEditTest, InsertChoosesChannelAndDefaults) {
  Tracks.resize(4);
  // The arguments are track, position, first data byte and status. The status gives the kind of
  // event, and its channel is replaced by the one worked out from the track.
  core->InsertEvent(3, 0, 0, 0x90);
  ASSERT_EQ(Tracks[3].Commands.size(), 1u);
  const Command& on = Tracks[3].Commands[0];
  EXPECT_EQ(on.Status, 0x93) << "an empty track takes its own number as channel";
  EXPECT_EQ(on.Data1, 48);
  EXPECT_EQ(on.Data2, 127);
  EXPECT_FALSE(on.RunningStatus);
  core->InsertEvent(3, 1, 0, 0x90);
  EXPECT_EQ(Tracks[3].Commands[1].Status, 0x93);
  // The event before it has the same status byte, so this one can be written without its own.
  EXPECT_TRUE(Tracks[3].Commands[1].RunningStatus);

  // The first channel message decides, even on track 0; a channel prefix
  // decides before it.
  Tracks[0].Commands = {Ev(0, 0xC5, 1)};
  core->InsertEvent(0, 1, 7, 0xB0);
  EXPECT_EQ(Tracks[0].Commands[1].Status, 0xB5);
  EXPECT_EQ(Tracks[0].Commands[1].Data1, 7);
  EXPECT_EQ(Tracks[0].Commands[1].Data2, 127);
  Tracks[1].Commands = {Ev(0, 0xC5, 1), Meta(0, 0x20, 9)};
  core->InsertEvent(1, 0, 0, 0xE0);
  // The prefix sits at position 1, behind a program change on channel 5, and still wins: the whole
  // track is searched for it first.
  EXPECT_EQ(Tracks[1].Commands[0].Status, 0xE9);
  // 8192 is the centre of the 14-bit range, meaning no bend.
  EXPECT_EQ(Tracks[1].Commands[0].Value, 8192u);

  struct Case {
    uint8_t status, data1;
    // Numeric meta events hold their number twice, in Value and as bytes with the highest first:
    // 500000 is 07 A1 20. Types 0x00 and 0x20 take the track number, 2 in this loop. Of the
    // controllers, volume (7) starts at 127, panning (10) at 64 and modulation (1) at 0.
    uint8_t wantD1, wantD2;
    uint64_t wantLength, wantValue;
    std::vector<uint8_t> wantData;
  } cases[] = {
      {0x80, 0, 48, 0, 0, 0, {}},
      {0xA0, 0, 48, 64, 0, 0, {}},
      {0xB0, 10, 10, 64, 0, 0, {}},
      {0xB0, 1, 1, 0, 0, 0, {}},
      {0xD0, 0, 64, 0, 0, 0, {}},
      {0xF0, 0, 0, 0, 1, 0, {0xF7}},
      {0xFF, 0x00, 0x00, 0, 2, 2, {0, 2}},
      {0xFF, 0x20, 0x20, 0, 1, 2, {2}},
      {0xFF, 0x51, 0x51, 0, 3, 500000, {0x07, 0xA1, 0x20}},
      {0xFF, 0x58, 0x58, 0, 4, 0, {0x06, 0x03, 0x24, 0x08}},
      {0xFF, 0x59, 0x59, 0, 2, 0, {0, 0}},
      {0xFF, 0x2F, 0x2F, 0, 0, 0, {}},
  };
  for (const Case& c : cases) {
    // The track is emptied for each case, so the event before cannot affect channel or running
    // status.
    Tracks[2].Commands.clear();
    core->InsertEvent(2, 0, c.data1, c.status);
    const Command& e = Tracks[2].Commands.at(0);
    SCOPED_TRACE(int(c.status) * 256 + c.data1);
    EXPECT_EQ(e.Data1, c.wantD1);
    EXPECT_EQ(e.Data2, c.wantD2);
    EXPECT_EQ(e.Length, c.wantLength);
    EXPECT_EQ(e.Value, c.wantValue);
    EXPECT_EQ(e.Data, c.wantData);
    EXPECT_EQ(e.Ticks, 0u);
  }
}

TEST_F(XmiEditTest, InsertNeedsTheInitialTempo) {
  XMI_DeleteProp("InitTempo");
  Tracks.resize(1);
  core->InsertEvent(0, 0, 0, 0x90);
  EXPECT_TRUE(Tracks[0].Commands.empty());
  EXPECT_TRUE(Logged("[-] Initial Tempo is not defined."));
}

TEST_F(XmiEditTest, AbsoluteAndDeltaTimesAreInverse) {
  std::vector<Command> ev = {Ev(5, 0x90), Ev(0, 0x90), Ev(10, 0x80), Ev(3, 0x80)};
  // The last argument is the index of the last event to convert, itself included. The delays 5, 0,
  // 10, 3 become the times 5, 5, 15, 18.
  core->ConvertEventTimes(true, ev, 3);
  EXPECT_EQ(ev[3].Ticks, 18u);
  EXPECT_EQ(ev[1].Ticks, 5u);
  core->ConvertEventTimes(false, ev, 3);
  EXPECT_EQ(ev[0].Ticks, 5u);
  EXPECT_EQ(ev[2].Ticks, 10u);
  EXPECT_EQ(ev[3].Ticks, 3u);
}

TEST_F(XmiEditTest, MergeKeepsTimeOrderAndEndsWithOneEndOfTrack) {
  Tracks.resize(3);
  Tracks[0].Commands = {Ev(0, 0x90, 1), Ev(10, 0x80, 1), Meta(5, 0x2F)};
  Tracks[1].Commands = {Ev(10, 0x91, 2), Ev(20, 0x81, 2), Meta(0, 0x2F)};
  Tracks[2].Commands = {Ev(5, 0x92, 3)};
  // The end of track events at 15 and 30 are both taken out, and a single one is put at the later
  // time. Keeping the first would cut off the note that ends at 30.
  core->MergeTracks();
  ASSERT_EQ(Tracks.size(), 1u);
  std::vector<std::pair<uint64_t, int>> got;
  for (const Command& c : Tracks[0].Commands) got.emplace_back(c.Ticks, c.Status);
  // absolute times 0, 5, 10 (track 0 first), 10, 30, end of track at 30
  EXPECT_EQ(got, (std::vector<std::pair<uint64_t, int>>{
                     {0, 0x90}, {5, 0x92}, {5, 0x80}, {0, 0x91}, {20, 0x81}, {0, 0xFF}}));
  EXPECT_EQ(Tracks[0].Commands.back().Data1, 0x2F);
  EXPECT_TRUE(Logged("[*] Assigning to track 0..."));
  EXPECT_EQ(core->Log.back(), "[+] Done.");

  core->MergeTracks();
  EXPECT_EQ(core->Log.back(), "[-] Merge failed. At least two tracks are required.");

  // The listed tracks come back unchanged, in delta times.
  Tracks.resize(2);
  Tracks[1].Commands = {Ev(7, 0x90), Ev(3, 0x80)};
  Chunk out;
  // Unlike the menu command, this accepts a single track. It writes to a separate chunk and leaves
  // the track list as it was.
  core->MergeTrackList({1}, out, false);
  EXPECT_EQ(Tracks[1].Commands[1].Ticks, 3u);
  ASSERT_EQ(out.Commands.size(), 2u);
  EXPECT_EQ(out.Commands[1].Ticks, 3u);
}

TEST_F(XmiEditTest, DeleteOtherTracksKeepsTheSelectedOne) {
  Tracks.resize(3);
  Tracks[1].Title = "Keep";
  core->FillTrackList();
  core->TrkCh.ItemIndex = 1;
  // Track 2 has to go before track 0. The other way round it would have moved down to index 1, and
  // the log would name the wrong track.
  core->MDelTracksClick();
  ASSERT_EQ(Tracks.size(), 1u);
  EXPECT_EQ(Tracks[0].Title, "Keep");
  EXPECT_EQ(core->TrkCh.ItemIndex, 0);
  EXPECT_TRUE(Logged("[*] Track 2 deleted."));
  EXPECT_TRUE(Logged("[*] Track 0 deleted."));
}

TEST_F(XmiEditTest, OptimizeDeletesOnlyRedundantEvents) {
  Tracks.resize(1);
  Tracks[0].Commands = {
      Ev(0, 0x90, 60, 100), Ev(4, 0x80, 60),  Ev(2, 0x80, 60),  // the second note-off is redundant
      Ev(1, 0xB0, 7, 100),  Ev(1, 0xB0, 7, 100),                // repeated volume
      Ev(1, 0xB0, 6, 5),    Ev(1, 0xB0, 6, 5),                  // data entry is always kept
      Ev(1, 0xB0, 99, 1),   Ev(1, 0xB0, 99, 1),                 // NRPN is always kept
      Ev(1, 0xC0, 3),       Ev(1, 0xC0, 3),                     // repeated program
      Ev(1, 0xE0),          Ev(1, 0xE0),                        // repeated bend
      Ev(1, 0x91, 1, 1),    Ev(1, 0x91, 2, 1),                  // excess status byte
  };
  // The bends need the same Value to count as repeated, and it is set here because Ev is not given
  // one.
  Tracks[0].Commands[11].Value = 8192;
  Tracks[0].Commands[12].Value = 8192;
  core->MOptimizeClick();
  EXPECT_EQ(Tracks[0].Commands.size(), 15u) << "no answer, no change";
  // Agrees to this one caption, so a question asked under another title would count as a no.
  core->AskYesNo = [](const std::string&, const std::string& caption) { return caption == "Optimize song"; };
  core->MOptimizeClick();
  const std::vector<Command>& e = Tracks[0].Commands;
  // One note-off, one volume, one program change and one bend go, which takes 15 events to 11.
  ASSERT_EQ(e.size(), 11u);
  EXPECT_EQ(e[2].Status, 0xB0);
  EXPECT_EQ(e[2].Ticks, 3u) << "the deleted note-off's delay moves to the next event";
  EXPECT_EQ(LogCount("[+] Deleted 1 events."), 4u);
  // Counted after the deletions: the five controllers in a row need one status byte, which saves
  // four, and the second 0x91 saves the fifth.
  EXPECT_TRUE(Logged("[+] Deleted 5 excess status bytes."));
  EXPECT_TRUE(e.back().RunningStatus);

  core->Log.clear();
  // Called directly, it asks no question. A second pass finds nothing, and events already marked
  // as running status are not counted again.
  core->OptimizeSong();
  EXPECT_EQ(LogCount("[+] Deleted 0 events."), 4u);
  EXPECT_TRUE(Logged("[+] Deleted 0 excess status bytes."));
  EXPECT_EQ(Tracks[0].Commands.size(), 11u);
}

TEST_F(XmiEditTest, SearchFindsTheNextMatchingEvent) {
  Tracks.resize(2);
  Tracks[0].Commands = {Ev(0, 0x90, 48, 127), Ev(0, 0x90, 50, 127)};
  Tracks[1].Commands = {Ev(0, 0x80, 48, 0), Ev(0, 0x91, 48, 127)};
  core->FillTrackList();
  core->MFindNextClick();
  EXPECT_EQ(core->Log.size(), 1u) << "kind 0 switches the search off";

  SearchCriteria.Kind = 9;  // note-on 48, velocity 127, any channel
  core->TrkCh.ItemIndex = 0;
  core->GridRow = 0;
  core->MFindNextClick();
  EXPECT_EQ(core->TrkCh.ItemIndex, 0);
  // Grid rows count from 1, so the event at index 0 is row 1, and starting at row 0 includes it in
  // the search.
  EXPECT_EQ(core->GridRow, 1);
  core->MFindNextClick();
  EXPECT_EQ(core->TrkCh.ItemIndex, 1);
  // The search goes on behind the last hit and into the next track. It passes over note 50 and the
  // note-off, and takes 0x91 because the channel does not matter.
  EXPECT_EQ(core->GridRow, 2);
  core->MFindNextClick();
  EXPECT_EQ(core->Log.back(), "[*] Search complete.");
  // The criteria are global and would otherwise carry over into later tests.
  SearchCriteria = TSearchEvent{};
}
