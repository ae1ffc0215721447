#include "play/p_saveg.h"

#include <cstring>

#include "Base/d_pelkor_text.h"
#include "play/p_level.h"

// --- byte streams -------------------------------------------------------------------

void TSaveWriter::Name(const std::string& text, int32_t size) {
  for (int32_t i = 0; i < size; i++) Byte(i < int32_t(text.size()) ? uint8_t(text[size_t(i)]) : 0);
}

void TSaveWriter::PatchInt32(int32_t offset, int64_t v) {
  const uint32_t u = uint32_t(v);
  for (int i = 0; i < 4; i++) bytes[size_t(offset + i)] = uint8_t((u >> (8 * i)) & 0xFF);
}

bool TSaveReader::Need(int32_t count) {
  if (Failed()) return false;
  if (count < 0 || count > size_ - pos_) {
    Fail(FormatText("the %s section ends after %d bytes", section.empty() ? std::string("saved") : section,
                    size_ - pos_));
    pos_ = size_;
    return false;
  }
  return true;
}

int32_t TSaveReader::Byte() {
  if (!Need(1)) return 0;
  return data_[pos_++];
}

int32_t TSaveReader::Int16() {
  if (!Need(2)) return 0;
  const int32_t v = int16_t(uint16_t(data_[pos_] | (data_[pos_ + 1] << 8)));
  pos_ += 2;
  return v;
}

int32_t TSaveReader::Int32() {
  if (!Need(4)) return 0;
  uint32_t u = 0;
  for (int i = 0; i < 4; i++) u |= uint32_t(data_[pos_ + i]) << (8 * i);
  pos_ += 4;
  return int32_t(u);
}

void TSaveReader::Skip(int32_t count) {
  if (Need(count)) pos_ += count;
}

std::string TSaveReader::Name(int32_t size) {
  const uint8_t* p = Bytes(size);
  if (!p) return "";
  const char* c = reinterpret_cast<const char*>(p);
  return std::string(c, strnlen(c, size_t(size)));
}

const uint8_t* TSaveReader::Bytes(int32_t count) {
  if (!Need(count)) return nullptr;
  const uint8_t* p = data_ + pos_;
  pos_ += count;
  return p;
}

// --- the class table ------------------------------------------------------------------

namespace {

std::vector<specialclass_t>& SpecialClasses() {
  static std::vector<specialclass_t> classes;
  return classes;
}

}  // namespace

void P_RegisterSpecialClass(const specialclass_t& c) {
  for (specialclass_t& have : SpecialClasses())
    if (have.tclass == c.tclass) {
      have = c;
      return;
    }
  SpecialClasses().push_back(c);
}

const specialclass_t* P_SpecialClassOf(const thinker_t* thinker) {
  for (const specialclass_t& c : SpecialClasses()) {
    if (thinker->function != nullptr ? thinker->function == c.function
                                     : (c.instasis != nullptr && c.instasis(thinker)))
      return &c;
  }
  return nullptr;
}

const specialclass_t* P_SpecialClassByNumber(int32_t tclass) {
  for (const specialclass_t& c : SpecialClasses())
    if (c.tclass == tclass) return &c;
  return nullptr;
}

int32_t P_ArchiveThinkerRecord(const thinker_t* thinker, std::vector<uint8_t>& out) {
  const specialclass_t* c = P_SpecialClassOf(thinker);
  if (!c || !c->write) return -1;
  TSaveWriter w;
  c->write(thinker, w);
  out.insert(out.end(), w.bytes.begin(), w.bytes.end());
  return c->tclass;
}

bool P_ValidSectorIndex(int32_t index) { return index >= 0 && index < numsectors; }
bool P_ValidLineIndex(int32_t index) { return index == -1 || (index >= 0 && index < numlines); }
int32_t P_SectorIndex(const sector_t* sector) { return sector ? int32_t(sector - sectors) : -1; }
int32_t P_LineIndex(const line_t* line) { return line ? int32_t(line - lines) : -1; }
