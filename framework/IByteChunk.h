#pragma once
// A growable byte buffer for state and preset blobs. Multi-byte values are little-endian
// (the only byte order these machines have).

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace iplug {

class IByteChunk {
 public:
  IByteChunk() = default;
  IByteChunk(const void* data, int size) { PutBytes(data, size); }

  // Appends size bytes; returns the new size.
  int PutBytes(const void* data, int size) {
    if (size > 0 && data) {
      const auto* p = static_cast<const uint8_t*>(data);
      mBytes.insert(mBytes.end(), p, p + size);
    }
    return Size();
  }

  template <typename T>
  int Put(const T* value) {
    static_assert(std::is_trivially_copyable_v<T>);
    return PutBytes(value, static_cast<int>(sizeof(T)));
  }

  // Copies size bytes from startPos; returns the position after them, or -1 (and copies
  // nothing) when they are not all there.
  int GetBytes(void* out, int size, int startPos) const {
    if (size < 0 || startPos < 0 || startPos > Size() || size > Size() - startPos) return -1;
    if (size > 0) std::memcpy(out, mBytes.data() + startPos, static_cast<size_t>(size));
    return startPos + size;
  }

  template <typename T>
  int Get(T* value, int startPos) const {
    static_assert(std::is_trivially_copyable_v<T>);
    return GetBytes(value, static_cast<int>(sizeof(T)), startPos);
  }

  int PutChunk(const IByteChunk& other) { return PutBytes(other.GetData(), other.Size()); }
  void Clear() { mBytes.clear(); }
  void Resize(int size) { mBytes.resize(size > 0 ? static_cast<size_t>(size) : 0u); }
  int Size() const { return static_cast<int>(mBytes.size()); }
  const uint8_t* GetData() const { return mBytes.data(); }
  uint8_t* GetData() { return mBytes.data(); }

 private:
  std::vector<uint8_t> mBytes;
};

}  // namespace iplug
