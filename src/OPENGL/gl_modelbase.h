// The base of the polygon models of GLZorv3D (MD2, scripted and recorded,
// library models) and what they share: reading a model file from the packs
// and data folders, and the rounding of frame blends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TBaseModel {
 public:
  virtual ~TBaseModel() = default;
  // Frames are the model's own frame numbers; fraction 0 draws frame1.
  virtual void Draw(int32_t frame1, int32_t frame2, float fraction) = 0;
  virtual void DrawSimple(int32_t frame) = 0;
};

// Reads a model file: by name ranked against the game directories, else
// inside the folder MODELS. Names that leave the data (absolute paths, ".."
// steps) are refused. False when not found or refused.
bool GL_ReadModelFile(std::string_view name, std::string& data);

// Nearest integer, halves to even, held inside the 32-bit range (NaN gives 0).
int32_t GL_RoundFrame(double x);

// The extension of a file name from its last '.', upper-cased ("" without).
std::string GL_ModelExtension(std::string_view name);
