/*
 * Serves a display from an in-memory bitmap and saves it as a one-bit grey PNG. Painting and
 * blanking go through the shared bitmap helpers and write no file; an update encodes the whole of
 * screen_bitmap afresh. The image goes to a temporary file first and takes the final name only
 * once complete, so a failed write leaves the previous image in place.
 */
#include "fontengine/png_screen.h"

#include <png.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "fontengine/screen_device.h"
#include "fontengine/string_pool.h"
#include "fontengine/transcript.h"

namespace vl {

namespace {

constexpr int32_t WIDTH = DISPLAY_COLUMNS + 1;
constexpr int32_t HEIGHT = DISPLAY_ROWS + 1;

bool write_failed_before = false;  // a failed write is reported once per run

struct PngFailure {
  char text[160];
};

// libpng requires that an error handler not return. The message is copied, cut to 159 characters,
// before the jump back to the setjmp in encode_bitmap.
[[noreturn]] void png_failed(png_structp png, png_const_charp message) {
  auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
  std::snprintf(failure->text, sizeof failure->text, "%s", message);
  png_longjmp(png, 1);
}

void png_warned(png_structp, png_const_charp) {}

// Encodes the bitmap into f. An error of the library leaves through longjmp, so nothing in
// this frame has a destructor.
bool encode_bitmap(std::FILE* f, PngFailure* failure) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, failure, png_failed, png_warned);
  if (png == nullptr) {
    std::snprintf(failure->text, sizeof failure->text, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    std::snprintf(failure->text, sizeof failure->text, "out of memory");
    return false;
  }
  // Errors in any libpng call below land here. png and info are not changed between setjmp and
  // such a jump, so both still hold valid values to destroy.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, WIDTH, HEIGHT, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // One bit per pixel, the leftmost in the high bit; grey 1 is white.
  static png_byte line[(WIDTH + 7) / 8];
  for (int32_t r = 0; r < HEIGHT; ++r) {
    std::memset(line, 0, sizeof line);
    for (int32_t c = 0; c < WIDTH; ++c) {
      // Pixel value 0 becomes a 1 bit, white; any other value stays 0, black. Column 10, for
      // example, sets 0x20 in byte 1.
      if (screen_bitmap.pixels[r][c] == 0) line[c / 8] |= static_cast<png_byte>(0x80 >> (c % 8));
    }
    png_write_row(png, line);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool write_screen_png(const std::string& name, std::string& reason) {
  std::string temporary = name + ".XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) {
    reason = std::strerror(errno);
    return false;
  }
  // A file made by mkstemp is private; the screen file gets the usual permissions.
  const mode_t mask = umask(0);
  // The mask can be read only by setting it, so it is put back at once. A mask of 022 gives mode
  // 0644.
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  std::FILE* f = fdopen(fd, "wb");
  if (f == nullptr) {
    reason = std::strerror(errno);
    close(fd);
    unlink(temporary.c_str());
    return false;
  }
  PngFailure failure{};
  bool ok = encode_bitmap(f, &failure);
  if (!ok) reason = failure.text;
  if (ok && (std::fflush(f) != 0 || std::ferror(f) != 0)) {
    ok = false;
    reason = std::strerror(errno);
  }
  // The stream is closed even after a failure, but an earlier reason is kept.
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    reason = std::strerror(errno);
  }
  // The temporary name extends the final one, so both share a directory and rename can replace the
  // old file in one step.
  if (ok && std::rename(temporary.c_str(), name.c_str()) != 0) {
    ok = false;
    reason = std::strerror(errno);
  }
  if (!ok) unlink(temporary.c_str());
  return ok;
}

bool png_screen_init() {
  bitmap_fill(0, WIDTH, 0, HEIGHT, COLOR_WHITE);
  write_failed_before = false;
  return true;
}

void png_screen_update() {
  // The file is named for the job, as the raster file is.
  if (transcript.job_name == 0) open_transcript();
  const std::string name = string_text(transcript.job_name) + ".screen.png";
  std::string reason;
  // Each update tries the write again, even after a failure; only the message is held back.
  if (!write_screen_png(name, reason) && !write_failed_before) {
    write_failed_before = true;
    std::fprintf(stderr, "! Couldn't write %s: %s.\n", name.c_str(), reason.c_str());
  }
}

void png_screen_blank(int32_t left, int32_t right, int32_t top, int32_t bottom) {
  bitmap_fill(left, right, top, bottom, COLOR_WHITE);
}

void png_screen_paint(int32_t row, int color, const int32_t* columns, int32_t n) {
  bitmap_paint_row(row, color, columns, n);
}

}  // namespace vl
