// The two packing schemes of HERAD files. Detection looks at the first six
// bytes (HSQ also at the file size); unpacking replaces the bytes by their
// expanded form, or fails with an error line for the log.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

bool HSQ_Detect(const std::vector<uint8_t>& file);
bool SQX_Detect(const std::vector<uint8_t>& file);
bool HSQ_Unpack(std::vector<uint8_t>& file, std::string& error);
bool SQX_Unpack(std::vector<uint8_t>& file, std::string& error);
