#include "display/crc.h"

#ifdef KOBRIX_HAVE_ISAL
#include <isa-l/crc.h>
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define KOBRIX_CRC_ZERO_UPPER 1
#endif
#else
#include <zlib.h>
#endif

namespace kobrix {

#ifdef KOBRIX_CRC_ZERO_UPPER
namespace {

// ISA-L's widest folding returns with the vector registers' upper halves in
// use; the show's own SSE code after it (an animation's frame decode, a
// fade) then runs at a fraction of its speed, some 6 ms over a traced run.
// Clearing them, where the processor has AVX, ends that.
__attribute__((target("avx"))) void ClearUpperHalves() { _mm256_zeroupper(); }
const bool kHasAvx = __builtin_cpu_supports("avx");

}  // namespace
#endif

// ISA-L's folding with carry-less multiplies, over 64 bytes at a time where
// the processor has them, is about ten times zlib's speed (57 against 6 GB/s
// here), and the trace's CRCs are most of its cost. Where the library is not
// packaged (the web and Windows builds) zlib's gives the same sums.
uint32_t Crc32(std::span<const uint8_t> bytes) {
#ifdef KOBRIX_HAVE_ISAL
  const uint32_t crc = crc32_gzip_refl(0, bytes.data(), bytes.size());
#ifdef KOBRIX_CRC_ZERO_UPPER
  if (kHasAvx) ClearUpperHalves();
#endif
  return crc;
#else
  return static_cast<uint32_t>(crc32_z(0, bytes.data(), bytes.size()));
#endif
}

}  // namespace kobrix
