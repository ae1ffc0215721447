/*
 * Builds archive images in memory for tests. WadBuilder hands its lumps to TWadWriter, and
 * ZipBuilder gathers members until bytes() writes them; the other builders are plain functions
 * over a list of names and contents. Those write a header with a zero directory offset, then the
 * contents while noting each position, and last patch the offset and append the directory.
 */
#include "support/packs.h"

#include <zlib.h>

#include <cstring>
#include <stdexcept>

#include "Base/d_pelkor_streams.h"
#include "resources/w_wadwriter.h"

namespace testsupport {

WadBuilder::WadBuilder() : writer_(new TWadWriter) {}
WadBuilder::~WadBuilder() = default;

WadBuilder& WadBuilder::lump(std::string_view name, std::string_view bytes) {
  writer_->AddData(name, bytes.data(), int32_t(bytes.size()));
  return *this;
}

WadBuilder& WadBuilder::marker(std::string_view name) {
  writer_->AddSeparator(name);
  return *this;
}

std::vector<unsigned char> WadBuilder::bytes() const {
  TKMemoryStream m;
  writer_->SaveToStream(&m);
  return std::vector<unsigned char>(m.Memory(), m.Memory() + m.Size());
}

std::string WadBuilder::save(const TempDir& dir, std::string_view relative) const {
  return dir.write(relative, bytes());
}

Bytes RawWad(std::string_view id, const LumpList& lumps) {
  Bytes b;
  b.fixed(id, 4).i32(int32_t(lumps.size())).i32(0);
  std::vector<int32_t> pos;
  // Positions count from the file start: lumps of 2 and 3 bytes lie at 12 and 14, with the
  // directory at 17. An empty lump shares its position with whatever follows it.
  for (const auto& l : lumps) {
    pos.push_back(int32_t(b.size()));
    b.str(l.second);
  }
  b.patch32(8, uint32_t(b.size()));
  for (size_t i = 0; i < lumps.size(); i++)
    b.i32(pos[i]).i32(int32_t(lumps[i].second.size())).fixed(lumps[i].first, 8);
  return b;
}

size_t RawWadDirOffset(const Bytes& wad) {
  const auto& d = wad.data;
  // Reads back, low byte first, the offset that RawWad patches in at byte 8.
  return size_t(d.at(8)) | (size_t(d.at(9)) << 8) | (size_t(d.at(10)) << 16) | (size_t(d.at(11)) << 24);
}

Bytes ZvdContainer(int kind, uint8_t key, const LumpList& lumps) {
  Bytes b;
  if (kind == 1)
    b.str("CD&RRR").u16(0);
  else
    b.str("WORLD&ART&DIRECTORY").u8(0);
  // The prefix takes 8 bytes for kind 1 and 20 otherwise; lump positions include it.
  const size_t hdr = b.size();
  b.i32(int32_t(lumps.size())).i32(0);
  std::vector<int32_t> pos;
  for (const auto& l : lumps) {
    pos.push_back(int32_t(b.size()));
    b.str(l.second);
  }
  b.patch32(hdr + 4, uint32_t(b.size()));
  Bytes dir;
  for (size_t i = 0; i < lumps.size(); i++)
    dir.i32(pos[i]).i32(int32_t(lumps[i].second.size())).fixed(lumps[i].first, 8);
  // Only the directory is shifted by the key, each byte modulo 256, so 0xFE with key 5 becomes
  // 0x03. The count, the offset and the lumps stay plain.
  for (auto& c : dir.data) c = uint8_t(c + key);
  return b.append(dir);
}

std::string Deflate(std::string_view data) {
  z_stream zs;
  std::memset(&zs, 0, sizeof zs);
  // Negative window bits ask zlib for a raw deflate stream without its header and checksum, the
  // form ZIP members use.
  if (deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  std::string out(deflateBound(&zs, uLong(data.size())) + 16, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = uInt(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = uInt(out.size());
  // One call must finish the stream, which the deflateBound size allows for; any other result
  // throws.
  if (deflate(&zs, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

ZipBuilder& ZipBuilder::stored(std::string_view name, std::string_view data) {
  return member(ZipMember{std::string(name), std::string(data), 0});
}

ZipBuilder& ZipBuilder::deflated(std::string_view name, std::string_view data) {
  return member(ZipMember{std::string(name), std::string(data), 8});
}

ZipBuilder& ZipBuilder::member(ZipMember m) {
  members_.push_back(std::move(m));
  return *this;
}

Bytes ZipBuilder::bytes() const {
  Bytes b, cd;
  for (const ZipMember& m : members_) {
    // Method 8 alone compresses; another number is recorded in the headers while the data goes in
    // unchanged.
    const std::string payload = m.method == 8 ? Deflate(m.data) : m.data;
    const uint32_t crc =
        uint32_t(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(m.data.data()), uInt(m.data.size())));
    // Setting encrypted changes just the flag bit, not the payload.
    const uint16_t flags = uint16_t((m.descriptor ? 8 : 0) | (m.encrypted ? 1 : 0));
    const uint32_t offset = uint32_t(b.size());
    b.u32(0x04034B50).u16(20).u16(flags).u16(m.method).u16(0).u16(0);
    // With a descriptor the local header holds zeros, and the checksum and sizes follow the
    // payload. The central directory gets the real values either way.
    if (m.descriptor)
      b.u32(0).u32(0).u32(0);
    else
      b.u32(crc).u32(uint32_t(payload.size())).u32(uint32_t(m.data.size()));
    b.u16(uint16_t(m.name.size())).u16(0).str(m.name).str(payload);
    if (m.descriptor) b.u32(0x08074B50).u32(crc).u32(uint32_t(payload.size())).u32(uint32_t(m.data.size()));
    cd.u32(0x02014B50).u16(20).u16(20).u16(flags).u16(m.method).u16(0).u16(0);
    cd.u32(crc).u32(uint32_t(payload.size())).u32(uint32_t(m.data.size()));
    cd.u16(uint16_t(m.name.size())).u16(0).u16(0).u16(0).u16(0).u32(0).u32(offset).str(m.name);
  }
  // Without central_ the file ends after its last member, with no directory or end record.
  if (central_) {
    const uint32_t cdofs = uint32_t(b.size());
    b.append(cd);
    b.u32(0x06054B50).u16(0).u16(0).u16(uint16_t(members_.size())).u16(uint16_t(members_.size()));
    b.u32(uint32_t(cd.size())).u32(cdofs).u16(0);
  }
  return b;
}

std::string ZipBuilder::save(const TempDir& dir, std::string_view relative) const {
  return dir.write(relative, bytes().data);
}

Bytes PakFile(const LumpList& entries) {
  Bytes b;
  // The last header field is the directory size in bytes, 64 an entry, not the entry count.
  b.str("PACK").i32(0).i32(int32_t(entries.size() * 64));
  std::vector<int32_t> pos;
  for (const auto& e : entries) {
    pos.push_back(int32_t(b.size()));
    b.str(e.second);
  }
  b.patch32(4, uint32_t(b.size()));
  for (size_t i = 0; i < entries.size(); i++)
    b.fixed(entries[i].first, 56).i32(pos[i]).i32(int32_t(entries[i].second.size()));
  return b;
}

Bytes Wad2File(std::string_view id, const LumpList& entries) {
  Bytes b;
  b.fixed(id, 4).i32(int32_t(entries.size())).i32(0);
  std::vector<int32_t> pos;
  for (const auto& e : entries) {
    pos.push_back(int32_t(b.size()));
    b.str(e.second);
  }
  b.patch32(8, uint32_t(b.size()));
  for (size_t i = 0; i < entries.size(); i++) {
    const int32_t size = int32_t(entries[i].second.size());
    // The size is written twice, as stored and as unpacked, because nothing is compressed. An
    // entry takes 32 bytes.
    b.i32(pos[i]).i32(size).i32(size).u8(0x40).u8(0).u16(0).fixed(entries[i].first, 16);
  }
  return b;
}

}  // namespace testsupport
