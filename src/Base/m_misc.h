// Whole-file helpers and screenshots.
//
// Screenshots of the current frame go to DATA\SCREENSHOTS\TGA, \JPG and
// \PNG below the writable folder, in the format of `screenshotformat`
// ("PNG", "JPG" or "TGA"), with a JPEG copy when `mirrorjpgsshot` is on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Creates or empties the file and writes the bytes; true only when every
// byte was written and the file closed cleanly.
bool M_WriteFile(const std::string& name, const void* source, int32_t length);
// Replaces the file's content as a whole: the bytes go to a new file in the
// same folder, checked, flushed to the disk and renamed over the old one.
// False with the reason when any step fails; the old file is then as it
// was and nothing of the attempt is left.
bool M_ReplaceFile(const std::string& name, const void* source, int32_t length, std::string& reason);
// Reads a whole file; false when it cannot be opened or read.
bool M_ReadWholeFile(const std::string& name, std::vector<uint8_t>& out);
// Appends the bytes (a missing file is created); returns how many were
// written.
int32_t M_AppendFile(const std::string& name, const void* source, int32_t length);
// Reads the whole file into a new static zone block and returns its size;
// a file that cannot be opened or read whole is a fatal error. The caller
// frees the block.
int32_t M_ReadFile(const std::string& name, void*& buffer);

// Trims and upper-cases `screenshotformat`, drops one leading '.'; anything
// but "PNG", "JPG" and "TGA" becomes "PNG".
void M_CheckScreenShotFormat();

// The three file names of a screenshot (TGA, JPG, PNG) and its format.
struct screenshotnames_t {
  std::string format;
  std::string tga, jpg, png;
};
screenshotnames_t M_ScreenShotNames(const std::string& name);
// Makes the screenshot folders (DATA, DATA\SCREENSHOTS and its TGA, JPG and
// PNG folders below the writable folder) that are missing; errors are
// swallowed, a write into a missing folder then fails by itself.
void M_MakeScreenShotFolders();

// Writes a screenshot; an empty name makes one from the date and time.
// Unless silent, the player hears of it. True when it was written.
bool M_ScreenShot(const std::string& name, bool silent);
bool M_WriteTGAScreenShot(const std::string& name);
bool M_WritePNGScreenShot(const std::string& name);
// Writes 0x00RRGGBB pixels, row after row, as an 8-bit RGB PNG file.
bool M_WritePNGPixels(const std::string& name, const std::vector<uint32_t>& pixels, int32_t width, int32_t height);
// Converts a 24- or 32-bit TGA file into a JPEG file of the quality
// (0..100); false with a warning naming the file when it cannot.
bool M_TGAToJPG(const std::string& tganame, const std::string& jpgname, int32_t quality);

// The current 32-bit frame (blue, green, red and a top byte per pixel) and
// its size; false when there is none.
bool M_ReadScreenFrame(std::vector<uint32_t>& pixels, int32_t& width, int32_t& height);
// Where screenshots read the frame. Null `read`: the software program's
// frame, top row first. A program whose frame reads bottom row first (the
// OpenGL program) says so: its TGA files then store the rows as read (image
// descriptor 0, bottom row first) and its PNG files turn them upright.
struct screenshotsource_t {
  bool (*read)(std::vector<uint32_t>& pixels, int32_t& width, int32_t& height) = nullptr;
  bool bottomup = false;
};
extern screenshotsource_t m_screenshotsource;
// The software program's frame, which the resource layer fills in at
// start-up (V_InstallScreenLinks); without it there is no frame.
extern bool (*m_softscreenframe)(std::vector<uint32_t>& pixels, int32_t& width, int32_t& height);
// Shows the text of a screenshot's outcome as the console player's message;
// the game sets it at start-up (none: nothing is shown).
extern void (*m_screenshotmessage)(const char* text);
