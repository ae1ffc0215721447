/*
 * Encodes small in-memory images as PNG, JPEG and TGA bytes, and reads PNG and JPEG back into
 * packed 0x00RRGGBB colours. The PNG and JPEG encoders fit the given samples to the image size
 * first, filling what is missing with zeros. PNG output reaches the result vector through a write
 * callback, while JPEG output gathers in a buffer that libjpeg allocates. Both decoders return an
 * empty vector when the image can't be read.
 */
#include "support/images.h"

#include "support/bytes.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

namespace testsupport {

namespace {

// libpng hands back the pointer given to png_set_write_fn, here the result vector, and calls this
// repeatedly, so each piece is appended.
void PngWrite(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
// Nothing is buffered here, but the callback must exist: given a null one, libpng falls back to
// its stdio flush, which would treat the vector as a FILE.
void PngFlush(png_structp) {}

void WriteGrab(png_structp png, const PngSpec& spec) {
  png_byte data[8];
  png_save_int_32(data, spec.grabx);
  png_save_int_32(data + 4, spec.graby);
  png_write_chunk(png, reinterpret_cast<png_const_bytep>("grAb"), data, 8);
}

}  // namespace

std::vector<uint8_t> EncodePng(const PngSpec& spec) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("EncodePng failed");
  }
  png_set_write_fn(png, &out, PngWrite, PngFlush);
  png_set_IHDR(png, info, spec.width, spec.height, spec.bitdepth, spec.colortype,
               spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> pal;
  // Each cast keeps the low byte, so 0x112233 becomes red 0x11, green 0x22, blue 0x33.
  for (uint32_t c : spec.palette) pal.push_back(png_color{png_byte(c >> 16), png_byte(c >> 8), png_byte(c)});
  if (!pal.empty()) png_set_PLTE(png, info, pal.data(), int(pal.size()));
  if (!spec.trnsalpha.empty()) png_set_tRNS(png, info, spec.trnsalpha.data(), int(spec.trnsalpha.size()), nullptr);
  if (spec.hastrnscolor) {
    png_color_16 c{};
    c.red = spec.trnsred;
    c.green = spec.trnsgreen;
    c.blue = spec.trnsblue;
    c.gray = spec.trnsgray;
    // As a colour key, libpng uses only the gray member for grey images and only red, green and
    // blue for colour ones.
    png_set_tRNS(png, info, nullptr, 0, &c);
  }
  png_write_info(png, info);
  // png_write_info has already put out the palette and transparency, so the chunk lands after
  // those and before the image data. The later call places it between the image data and IEND.
  if (spec.hasgrab && !spec.grabafterdata) WriteGrab(png, spec);
  size_t rowbytes = png_get_rowbytes(png, info);
  std::vector<png_bytep> rows(spec.height);
  std::vector<uint8_t> pixels = spec.pixels;
  // Rows are padded to whole bytes: 10 pixels of 1-bit grey take 2 bytes. Resizing keeps every row
  // pointer inside the buffer even when the spec gives few or no pixels.
  pixels.resize(rowbytes * spec.height);
  for (int y = 0; y < spec.height; y++) rows[y] = pixels.data() + rowbytes * y;
  png_write_image(png, rows.data());
  if (spec.hasgrab && spec.grabafterdata) WriteGrab(png, spec);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::vector<uint8_t> PngChunk(const char* type, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out;
  uint32_t n = uint32_t(data.size());
  // Big-endian, as PNG requires: a length of 13 is written 0, 0, 0, 13.
  for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(n >> s));
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  // The CRC covers type and data but not the length, hence the skip of 4 bytes and the count n +
  // 4. Empty data still gives a 12-byte chunk.
  uint32_t crc = uint32_t(crc32(0, out.data() + 4, uInt(n + 4)));
  for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(crc >> s));
  return out;
}

std::vector<uint8_t> EncodeJpeg(int width, int height, int components, const std::vector<uint8_t>& pixels,
                                int quality) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* mem = nullptr;
  unsigned long memsize = 0;
  jpeg_mem_dest(&cinfo, &mem, &memsize);
  cinfo.image_width = JDIMENSION(width);
  cinfo.image_height = JDIMENSION(height);
  cinfo.input_components = components;
  cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> copy = pixels;
  copy.resize(size_t(width) * height * components);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = copy.data() + size_t(cinfo.next_scanline) * width * components;
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  // memsize is final only after jpeg_finish_compress. The buffer came from libjpeg's malloc and
  // jpeg_destroy_compress doesn't release it, so it is copied and then freed here.
  std::vector<uint8_t> out(mem, mem + memsize);
  jpeg_destroy_compress(&cinfo);
  std::free(mem);
  return out;
}

}  // namespace testsupport

namespace testsupport {

namespace {
// pub must stay the first member: libjpeg knows only the jpeg_error_mgr pointer, and JpegFailExit
// casts it back to reach jump.
struct JpegFail {
  jpeg_error_mgr pub;
  jmp_buf jump;
};
void JpegFailExit(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegFail*>(cinfo->err)->jump, 1); }
}  // namespace

std::vector<uint32_t> DecodeJpegColors(const std::vector<uint8_t>& jpeg, int& width, int& height) {
  // Static storage keeps these values defined after a longjmp, which leaves changed automatic
  // variables indeterminate. The state is shared between calls, so only one decode may run at a
  // time.
  static jpeg_decompress_struct cinfo;
  static JpegFail err;
  static std::vector<uint32_t>* result;
  static std::vector<uint32_t> out;
  out.clear();
  result = &out;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = JpegFailExit;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    out.clear();
    return out;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = cinfo.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_start_decompress(&cinfo);
  width = int(cinfo.output_width);
  height = int(cinfo.output_height);
  std::vector<uint8_t> row(size_t(width) * cinfo.output_components);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW r = row.data();
    jpeg_read_scanlines(&cinfo, &r, 1);
    for (int x = 0; x < width; x++) {
      // The multiplication copies grey into all three channels: 0x80 becomes 0x808080.
      if (cinfo.output_components == 1) result->push_back(uint32_t(row[x]) * 0x010101);
      else
        result->push_back(uint32_t(row[3 * x]) << 16 | uint32_t(row[3 * x + 1]) << 8 | row[3 * x + 2]);
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return out;
}

std::vector<uint32_t> ReadPngColors(const std::string& path, int& width, int& height) {
  std::vector<uint32_t> out;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return out;
  // Asking for RGB makes libpng convert palette, grey and 16-bit images to three 8-bit channels,
  // so the loop below needs one case only.
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
    png_image_free(&image);
    return out;
  }
  width = int(image.width);
  height = int(image.height);
  for (size_t i = 0; i + 2 < rgb.size(); i += 3)
    out.push_back(uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2]);
  return out;
}

}  // namespace testsupport

namespace testsupport {

std::string TgaImage(int width, int height, const std::vector<uint32_t>& pixels) {
  Bytes t;
  // An 18-byte header: type 2 is uncompressed true colour, and 0x20 in the last byte marks the
  // top-left origin. Pixels follow as blue, green, red.
  t.u8(0).u8(0).u8(2).u16(0).u16(0).u8(0).u16(0).u16(0).u16(uint16_t(width)).u16(uint16_t(height)).u8(24).u8(0x20);
  for (uint32_t px : pixels) t.u8(uint8_t(px)).u8(uint8_t(px >> 8)).u8(uint8_t(px >> 16));
  return t.text();
}

}  // namespace testsupport
