#include "PaletteColors.h"

#include <QColor>
#include <QPalette>

namespace tessaly {

namespace {
// The palette's colour for a system colour index.
QColor SystemColor(const QPalette& pal, int index) {
    using R = QPalette::ColorRole;
    auto active = [&](R role) { return pal.color(QPalette::Active, role); };
    auto inactive = [&](R role) { return pal.color(QPalette::Inactive, role); };
    switch (index) {
    case 0:
        return active(R::Mid); // scroll bar
    case 1:
        return active(R::Window); // desktop background
    case 2:
    case 27:
    case 29:
        return active(R::Highlight); // active caption, menu highlight
    case 3:
    case 28:
        return inactive(R::Highlight); // inactive caption
    case 4:
    case 30:
        return active(R::Window); // menu, menu bar
    case 5:
        return active(R::Base); // window
    case 6:
        return active(R::Shadow); // window frame
    case 7:
        return active(R::WindowText); // menu text
    case 8:
        return active(R::Text); // window text
    case 9:
        return active(R::HighlightedText); // caption text
    case 10:
    case 11:
        return active(R::Window); // borders
    case 12:
        return active(R::Dark); // application work space
    case 13:
        return active(R::Highlight);
    case 14:
        return active(R::HighlightedText);
    case 15:
        return active(R::Button); // button face
    case 16:
        return active(R::Dark); // button shadow
    case 17:
        return pal.color(QPalette::Disabled, R::Text); // grey text
    case 18:
        return active(R::ButtonText);
    case 19:
        return inactive(R::HighlightedText); // inactive caption text
    case 20:
        return active(R::Light); // button highlight
    case 21:
        return active(R::Shadow); // 3D dark shadow
    case 22:
        return active(R::Midlight); // 3D light
    case 23:
        return active(R::ToolTipText);
    case 24:
        return active(R::ToolTipBase);
    case 26:
        return active(R::Link); // hot light
    default:
        return active(R::Window);
    }
}
} // namespace

TSystemColors SystemColorsFromPalette(const QPalette& palette) {
    TSystemColors colors{};
    for (std::size_t i = 0; i < colors.size(); ++i) {
        QColor c = SystemColor(palette, int(i));
        colors[i] =
            std::uint32_t(c.red()) << 16 | std::uint32_t(c.green()) << 8 | std::uint32_t(c.blue());
    }
    return colors;
}

} // namespace tessaly
