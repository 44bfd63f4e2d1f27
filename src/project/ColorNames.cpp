/*
 * Translates between TColor values and their identifier names in both directions, using one table
 * that is searched from the top. Plain colours keep red in the low byte: clRed is 0x0000FF and
 * clBlue is 0xFF0000. System colours set the top bit over an index. Name lookups ignore case, and
 * value lookups need an exact match.
 */
#include "ColorNames.h"

#include <strings.h>

namespace tessaly {

namespace {
struct Named {
    TColor Color;
    const char* Name;
};
// Index 5 gives 0x80000005; index 25 has no row, so that value has no name.
constexpr TColor Sys(int index) {
    return TColor(0x80000000u | unsigned(index));
}
constexpr Named kNames[] = {
    {0x000000, "clBlack"},
    {0x000080, "clMaroon"},
    {0x008000, "clGreen"},
    {0x008080, "clOlive"},
    {0x800000, "clNavy"},
    {0x800080, "clPurple"},
    {0x808000, "clTeal"},
    {0x808080, "clGray"},
    {0xC0C0C0, "clSilver"},
    {0x0000FF, "clRed"},
    {0x00FF00, "clLime"},
    {0x00FFFF, "clYellow"},
    {0xFF0000, "clBlue"},
    {0xFF00FF, "clFuchsia"},
    {0xFFFF00, "clAqua"},
    {0xFFFFFF, "clWhite"},
    {12639424, "clMoneyGreen"},
    {0xF0CAA6, "clSkyBlue"},
    {0xF0FBFF, "clCream"},
    {0xA4A0A0, "clMedGray"},
    {0x1FFFFFFF, "clNone"},
    {0x20000000, "clDefault"},
    {Sys(0), "clScrollBar"},
    {Sys(1), "clBackground"},
    {Sys(2), "clActiveCaption"},
    {Sys(3), "clInactiveCaption"},
    {Sys(4), "clMenu"},
    {Sys(5), "clWindow"},
    {Sys(6), "clWindowFrame"},
    {Sys(7), "clMenuText"},
    {Sys(8), "clWindowText"},
    {Sys(9), "clCaptionText"},
    {Sys(10), "clActiveBorder"},
    {Sys(11), "clInactiveBorder"},
    {Sys(12), "clAppWorkSpace"},
    {Sys(13), "clHighlight"},
    {Sys(14), "clHighlightText"},
    {Sys(15), "clBtnFace"},
    {Sys(16), "clBtnShadow"},
    {Sys(17), "clGrayText"},
    {Sys(18), "clBtnText"},
    {Sys(19), "clInactiveCaptionText"},
    {Sys(20), "clBtnHighlight"},
    {Sys(21), "cl3DDkShadow"},
    {Sys(22), "cl3DLight"},
    {Sys(23), "clInfoText"},
    {Sys(24), "clInfoBk"},
    {Sys(26), "clHotLight"},
    {Sys(27), "clGradientActiveCaption"},
    {Sys(28), "clGradientInactiveCaption"},
    {Sys(29), "clMenuHighlight"},
    {Sys(30), "clMenuBar"},
};
} // namespace

// The first row with an equal value wins; a value such as 0x123456 that has no row returns
// nothing.
std::optional<std::string> ColorToIdent(TColor c) {
    for (const auto& n : kNames)
        if (n.Color == c)
            return std::string(n.Name);
    return std::nullopt;
}

// "CLRED" finds the clRed row and returns 0x0000FF.
std::optional<TColor> IdentToColor(const std::string& ident) {
    for (const auto& n : kNames)
        if (strcasecmp(n.Name, ident.c_str()) == 0)
            return n.Color;
    return std::nullopt;
}

} // namespace tessaly
