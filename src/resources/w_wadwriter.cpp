/*
 * Collects lumps in memory and serialises them as a PWAD. FLumps pairs each name with a
 * heap-allocated TKMemoryStream, or with null for a marker; the Add methods fill that list and
 * Clear frees the streams. SaveToFile opens the target and hands it to SaveToStream, which only
 * reads the list, so the same lumps can be saved more than once.
 */
#include "resources/w_wadwriter.h"

#include <climits>
#include <vector>

#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_streams.h"
#include "Base/d_pelkor_strings.h"
#include "Base/i_io.h"
#include "resources/w_wad.h"

namespace {

void PutLE32(unsigned char* p, int32_t v) {
  const uint32_t u = uint32_t(v);
  p[0] = uint8_t(u);
  p[1] = uint8_t(u >> 8);
  p[2] = uint8_t(u >> 16);
  p[3] = uint8_t(u >> 24);
}

}  // namespace

TWadWriter::TWadWriter() : FLumps(new TKStringList) {}

TWadWriter::~TWadWriter() {
  Clear();
  delete FLumps;
}

void TWadWriter::Clear() {
  for (int32_t i = 0; i < FLumps->Count(); i++) delete static_cast<TKMemoryStream*>(FLumps->GetObject(i));
  FLumps->Clear();
}

void TWadWriter::AddData(std::string_view name, const void* data, int32_t size) {
  // Empty data takes the same form as an explicit marker, a null object.
  if (data == nullptr || size <= 0) {
    AddSeparator(name);
    return;
  }
  auto* m = new TKMemoryStream;
  m->Write(data, size);
  FLumps->AddObject(UpperCaseText(name), m);
}

void TWadWriter::AddFile(std::string_view name, std::string_view filename) {
  TFile f(filename, fOpenRead);
  if (!f.IsOpen() || f.Size() <= 0) {
    AddSeparator(name);
    return;
  }
  auto* m = new TKMemoryStream;
  std::vector<unsigned char> block(8192);
  int32_t got;
  while ((got = f.Read(block.data(), int32_t(block.size()))) > 0) m->Write(block.data(), got);
  // The file reported a size but gave no bytes. The stream must be freed here, because the list
  // never takes it over.
  if (m->Size() == 0) {
    delete m;
    AddSeparator(name);
    return;
  }
  FLumps->AddObject(UpperCaseText(name), m);
}

void TWadWriter::AddSeparator(std::string_view name) { FLumps->AddObject(UpperCaseText(name), nullptr); }

int32_t TWadWriter::Count() const { return FLumps->Count(); }

std::string TWadWriter::LumpName(int32_t index) const { return FLumps->Get(index); }

bool TWadWriter::SaveToStream(TKStream* stream) {
  const int32_t count = FLumps->Count();
  const int32_t start = stream->Position();
  bool ok = true;
  // A memory stream gets its final size before the first write, so that it
  // grows once instead of once a lump (each growth copies all written so far).
  if (auto* memory = dynamic_cast<TKMemoryStream*>(stream)) {
    int64_t end = int64_t(start) + 12 + int64_t(count) * 16;
    for (int32_t i = 0; i < count; i++)
      if (auto* m = static_cast<TKMemoryStream*>(FLumps->GetObject(i))) end += m->Size();
    if (start >= 0 && end <= INT32_MAX && end > memory->Size()) memory->SetSize(int32_t(end));
  }
  auto put = [&](const void* p, int32_t n) {
    if (n > 0 && stream->Write(p, n) != n) ok = false;
  };

  unsigned char header[12] = {'P', 'W', 'A', 'D'};
  PutLE32(header + 4, count);
  PutLE32(header + 8, start + 12);
  put(header, 12);

  // The directory precedes the lumps, but their offsets are not known yet, so zeros hold its
  // place. With start 0 and lumps of 5 and 3 bytes it fills bytes 12 to 43, the lumps begin at 44
  // and 49, and the end is 52.
  std::vector<unsigned char> dir(size_t(count) * 16, 0);
  put(dir.data(), int32_t(dir.size()));

  for (int32_t i = 0; i < count; i++) {
    unsigned char* rec = dir.data() + size_t(i) * 16;
    auto* m = static_cast<TKMemoryStream*>(FLumps->GetObject(i));
    // The offset must be taken before the lump is written. A marker keeps size 0 from the zeroed
    // record and has the same offset as whatever follows it.
    PutLE32(rec, stream->Position());
    if (m != nullptr) {
      PutLE32(rec + 4, m->Size());
      put(m->Memory(), m->Size());
    }
    const char8 n = stringtochar8(FLumps->Strings(i));
    for (int k = 0; k < 8; k++) rec[8 + k] = uint8_t(n[k]);
  }

  // Going back to fill in the directory moves the position, so the end is kept and restored for a
  // caller that writes on behind the PWAD.
  const int32_t end = stream->Position();
  stream->Seek(start + 12, sFromBeginning);
  put(dir.data(), int32_t(dir.size()));
  stream->Seek(end, sFromBeginning);
  return ok;
}

bool TWadWriter::SaveToFile(std::string_view filename) {
  TFile f(filename, fCreate);
  if (!f.IsOpen()) {
    I_Warning("TWadWriter.SaveToFile(): Can not create file %s\r\n", std::string(filename));
    return false;
  }
  const bool ok = SaveToStream(&f);
  if (!ok) I_Warning("TWadWriter.SaveToFile(): Can not write file %s\r\n", std::string(filename));
  return ok;
}
