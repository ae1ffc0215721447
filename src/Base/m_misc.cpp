/*
 * Whole-file reads and writes sit at the bottom, and screenshots are built on top of them.
 * M_ScreenShot settles the format, makes the folders, gets the three names and then writes the
 * frame. PNG is encoded straight from the pixels, while a JPEG is made from a TGA file already on
 * the disk, so the TGA has to be written first. Both image libraries report fatal errors through a
 * callback that jumps back into the encoder, which cleans up and returns false.
 */
#include "Base/m_misc.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csetjmp>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_streams.h"
#include "Base/i_io.h"
#include "Base/m_argv.h"
#include "Base/m_defaults.h"
#include "Base/m_misc_internal.h"
#include "Base/m_tga.h"
#include "Base/z_zone.h"
#include "platform/i_path.h"

namespace {

// One write may take fewer bytes than asked, so the rest is offered again until nothing is left. A
// length of 0 succeeds without a write.
bool WriteAllBytes(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write that takes nothing counts as a failure; going on would loop forever.
    if (w == 0) return false;
    p += w;
    n -= size_t(w);
  }
  return true;
}

// The path cache is dropped after the open, because the open may just have created the file. The
// caller closes the handle.
std::FILE* OpenForWriting(const std::string& name) {
  std::string path = I_ResolvePath(name);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  I_InvalidatePathCache(path);
  return f;
}

// --- PNG ---------------------------------------------------------------------

struct pngerror_t {
  std::jmp_buf jump;
  std::string message;
};

// libpng requires that this handler does not return, so the text is kept in the caller's
// pngerror_t and control jumps to the setjmp in WritePNG.
void PngError(png_structp png, png_const_charp message) {
  auto* e = static_cast<pngerror_t*>(png_get_error_ptr(png));
  e->message = message ? message : "";
  std::longjmp(e->jump, 1);
}

void PngWarning(png_structp, png_const_charp) {}

// Rows of blue, green, red and a top byte become rows of red, green, blue.
bool WritePNG(std::FILE* f, const std::vector<uint32_t>& pixels, int32_t width, int32_t height, std::string& error) {
  pngerror_t err;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &err, PngError, PngWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  // Made before setjmp, so that a jump back skips no destructor and the buffer is freed on the
  // ordinary return.
  std::vector<uint8_t> row(size_t(width) * 3);
  // setjmp gives 0 on the first pass and 1 when PngError jumps here. A failed info struct takes
  // the same way out, with an empty message.
  if (!info || setjmp(err.jump)) {
    error = err.message;
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int32_t y = 0; y < height; y++) {
    const uint32_t* src = pixels.data() + size_t(y) * size_t(width);
    for (int32_t x = 0; x < width; x++) {
      // The pixel 0x00FF8040 becomes the bytes FF, 80, 40; the top byte is dropped.
      row[size_t(x) * 3 + 0] = uint8_t(src[x] >> 16);
      row[size_t(x) * 3 + 1] = uint8_t(src[x] >> 8);
      row[size_t(x) * 3 + 2] = uint8_t(src[x]);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

// --- JPEG --------------------------------------------------------------------

struct jpegerror_t {
  // Must stay the first member: JpegError casts the library's pointer to it back to the whole
  // struct.
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void JpegError(j_common_ptr cinfo) {
  auto* e = reinterpret_cast<jpegerror_t*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, e->message);
  std::longjmp(e->jump, 1);
}

// Replaces the library's default output, which would print warnings to stderr.
void JpegMessage(j_common_ptr) {}

bool WriteJPEG(std::FILE* f, const TTGABitmap& image, int32_t quality, std::string& error) {
  jpeg_compress_struct cinfo;
  jpegerror_t err;
  err.message[0] = 0;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegError;
  err.mgr.output_message = JpegMessage;
  std::vector<uint8_t> row(size_t(image.Width()) * 3);
  if (setjmp(err.jump)) {
    error = err.message;
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, f);
  cinfo.image_width = JDIMENSION(image.Width());
  cinfo.image_height = JDIMENSION(image.Height());
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  // Qualities outside 0..100 are clamped, so 120 is used as 100. TRUE keeps the quantization
  // tables within baseline JPEG.
  jpeg_set_quality(&cinfo, quality < 0 ? 0 : (quality > 100 ? 100 : quality), TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  int32_t bpp = image.BytesPerPixel();
  for (int32_t y = 0; y < image.Height(); y++) {
    const uint8_t* src = image.ScanLine(y);
    for (int32_t x = 0; x < image.Width(); x++) {
      // The bitmap stores blue first and JCS_RGB wants red first, so bytes 2, 1, 0 are taken in
      // that order. A fourth byte, at 4 bytes per pixel, is stepped over.
      row[size_t(x) * 3 + 0] = src[x * bpp + 2];
      row[size_t(x) * 3 + 1] = src[x * bpp + 1];
      row[size_t(x) * 3 + 2] = src[x * bpp + 0];
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

bool HasFolder(const std::string& name) { return name.find_first_of("/\\") != std::string::npos; }

}  // namespace

// The old content is gone as soon as the file opens, so a failure midway leaves a short file. Use
// M_ReplaceFile where the old content must survive. A length of 0 leaves an empty file.
bool M_WriteFile(const std::string& name, const void* source, int32_t length) {
  if (name.empty() || length < 0 || (length > 0 && !source)) return false;
  std::string path = I_ResolvePath(name);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  I_InvalidatePathCache(path);
  if (fd < 0) return false;
  bool ok = WriteAllBytes(fd, static_cast<const uint8_t*>(source), size_t(length));
  // close can be the first call to report a failed write, so its result counts too.
  if (::close(fd) != 0) ok = false;
  return ok;
}

bool M_ReplaceFile(const std::string& name, const void* source, int32_t length, std::string& reason) {
  if (name.empty() || length < 0 || (length > 0 && !source)) {
    reason = "nothing to write";
    return false;
  }
  const std::string path = I_ResolvePath(name);
  // The new content goes to a file of its own beside the old one, which is
  // replaced only once every byte is on the disk.
  std::string temp = path + ".tmpXXXXXX";
  // mkstemp puts the real name into `temp`, which the rename and unlink below rely on. It creates
  // the file for the owner alone, hence the wider mode set next.
  int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    reason = std::strerror(errno);
    return false;
  }
  ::fchmod(fd, 0644);
  bool ok = WriteAllBytes(fd, static_cast<const uint8_t*>(source), size_t(length));
  // A write that returned 0 sets no errno; EIO then stands in for a missing reason.
  if (!ok) reason = std::strerror(errno ? errno : EIO);
  // The flush comes before the rename; otherwise a crash could leave the final name on content
  // that never reached the disk.
  if (ok && ::fsync(fd) != 0) {
    ok = false;
    reason = std::strerror(errno);
  }
  // Closed on every path, but a close error is reported only if nothing failed earlier, so the
  // first reason is kept.
  if (::close(fd) != 0 && ok) {
    ok = false;
    reason = std::strerror(errno);
  }
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    reason = std::strerror(errno);
  }
  if (!ok) ::unlink(temp.c_str());
  I_InvalidatePathCache(path);
  return ok;
}

bool M_ReadWholeFile(const std::string& name, std::vector<uint8_t>& out) {
  out.clear();
  std::string path;
  if (!I_ResolveExisting(name, path)) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  uint8_t buffer[65536];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // Bytes read before the error stay in `out`; callers must go by the result.
    if (n < 0) ok = false;
    if (n <= 0) break;
    out.insert(out.end(), buffer, buffer + n);
  }
  ::close(fd);
  return ok;
}

int32_t M_AppendFile(const std::string& name, const void* source, int32_t length) {
  // Creating the file is all or nothing in the count: a partial write is reported as 0.
  if (!FileExists(name)) return M_WriteFile(name, source, length) ? length : 0;
  if (length <= 0 || !source) return 0;
  std::string path;
  if (!I_ResolveExisting(name, path)) return 0;
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return 0;
  const uint8_t* p = static_cast<const uint8_t*>(source);
  int32_t written = 0;
  while (written < length) {
    ssize_t w = ::write(fd, p + written, size_t(length - written));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    written += int32_t(w);
  }
  // When all bytes went out but close fails, 0 is returned, so the full length always means
  // success. A short count, such as 60 of 100, is returned as it is.
  if (::close(fd) != 0 && written == length) written = 0;
  return written;
}

int32_t M_ReadFile(const std::string& name, void*& buffer) {
  buffer = nullptr;
  TFile f(name, fOpenRead);
  if (!f.IsOpen()) I_Error("M_ReadFile(): Could not read file %s", name);
  int32_t size = f.Size();
  if (size < 0) I_Error("M_ReadFile(): Could not read file %s", name);
  // An empty file still gets a block of one byte, so the caller has something to free.
  void* block = Z_Malloc(size > 0 ? size : 1, ZT_STATIC, nullptr);
  int32_t got = size > 0 ? f.Read(block, size) : 0;
  if (got != size) {
    Z_Free(block);
    I_Error("M_ReadFile(): Could not read file %s", name);
  }
  buffer = block;
  return size;
}

void M_CheckScreenShotFormat() {
  std::string f = UpperCaseText(TrimText(screenshotformat));
  // ".jpg" becomes "JPG", while "jpeg" matches nothing and becomes "PNG".
  if (!f.empty() && f[0] == '.') f.erase(0, 1);
  if (f != "PNG" && f != "JPG" && f != "TGA") f = "PNG";
  screenshotformat = f;
}

// An empty name takes the format from `screenshotformat`; a given name decides by its extension,
// and without a known one the format is PNG whatever the setting.
screenshotnames_t M_ScreenShotNames(const std::string& name) {
  screenshotnames_t n;
  if (name.empty()) {
    n.format = screenshotformat;
    datetime_t now = CurrentDateTime();
    std::string base = "SSHOT_Zorv3D_" + DateTimeToText("yyyymmdd", now) + "_" + DateTimeToText("hhnnsszzz", now);
    n.tga = M_WritableFileName("DATA\\SCREENSHOTS\\TGA\\" + base + ".tga");
    n.jpg = M_WritableFileName("DATA\\SCREENSHOTS\\JPG\\" + base + ".jpg");
    n.png = M_WritableFileName("DATA\\SCREENSHOTS\\PNG\\" + base + ".png");
    return n;
  }
  std::string ext = UpperCaseText(GetFileExt(name));
  if (ext == ".TGA" || ext == ".JPG" || ext == ".PNG") {
    n.format = ext.substr(1);
    // Only the three letters are cut and the dot stays: "shot.jpg" gives the stem "shot.", then
    // "shot.tga" and "shot.png". The name with the given extension keeps the caller's spelling.
    std::string stem = name.substr(0, name.size() - 3);
    n.tga = ext == ".TGA" ? name : stem + "tga";
    n.jpg = ext == ".JPG" ? name : stem + "jpg";
    n.png = ext == ".PNG" ? name : stem + "png";
  } else {
    n.format = "PNG";
    n.tga = name + ".tga";
    n.jpg = name + ".jpg";
    n.png = name + ".png";
  }
  // A bare name goes to the folder of its format; a name with a slash or backslash is used as
  // given.
  if (!HasFolder(n.tga)) n.tga = M_WritableFileName("DATA\\SCREENSHOTS\\TGA\\" + n.tga);
  if (!HasFolder(n.jpg)) n.jpg = M_WritableFileName("DATA\\SCREENSHOTS\\JPG\\" + n.jpg);
  if (!HasFolder(n.png)) n.png = M_WritableFileName("DATA\\SCREENSHOTS\\PNG\\" + n.png);
  return n;
}

void M_MakeScreenShotFolders() {
  const std::string data = M_WritableFileName("DATA");
  // Parents come before their subfolders; the empty entry is DATA itself.
  for (const char* sub : {"", "\\SCREENSHOTS", "\\SCREENSHOTS\\TGA", "\\SCREENSHOTS\\JPG", "\\SCREENSHOTS\\PNG"})
    if (!DirExists(data + sub)) MakeDirectory(data + sub);
}

bool M_ScreenShot(const std::string& name, bool silent) {
  M_CheckScreenShotFormat();
  M_MakeScreenShotFolders();
  screenshotnames_t n = M_ScreenShotNames(name);
  bool ok;
  if (n.format == "TGA") {
    ok = M_WriteTGAScreenShot(n.tga);
    // The mirror copy is an extra: its failure does not change the result.
    if (ok && mirrorjpgsshot) M_TGAToJPG(n.tga, n.jpg, 100);
  } else if (n.format == "JPG") {
    // The TGA is only the converter's input here and is deleted whether or not the conversion
    // worked.
    ok = M_WriteTGAScreenShot(n.tga);
    if (ok) {
      ok = M_TGAToJPG(n.tga, n.jpg, 100);
      DeleteFileIfExists(n.tga);
    }
  } else {
    ok = M_WritePNGScreenShot(n.png);
    if (ok && mirrorjpgsshot && M_WriteTGAScreenShot(n.tga)) {
      M_TGAToJPG(n.tga, n.jpg, 100);
      DeleteFileIfExists(n.tga);
    }
  }
  if (!silent) M_ScreenShotMessage(ok ? "screen shot" : "Couldn't create a screenshot");
  return ok;
}

bool M_WriteTGAScreenShot(const std::string& name) {
  std::vector<uint32_t> frame;
  int32_t w, h;
  if (!M_ReadScreenFrame(frame, w, h)) return false;
  // 18 header bytes, then 4 per pixel: 640 by 480 takes 1228818 bytes. Header bytes not set below
  // stay 0.
  std::vector<uint8_t> buf(size_t(w) * size_t(h) * 4 + 18, 0);
  // Type 2 is uncompressed true colour. Sizes are stored low byte first, so a width of 800 becomes
  // 0x20, 0x03.
  buf[2] = 2;
  buf[12] = uint8_t(w);
  buf[13] = uint8_t(w >> 8);
  buf[14] = uint8_t(h);
  buf[15] = uint8_t(h >> 8);
  buf[16] = 32;
  // The image descriptor: top row first, or the rows as a bottom-up frame
  // reads them.
  buf[17] = m_screenshotsource.bottomup ? 0 : 32;
  uint8_t* p = buf.data() + 18;
  for (uint32_t px : frame) {
    p[0] = uint8_t(px);
    p[1] = uint8_t(px >> 8);
    p[2] = uint8_t(px >> 16);
    // The frame's top byte is replaced by full opacity.
    p[3] = 255;
    p += 4;
  }
  return M_WriteFile(name, buf.data(), int32_t(buf.size()));
}

bool M_WritePNGScreenShot(const std::string& name) {
  std::vector<uint32_t> frame;
  int32_t w, h;
  if (!M_ReadScreenFrame(frame, w, h)) return false;
  // PNG has no bottom-up order, so rows are swapped in pairs from the outside in. With 5 rows, 0
  // and 4 then 1 and 3 change places and the middle one stays.
  if (m_screenshotsource.bottomup)
    for (int32_t i = 0; i < h / 2; i++)
      std::swap_ranges(frame.begin() + ptrdiff_t(i) * w, frame.begin() + ptrdiff_t(i + 1) * w,
                       frame.begin() + ptrdiff_t(h - 1 - i) * w);
  return M_WritePNGPixels(name, frame, w, h);
}

// `pixels` must hold at least width * height entries; the size is not checked here.
bool M_WritePNGPixels(const std::string& name, const std::vector<uint32_t>& pixels, int32_t width, int32_t height) {
  std::FILE* f = OpenForWriting(name);
  if (!f) return false;
  std::string error;
  bool ok = WritePNG(f, pixels, width, height, error);
  if (std::fclose(f) != 0) ok = false;
  // A partly written file is removed, after it has been closed.
  if (!ok) DeleteFileIfExists(name);
  return ok;
}

bool M_TGAToJPG(const std::string& tganame, const std::string& jpgname, int32_t quality) {
  TTGABitmap image;
  if (!image.LoadFromFile(tganame)) {
    I_Warning("M_TGAToJPG(): %s: %s\r\n", tganame, image.LastError());
    return false;
  }
  std::FILE* f = OpenForWriting(jpgname);
  if (!f) {
    I_Warning("M_TGAToJPG(): Can not create %s\r\n", jpgname);
    return false;
  }
  std::string error;
  bool ok = WriteJPEG(f, image, quality, error);
  // The last buffered bytes are written at fclose, so its failure spoils the result as well.
  if (std::fclose(f) != 0) ok = false;
  if (!ok) {
    DeleteFileIfExists(jpgname);
    I_Warning("M_TGAToJPG(): Can not write %s: %s\r\n", jpgname, error);
  }
  return ok;
}
