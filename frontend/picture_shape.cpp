#include "frontend/picture_shape.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>

#include "frontend/settings.h"

namespace Picture_Shape {

namespace {

using Ini_Declarations::Ini_Read;
using Ini_Declarations::Ini_Write;

constexpr int Preset_Lines = 8;
constexpr int Preset_Columns = 8;

void Check_Entries()
{
    using namespace ::Emu;
    Menu_Crop_Lines.Checked = To_Bool16(Current.Top == Preset_Lines && Current.Bottom == Preset_Lines);
    Menu_Crop_Columns.Checked = To_Bool16(Current.Left == Preset_Columns && Current.Right == Preset_Columns);
    Menu_Console_Aspect.Checked = To_Bool16(Current.Console_Aspect);
    Menu_Filter_None.Checked = To_Bool16(Current.Shown_Filter == Filter::None);
    Menu_Filter_Scanlines.Checked = To_Bool16(Current.Shown_Filter == Filter::Scanlines);
    Menu_Filter_Ntsc.Checked = To_Bool16(Current.Shown_Filter == Filter::Ntsc);
    Menu_Largest_Fit.Checked = To_Bool16(Current.Full_Screen_Scaling == Scaling::Largest_Fit);
}

// Writes a key only when it is set or its value differs from a fresh start's.
void Store(const char* key, const std::string& value)
{
    if (!value.empty() || !Ini_Read("Video", key).empty()) Ini_Write("Video", key, value);
}

void Store_All()
{
    Store("crop", Crop_Text(Current));
    Store("aspect", Current.Console_Aspect ? "8:7" : "");
    constexpr const char* filter_names[] = {"", "scanlines", "ntsc"};
    Store("filter", filter_names[static_cast<int>(Current.Shown_Filter)]);
    Store("scaling", Current.Full_Screen_Scaling == Scaling::Largest_Fit ? "fit" : "");
    Check_Entries();
}

}  // namespace

bool Is_Plain(const Shape& shape) { return shape == Shape{}; }

int Cropped_Width(const Shape& shape) { return Screen_Width - shape.Left - shape.Right; }

int Cropped_Height(const Shape& shape) { return Screen_Height - shape.Top - shape.Bottom; }

int Shown_Width(int scale, const Shape& shape)
{
    const int width = Cropped_Width(shape) * scale;
    return shape.Console_Aspect ? (width * 8 + 3) / 7 : width;
}

int Shown_Height(int scale, const Shape& shape) { return Cropped_Height(shape) * scale; }

Fit Largest_Fit(int area_width, int area_height, const Shape& shape)
{
    const int columns = Cropped_Width(shape);
    const int lines = Cropped_Height(shape);
    if (area_width <= 0 || area_height <= 0) return {};
    // The shape's width over its height: columns (times 8/7) to lines.
    const int64_t shape_width = shape.Console_Aspect ? int64_t{columns} * 8 : columns;
    const int64_t shape_height = shape.Console_Aspect ? int64_t{lines} * 7 : lines;
    Fit fit;
    if (int64_t{area_width} * shape_height <= int64_t{area_height} * shape_width) {
        fit.Width = area_width;
        fit.Height = static_cast<int>((int64_t{area_width} * shape_height + shape_width / 2) / shape_width);
    } else {
        fit.Height = area_height;
        fit.Width = static_cast<int>((int64_t{area_height} * shape_width + shape_height / 2) / shape_height);
    }
    fit.Width = std::clamp(fit.Width, 1, area_width);
    fit.Height = std::clamp(fit.Height, 1, area_height);
    fit.Scale_X = std::max(1, fit.Width / columns);
    fit.Scale_Y = std::max(1, fit.Height / lines);
    return fit;
}

Shape Parse_Crop(const std::string& text)
{
    std::array<int, 4> sides{};
    const char* at = text.data();
    const char* end = text.data() + text.size();
    for (size_t i = 0; i < sides.size(); ++i) {
        const auto [next, error] = std::from_chars(at, end, sides[i]);
        if (error != std::errc() || sides[i] < 0 || sides[i] > Max_Crop) return {};
        at = next;
        if (i + 1 < sides.size()) {
            if (at == end || *at != ',') return {};
            ++at;
        }
    }
    if (at != end) return {};
    return {.Top = sides[0], .Bottom = sides[1], .Left = sides[2], .Right = sides[3]};
}

std::string Crop_Text(const Shape& shape)
{
    if (shape.Top == 0 && shape.Bottom == 0 && shape.Left == 0 && shape.Right == 0) return {};
    return std::to_string(shape.Top) + "," + std::to_string(shape.Bottom) + "," + std::to_string(shape.Left) + "," +
           std::to_string(shape.Right);
}

void Load_Settings()
{
    Current = Parse_Crop(Ini_Read("Video", "crop"));
    Current.Console_Aspect = Ini_Read("Video", "aspect") == "8:7";
    const std::string filter = Ini_Read("Video", "filter");
    Current.Shown_Filter = filter == "scanlines" ? Filter::Scanlines : filter == "ntsc" ? Filter::Ntsc : Filter::None;
    Current.Full_Screen_Scaling = Ini_Read("Video", "scaling") == "fit" ? Scaling::Largest_Fit : Scaling::Whole;
    Check_Entries();
}

}  // namespace Picture_Shape

namespace Emu {

using Picture_Shape::Current;

void Menu_Crop_Lines_Click()
{
    const bool on = Menu_Crop_Lines.Checked == 0;
    Current.Top = Current.Bottom = on ? 8 : 0;
    Picture_Shape::Store_All();
}

void Menu_Crop_Columns_Click()
{
    const bool on = Menu_Crop_Columns.Checked == 0;
    Current.Left = Current.Right = on ? 8 : 0;
    Picture_Shape::Store_All();
}

void Menu_Console_Aspect_Click()
{
    Current.Console_Aspect = !Current.Console_Aspect;
    Picture_Shape::Store_All();
}

void Menu_Filter_Click(Picture_Shape::Filter filter)
{
    Current.Shown_Filter = filter;
    Picture_Shape::Store_All();
}

}  // namespace Emu

namespace Emu {

void Menu_Largest_Fit_Click()
{
    Current.Full_Screen_Scaling = Current.Full_Screen_Scaling == Picture_Shape::Scaling::Whole
                                      ? Picture_Shape::Scaling::Largest_Fit
                                      : Picture_Shape::Scaling::Whole;
    Picture_Shape::Store_All();
}

}  // namespace Emu
