/*
 * Converts sound files to 16-bit PCM WAV images in memory and gives sounds found in paks a lump
 * name. Audiolib_SearchSoundPAK and Audiolib_ConvertBufferToWav both hand a stream to
 * ConvertStream, which lets libsndfile read and write through the Vio callbacks while
 * Audiolib_ConvertToPCM16 moves the samples. Separately, W_InitPK3Sounds has W_CollectPK3Sound
 * gather entry names into a shared list, then writes a temporary WAD with a silent placeholder for
 * each and loads it.
 */
#include "sound/s_audiolib.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include "Base/d_pelkor_strings.h"
#include "Base/d_pelkor_streams.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_system.h"
#include "Base/i_tmp.h"
#include "Base/m_defaults.h"
#include "Base/m_sha1.h"
#include "Base/d_pelkor_helpers.h"
#include "Base/z_zone.h"
#include "resources/w_pak.h"
#include "resources/w_wad.h"
#include "resources/w_wadwriter.h"

// Path of the placeholder WAD; W_InitPK3Sounds leaves it as it was when it collects no names.
std::string pk3soundswad;

namespace {

// Counts samples over all channels, so a stereo chunk is 2048 frames.
constexpr int CONVERTSAMPLES = 4096;
constexpr int OUTPUTFORMAT = SF_FORMAT_WAV | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE;
// The 16-bit output cap in samples.
constexpr int64_t MAXOUTSAMPLES = AUDIOLIB_MAXOUTPUT / 2;

// The user pointer is the address of a TKStream* variable, not the stream itself; the address of a
// pointer to a derived class must not be passed.
TKStream* StreamOf(void* user) { return *static_cast<TKStream**>(user); }

sf_count_t VioLength(void* user) { return StreamOf(user)->Size(); }

// A seek to 8 bytes before the end arrives as offset -8 and goes on as 8 with origin 2.
sf_count_t VioSeek(sf_count_t offset, int whence, void* user) {
  TKStream* s = StreamOf(user);
  switch (whence) {
    case SEEK_SET:
      return s->Seek(int32_t(offset), 0);
    case SEEK_CUR:
      return s->Seek(int32_t(offset), 1);
    default:
      // The library counts forward from the end; the streams count back.
      return s->Seek(int32_t(-offset), 2);
  }
}

sf_count_t VioRead(void* ptr, sf_count_t count, void* user) {
  // The streams take 32-bit counts; a larger request is cut and comes back as a short read.
  return StreamOf(user)->Read(ptr, int32_t(std::min<sf_count_t>(count, 0x7FFFFFFF)));
}

sf_count_t VioWrite(const void* ptr, sf_count_t count, void* user) {
  return StreamOf(user)->Write(ptr, int32_t(std::min<sf_count_t>(count, 0x7FFFFFFF)));
}

sf_count_t VioTell(void* user) { return StreamOf(user)->Position(); }

// Whether the three header packets of an Ogg Vorbis stream read. The
// library does not release the stream information it set up when these
// fail (every damaged Ogg file leaked it), so they are read here first,
// with everything released on every path. An Ogg stream of another codec,
// and anything else, is left to the library.
bool OggVorbisHeadersRead(TKStream* in) {
  unsigned char magic[4] = {};
  if (in->Seek(0, 0) != 0 || in->Read(magic, 4) != 4 || std::memcmp(magic, "OggS", 4) != 0) {
    in->Seek(0, 0);
    return true;
  }
  // At most the first MiB is examined. A Vorbis stream whose three headers do not end within it is
  // refused.
  const int32_t window = int32_t(std::min<int64_t>(in->Size(), 1 << 20));
  std::vector<unsigned char> head(size_t(std::max(window, 0)));
  in->Seek(0, 0);
  const int32_t got = in->Read(head.data(), int32_t(head.size()));
  // The library must find the stream at its start again.
  in->Seek(0, 0);
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  ogg_stream_state stream;
  bool streamopen = false;
  vorbis_info info;
  vorbis_comment comment;
  vorbis_info_init(&info);
  vorbis_comment_init(&comment);
  int headers = 0;
  bool vorbis = true, bad = false;
  if (got > 0) {
    char* buffer = ogg_sync_buffer(&sync, got);
    if (buffer) {
      std::memcpy(buffer, head.data(), size_t(got));
      ogg_sync_wrote(&sync, got);
    }
  }
  ogg_page page;
  while (vorbis && !bad && headers < 3 && ogg_sync_pageout(&sync, &page) == 1) {
    if (!streamopen) {
      ogg_stream_init(&stream, ogg_page_serialno(&page));
      streamopen = true;
    }
    if (ogg_stream_pagein(&stream, &page) != 0) continue;  // a page of another stream
    ogg_packet packet;
    while (headers < 3) {
      const int r = ogg_stream_packetout(&stream, &packet);
      // The packet goes on in a later page, so the outer loop fetches one. A negative result means
      // a gap in the data.
      if (r == 0) break;
      if (r < 0) {
        bad = true;
        break;
      }
      // A Vorbis stream's first packet starts with the byte 1 and the word vorbis. Anything else
      // is another codec, which makes the function return true.
      if (headers == 0 && (packet.bytes < 7 || std::memcmp(packet.packet, "\x01vorbis", 7) != 0)) {
        vorbis = false;
        break;
      }
      if (vorbis_synthesis_headerin(&info, &comment, &packet) != 0) {
        bad = true;
        break;
      }
      headers++;
    }
  }
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  // The stream state is set up only at the first page; before that there is nothing valid to
  // clear.
  if (streamopen) ogg_stream_clear(&stream);
  ogg_sync_clear(&sync);
  return !vorbis || (!bad && headers == 3);
}

// Converts what the reader stream holds into a WAV image in `out`; the
// stream variable must outlive the call (the library holds its address).
bool ConvertStream(TKStream*& in, TKMemoryStream*& out, bool normalise) {
  if (!OggVorbisHeadersRead(in)) return false;
  SF_VIRTUAL_IO vio;
  Audiolib_InitVirtualIO(vio);
  SF_INFO info{};
  SNDFILE* reader = sf_open_virtual(&vio, SFM_READ, &info, &in);
  if (!reader) return false;
  if (info.channels < 1 || info.channels > 2 || info.samplerate < 1) {
    sf_close(reader);
    return false;
  }
  out = new TKMemoryStream;
  // The callbacks expect the address of a TKStream*, so the pointer is converted into a variable
  // of that type first.
  TKStream* outstream = out;
  SF_INFO outinfo{};
  outinfo.samplerate = info.samplerate;
  outinfo.channels = info.channels;
  outinfo.format = OUTPUTFORMAT;
  SNDFILE* writer = sf_open_virtual(&vio, SFM_WRITE, &outinfo, &outstream);
  if (!writer) {
    sf_close(reader);
    delete out;
    out = nullptr;
    return false;
  }
  const int64_t frames = Audiolib_ConvertToPCM16(reader, writer, info, normalise, info.format & SF_FORMAT_SUBMASK);
  // Closed before the size is looked at, because closing completes the WAV header in the memory
  // stream.
  sf_close(writer);
  sf_close(reader);
  if (out->Size() < 1 || frames <= 0) {
    delete out;
    out = nullptr;
    return false;
  }
  out->Seek(0, 0);
  return true;
}

}  // namespace

// One table serves reader and writer, since each callback finds its stream through the user
// pointer.
void Audiolib_InitVirtualIO(SF_VIRTUAL_IO& table) {
  table.get_filelen = VioLength;
  table.seek = VioSeek;
  table.read = VioRead;
  table.write = VioWrite;
  table.tell = VioTell;
}

// Letters, digits, underscore and hyphen alone pass, so a name cannot bring a folder, drive or
// extension into the file names built from it.
bool Audiolib_IsSafeSoundName(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
      return false;
  return true;
}

// Returns the frames written, or 0 when the output would pass the cap or, in the scaled path, when
// the source is silent or cannot be rewound. Integer sources that need no scaling are copied in
// one pass.
int64_t Audiolib_ConvertToPCM16(SNDFILE* reader, SNDFILE* writer, const SF_INFO& info, bool normalise,
                                int32_t subtype) {
  const int channels = std::max(info.channels, 1);
  const int chunk = CONVERTSAMPLES / channels;
  int64_t written = 0;
  if (!normalise && subtype != SF_FORMAT_FLOAT && subtype != SF_FORMAT_DOUBLE && subtype != SF_FORMAT_VORBIS) {
    std::vector<int> buf(size_t(chunk) * size_t(channels));
    for (;;) {
      const sf_count_t n = sf_readf_int(reader, buf.data(), chunk);
      if (n <= 0) break;
      // Checked before the chunk is written, so the output does not grow past the cap.
      if ((written + n) * channels > MAXOUTSAMPLES) return 0;
      written += sf_writef_int(writer, buf.data(), n);
    }
    return written;
  }
  // Floating-point sources (and every normalised one) are scaled so that
  // their loudest sample is full scale: one pass finds the peak, a second
  // (from the start again) writes.
  std::vector<double> buf(size_t(chunk) * size_t(channels));
  double mx = 0, mn = 0;
  int64_t samples = 0;
  for (;;) {
    const sf_count_t n = sf_readf_double(reader, buf.data(), chunk);
    if (n <= 0) break;
    const size_t count = size_t(n) * size_t(channels);
    samples += int64_t(count);
    if (samples > MAXOUTSAMPLES) return 0;
    for (size_t i = 0; i < count; i++) {
      // Infinities and values that are not numbers would spoil the peak; the second pass writes
      // them as 0.
      if (!std::isfinite(buf[i])) continue;
      mx = std::max(mx, buf[i]);
      mn = std::min(mn, buf[i]);
    }
  }
  // Both extremes start at 0, so they are equal only if no sample differed from 0; there is then
  // no peak to divide by.
  if (samples == 0 || mx == mn || sf_seek(reader, 0, SEEK_SET) != 0) return 0;
  const double peak = std::max(mx, -mn);
  std::vector<short> out(buf.size());
  // The second pass writes no more than the first one counted and checked against the cap.
  int64_t left = samples;
  while (left > 0) {
    const sf_count_t n = sf_readf_double(reader, buf.data(), chunk);
    if (n <= 0) break;
    const size_t count = std::min<size_t>(size_t(n) * size_t(channels), size_t(left));
    for (size_t i = 0; i < count; i++) {
      const double v = std::isfinite(buf[i]) ? buf[i] : 0.0;
      // With extremes 0.5 and -0.25 the peak is 0.5: the first becomes 32768, clamped to 32767,
      // and the second -16384.
      out[i] = short(std::clamp<double>(std::nearbyint(v / peak * 32768.0), -32768.0, 32767.0));
    }
    written += sf_writef_short(writer, out.data(), sf_count_t(count / size_t(channels)));
    left -= int64_t(count);
  }
  return written;
}

// The forms are tried in order and the first file found decides: the plain name goes before the
// one with ds. If that file does not convert, the search fails without trying the rest. On success
// the caller owns `out`.
bool Audiolib_SearchSoundPAK(const std::string& name, TKStream*& out, bool normalise) {
  out = nullptr;
  if (!Audiolib_IsSafeSoundName(name)) return false;
  static const char* const forms[] = {"%s.ogg",   "%s.oga",   "%s.flac",   "%s.voc",  "%s.au",  "%s.snd",
                                      "ds%s.ogg", "ds%s.oga", "ds%s.flac", "ds%s.voc", "ds%s.au", "ds%s.snd"};
  TKStream* pak = nullptr;
  std::string found;
  for (const char* form : forms) {
    const std::string file = FormatText(form, name);
    TPakStream* s = preferewavnamesingamedirectory ? TPakStream::CreateWithFolders(file, "", PAK_GameDirectories(), 2)
                                                   : new TPakStream(file, "SOUNDS", "", 1);
    s->OnBeginIO = I_SetDiskBusy;
    if (s->IOResult() == 0 && s->Found()) {
      pak = s;
      found = file;
      break;
    }
    // Candidates that were not found are released here; the one that was found lives until its
    // conversion is done.
    delete s;
  }
  if (!pak) return false;
  TKMemoryStream* mem = nullptr;
  const bool ok = ConvertStream(pak, mem, normalise);
  delete pak;
  if (!ok) return false;
  out = mem;
  PrintText(FormatText("Audiolib_SearchSoundPAK(): Found external sound %s\r\n", found));
  return true;
}

bool Audiolib_ConvertBufferToWav(const void* bytes, int32_t size, void** data, bool normalise, int32_t& newsize) {
  TAttachableMemoryStream src;
  src.Attach(const_cast<void*>(bytes), size);
  TKStream* in = &src;
  TKMemoryStream* mem = nullptr;
  newsize = 0;
  if (!ConvertStream(in, mem, normalise)) {
    *data = nullptr;
    return false;
  }
  newsize = mem->Size();
  // The zone block is reached through `data`, which the copy below then uses. The memory stream is
  // only a stopover and is freed.
  Z_Malloc(newsize, ZT_SOUND, data);
  std::memcpy(*data, mem->Memory(), size_t(newsize));
  delete mem;
  return true;
}

std::string W_PK3SoundPlaceholder() {
  // 0x80 is the middle of unsigned 8-bit samples, so everything after the header is silence.
  std::string lump(PK3SOUND_PLACEHOLDERSIZE, char(0x80));
  const uint8_t head[8] = {3, 0, 0x11, 0x2B, 142, 0, 0, 0};  // format 3, 11025 Hz, 142 samples
  for (int i = 0; i < 8; i++) lump[size_t(i)] = char(head[i]);
  return lump;
}

namespace {
// Set only while W_InitPK3Sounds runs; W_CollectPK3Sound ignores entries when it is null.
TKStringList* collectedsounds = nullptr;

// The text must be in upper case already, like the extensions it is compared with.
bool EndsWithAny(const std::string& up, std::initializer_list<const char*> exts) {
  for (const char* e : exts) {
    const size_t n = std::strlen(e);
    if (up.size() >= n && up.compare(up.size() - n, n, e) == 0) return true;
  }
  return false;
}
}  // namespace

void W_CollectPK3Sound(const std::string& entryname) {
  if (!collectedsounds) return;
  const std::string up = UpperCaseText(entryname);
  if (!EndsWithAny(up, {".WAV", ".OGG", ".FLAC", ".OGA", ".AU", ".VOC", ".SND"})) return;
  const size_t slash = up.find_last_of("\\/");
  std::string base = TextBefore(slash == std::string::npos ? up : up.substr(slash + 1), ".");
  // The prefix is taken off so that pistol.wav and dspistol.ogg both end up as DSPISTOL and are
  // collected once.
  if (base.size() > 2 && base.compare(0, 2, "DS") == 0) base = base.substr(2);
  // Lump names hold eight characters. A name that exists as a lump already needs no placeholder,
  // and neither does one whose DS form exists.
  if (base.empty() || base.size() > 8 || W_CheckNumForName(base) >= 0) return;
  std::string name = base;
  // Up to six characters leave room for DS; names of seven or eight are used as they are.
  if (base.size() <= 6) {
    name = "DS" + base;
    if (W_CheckNumForName(name) >= 0) return;
  }
  if (collectedsounds->IndexOf(name) < 0) collectedsounds->Add(name);
}

void W_InitPK3Sounds() {
  // Must exist before the walk over the entries, which adds to it.
  collectedsounds = new TKStringList;
  PAK_ForEachEntryName(W_CollectPK3Sound);
  if (collectedsounds->Count() == 0) {
    delete collectedsounds;
    collectedsounds = nullptr;
    return;
  }
  TWadWriter wad;
  const std::string placeholder = W_PK3SoundPlaceholder();
  for (int32_t i = 0; i < collectedsounds->Count(); i++) wad.AddData(collectedsounds->Strings(i), placeholder);
  delete collectedsounds;
  collectedsounds = nullptr;
  TKMemoryStream image;
  wad.SaveToStream(&image);
  // The WAD is built in memory first because the digest of its bytes goes into the file name.
  const std::string digest = SHA1DigestOfBuffer(image.Memory(), image.Size());
  pk3soundswad = I_NewTempFile("pk3sounds_" + SafeFileNameText(digest) + ".wad");
  wad.SaveToFile(pk3soundswad);
  // Loads by path, so the file has to be saved before this call.
  W_RuntimeLoad(pk3soundswad, false);
}
