/*
 * A drop-down colour button and its menu. The constructor builds one menu action per palette
 * colour, then "More Colors..." and "None". Every action ends in Pick, which shows the colour
 * through SetColor and then emits Picked. A caller that sets a colour from code uses SetColor
 * alone, so no signal is raised. Colours are held as $00BBGGRR values, with -1 for no colour.
 */
#include "ColorPickerButton.h"

#include "MapHtml.h"
#include "Prompts.h"
#include "TextConv.h"

#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

namespace tessaly {

namespace {
struct NamedColor {
    const char* Name;
    TColor Color; // $00BBGGRR
};
// The plain colours of the palette; no desktop (system) colours.
const NamedColor kPalette[] = {
    {"Black", 0x000000},  {"Maroon", 0x000080},  {"Green", 0x008000}, {"Olive", 0x008080},
    {"Navy", 0x800000},   {"Purple", 0x800080},  {"Teal", 0x808000},  {"Gray", 0x808080},
    {"Silver", 0xC0C0C0}, {"Red", 0x0000FF},     {"Lime", 0x00FF00},  {"Yellow", 0x00FFFF},
    {"Blue", 0xFF0000},   {"Fuchsia", 0xFF00FF}, {"Aqua", 0xFFFF00},  {"White", 0xFFFFFF},
};

// The low byte is red, the next is green and the third is blue. For example, Red 0x0000FF gives
// QColor(255, 0, 0), and Navy 0x800000 gives QColor(0, 0, 128).
QColor ToQColor(TColor c) {
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// A 16×16 square of the colour with a dark gray border. The rectangle 0..15 keeps the one-pixel
// outline inside the pixmap.
QIcon Swatch(const QColor& color) {
    QPixmap pixmap(16, 16);
    pixmap.fill(color);
    QPainter painter(&pixmap);
    painter.setPen(Qt::darkGray);
    painter.drawRect(0, 0, 15, 15);
    return QIcon(pixmap);
}
} // namespace

ColorPickerButton::ColorPickerButton(QWidget* parent) : QToolButton(parent) {
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setMinimumWidth(90);
    m_Menu = new QMenu(this);
    for (const NamedColor& c : kPalette) {
        QAction* a = m_Menu->addAction(Swatch(ToQColor(c.Color)), c.Name);
        a->setObjectName(QString("color") + c.Name);
        // The lambda captures this copy by value, so each palette action picks its own colour.
        TColor value = c.Color;
        connect(a, &QAction::triggered, this, [this, value] { Pick(value); });
    }
    m_Menu->addSeparator();
    QAction* more = m_Menu->addAction("More Colors...");
    more->setObjectName("moreColors");
    connect(more, &QAction::triggered, this, [this] {
        // The chooser starts at the held colour, or white when the button holds none. If the user
        // cancels, nothing is picked and the held colour stays.
        if (std::optional<std::int32_t> c =
                Prompts().ChooseColor({"Color", m_Color == -1 ? 0xFFFFFF : m_Color}))
            Pick(*c);
    });
    QAction* none = m_Menu->addAction("None");
    none->setObjectName("noColor");
    connect(none, &QAction::triggered, this, [this] { Pick(-1); });
    setMenu(m_Menu);
}

// A colour with its top bit set is not split into bytes. Its ColorToHTML text is parsed by QColor
// instead.
void ColorPickerButton::SetColor(TColor color) {
    m_Color = color;
    // No colour: the caption "None" on the button face's own colour.
    QColor shown = color == -1
                       ? QGuiApplication::palette().color(QPalette::Button)
                       : (color & 0x80000000 ? QColor(Qs(ColorToHTML(color))) : ToQColor(color));
    setIcon(Swatch(shown));
    setText(color == -1 ? "None" : "");
    // The tooltip gives the colour's HTML form. The caption stays empty so only the swatch shows.
    setToolTip(color == -1 ? "None" : Qs(ColorToHTML(color)));
}

// The display is updated before the signal is emitted. A slot that reads Color() therefore already
// sees the picked value.
void ColorPickerButton::Pick(TColor color) {
    SetColor(color);
    emit Picked(color);
}

} // namespace tessaly
