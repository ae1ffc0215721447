// The engine's wrapper around a compiled image: "PHPS", the format version
// 103, a header text (product name, then the units the script used, each
// line ended by CR LF) and the image.
#pragma once

#include <string>
#include <vector>

inline constexpr int32_t kPSWrapperVersion = 103;

std::string PS_WrapCompiledScript(const std::string& product, const std::vector<std::string>& units,
                                  const std::string& image);

enum class TPSUnwrapResult {
  Wrapped,         // units and image filled
  Plain,           // no magic: the whole data is the image
  TooShort,        // under 4 bytes, or wrapped data under 16 bytes
  BadVersion,
  BadHeaderLength,
  TooFewLines,     // fewer than 2 header lines
  WrongProduct,    // line 1 differs from the product name (case counts)
};

// Checks in this order: length, magic, wrapped length, version, header
// length, header lines, product name. headerProduct gets line 1 when the
// header was read.
TPSUnwrapResult PS_UnwrapCompiledScript(const std::string& data, const std::string& product,
                                        std::vector<std::string>& units, std::string& image,
                                        std::string& headerProduct);
