#pragma once
// A push button whose caption wraps onto as many lines as its width needs, the way
// the captions of our windows' buttons are laid out. text() keeps the whole caption.
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>

namespace Gui {

class Wrapped_Button : public QPushButton {
public:
    using QPushButton::QPushButton;

    bool hasHeightForWidth() const override { return true; }

    int heightForWidth(int width) const override
    {
        const QRect lines = fontMetrics().boundingRect(QRect(0, 0, width - 2 * Margin, 10000), Flags, text());
        return lines.height() + 2 * Margin;
    }

    QSize sizeHint() const override
    {
        const int one_line = fontMetrics().horizontalAdvance(text()) + 2 * Margin + 16;
        const int width = std::min(Preferred_Width, one_line);
        return {width, heightForWidth(width)};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        option.text.clear();
        painter.drawControl(QStyle::CE_PushButton, option);
        painter.drawItemText(rect().adjusted(Margin, 0, -Margin, 0), Flags, palette(), isEnabled(), text(),
                             QPalette::ButtonText);
    }

private:
    static constexpr int Margin = 4;
    static constexpr int Preferred_Width = 240;
    static constexpr int Flags = Qt::AlignCenter | Qt::TextWordWrap | Qt::TextShowMnemonic;
};

}  // namespace Gui
