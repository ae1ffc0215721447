// Fixture builders for the resource files: WADs through the engine's own
// WAD writer, the game's data container, zip/PK3 files through zlib, PAK
// and WAD2/WAD3 files. Every builder gives the file's bytes; save() writes
// them into a TempDir.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/bytes.h"
#include "support/tempdir.h"

class TWadWriter;

namespace testsupport {

// A PWAD built with TWadWriter, lump by lump in order.
class WadBuilder {
 public:
  WadBuilder();
  ~WadBuilder();
  WadBuilder& lump(std::string_view name, std::string_view bytes);
  WadBuilder& lump(std::string_view name, const Bytes& bytes) { return lump(name, bytes.text()); }
  WadBuilder& marker(std::string_view name);
  // The writer itself, for anything the shortcuts do not cover.
  TWadWriter& writer() { return *writer_; }
  std::vector<unsigned char> bytes() const;
  std::string save(const TempDir& dir, std::string_view relative) const;

 private:
  std::unique_ptr<TWadWriter> writer_;
};

using LumpList = std::vector<std::pair<std::string, std::string>>;

// A WAD laid out by hand (any 4-byte id): header, the lumps' data, then the
// directory. For damaged files, patch the returned bytes.
Bytes RawWad(std::string_view id, const LumpList& lumps);
// Offsets inside RawWad's result: the directory offset, and the directory
// record of lump i.
size_t RawWadDirOffset(const Bytes& wad);
inline size_t RawWadRecord(const Bytes& wad, int i) { return RawWadDirOffset(wad) + size_t(i) * 16; }

// The game's data container: kind 1 ("CD&RRR") or 2 ("WORLD&ART&DIRECTORY"),
// the directory bytes stored increased by key.
Bytes ZvdContainer(int kind, uint8_t key, const LumpList& lumps);

struct ZipMember {
  std::string name;
  std::string data;
  uint16_t method = 8;       // 0 stored, 8 deflated; other values are stored as given
  bool descriptor = false;   // sizes and CRC after the data (flag bit 3)
  bool encrypted = false;    // flag bit 0
};

class ZipBuilder {
 public:
  ZipBuilder& stored(std::string_view name, std::string_view data);
  ZipBuilder& deflated(std::string_view name, std::string_view data);
  ZipBuilder& member(ZipMember m);
  // Without a central directory, the file is only a run of local headers.
  ZipBuilder& centralDirectory(bool on) {
    central_ = on;
    return *this;
  }
  Bytes bytes() const;
  std::string save(const TempDir& dir, std::string_view relative) const;

 private:
  std::vector<ZipMember> members_;
  bool central_ = true;
};

// Raw deflate (no zlib header) of the bytes.
std::string Deflate(std::string_view data);

// "PACK": 64-byte records (name 56, position, size).
Bytes PakFile(const LumpList& entries);
// "WAD2"/"WAD3": 32-byte records (position, _, size, _, name 16).
Bytes Wad2File(std::string_view id, const LumpList& entries);

}  // namespace testsupport
