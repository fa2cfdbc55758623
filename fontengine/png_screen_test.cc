// The picture-file screen: a run that shows images in a window leaves a PNG of the screen,
// read back here with libpng, pixel by pixel; a file that cannot be written is reported and
// leaves nothing behind.
#include "fontengine/png_screen.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "fontengine/screen_device.h"
#include "fontengine/string_pool.h"
#include "fontengine/test_support.h"
#include "fontengine/transcript.h"

namespace vl {
namespace {

class PngScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/png_screen_test_XXXXXX";
    dir_ = mkdtemp(pattern);
  }
  void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }

  // The names in the test's directory.
  std::set<std::string> entries() const {
    std::set<std::string> names;
    DIR* d = opendir(dir_.c_str());
    while (const dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.insert(name);
    }
    closedir(d);
    return names;
  }

  std::string dir_;
};

// The file's pixels, true for black; empty when the file is not a screen-sized PNG.
std::vector<bool> read_black_pixels(const std::string& name) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, name.c_str())) return {};
  if (image.width != DISPLAY_COLUMNS + 1 || image.height != DISPLAY_ROWS + 1) {
    png_image_free(&image);
    return {};
  }
  image.format = PNG_FORMAT_GRAY;
  std::vector<png_byte> grey(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, grey.data(), 0, nullptr)) return {};
  std::vector<bool> black(grey.size());
  for (size_t k = 0; k < grey.size(); ++k) black[k] = grey[k] == 0;
  return black;
}

#ifdef VL_BIN_DIR
TEST_F(PngScreenTest, ARunLeavesTheScreenWithTheImagesBlackInTheirScreenArea) {
  std::ofstream(dir_ + "/run.vl") << R"(mode_unattended; declare_delimiters ( );
image g; curve sq;
sq := (0,0) then handles (0,0) and_also (1,0) then (1,0) then handles (1,0) and_also (1,1)
  then (1,1) then handles (1,1) and_also (0,1) then (0,1) then handles (0,1) and_also (0,0)
  then closed;
g := empty_image; paint g outline sq scaled_by 10;
window_open 1 from_corner (100,200) to_corner (300,400) view_at (0,10);
window_show g on_window 1;
paint g outline sq scaled_by 5 moved_by (30,0);
window_show g on_window 1;
finish
)";
  const std::string bin = VL_BIN_DIR;
  const std::string command = "cd " + dir_ + " && env -i PATH=/usr/bin:/bin VLTERM=png VLPOOL=" +
                              bin + " " + bin + "/inivl run >run.out 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(entries(), (std::set<std::string>{"run.vl", "run.out", "run.log", "run.screen.png"}));
  const std::vector<bool> black = read_black_pixels(dir_ + "/run.screen.png");
  ASSERT_EQ(black.size(), size_t{(DISPLAY_COLUMNS + 1) * (DISPLAY_ROWS + 1)});
  // Picture rows 0 .. 9 are screen rows 109 .. 100, picture columns 0 .. 9 screen columns
  // 200 .. 209; the second square is columns 230 .. 234 of rows 109 .. 105.
  int32_t wrong = 0;
  for (int32_t r = 0; r <= DISPLAY_ROWS; ++r) {
    for (int32_t c = 0; c <= DISPLAY_COLUMNS; ++c) {
      const bool inside = (r >= 100 && r < 110 && c >= 200 && c < 210) ||
                          (r >= 105 && r < 110 && c >= 230 && c < 235);
      if (black[size_t(r) * (DISPLAY_COLUMNS + 1) + size_t(c)] != inside) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0);
}
#endif

TEST_F(PngScreenTest, AFileThatCannotBeWrittenIsReportedOnceAndLeavesNothingBehind) {
  testing::start_engine();
  char* old_dir = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  ASSERT_EQ(mkdir("shown.screen.png", 0755), 0);  // the name is taken by a directory
  transcript.job_name = make_string("shown");
  ASSERT_TRUE(png_screen_init());
  ::testing::internal::CaptureStderr();
  png_screen_update();
  png_screen_update();
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(said.rfind("! Couldn't write shown.screen.png: ", 0), 0u) << said;
  EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
  EXPECT_EQ(entries(), std::set<std::string>{"shown.screen.png"});
  std::string reason;
  EXPECT_FALSE(write_screen_png(dir_ + "/missing/x.png", reason));
  EXPECT_FALSE(reason.empty());
  // Written once the name is free, through the temporary file that is renamed.
  ASSERT_EQ(rmdir("shown.screen.png"), 0);
  png_screen_paint(0, COLOR_BLACK, std::vector<int32_t>{0, 3}.data(), 1);
  png_screen_update();
  EXPECT_EQ(entries(), std::set<std::string>{"shown.screen.png"});
  const std::vector<bool> black = read_black_pixels("shown.screen.png");
  ASSERT_FALSE(black.empty());
  EXPECT_TRUE(black[0] && black[2]);
  EXPECT_FALSE(black[3] || black[DISPLAY_COLUMNS + 1]);
  png_screen_init();
  ASSERT_EQ(chdir(old_dir), 0);
  std::free(old_dir);
}

}  // namespace
}  // namespace vl
