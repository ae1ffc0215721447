#include <gtest/gtest.h>

#include "sound/converter/xmi_core.h"
#include "sound/converter/xmi_lib.h"
#include "support/bytes.h"
#include "support/tempdir.h"

using testsupport::Bytes;
using testsupport::TempDir;

namespace {

// An IFF chunk: id, big-endian size, data, pad byte to an even size.
Bytes IffChunk(const std::string& id, const Bytes& data) {
  Bytes b;
  b.str(id).u32be(uint32_t(data.size())).append(data);
  if (data.size() & 1) b.u8(0);
  return b;
}

Bytes IffForm(const std::string& id, const std::string& type, const Bytes& contents) {
  Bytes inner;
  inner.str(type).append(contents);
  return IffChunk(id, inner);
}

// An XMI file with a directory and one song form per event area.
Bytes XmiFile(const std::vector<Bytes>& songs, int declared = -1) {
  Bytes info;
  info.u16(uint16_t(declared < 0 ? songs.size() : size_t(declared)));
  Bytes cat;
  for (const Bytes& s : songs) cat.append(IffForm("FORM", "XMID", IffChunk("EVNT", s)));
  Bytes file;
  file.append(IffForm("FORM", "XDIR", IffChunk("INFO", info)));
  file.append(IffForm("CAT ", "XMID", cat));
  return file;
}

}  // namespace

TEST(XmiEntry, OneNoteSongBecomesTheExpectedStandardMidiFile) {
  TempDir dir;
  Bytes evnt;
  evnt.u8(0x90).u8(0x3C).u8(0x64).u8(0x3C).u8(0x3C).u8(0xFF).u8(0x2F).u8(0x00);
  std::string path = dir.write("MUSIC.XMI", XmiFile({evnt}).data);

  ASSERT_NE(XMI_Init(), nullptr);
  ASSERT_TRUE(XMI_OpenFile(path));
  uint8_t* buf = nullptr;
  uint32_t size = 0;
  ASSERT_TRUE(XMI_ExtractTrack(0, "mid", buf, size));
  Bytes want;
  want.str("MThd").u32be(6).u16be(2).u16be(1).u16be(0x3C);
  want.str("MTrk").u32be(12);
  want.u8(0x00).u8(0x90).u8(0x3C).u8(0x64);
  want.u8(0x3C).u8(0x80).u8(0x3C).u8(0x00);
  want.u8(0x00).u8(0xFF).u8(0x2F).u8(0x00);
  ASSERT_EQ(size, 34u);
  EXPECT_EQ(std::vector<unsigned char>(buf, buf + size), want.data);
  XMI_FreeBuffer(buf);
  EXPECT_EQ(buf, nullptr);
  XMI_ShutDown();
  EXPECT_EQ(XMI_Current(), nullptr);
}
