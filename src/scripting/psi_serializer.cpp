/*
 * Turns a script's global variables into a byte stream and back. The stream is a 4-byte size, a
 * 4-byte variable count and the values in global order, with no names or type tags, so loading
 * relies on the running script having the same saved globals in the same order. SaveValue and
 * LoadValue walk a type recursively and must stay mirror images of each other. Loading decodes
 * into temporary values and moves them into the globals as its last step.
 */
#include "scripting/psi_serializer.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "Base/m_misc.h"

// The 64-bit mantissa marks the format whose value fills the first 10 bytes of a long double; the
// extended cases below copy just those bytes.
static_assert(LDBL_MANT_DIG == 64, "extended values are stored as the 80-bit format");

namespace {

// Appends to a string it does not own. Integers go out low byte first whatever the machine's own
// byte order.
class Writer {
 public:
  std::string& out;
  void Bytes(const void* p, size_t n) { out.append(static_cast<const char*>(p), n); }
  // Writes the low n bytes, so 0x1234 with n = 2 gives 34 12. Negative values passed as uint64_t
  // keep their two's complement bytes.
  void UInt(uint64_t v, int n) {
    for (int i = 0; i < n; i++) out.push_back(char(uint8_t(v >> (8 * i))));
  }
  void Int32(int64_t v) { UInt(uint64_t(v), 4); }
};

// Reads what Writer wrote. A read past the end sets short_, which is never cleared, and moves pos
// to the end, so callers may do several reads and test the flag once. pos never exceeds size,
// which keeps Left() from wrapping.
class Reader {
 public:
  Reader(const uint8_t* d, size_t n) : data(d), size(n) {}
  const uint8_t* data;
  size_t size;
  size_t pos = 0;
  bool short_ = false;
  size_t Left() const { return size - pos; }
  uint64_t UInt(int n) {
    // A short read returns 0, which looks like a real value; only short_ tells them apart.
    if (Left() < size_t(n)) {
      short_ = true;
      pos = size;
      return 0;
    }
    uint64_t v = 0;
    for (int i = 0; i < n; i++) v |= uint64_t(data[pos + size_t(i)]) << (8 * i);
    pos += size_t(n);
    return v;
  }
  int32_t Int32() { return int32_t(uint32_t(UInt(4))); }
  bool Take(void* p, size_t n) {
    if (Left() < n) {
      short_ = true;
      pos = size;
      return false;
    }
    std::memcpy(p, data + pos, n);
    pos += n;
    return true;
  }
};

bool IsWide(uint8_t b) { return b == btWideString || b == btUnicodeString; }

// Writes a value by its declared type t, not by the tag it carries. Any change of width or order
// here needs the same change in LoadValue.
void SaveValue(Writer& w, const TPSValue& v, const TPSTypeRec* t) {
  switch (t->base) {
    case btU8: case btS8: case btChar: w.UInt(uint64_t(v.i), 1); break;
    case btU16: case btS16: case btWideChar: w.UInt(uint64_t(v.i), 2); break;
    case btU32: case btS32: w.UInt(uint64_t(v.i), 4); break;
    case btS64: w.UInt(uint64_t(v.i), 8); break;
    case btSingle: {
      const float f = float(v.f);
      uint32_t bits;
      std::memcpy(&bits, &f, 4);
      w.UInt(bits, 4);
      break;
    }
    case btDouble: {
      const double d = double(v.f);
      uint64_t bits;
      std::memcpy(&bits, &d, 8);
      w.UInt(bits, 8);
      break;
    }
    case btExtended: {
      // A long double can be larger than 10 bytes in memory; the padding after the value is left
      // out of the stream.
      uint8_t raw[sizeof(long double)] = {};
      const long double x = v.f;
      std::memcpy(raw, &x, sizeof(x));
      w.Bytes(raw, 10);
      break;
    }
    // Currency is stored as a whole number of ten-thousandths: 1.25 becomes 12500, and loading
    // divides by 10000 again.
    case btCurrency: w.UInt(uint64_t(int64_t(std::llround(v.f * 10000.0L))), 8); break;
    case btString:
      w.Int32(int64_t(v.s.size()));
      w.Bytes(v.s.data(), v.s.size());
      break;
    case btWideString: case btUnicodeString:
      // The length counts characters, not bytes, and each character takes two bytes. The uint8_t
      // cast prevents sign extension, so 0xE9 is written as E9 00.
      w.Int32(int64_t(v.s.size()));
      for (char c : v.s) w.UInt(uint8_t(c), 2);
      break;
    case btRecord:
      w.Int32(int64_t(t->fields.size()));
      // Fields absent from the value are written as defaults, so the data always matches the field
      // count just written.
      for (size_t i = 0; i < t->fields.size(); i++)
        SaveValue(w, i < v.agg.size() ? v.agg[i] : PS_DefaultValue(t->fields[i].type), t->fields[i].type);
      break;
    case btArray: {
      // A null array pointer stands for an empty array and is saved as count 0.
      const size_t n = v.arr ? v.arr->size() : 0;
      w.Int32(int64_t(n));
      for (size_t i = 0; i < n; i++) SaveValue(w, (*v.arr)[i], t->elem);
      break;
    }
    case btStaticArray: {
      const int64_t n = t->Length();
      w.Int32(n);
      for (int64_t i = 0; i < n; i++)
        SaveValue(w, size_t(i) < v.agg.size() ? v.agg[size_t(i)] : PS_DefaultValue(t->elem), t->elem);
      break;
    }
    case btSet: {
      const int n = t->SetByteSize();
      w.Int32(n);
      // Bytes beyond the stored set are written as zero, which keeps the set at the full size its
      // type asks for.
      for (int i = 0; i < n; i++) w.UInt(size_t(i) < v.s.size() ? uint8_t(v.s[size_t(i)]) : 0, 1);
      break;
    }
    default:
      // Other base types add no bytes here and LoadValue reads none for them, so the two sides
      // stay in step.
      break;
  }
}

// Fills v, which the caller has set to the default of its type. False means either that the data
// ran out or a length was refused, with short_ set, or that a count differs from the type, with
// short_ clear and a warning already given.
bool LoadValue(Reader& r, TPSValue& v, const TPSTypeRec* t, int64_t maxlen) {
  switch (t->base) {
    // UInt does not extend the sign, so a signed 8-bit -1 arrives as 255; PS_WrapToBaseType gets
    // the base type to bring it back into range.
    case btU8: case btS8: case btChar: v.i = PS_WrapToBaseType(int64_t(r.UInt(1)), t->base); break;
    case btU16: case btS16: case btWideChar: v.i = PS_WrapToBaseType(int64_t(r.UInt(2)), t->base); break;
    case btU32: case btS32: v.i = PS_WrapToBaseType(int64_t(r.UInt(4)), t->base); break;
    case btS64: v.i = int64_t(r.UInt(8)); break;
    case btSingle: {
      const uint32_t bits = uint32_t(r.UInt(4));
      float f;
      std::memcpy(&f, &bits, 4);
      v.f = f;
      break;
    }
    case btDouble: {
      const uint64_t bits = r.UInt(8);
      double d;
      std::memcpy(&d, &bits, 8);
      v.f = d;
      break;
    }
    case btExtended: {
      uint8_t raw[sizeof(long double)] = {};
      if (!r.Take(raw, 10)) break;
      long double x;
      std::memcpy(&x, raw, sizeof(x));
      v.f = x;
      break;
    }
    case btCurrency: v.f = (long double)int64_t(r.UInt(8)) / 10000.0L; break;
    case btString: case btWideString: case btUnicodeString: {
      const int32_t n = r.Int32();
      const size_t unit = IsWide(t->base) ? 2 : 1;
      // The length is checked before any memory is taken for it. Dividing the bytes left by the
      // character size avoids an overflow in the product: with 10 bytes left, a wide string may
      // have at most 5 characters.
      if (n < 0 || size_t(n) > r.Left() / unit || n > maxlen) {
        r.short_ = true;
        return false;
      }
      v.s.assign(size_t(n), '\0');
      for (int32_t i = 0; i < n; i++) {
        const uint64_t c = r.UInt(int(unit));
        // Strings hold one byte per character, so a wide character above 255 becomes a question
        // mark.
        v.s[size_t(i)] = char(c > 255 ? '?' : c);
      }
      break;
    }
    case btRecord: {
      const int32_t n = r.Int32();
      // Tested before the count, because a short read yields 0 and would otherwise be reported as
      // a count mismatch.
      if (r.short_) return false;
      if (n != int32_t(t->fields.size())) {
        I_Warning(FormatText("TScriptSerializer.LoadVariable(): Record \"%s\" element count does not match saved count\r\n",
                             t->name));
        return false;
      }
      v.agg.resize(t->fields.size());
      for (size_t i = 0; i < t->fields.size(); i++)
        if (!LoadValue(r, v.agg[i], t->fields[i].type, maxlen)) return false;
      break;
    }
    case btArray: {
      const int32_t n = r.Int32();
      // every element takes at least one byte
      if (r.short_ || n < 0 || size_t(n) > r.Left() || n > maxlen) {
        r.short_ = true;
        return false;
      }
      auto elems = std::make_shared<std::vector<TPSValue>>();
      elems->reserve(size_t(n));
      for (int32_t i = 0; i < n; i++) {
        elems->push_back(PS_DefaultValue(t->elem));
        if (!LoadValue(r, elems->back(), t->elem, maxlen)) return false;
      }
      v.tag = TPSValue::Arr;
      // An empty array goes back to a null pointer, the form SaveValue reads as count 0.
      v.arr = n > 0 ? elems : nullptr;
      break;
    }
    case btStaticArray: {
      const int32_t n = r.Int32();
      if (r.short_) return false;
      if (int64_t(n) != t->Length()) {
        I_Warning(FormatText("TScriptSerializer.LoadVariable(): Array \"%s\" element count does not match saved count\r\n",
                             t->name));
        return false;
      }
      v.agg.resize(size_t(n), PS_DefaultValue(t->elem));
      for (int32_t i = 0; i < n; i++)
        if (!LoadValue(r, v.agg[size_t(i)], t->elem, maxlen)) return false;
      break;
    }
    case btSet: {
      const int32_t n = r.Int32();
      if (r.short_) return false;
      if (n != t->SetByteSize()) {
        I_Warning(FormatText("TScriptSerializer.LoadVariable(): Set \"%s\" element count does not match saved count\r\n",
                             t->name));
        return false;
      }
      std::string bytes(size_t(n), '\0');
      if (!r.Take(bytes.data(), size_t(n))) return false;
      v.s = bytes;
      break;
    }
    default:
      break;
  }
  // The scalar cases do not test their reads; the lasting short_ flag catches them here.
  return !r.short_;
}

}  // namespace

// Saving and loading both select variables through this test, so they visit the same ones. A null
// type counts as not saved.
bool PS_IsSavedGlobal(const TPSTypeRec* t) { return t && t->base != btClass; }

bool TScriptSerializer::SaveToStream(std::string& out) const {
  std::string body;
  Writer w{body};
  int32_t count = 0;
  const int32_t n = exec_->GlobalVarCount();
  // The count stands before the values in the stream, so it needs a pass of its own.
  for (int32_t i = 0; i < n; i++)
    if (PS_IsSavedGlobal(exec_->GetGlobalType(i))) count++;
  w.Int32(count);
  for (int32_t i = 0; i < n; i++) {
    const TPSTypeRec* t = exec_->GetGlobalType(i);
    if (PS_IsSavedGlobal(t)) SaveValue(w, *exec_->GetGlobalVar(i), t);
  }
  Writer o{out};
  // The size covers the count and the values but not itself. One 32-bit global gives a body of 4 +
  // 4 = 8 bytes and a stream of 12. The stream is appended to out, whatever out already holds.
  o.Int32(int64_t(body.size()));
  out += body;
  return true;
}

bool TScriptSerializer::LoadFromStream(const uint8_t* data, size_t size) {
  Reader r(data, size);
  const int32_t streamsize = r.Int32();
  const int32_t saved = r.Int32();
  if (r.short_) {
    I_Warning("TScriptSerializer.LoadFromStream(): Invalid stream size\r\n");
    return false;
  }
  std::vector<int32_t> indexes;
  for (int32_t i = 0; i < exec_->GlobalVarCount(); i++)
    if (PS_IsSavedGlobal(exec_->GetGlobalType(i))) indexes.push_back(i);
  if (saved != int32_t(indexes.size())) {
    I_Warning(FormatText(
        "TScriptSerializer.LoadFromStream(): Variable count (%d) does not match saved variables count (%d)\r\n",
        int32_t(indexes.size()), saved));
    return false;
  }
  // One limit serves both strings and arrays, so the smaller of the executor's two limits applies.
  const int64_t maxlen = std::min<int64_t>(exec_->maxArrayLength, int64_t(exec_->maxStringLength));
  std::vector<TPSValue> values;
  values.reserve(indexes.size());
  for (int32_t i : indexes) {
    const TPSTypeRec* t = exec_->GetGlobalType(i);
    values.push_back(PS_DefaultValue(t));
    if (!LoadValue(r, values.back(), t, maxlen)) {
      // Count mismatches have already given their own warning, so only a short stream is reported
      // here.
      if (r.short_) I_Warning("TScriptSerializer.LoadFromStream(): Invalid stream size\r\n");
      return false;
    }
  }
  // The bytes consumed must equal the recorded size plus its own 4 bytes, as in 8 + 4 = 12.
  // Comparing with r.pos and not with size allows other data to follow the stream.
  if (streamsize < 0 || r.pos != size_t(streamsize) + 4) {
    I_Warning("TScriptSerializer.LoadFromStream(): Invalid stream size\r\n");
    return false;
  }
  for (size_t k = 0; k < indexes.size(); k++) *exec_->GetGlobalVar(indexes[k]) = std::move(values[k]);
  return true;
}

bool TScriptSerializer::SaveToFile(const std::string& filename) const {
  std::string out;
  if (!SaveToStream(out)) return false;
  return M_WriteFile(filename, out.data(), int32_t(out.size()));
}

bool TScriptSerializer::LoadFromFile(const std::string& filename) {
  std::vector<uint8_t> bytes;
  if (!M_ReadWholeFile(filename, bytes)) return false;
  return LoadFromStream(bytes.data(), bytes.size());
}

int32_t TScriptSerializer::GetSaveSize() const {
  // The size is found by writing the whole stream to a temporary string, so a call costs as much
  // as a save.
  std::string out;
  return SaveToStream(out) ? int32_t(out.size()) : 0;
}
