// The largest fit of the shaped picture in an area (full screen with "Largest Fit"): its size keeps
// the shape, and the nearest-neighbour step before the smoothing is the largest whole scale within.
#include <gtest/gtest.h>

#include "frontend/picture_shape.h"

namespace {

using Picture_Shape::Fit;
using Picture_Shape::Shape;

TEST(Largest_Fit, TheSizeKeepsTheShapeAndTheWholeStepIsTheLargestWithin)
{
    const Shape plain;
    const Shape cropped{.Top = 8, .Bottom = 8, .Left = 8, .Right = 8};
    const Shape aspect{.Console_Aspect = true};
    const Shape both{.Top = 8, .Bottom = 8, .Left = 8, .Right = 8, .Console_Aspect = true};
    struct Case {
        const char* name;
        int width, height;
        const Shape& shape;
        Fit expected;
    };
    const Case cases[] = {
        // 1920 x 1080: 4.5 times 240 lines; 4 whole, then smoothed.
        {"1080p", 1920, 1080, plain, {1152, 1080, 4, 4}},
        {"1080p cropped", 1920, 1080, cropped, {1157, 1080, 4, 4}},
        // 256 x 8/7 = 292.57 columns to 240 lines.
        {"1080p 8:7", 1920, 1080, aspect, {1317, 1080, 5, 4}},
        {"1080p both", 1920, 1080, both, {1322, 1080, 5, 4}},
        // Narrower than the picture's shape: the width decides.
        {"portrait", 600, 1000, plain, {600, 563, 2, 2}},
        // An exact whole scale needs no smoothing.
        {"exact 3x", 768, 720, plain, {768, 720, 3, 3}},
        {"1440 x 900", 1440, 900, plain, {960, 900, 3, 3}},
        // Smaller than the picture: scale 1, smoothed down.
        {"tiny", 200, 100, plain, {107, 100, 1, 1}},
        {"none", 0, 0, plain, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Fit fit = Picture_Shape::Largest_Fit(c.width, c.height, c.shape);
        EXPECT_EQ(fit, c.expected) << fit.Width << " x " << fit.Height << " from " << fit.Scale_X << " x "
                                   << fit.Scale_Y;
        if (fit.Width == 0) continue;
        EXPECT_LE(fit.Width, c.width);
        EXPECT_LE(fit.Height, c.height);
        // One side fills the area.
        EXPECT_TRUE(fit.Width == c.width || fit.Height == c.height);
        // The whole step is never larger than the fit, and one more would be.
        const int columns = Picture_Shape::Cropped_Width(c.shape), lines = Picture_Shape::Cropped_Height(c.shape);
        if (fit.Width >= columns) {
            EXPECT_LE(columns * fit.Scale_X, fit.Width);
            EXPECT_GT(columns * (fit.Scale_X + 1), fit.Width);
        }
        if (fit.Height >= lines) {
            EXPECT_LE(lines * fit.Scale_Y, fit.Height);
            EXPECT_GT(lines * (fit.Scale_Y + 1), fit.Height);
        }
    }
}

}  // namespace
