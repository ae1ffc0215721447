// JPEG reader: the glue around libjpeg. A data source over the program's
// streams, an error manager that reports through the program's warnings, and
// a writer that turns the scanlines into an in-memory bitmap.
#include "resources/t_jpeg.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

#include "Base/d_pelkor_streams.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"

namespace {

constexpr int32_t JPEG_BUFFERSIZE = 4096;

// pub has to stay the first member: libjpeg hands back only a pointer to it, which the callbacks
// cast to the whole struct to reach the stream and buffer.
struct jpegsource_t {
  jpeg_source_mgr pub;
  TKStream* stream;
  bool startoffile;
  JOCTET buffer[JPEG_BUFFERSIZE];
};

// pub must come first here too. message carries the text across the long jump to LoadHeader, which
// prints it.
struct jpegerror_t {
  jpeg_error_mgr pub;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void FormatMessage(j_common_ptr cinfo, char* buffer) {
  std::snprintf(buffer, JMSG_LENGTH_MAX, "JPEG ERROR -- #%d", cinfo->err->msg_code);
}

void OutputMessage(j_common_ptr cinfo) {
  char text[JMSG_LENGTH_MAX];
  cinfo->err->format_message(cinfo, text);
  I_Warning(FormatText("TJPGTextureManager(): %s\r\n", text));
}

// A negative level is a warning about damaged data: the first is printed, later ones are only
// counted unless trace_level is 3 or more. Other levels are trace messages, printed up to
// trace_level.
void EmitMessage(j_common_ptr cinfo, int level) {
  jpeg_error_mgr* err = cinfo->err;
  if (level < 0) {
    if (err->num_warnings == 0 || err->trace_level >= 3) err->output_message(cinfo);
    err->num_warnings++;
  } else if (err->trace_level >= level) {
    err->output_message(cinfo);
  }
}

// Ends the decoding; the caller reports the failed load.
void ErrorExit(j_common_ptr cinfo) {
  // libjpeg requires that this callback does not return. The text is formatted first, because the
  // code jumped to destroys the decoder.
  jpegerror_t* err = reinterpret_cast<jpegerror_t*>(cinfo->err);
  cinfo->err->format_message(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

void ResetErrorMgr(j_common_ptr cinfo) {
  cinfo->err->num_warnings = 0;
  cinfo->err->msg_code = 0;
}

void InitSource(j_decompress_ptr cinfo) {
  reinterpret_cast<jpegsource_t*>(cinfo->src)->startoffile = true;
}

boolean FillInputBuffer(j_decompress_ptr cinfo) {
  jpegsource_t* src = reinterpret_cast<jpegsource_t*>(cinfo->src);
  int32_t n = src->stream->Read(src->buffer, JPEG_BUFFERSIZE);
  if (n <= 0) {
    // Nothing read at the very start means an empty stream, which ends the load. Later on, a
    // made-up end-of-image marker lets the decoder finish a cut-off file with what it has.
    if (src->startoffile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
    WARNMS(cinfo, JWRN_JPEG_EOF);
    src->buffer[0] = 0xFF;
    src->buffer[1] = JPEG_EOI;
    n = 2;
  }
  src->pub.next_input_byte = src->buffer;
  src->pub.bytes_in_buffer = size_t(n);
  src->startoffile = false;
  return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  jpegsource_t* src = reinterpret_cast<jpegsource_t*>(cinfo->src);
  // With 1000 bytes left, a skip of 6000 uses those, then a full refill of 4096, then 904 bytes of
  // the next.
  while (count > long(src->pub.bytes_in_buffer)) {
    count -= long(src->pub.bytes_in_buffer);
    FillInputBuffer(cinfo);
  }
  src->pub.next_input_byte += count;
  src->pub.bytes_in_buffer -= size_t(count);
}

void TermSource(j_decompress_ptr) {}

void Put16(uint8_t* p, uint32_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
void Put32(uint8_t* p, uint32_t v) { Put16(p, v); Put16(p + 2, v >> 16); }

// Decodes the stream into a bitmap in out. No object with a destructor lives
// in this frame: libjpeg leaves it by a long jump on errors.
bool DecodeToBitmap(TKStream* in, TKMemoryStream* out, jpegerror_t* err) {
  // Static storage also keeps the values defined after the long jump; automatic variables changed
  // after setjmp would not be.
  static jpeg_decompress_struct cinfo;  // main thread only
  static jpegsource_t source;
  // Zeroed so that jpeg_destroy_decompress finds no memory manager if the creation itself fails.
  std::memset(&cinfo, 0, sizeof cinfo);
  cinfo.err = jpeg_std_error(&err->pub);
  err->pub.error_exit = ErrorExit;
  err->pub.emit_message = EmitMessage;
  err->pub.output_message = OutputMessage;
  err->pub.format_message = FormatMessage;
  err->pub.reset_error_mgr = ResetErrorMgr;
  err->message[0] = 0;
  if (setjmp(err->jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  // Clears the struct except for the error manager, hence err is set before this call and src
  // after it.
  jpeg_create_decompress(&cinfo);
  source.pub.init_source = InitSource;
  source.pub.fill_input_buffer = FillInputBuffer;
  source.pub.skip_input_data = SkipInputData;
  source.pub.resync_to_restart = jpeg_resync_to_restart;
  source.pub.term_source = TermSource;
  source.pub.bytes_in_buffer = 0;
  source.pub.next_input_byte = nullptr;
  source.stream = in;
  source.startoffile = true;
  cinfo.src = &source.pub;
  jpeg_read_header(&cinfo, TRUE);
  // Checked before jpeg_start_decompress allocates its working memory; error_exit jumps back to
  // the setjmp above.
  if (cinfo.image_width > uint32_t(TEXTURE_MAXSIZE) || cinfo.image_height > uint32_t(TEXTURE_MAXSIZE)) {
    cinfo.err->msg_code = JERR_IMAGE_TOO_BIG;
    cinfo.err->error_exit(reinterpret_cast<j_common_ptr>(&cinfo));
  }
  // Blue, green, red is the byte order of a 24-bit bitmap row, so rows can be written as they
  // come. Four-component images are turned down below.
  if (cinfo.num_components == 3) cinfo.out_color_space = JCS_EXT_BGR;
  cinfo.quantize_colors = FALSE;
  jpeg_start_decompress(&cinfo);
  if (!(cinfo.out_color_space == JCS_GRAYSCALE && cinfo.output_components == 1) &&
      !(cinfo.out_color_space == JCS_EXT_BGR && cinfo.output_components == 3)) {
    cinfo.err->msg_code = JERR_CONVERSION_NOTIMPL;
    cinfo.err->error_exit(reinterpret_cast<j_common_ptr>(&cinfo));
  }
  {
    const uint32_t w = cinfo.output_width, h = cinfo.output_height, comps = uint32_t(cinfo.output_components);
    // Bitmap rows are padded to a multiple of 4 bytes: 5 pixels of 3 bytes give 15, padded to 16.
    const uint32_t rowlen = (w * comps + 3) & ~3u;
    const uint32_t palbytes = comps == 1 ? 1024 : 0;
    uint8_t header[54] = {};
    header[0] = 'B';
    header[1] = 'M';
    Put32(header + 2, rowlen * h + palbytes + 54);
    Put32(header + 10, palbytes + 54);
    Put32(header + 14, 40);
    Put32(header + 18, w);
    Put32(header + 22, h);
    Put16(header + 26, 1);
    Put16(header + 28, comps * 8);
    // Unit 2 is dots per centimetre and the bitmap wants dots per metre: 28 becomes 2800. Other
    // units leave the fields zero.
    if (cinfo.density_unit == 2) {
      Put32(header + 38, uint32_t(cinfo.X_density) * 100);
      Put32(header + 42, uint32_t(cinfo.Y_density) * 100);
    }
    if (comps == 1) Put32(header + 46, 256);
    out->SetSize(int32_t(rowlen * h + palbytes + 54));
    out->Seek(0, sFromBeginning);
    out->Write(header, 54);
    for (uint32_t i = 0; i < 256 && comps == 1; i++) {
      uint8_t e[4] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
      out->Write(e, 4);
    }
    // Comes from libjpeg's image pool, so it is freed with the decoder on the error path too. It
    // is rowlen wide so that the zeroed padding goes out with the pixels.
    JSAMPARRAY buffer = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, rowlen, 1);
    std::memset(buffer[0], 0, rowlen);
    while (cinfo.output_scanline < cinfo.output_height) {
      uint32_t line = cinfo.output_scanline;
      if (jpeg_read_scanlines(&cinfo, buffer, 1) != 1) break;
      out->Seek(int32_t(54 + palbytes + (h - 1 - line) * rowlen), sFromBeginning);
      out->Write(buffer[0], int32_t(rowlen));
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

}  // namespace

TJPGTextureManager::TJPGTextureManager() : FBitmap(new TKMemoryStream()) {}

TJPGTextureManager::~TJPGTextureManager() { delete FBitmap; }

bool TJPGTextureManager::LoadHeader(TKStream* stream) {
  FDecoded = false;
  FBitmap->Seek(0, sFromBeginning);
  FBitmap->SetSize(0);
  stream->Seek(0, sFromBeginning);
  jpegerror_t err;
  if (!DecodeToBitmap(stream, FBitmap, &err)) {
    const std::string& name = GetSourceName();
    I_Warning(FormatText("TJPGTextureManager(): %s, can not load %s\r\n", err.message,
                         name.empty() ? std::string("image") : name));
    // LoadFromStream goes on only if the texture has an image, so clearing it is what stops the
    // load.
    FTexture->Clear();
    return false;
  }
  FDecoded = true;
  FBitmap->Seek(0, sFromBeginning);
  return TBMPTextureManager::LoadHeader(FBitmap);
}

// Reads the bitmap that LoadHeader decoded and ignores its own argument. The conversion covers
// gray pictures, which the decoder writes as 8-bit bitmaps.
bool TJPGTextureManager::LoadImage(TKStream*) {
  if (!FDecoded) return false;
  bool ok = TBMPTextureManager::LoadImage(FBitmap);
  if (ok) FTexture->ConvertTo32bit();
  FBitmap->SetSize(0);
  return ok;
}
