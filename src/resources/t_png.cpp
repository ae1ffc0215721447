// PNG readers. The chunk structure is checked here first, so that every
// complaint has the reader's own text; libpng then decodes the pixels.
#include "resources/t_png.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>

#include <png.h>
#include <zlib.h>

#include "Base/d_pelkor_streams.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"

namespace {

const char* const PNGMSG_HEADER =
    "The file being readed is not a valid \"Portable Network Graphics\" image because it contains an invalid header. "
    "This file may be corruped, try obtaining it again.";
const char* const PNGMSG_UNEXPECTEDEND =
    "This \"Portable Network Graphics\" image is invalid because the decoder found an unexpected end of the file.";
const char* const PNGMSG_IHDRNOTFIRST =
    "This \"Portable Network Graphics\" image is not supported or it might be invalid.\r\n(IHDR chunk is not the first)";
const char* const PNGMSG_UNKNOWNCRITICAL =
    "This \"Portable Network Graphics\" image contains an unknown critical part which could not be decoded.";
const char* const PNGMSG_NOIDAT = "This \"Portable Network Graphics\" image contains no data.";
const char* const PNGMSG_CRC =
    "This \"Portable Network Graphics\" image is not valid because it contains invalid pieces of data (crc error)";
const char* const PNGMSG_IHDR =
    "The \"Portable Network Graphics\" image could not be loaded because one of its main piece of data (ihdr) might be "
    "corrupted";
const char* const PNGMSG_SIZE =
    "This \"Portable Network Graphics\" image is not supported because either it's width or height exceeds the maximum "
    "size, which is 65535 pixels length.";
const char* const PNGMSG_LIMIT =
    "This \"Portable Network Graphics\" image is not supported because either it's width or height exceeds the maximum "
    "size, which is 8192 pixels length.";
const char* const PNGMSG_COMPRESSION =
    "This \"Portable Network Graphics\" image is encoded with an unknown compression scheme which could not be decoded.";
const char* const PNGMSG_INTERLACE =
    "This \"Portable Network Graphics\" image uses an unknown interlace scheme which could not be decoded.";
const char* const PNGMSG_PALETTE = "The \"Portable Network Graphics\" image contains an invalid palette.";
const char* const PNGMSG_MISSINGPARTS = "This \"Portable Network Graphics\" image is invalid because it has missing image parts.";
const char* const PNGMSG_DECOMPRESS =
    "Could not decompress the image because it contains invalid compressed data.\r\n Description: ";

const uint8_t SIGNATURE[8] = {137, 80, 78, 71, 13, 10, 26, 10};

uint32_t BE32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

bool ChunkIs(const uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

// Walks the chunks. Returns false when the header cannot be used; sets error
// to the first complaint either way.
bool CheckChunks(const uint8_t* data, size_t size, std::string& error) {
  auto fail = [&](const char* text) {
    if (error.empty()) error = text;
  };
  // A false return stops PNG_Decode. Once the header is accepted, faults further on just fill
  // error and the decoding still goes ahead.
  if (size < 8 || std::memcmp(data, SIGNATURE, 8) != 0) {
    fail(PNGMSG_HEADER);
    return false;
  }
  size_t pos = 8;
  bool first = true, headerok = false, idat = false;
  int32_t colortype = 0, bitdepth = 0;
  uint32_t paletteentries = 0;
  while (true) {
    // A chunk takes at least 12 bytes: length, type and checksum of 4 each. pos cannot pass size,
    // since it moves only by lengths tested here, so the subtraction does not wrap.
    if (size - pos < 12) {
      fail(PNGMSG_UNEXPECTEDEND);
      return headerok;
    }
    uint32_t length = BE32(data + pos);
    const uint8_t* type = data + pos + 4;
    if (length > 0x7FFFFFFFu || size - pos - 12 < length) {
      fail(PNGMSG_UNEXPECTEDEND);
      return headerok;
    }
    const uint8_t* body = data + pos + 8;
    // The checksum covers type and body but not the length field, hence length + 4. A mismatch is
    // noted and the walk goes on.
    uint32_t crc = uint32_t(crc32(0, type, uInt(length + 4)));
    if (crc != BE32(body + length)) fail(PNGMSG_CRC);
    if (first) {
      if (!ChunkIs(type, "IHDR")) {
        fail(PNGMSG_IHDRNOTFIRST);
        return false;
      }
      if (length != 13) {
        fail(PNGMSG_IHDR);
        return false;
      }
      uint32_t w = BE32(body), h = BE32(body + 4);
      bitdepth = body[8];
      colortype = body[9];
      bool depthok = false;
      switch (colortype) {
        case 0: depthok = bitdepth == 1 || bitdepth == 2 || bitdepth == 4 || bitdepth == 8 || bitdepth == 16; break;
        case 3: depthok = bitdepth == 1 || bitdepth == 2 || bitdepth == 4 || bitdepth == 8; break;
        case 2: case 4: case 6: depthok = bitdepth == 8 || bitdepth == 16; break;
        default: break;
      }
      if (w == 0 || h == 0 || !depthok || body[11] != 0) {
        fail(PNGMSG_IHDR);
        return false;
      }
      // The order decides the message: a width of 70000 gets the 65535 text, one of 9000 the 8192
      // text.
      if (w > 65535 || h > 65535) {
        fail(PNGMSG_SIZE);
        return false;
      }
      if (w > uint32_t(TEXTURE_MAXSIZE) || h > uint32_t(TEXTURE_MAXSIZE)) {
        fail(PNGMSG_LIMIT);
        return false;
      }
      if (body[10] != 0) {
        fail(PNGMSG_COMPRESSION);
        return false;
      }
      if (body[12] > 1) {
        fail(PNGMSG_INTERLACE);
        return false;
      }
      // At this point error can only hold the checksum complaint about IHDR, and a header with a
      // wrong checksum is not used.
      if (!error.empty()) return false;  // damaged header
      first = false;
      headerok = true;
    } else if (ChunkIs(type, "IEND")) {
      if (!idat) fail(PNGMSG_NOIDAT);
      return headerok;
    } else if (ChunkIs(type, "IDAT")) {
      idat = true;
    } else if (ChunkIs(type, "PLTE")) {
      // Three bytes per entry, at most 256 entries. The count is kept for the tRNS test, which
      // applies it only when PLTE came earlier.
      if (length > 768 || length % 3 != 0) fail(PNGMSG_PALETTE);
      paletteentries = length / 3;
    } else if (ChunkIs(type, "tRNS")) {
      // Palette images have one alpha byte per entry, grey ones a 2-byte level, colour ones three
      // 2-byte levels. Types 4 and 6 carry their own alpha, so the chunk is refused there.
      bool ok = colortype == 3 ? length <= 256 && (paletteentries == 0 || length <= paletteentries)
                : colortype == 0 ? length == 2
                : colortype == 2 ? length == 6
                                 : false;
      if (!ok) fail(PNGMSG_PALETTE);
    } else if (ChunkIs(type, "IHDR") || (type[0] & 0x20) == 0) {
      // Bit 0x20 of the first letter separates upper from lower case; upper case marks a chunk
      // that a reader must understand. A second IHDR lands here as well.
      fail(PNGMSG_UNKNOWNCRITICAL);
    }
    pos += 12 + length;
  }
}

struct pngreader_t {
  const uint8_t* data;
  size_t size;
  size_t pos;
  jmp_buf jump;
  char message[256];
  pngimage_t* image;
  bool overrun;
  int32_t rowsdone;  // rows of the last pass decoded
};

void ReadData(png_structp png, png_bytep out, png_size_t count) {
  pngreader_t* r = static_cast<pngreader_t*>(png_get_io_ptr(png));
  size_t avail = r->size - r->pos;
  // With 10 bytes left and 16 asked for, 10 are copied and 6 are 0; a further short request raises
  // the error.
  if (avail < count) {
    // The file ends early: hand over what there is, once, so that the rows
    // before the cut still decode; libpng then stops on the missing rest.
    if (r->overrun) png_error(png, "end of data");
    r->overrun = true;
    std::memcpy(out, r->data + r->pos, avail);
    std::memset(out + avail, 0, count - avail);
    r->pos = r->size;
    return;
  }
  std::memcpy(out, r->data + r->pos, count);
  r->pos += count;
}

// libpng requires that an error handler does not return, hence the jump to the setjmp in
// DecodePixels. The text is copied first, cut to 255 characters, for MapLibpngMessage.
void ErrorFn(png_structp png, png_const_charp message) {
  pngreader_t* r = static_cast<pngreader_t*>(png_get_error_ptr(png));
  std::snprintf(r->message, sizeof r->message, "%s", message ? message : "");
  std::longjmp(r->jump, 1);
}

void WarningFn(png_structp, png_const_charp) {}

int UserChunk(png_structp png, png_unknown_chunkp chunk) {
  pngreader_t* r = static_cast<pngreader_t*>(png_get_user_chunk_ptr(png));
  // Returning 0 tells libpng that the chunk was not handled, 1 that it was. A grAb shorter than 8
  // bytes counts as handled but leaves the offsets as they were.
  if (std::memcmp(chunk->name, "grAb", 4) != 0) return 0;
  if (chunk->size >= 8) {
    r->image->grabx = int32_t(BE32(chunk->data));
    r->image->graby = int32_t(BE32(chunk->data + 4));
  }
  return 1;
}

// libpng's complaint in the reader's words.
std::string MapLibpngMessage(const char* message) {
  // Matches fragments of libpng's wording, and the first match wins; text that fits none is passed
  // on behind PNGMSG_DECOMPRESS.
  std::string m = message;
  if (m.find("CRC") != std::string::npos || m.find("crc") != std::string::npos) return PNGMSG_CRC;
  if (m == "end of data" || m.find("Not enough image data") != std::string::npos ||
      m.find("Read Error") != std::string::npos)
    return PNGMSG_MISSINGPARTS;
  if (m.find("palette") != std::string::npos || m.find("PLTE") != std::string::npos) return PNGMSG_PALETTE;
  return std::string(PNGMSG_DECOMPRESS) + m;
}

// No object with a destructor lives in this frame: libpng leaves it by a
// long jump on errors. The buffers it fills are sized before.
bool DecodePixels(pngreader_t* r, std::vector<uint8_t>* pixels, std::vector<png_bytep>* rows, size_t* channels) {
  // Static, so the values survive the long jump and the cleanup after setjmp can use them. It also
  // means that one decode must end before another starts.
  static png_structp png;
  static png_infop info;
  png = png_create_read_struct(PNG_LIBPNG_VER_STRING, r, ErrorFn, WarningFn);
  if (!png) return false;
  info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  // Reached a second time, with a nonzero value, when ErrorFn jumps. pixels and rows belong to the
  // caller, so the rows decoded so far are kept.
  if (setjmp(r->jump)) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, r, ReadData);
  // The chunks the reader has no use for are passed over unread (a text
  // chunk may claim or inflate to any size), and no chunk may claim more
  // room than the whole file.
  static const char ignored[] = "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0sBIT\0sCAL\0sPLT\0"
                                "sRGB\0tEXt\0tIME\0zTXt\0";
  // A name is 4 letters and a zero byte: 17 names take 85 bytes, and the 86 of the whole literal
  // divided by 5 give 17.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, reinterpret_cast<png_const_bytep>(ignored),
                              int(sizeof(ignored) / 5));
  png_set_chunk_malloc_max(png, std::max<png_alloc_size_t>(r->size, 1024));
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, reinterpret_cast<png_const_bytep>("grAb\0"), 1);
  png_set_read_user_chunk_fn(png, r, UserChunk);
  png_set_user_limits(png, TEXTURE_MAXSIZE, TEXTURE_MAXSIZE);
  png_read_info(png, info);
  {
    pngimage_t& im = *r->image;
    int colortype = png_get_color_type(png, info);
    int depth = png_get_bit_depth(png, info);
    png_colorp palette = nullptr;
    int numpalette = 0;
    // Must run before the tRNS part, which looks up im.palette for the transparent colour.
    if (png_get_PLTE(png, info, &palette, &numpalette) & PNG_INFO_PLTE) {
      im.haspalette = true;
      for (int i = 0; i < numpalette && i < 256; i++)
        im.palette[i] = uint32_t(palette[i].red) << 16 | uint32_t(palette[i].green) << 8 | palette[i].blue;
    }
    png_bytep trans = nullptr;
    int numtrans = 0;
    png_color_16p transcolor = nullptr;
    std::memset(im.alphatable, 255, 256);
    if (png_get_tRNS(png, info, &trans, &numtrans, &transcolor) & PNG_INFO_tRNS) {
      if (colortype == PNG_COLOR_TYPE_PALETTE && trans) {
        for (int i = 0; i < numtrans && i < 256; i++) im.alphatable[i] = trans[i];
        // The first entry with alpha 0 gives the transparent colour. For a 3-entry table of 255,
        // 0, 128 that is palette[1]; the table then goes back to 255 throughout, as it takes 256
        // entries to set alpha256.
        for (int i = 0; i < numtrans && i < 256; i++)
          if (trans[i] == 0) {
            im.hastransparent = true;
            im.transparent = im.palette[i];
            break;
          }
        if (numtrans != 256) std::memset(im.alphatable, 255, 256);
        else im.alpha256 = true;
        // The alpha of entries for a short table stays with the colours
        // below (only the transparent colour counts).
      } else if (transcolor) {
        im.hastransparent = true;
        if (colortype == PNG_COLOR_TYPE_GRAY) {
          uint32_t g = transcolor->gray & 0xFF;
          // Stretches the level as the grey expansion below does, so that both compare equal: 5 at
          // 4 bits is 5 * 255 / 15 = 85, colour 0x555555.
          if (depth < 8) g = uint32_t(transcolor->gray) * 255 / ((1u << depth) - 1);
          im.transparent = g * 0x010101;
        } else {
          im.transparent = uint32_t(transcolor->red & 0xFF) << 16 | uint32_t(transcolor->green & 0xFF) << 8 |
                           (transcolor->blue & 0xFF);
        }
      }
    }
    // 8-bit palette images keep their indexes. The rest is brought to 8-bit red, green and blue,
    // with a fourth byte for alpha when there is one, which is the form PNG_Decode unpacks.
    if (!im.paletted8) {
      if (depth == 16) png_set_strip_16(png);
      if (colortype == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
      if (colortype == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
      if (colortype == PNG_COLOR_TYPE_GRAY || colortype == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    }
  }
  // Has to come before png_read_update_info. It gives 7 passes for an interlaced image and 1
  // otherwise.
  int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  {
    // The rows as libpng writes them after the transformations above
    // (palette expansion with transparency gives four bytes a pixel).
    const size_t rowbytes = png_get_rowbytes(png, info);
    const size_t h = size_t(r->image->height);
    *channels = png_get_channels(png, info);
    // Zero-filled, so rows that are not reached stay 0. The pointers in rows hold as long as
    // pixels is not resized.
    pixels->assign(rowbytes * h, 0);
    rows->resize(h);
    for (size_t y = 0; y < h; y++) (*rows)[y] = pixels->data() + y * rowbytes;
  }
  // Interlaced passes go over the same row buffers, adding pixels to what earlier ones left. A row
  // is complete only in the last pass, so that pass alone counts rows.
  for (int pass = 0; pass < passes; pass++)
    for (int32_t y = 0; y < r->image->height; y++) {
      png_read_row(png, (*rows)[size_t(y)], nullptr);
      if (pass == passes - 1) r->rowsdone = y + 1;
    }
  // An error after the last row still returns false, but rowsdone is full by then and the picture
  // counts as filled.
  png_read_end(png, info);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

// True means that image has a usable form, even when error holds a complaint: callers must look at
// both, and at filled before using the pixels.
bool PNG_Decode(const uint8_t* data, size_t size, pngimage_t& image, std::string& error) {
  image = pngimage_t();
  error.clear();
  if (!CheckChunks(data, size, error)) return false;
  // Past the 8-byte signature and the length and type of IHDR, which CheckChunks has found to be
  // first and 13 bytes long.
  const uint8_t* ihdr = data + 16;
  image.width = int32_t(BE32(ihdr));
  image.height = int32_t(BE32(ihdr + 4));
  image.bitdepth = ihdr[8];
  image.colortype = ihdr[9];
  image.paletted8 = image.colortype == 3 && image.bitdepth == 8;
  const size_t w = size_t(image.width), h = size_t(image.height);
  const bool hasalpha = image.colortype == 4 || image.colortype == 6;
  std::vector<uint8_t> pixels;
  std::vector<png_bytep> rows;
  size_t channels = 0;
  pngreader_t reader{};
  reader.data = data;
  reader.size = size;
  reader.pos = 0;
  reader.image = &image;
  // A complaint from CheckChunks takes precedence. After an overrun libpng's text may be about the
  // padding zeros, so the missing-parts message is used instead.
  if (!DecodePixels(&reader, &pixels, &rows, &channels) && error.empty())
    error = reader.overrun ? std::string(PNGMSG_MISSINGPARTS) : MapLibpngMessage(reader.message);
  // Rows that the file's data cannot fill leave the picture unfilled (an
  // image cut after its header would show as black), however the decoder
  // put it.
  image.filled = reader.rowsdone == image.height;
  if (!image.filled && error.empty()) error = PNGMSG_MISSINGPARTS;
  // Stopped before the rows were sized: a blank picture of the same form.
  const size_t step = image.paletted8 ? 1 : channels >= 3 ? channels : hasalpha ? 4 : 3;
  // step is the bytes per pixel: 1 for indexes, else libpng's channel count, else 3 or 4 when
  // decoding stopped before that was known. A 10 by 4 colour image needs 120 bytes.
  if (pixels.size() < w * h * step) pixels.assign(w * h * step, 0);
  const size_t rowbytes = h ? pixels.size() / h : 0;
  if (image.paletted8) {
    image.indexes.resize(w * h);
    for (size_t y = 0; y < h; y++) std::memcpy(image.indexes.data() + y * w, pixels.data() + y * rowbytes, w);
  } else {
    image.colors.resize(w * h);
    if (hasalpha) image.alpha.resize(w * h);
    for (size_t y = 0; y < h; y++)
      for (size_t x = 0; x < w; x++) {
        const uint8_t* p = pixels.data() + y * rowbytes + x * step;
        image.colors[y * w + x] = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        // Alpha is kept for colour types 4 and 6 alone. A palette image below 8 bits with tRNS
        // also has a step of 4, but its fourth byte is skipped.
        if (hasalpha) image.alpha[y * w + x] = step >= 4 ? p[3] : 255;
      }
  }
  return true;
}

// Decodes the whole file and sizes the texture; the pixels wait in FImage for LoadImage.
bool TPNGTextureManager::LoadHeader(TKStream* stream) {
  FHeaderOk = false;
  stream->Seek(0, sFromBeginning);
  int32_t size = std::max<int32_t>(stream->Size(), 0);
  std::vector<uint8_t> data(static_cast<size_t>(size));
  int32_t got = size ? stream->Read(data.data(), size) : 0;
  data.resize(size_t(std::max(got, 0)));
  std::string error;
  FHeaderOk = PNG_Decode(data.data(), data.size(), FImage, error);
  FTransparentColor = FImage.hastransparent ? FImage.transparent : 0;
  FTexture->SetKeyColor1(0);
  FTexture->SetKeyColor2(0);
  FTexture->SetKeyColor3(0);
  if (FHeaderOk) {
    // A format already chosen is kept here; LoadImage sets the final one.
    if (FTexture->GetBytesPerPixel() == 0) FTexture->SetBytesPerPixel(4);
    FTexture->ScaleTo(uint16_t(FImage.width), uint16_t(FImage.height));
  } else {
    FTexture->Clear();
  }
  FTexture->SetLeftOffset(FImage.grabx);
  FTexture->SetTopOffset(FImage.graby);
  // A complaint makes the load fail even when the texture has been sized.
  if (!error.empty()) {
    I_Warning("TPNGTextureManager(): " + error + "\r\n");
    return false;
  }
  return true;
}

bool TPNGTextureManager::LoadImage(TKStream*) {
  if (!FHeaderOk || !FImage.filled) return false;
  const pngimage_t& im = FImage;
  const bool hastrans = im.hastransparent;
  const uint32_t trans = FTransparentColor;
  // 0 means transparent, so opaque black is stored as the almost black 0x010100. If that is itself
  // the transparent colour, 0x000100 is used, so opaque black still differs from it.
  const uint32_t nearblack = (hastrans && trans == 0x00010100) ? 0x00000100 : 0x00010100;
  auto istrans = [&](uint32_t c) { return hastrans && c == trans; };
  const int32_t w = im.width, h = im.height;
  if (!im.paletted8) {
    FTexture->SetBytesPerPixel(4);
    std::vector<uint32_t> row(static_cast<size_t>(w));
    for (int32_t y = 0; y < h; y++) {
      for (int32_t x = 0; x < w; x++) {
        size_t i = size_t(y) * w + x;
        uint32_t c = im.colors[i];
        if (!im.alpha.empty()) {
          // An alpha above 0 counts as opaque; the level itself is not kept.
          row[x] = im.alpha[i] == 0 ? 0 : (istrans(c) || c == 0) ? nearblack : c;
        } else {
          row[x] = istrans(c) ? 0 : c == 0 ? nearblack : c;
        }
      }
      FTexture->WritePixels(0, y, 32, row.data(), w);
    }
  } else if (im.alpha256) {
    uint32_t table[256];
    for (int i = 0; i < 256; i++) {
      uint32_t c = im.palette[i];
      // Entries of 0 cover both transparent and black; the loop below tells them apart by the
      // alpha of the index.
      table[i] = (im.alphatable[i] == 0 || istrans(c) || c == 0) ? 0 : c;
    }
    FTexture->SetBytesPerPixel(4);
    std::vector<uint32_t> row(static_cast<size_t>(w));
    for (int32_t y = 0; y < h; y++) {
      for (int32_t x = 0; x < w; x++) {
        uint8_t k = im.indexes[size_t(y) * w + x];
        uint32_t c = table[k];
        // Opaque entries that are black or the transparent colour become
        // the near-black colour; fully transparent ones stay 0.
        if (im.alphatable[k] == 0) c = 0;
        else if (c == 0) c = nearblack;
        row[x] = c;
      }
      FTexture->WritePixels(0, y, 32, row.data(), w);
    }
  } else {
    FTexture->SetBytesPerPixel(1);
    uint32_t pal[256];
    for (int i = 0; i < 256; i++) {
      uint32_t c = im.palette[i];
      // Here transparency sits in the palette, so the indexes can be written unchanged.
      pal[i] = istrans(c) ? 0 : c == 0 ? nearblack : c;
    }
    FTexture->SetPalette(pal, 256, 4, 0);
    for (int32_t y = 0; y < h; y++) FTexture->WritePixels(0, y, 8, im.indexes.data() + size_t(y) * w, w);
  }
  return true;
}
