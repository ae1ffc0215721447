// Builds a PWAD in memory, lump by lump in the order they are added, and
// writes it to a stream or a file. Names may repeat; every addition is a new
// lump. A lump without data is a marker (size 0).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class TKStream;
class TKStringList;

class TWadWriter {
 public:
  TWadWriter();
  virtual ~TWadWriter();
  TWadWriter(const TWadWriter&) = delete;
  TWadWriter& operator=(const TWadWriter&) = delete;

  // Frees all lump data and empties the list.
  virtual void Clear();

  // A copy of the bytes under the upper-cased name; no data or size 0 adds
  // a marker.
  void AddData(std::string_view name, const void* data, int32_t size);
  void AddData(std::string_view name, std::string_view bytes) {
    AddData(name, bytes.data(), int32_t(bytes.size()));
  }
  // The bytes of a file; a missing or empty file adds a marker.
  void AddFile(std::string_view name, std::string_view filename);
  void AddSeparator(std::string_view name);

  // Writes the PWAD at the stream's position: header, directory, then the
  // lumps back to back. Positions count from the stream's start. A name of
  // more than 8 characters is fatal here. False when the stream refused a
  // write.
  bool SaveToStream(TKStream* stream);
  // Creates or overwrites the file; false (with a warning) when it cannot.
  bool SaveToFile(std::string_view filename);

  int32_t Count() const;
  std::string LumpName(int32_t index) const;

 private:
  TKStringList* FLumps;
};
