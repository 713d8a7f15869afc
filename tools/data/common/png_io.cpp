/*
 * Turns 8-bit indexed frames into still or animated PNGs, and reads PNGs back as palette indexes
 * or as four bytes a pixel. Both encoders build the whole file in a byte vector, and the Write
 * functions hand it to WriteWholeFile only once coding has succeeded. Errors inside libpng come
 * back by longjmp to the setjmp of the function in progress. The structs that own libpng's state
 * are therefore declared before setjmp, so that they are destroyed on the ordinary return that
 * follows a jump.
 */
#include "tools/data/common/png_io.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "host/platform/system.h"
#include "tools/data/common/file_io.h"

namespace kobrix::data {
namespace {

// libpng reports through longjmp; its messages go to our string, not stderr.
void OnPngError(png_structp png, png_const_charp message) {
  auto* why = static_cast<std::string*>(png_get_error_ptr(png));
  if (why) *why = message;
  // libpng requires that an error handler does not return. The message is copied first, because
  // the caller reads it after the jump.
  png_longjmp(png, 1);
}
// Given as a real function because libpng prints warnings to stderr when it gets a null one.
void OnPngWarning(png_structp, png_const_charp) {}

class File {
 public:
  File(const std::filesystem::path& path, const char* mode) : f_(platform::OpenFile(path, mode)) {}
  ~File() {
    if (f_) std::fclose(f_);
  }
  // Two owners would close the same FILE twice.
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  std::FILE* get() const { return f_; }
  // Closes now; false when the last writes did not reach the file.
  bool Close() {
    std::FILE* f = f_;
    f_ = nullptr;
    return f && std::fclose(f) == 0;
  }

 private:
  std::FILE* f_;
};

// PNG stores integers high byte first: 640 (0x280) becomes 0, 0, 2, 128.
void Put32(uint8_t* at, uint32_t v) {
  at[0] = static_cast<uint8_t>(v >> 24);
  at[1] = static_cast<uint8_t>(v >> 16);
  at[2] = static_cast<uint8_t>(v >> 8);
  at[3] = static_cast<uint8_t>(v);
}

// The rows of an indexed frame as PNG image data: filter byte 0 ahead of each
// row (palette pictures gain nothing from the other filters), deflated.
bool DeflateRows(std::span<const uint8_t> pixels, int width, int height, std::vector<uint8_t>& out) {
  // One extra byte per row holds the filter: 640x480 takes 641 * 480 = 307680 bytes. The pixels
  // must hold at least width * height bytes; EncodeAnimatedPng checks that before it calls.
  std::vector<uint8_t> raw(static_cast<size_t>(width + 1) * height);
  for (int y = 0; y < height; ++y) {
    raw[static_cast<size_t>(y) * (width + 1)] = 0;
    std::memcpy(&raw[static_cast<size_t>(y) * (width + 1) + 1], pixels.data() + static_cast<size_t>(y) * width,
                static_cast<size_t>(width));
  }
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  // The first 4 bytes are left for the sequence number that an fdAT chunk carries ahead of its
  // data; EncodeAnimatedPng fills them in. compress2 then replaces size, the worst case, with the
  // length really used, and the second resize cuts the buffer to it.
  out.resize(4 + size);
  if (compress2(out.data() + 4, &size, raw.data(), static_cast<uLong>(raw.size()), Z_DEFAULT_COMPRESSION) != Z_OK) {
    return false;
  }
  out.resize(4 + size);
  return true;
}

struct PngWriter {
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::string why;
  // libpng accepts null pointers here, so this also serves when creating either struct failed.
  ~PngWriter() { png_destroy_write_struct(&png, &info); }
};

// The header, the colours and (unless kNoTransparency) the transparent entry.
void StartIndexed(PngWriter& w, int width, int height, const Rgb8Palette& palette, int transparent) {
  png_set_IHDR(w.png, w.info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(w.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_color colours[256];
  for (int i = 0; i < 256; ++i) colours[i] = {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
  png_set_PLTE(w.png, w.info, colours, 256);
  // Only entries up to the transparent one need an alpha value.
  png_byte alpha[256];
  std::memset(alpha, 255, sizeof alpha);
  if (transparent >= 0 && transparent < 256) {
    alpha[transparent] = 0;
    // For transparent = 3 this writes four alpha values, 255, 255, 255, 0; PNG takes entries
    // beyond the list as opaque.
    png_set_tRNS(w.png, w.info, alpha, transparent + 1, nullptr);
  }
  // Writes the chunks set above, so a chunk that must stand between the colours and the image
  // data, as acTL does, has to be written after this call.
  png_write_info(w.png, w.info);
}

void WriteRows(PngWriter& w, std::span<const uint8_t> pixels, int width, int height) {
  for (int y = 0; y < height; ++y) {
    png_write_row(w.png, const_cast<png_bytep>(pixels.data() + static_cast<size_t>(y) * width));
  }
}

}  // namespace

Rgb8Palette PaletteTo8(std::span<const uint8_t, 768> six) {
  Rgb8Palette out;
  for (int i = 0; i < 768; ++i) out[i] = DacTo8Bit(six[i]);
  return out;
}

namespace {

// libpng delivers the file in pieces, in order. They are appended, so the encoders clear the
// vector first.
void AppendBytes(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
// With a null flush function libpng would fall back on its own, which treats the io pointer as a
// FILE; here it is a vector.
void NoFlush(png_structp) {}

}  // namespace

bool EncodeIndexedPng(int width, int height, std::span<const uint8_t> pixels, const Rgb8Palette& palette,
                      int transparent, std::vector<uint8_t>& out) {
  out.clear();
  if (width <= 0 || height <= 0 || pixels.size() < static_cast<size_t>(width) * height) return false;
  PngWriter w;
  w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &w.why, OnPngError, OnPngWarning);
  w.info = w.png ? png_create_info_struct(w.png) : nullptr;
  if (!w.info) return false;
  // A libpng error lands here a second time with a nonzero value. The output may then hold the
  // start of a file, so it is of use only when the result is true.
  if (setjmp(png_jmpbuf(w.png))) return false;
  png_set_write_fn(w.png, &out, AppendBytes, NoFlush);
  StartIndexed(w, width, height, palette, transparent);
  WriteRows(w, pixels, width, height);
  png_write_end(w.png, nullptr);
  return true;
}

bool EncodeAnimatedPng(int width, int height, const std::vector<std::vector<uint8_t>>& frames,
                       const Rgb8Palette& palette, uint16_t delay_num, uint16_t delay_den, std::vector<uint8_t>& out) {
  out.clear();
  const size_t count = static_cast<size_t>(width) * height;
  if (width <= 0 || height <= 0 || frames.empty()) return false;
  for (const std::vector<uint8_t>& f : frames) {
    if (f.size() < count) return false;
  }
  // libpng knows nothing of animation: it writes the header, the colours, the
  // first frame as the ordinary image data and the end; the animation chunks
  // in between are ours, their image data deflated with zlib.
  std::vector<std::vector<uint8_t>> deflated(frames.size());
  // Frame 0 is left out, since libpng codes it as ordinary image data; its slot stays empty. A
  // zlib failure returns before anything is put in the output.
  for (size_t i = 1; i < frames.size(); ++i) {
    if (!DeflateRows(frames[i], width, height, deflated[i])) return false;
  }
  PngWriter w;
  w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &w.why, OnPngError, OnPngWarning);
  w.info = w.png ? png_create_info_struct(w.png) : nullptr;
  if (!w.info) return false;
  if (setjmp(png_jmpbuf(w.png))) return false;
  png_set_write_fn(w.png, &out, AppendBytes, NoFlush);
  StartIndexed(w, width, height, palette, kNoTransparency);
  uint8_t actl[8];
  Put32(actl, static_cast<uint32_t>(frames.size()));
  Put32(actl + 4, 0);  // plays for ever
  png_write_chunk(w.png, reinterpret_cast<png_const_bytep>("acTL"), actl, sizeof actl);
  // One counter runs through fcTL and fdAT chunks alike. Three frames give fcTL 0, image data,
  // fcTL 1, fdAT 2, fcTL 3, fdAT 4; a gap or a swap makes the animation invalid.
  uint32_t sequence = 0;
  auto frame_control = [&] {
    uint8_t fctl[26] = {};
    Put32(fctl, sequence++);
    Put32(fctl + 4, static_cast<uint32_t>(width));
    Put32(fctl + 8, static_cast<uint32_t>(height));
    // x and y offsets 0; then the delay; dispose none, blend source: each
    // frame replaces the whole picture.
    fctl[20] = static_cast<uint8_t>(delay_num >> 8);
    fctl[21] = static_cast<uint8_t>(delay_num);
    fctl[22] = static_cast<uint8_t>(delay_den >> 8);
    fctl[23] = static_cast<uint8_t>(delay_den);
    png_write_chunk(w.png, reinterpret_cast<png_const_bytep>("fcTL"), fctl, sizeof fctl);
  };
  // A frame control ahead of the ordinary image data makes that picture the first frame of the
  // animation. libpng finishes the image data with the last of the height rows, so the next chunk
  // can follow directly.
  frame_control();
  WriteRows(w, frames[0], width, height);
  for (size_t i = 1; i < frames.size(); ++i) {
    frame_control();
    Put32(deflated[i].data(), sequence++);
    png_write_chunk(w.png, reinterpret_cast<png_const_bytep>("fdAT"), deflated[i].data(), deflated[i].size());
  }
  png_write_end(w.png, nullptr);
  return true;
}


std::string WriteIndexedPng(const std::filesystem::path& file, int width, int height, std::span<const uint8_t> pixels,
                            const Rgb8Palette& palette, int transparent) {
  std::vector<uint8_t> bytes;
  if (!EncodeIndexedPng(width, height, pixels, palette, transparent, bytes)) return "the picture cannot be coded";
  return WriteWholeFile(file, bytes);
}

std::string WriteAnimatedPng(const std::filesystem::path& file, int width, int height,
                             const std::vector<std::vector<uint8_t>>& frames, const Rgb8Palette& palette,
                             uint16_t delay_num, uint16_t delay_den) {
  std::vector<uint8_t> bytes;
  if (!EncodeAnimatedPng(width, height, frames, palette, delay_num, delay_den, bytes)) {
    return "the animation cannot be coded";
  }
  return WriteWholeFile(file, bytes);
}

namespace {

struct PngReader {
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::string why;
  std::vector<png_bytep> rows;
  ~PngReader() { png_destroy_read_struct(&png, &info, nullptr); }
};

// Bounds the pixel buffer: 4096 * 4096 * 4 bytes is 64 MiB at most.
constexpr png_uint_32 kMaxSide = 4096;

}  // namespace

// An empty result means no error, not that pixels were read: when the size differs from the
// expected one, only width and height are filled in, and the caller must compare them. An
// expected_width of 0 or less accepts any size. After an error, image may be partly filled.
std::string ReadPng(const std::filesystem::path& file, int expected_width, int expected_height, PngImage& image) {
  image = PngImage{};
  File f(file, "rb");
  if (!f.get()) return "cannot be opened";
  uint8_t signature[8];
  if (std::fread(signature, 1, 8, f.get()) != 8 || png_sig_cmp(signature, 0, 8) != 0) return "not a PNG file";
  PngReader r;
  r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r.why, OnPngError, OnPngWarning);
  r.info = r.png ? png_create_info_struct(r.png) : nullptr;
  if (!r.info) return "out of memory";
  if (setjmp(png_jmpbuf(r.png))) return "damaged PNG: " + r.why;
  png_init_io(r.png, f.get());
  // The signature has already been read from the file, so libpng must not look for it again.
  png_set_sig_bytes(r.png, 8);
  // Set before the header is read, so that an oversized picture fails there, before memory is
  // taken for its pixels.
  png_set_user_limits(r.png, kMaxSide, kMaxSide);
  png_read_info(r.png, r.info);
  const png_uint_32 width = png_get_image_width(r.png, r.info);
  const png_uint_32 height = png_get_image_height(r.png, r.info);
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  if (expected_width > 0 && (image.width != expected_width || image.height != expected_height)) return "";
  const int type = png_get_color_type(r.png, r.info);
  const int depth = png_get_bit_depth(r.png, r.info);
  image.indexed = type == PNG_COLOR_TYPE_PALETTE;
  // The tRNS list may be shorter than the palette; entries it does not reach stay opaque.
  image.alpha.fill(255);
  if (image.indexed) {
    png_colorp colours = nullptr;
    int n = 0;
    if (png_get_PLTE(r.png, r.info, &colours, &n) && colours) {
      image.palette_entries = n;
      for (int i = 0; i < n && i < 256; ++i) {
        image.palette[3 * i] = colours[i].red;
        image.palette[3 * i + 1] = colours[i].green;
        image.palette[3 * i + 2] = colours[i].blue;
      }
    }
    png_bytep alpha = nullptr;
    int alphas = 0;
    if (png_get_tRNS(r.png, r.info, &alpha, &alphas, nullptr) && alpha) {
      for (int i = 0; i < alphas && i < 256; ++i) image.alpha[i] = alpha[i];
    }
    // Spreads packed indexes to one per byte without scaling them: at 4 bits, the byte 0x3A
    // becomes 3 and 10.
    if (depth < 8) png_set_packing(r.png);
  } else {
    if (depth == 16) png_set_strip_16(r.png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(r.png);
    if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(r.png);
    if (png_get_valid(r.png, r.info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(r.png);
    // Adds an opaque fourth byte where there is no alpha, so every picture without a palette ends
    // up as RGBA with 8 bits each.
    png_set_filler(r.png, 255, PNG_FILLER_AFTER);
  }
  png_set_interlace_handling(r.png);
  // Makes libpng work out the row size after the transformations; without it, the stride below
  // would be that of the file's own format.
  png_read_update_info(r.png, r.info);
  const size_t stride = png_get_rowbytes(r.png, r.info);
  const size_t expected_stride = static_cast<size_t>(width) * (image.indexed ? 1 : 4);
  if (stride != expected_stride) return "unexpected PNG layout";
  image.pixels.resize(stride * height);
  r.rows.resize(height);
  // The pointers go straight into image.pixels, which must not be resized until the read is done.
  // An interlaced picture needs all rows at hand, as each pass returns to them.
  for (png_uint_32 y = 0; y < height; ++y) r.rows[y] = image.pixels.data() + stride * y;
  png_read_image(r.png, r.rows.data());
  // Reads on to the end chunk, so a file cut off after its pixels is still reported as damaged.
  png_read_end(r.png, nullptr);
  return "";
}

}  // namespace kobrix::data
