#pragma once
#include <cstdint>

// One AttachedFile: only the size of its data is kept.
class MatroskaAttachmentInfo {
 public:
  uint32_t GetDataSize() const { return dataSize; }

  uint32_t dataSize = 0;  // FileData's size (low 32 bits); 0 without FileData
};
