#pragma once
// The shape of the picture in the window: the overscan lines and columns cropped from the
// 256 x 240 screen, the pixels square or at the console's 8:7, and the filter that darkens
// every other line. The defaults ("Video" "crop", "aspect", "filter" unset) show the screen
// whole with square pixels, as the window always has; screenshots stay the raw screen.
#include <string>

#include "frontend/controls.h"

namespace Picture_Shape {

constexpr int Screen_Width = 256;
constexpr int Screen_Height = 240;
// The most cropped from any one side.
constexpr int Max_Crop = 32;

enum class Filter { None, Scanlines, Ntsc };
// Full screen at the largest whole scale (on black around it), or filling the screen's height or
// width: the picture at the largest whole scale that fits, nearest neighbour, then smoothed to the
// fit (sharp bilinear), so that pixels stay sharp and even.
enum class Scaling { Whole, Largest_Fit };

struct Shape {
    int Top = 0;
    int Bottom = 0;
    int Left = 0;
    int Right = 0;
    bool Console_Aspect = false;  // 8:7 pixels; square otherwise
    Filter Shown_Filter = Filter::None;
    Scaling Full_Screen_Scaling = Scaling::Whole;

    bool operator==(const Shape&) const = default;
};

inline Shape Current;

// Whether the picture is the plain screen at a whole scale (no crop, square, no filter).
bool Is_Plain(const Shape& shape = Current);
// The screen's lines and columns that are shown.
int Cropped_Width(const Shape& shape = Current);
int Cropped_Height(const Shape& shape = Current);
// The picture's size in the window at a whole scale: the cropped lines times the scale, the cropped
// columns times the scale (times 8/7, rounded to the nearest pixel, for the console's aspect).
int Shown_Width(int scale, const Shape& shape = Current);
int Shown_Height(int scale, const Shape& shape = Current);

// The largest fit in an area: the size shown (the cropped picture's shape, 8:7 where chosen, kept)
// and the whole scales of the nearest-neighbour step before the smoothing, across and down.
struct Fit {
    int Width = 0;
    int Height = 0;
    int Scale_X = 1;
    int Scale_Y = 1;
    bool operator==(const Fit&) const = default;
};
Fit Largest_Fit(int area_width, int area_height, const Shape& shape = Current);

// "top,bottom,left,right", each 0 to Max_Crop; anything else is no crop.
Shape Parse_Crop(const std::string& text);
std::string Crop_Text(const Shape& shape);

// Reads "Video" "crop", "aspect", "filter" and "scaling" and checks the menu entries.
void Load_Settings();

}  // namespace Picture_Shape

namespace Emu {

// Our own: the picture's shape and filter at the end of "&Video".
inline Control Menu_Picture_Shape{.Caption = "Picture &Shape"};
inline Control Menu_Crop_Lines{.Caption = "Crop 8 Lines Top and Bottom"};
inline Control Menu_Crop_Columns{.Caption = "Crop 8 Pixels Left and Right"};
inline Control Menu_Console_Aspect{.Caption = "8:7 Pixel Aspect"};
inline Control Menu_Filter{.Caption = "&Filter"};
inline Control Menu_Filter_None{.Checked = True16, .Caption = "None"};
inline Control Menu_Filter_Scanlines{.Caption = "Scanlines"};
// Needs the picture unit's own pixels: only the full console has them.
inline Control Menu_Filter_Ntsc{.Enabled = False16, .Caption = "NTSC Composite"};
inline Control Menu_Largest_Fit{.Caption = "Full Screen Largest Fit (Sharp Bilinear)"};

// Each entry turns its part of the shape on or off and stores it (nothing stored while the
// settings are as a fresh start has them).
void Menu_Crop_Lines_Click();
void Menu_Crop_Columns_Click();
void Menu_Console_Aspect_Click();
void Menu_Filter_Click(Picture_Shape::Filter filter);
void Menu_Largest_Fit_Click();

}  // namespace Emu
