#include "display/crc.h"

#ifdef KOBRIX_HAVE_ISAL
#include <isa-l/crc.h>
#else
#include <zlib.h>
#endif

namespace kobrix {

// ISA-L's folding with carry-less multiplies, over 64 bytes at a time where
// the processor has them, is about ten times zlib's speed (57 against 6 GB/s
// here), and the trace's CRCs are most of its cost. Where the library is not
// packaged (the web and Windows builds) zlib's gives the same sums.
uint32_t Crc32(std::span<const uint8_t> bytes) {
#ifdef KOBRIX_HAVE_ISAL
  return crc32_gzip_refl(0, bytes.data(), bytes.size());
#else
  return static_cast<uint32_t>(crc32_z(0, bytes.data(), bytes.size()));
#endif
}

}  // namespace kobrix
