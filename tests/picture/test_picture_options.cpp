// Picture options: the defaults, the colours derived from ink and background,
// and a picture written with no options at all.
#include <gtest/gtest.h>

#include "picture_testing.h"

namespace {

using picture_testing::Rgb;
using picture_testing::rgb;

int brightness(psf_picture_colour c) {
  return c.red + c.green + c.blue;
}

TEST(PictureOptions, DefaultsAreDarkInkOnLightBackgroundAtScaleTwo) {
  psf_picture_options options;
  psf_picture_options_init(&options);
  EXPECT_EQ(options.scale, 2u);
  EXPECT_EQ(rgb(options.ink), (Rgb{0, 0, 0}));
  EXPECT_EQ(rgb(options.background), (Rgb{255, 255, 255}));
  // From the background towards the ink: empty cells, grid, labels.
  EXPECT_GT(brightness(options.empty), brightness(options.grid));
  EXPECT_GT(brightness(options.grid), brightness(options.label));
  EXPECT_LT(brightness(options.empty), brightness(options.background));
  EXPECT_GT(brightness(options.label), brightness(options.ink));
}

struct Derived {
  psf_picture_colour ink, background;
  Rgb grid, label, empty;
};

class DerivedColours : public ::testing::TestWithParam<Derived> {};

TEST_P(DerivedColours, LieBetweenBackgroundAndInk) {
  const Derived &d = GetParam();
  psf_picture_options options;
  psf_picture_options_init(&options);
  options.ink = d.ink;
  options.background = d.background;
  psf_picture_derive_colours(&options);
  EXPECT_EQ(rgb(options.grid), d.grid);
  EXPECT_EQ(rgb(options.label), d.label);
  EXPECT_EQ(rgb(options.empty), d.empty);
}

// Grid 2/5, labels 3/4, empty cells 1/8 of the way from background to ink,
// rounded to the nearest.
const Derived derived[] = {
    {{0, 0, 0}, {255, 255, 255}, {153, 153, 153}, {64, 64, 64}, {223, 223, 223}},
    {{255, 255, 255}, {0, 0, 0}, {102, 102, 102}, {191, 191, 191}, {32, 32, 32}},
    {{0, 0, 200}, {240, 240, 0}, {144, 144, 80}, {60, 60, 150}, {210, 210, 25}},
};

INSTANTIATE_TEST_SUITE_P(Pairs, DerivedColours, ::testing::ValuesIn(derived));

TEST(PictureOptions, NoOptionsMeansTheDefaults) {
  const picture_testing::Font font(16, 8, 8);
  psf_picture_options options;
  psf_picture_options_init(&options);
  const auto with_defaults = picture_testing::write_picture(font.get(), &options);
  const auto without = picture_testing::write_picture(font.get(), nullptr);
  ASSERT_EQ(without.rc, PSF_E_OK) << without.message;
  EXPECT_EQ(without.bytes, with_defaults.bytes);
  const auto picture = picture_testing::decode(without.bytes);
  EXPECT_EQ(picture.at(0, 0), rgb(options.background));
}

}  // namespace
