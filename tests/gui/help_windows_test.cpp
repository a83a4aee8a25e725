// The help windows: their texts, and that their buttons and close controls only hide them.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include <functional>
#include <ostream>

#include "dialog_test_support.h"
#include "frontend/qt/help_windows.h"

using Dialog_Test_Support::When_Modal;

namespace {

struct Help_Window {
    const char* Name;
    std::function<void(QWidget*)> Show;
    std::function<QDialog*()> Instance;
    QString Caption;
    const char* Button;
    QString Button_Caption;
    QStringList Texts;
};

void PrintTo(const Help_Window& window, std::ostream* out) { *out << window.Name; }

const Help_Window Help_Windows[] = {
    {"Teclas",
     Gui::Show_Teclas,
     [] { return Gui::Teclas::Instance(); },
     "Help on Keys...",
     "Boton_Aceptar",
     "Do you think, i'm a stupid person, i got it, and now, i wanna see these keys in action baby! What do i have "
     "to do to close this sh*t ? C'mon Let's Play!!",
     {"Joystick", "Emulator", "Arrows = D-Pad", "A = Select", "S = Start", "X = Button B", "Z = Button A",
      "+ = Increases FrameSkip", "- = Decreases FrameSkip", "ALT + F4 = Quit Kestrano"}},
    {"AcercaDe",
     Gui::Show_AcercaDe,
     [] { return Gui::AcercaDe::Instance(); },
     "About Kestrano.",
     "Boton_Cerrar",
     "&OK Got it. ",
     {"Kestrano 1.0 Corvane", "The Kestrano developers"}},
};

// Every line that the window's labels show.
QStringList Shown_Lines(const QWidget* window)
{
    QStringList lines;
    for (const QLabel* label : window->findChildren<QLabel*>())
        if (label->isVisible()) lines += label->text().split('\n');
    return lines;
}

class Help_Windows_Test : public ::testing::TestWithParam<Help_Window> {
protected:
    void SetUp() override { Dialog_Test_Support::App(); }
};

TEST_P(Help_Windows_Test, ShowTheirTextsAndAreHiddenNotDestroyed)
{
    const Help_Window& help = GetParam();
    When_Modal([&](QWidget* modal) {
        EXPECT_EQ(modal->objectName(), help.Name);
        EXPECT_EQ(modal->windowTitle(), help.Caption);
        const QStringList lines = Shown_Lines(modal);
        for (const QString& text : help.Texts)
            EXPECT_TRUE(lines.contains(text) || lines.filter(text).size() == 1) << text.toStdString();
        auto* button = modal->findChild<QPushButton*>(help.Button);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), help.Button_Caption);
        // The caption is laid out whole, on as many lines as it needs.
        const QRect needed = button->fontMetrics().boundingRect(button->rect().adjusted(4, 0, -4, 0),
                                                                Qt::TextWordWrap | Qt::TextShowMnemonic, button->text());
        EXPECT_LE(needed.height(), button->height());
        EXPECT_LE(needed.width(), button->width());
        QTest::mouseClick(button, Qt::LeftButton);
    });
    help.Show(nullptr);
    QPointer<QDialog> window = help.Instance();
    ASSERT_FALSE(window.isNull()) << "the button destroyed the window";
    EXPECT_FALSE(window->isVisible());

    When_Modal([&](QWidget* modal) {
        EXPECT_EQ(modal, window.data()) << "a second window was made";
        modal->close();
    });
    help.Show(nullptr);
    ASSERT_FALSE(window.isNull()) << "the close control destroyed the window";
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(help.Instance(), window.data());
}

std::string Window_Name(const ::testing::TestParamInfo<Help_Window>& window) { return window.param.Name; }

INSTANTIATE_TEST_SUITE_P(Gui, Help_Windows_Test, ::testing::ValuesIn(Help_Windows), Window_Name);

TEST(About_Window, ShowsAPicture)
{
    Dialog_Test_Support::App();
    Gui::AcercaDe window;
    ASSERT_NE(window.Picture1, nullptr);
    const QPixmap picture = window.Picture1->pixmap();
    ASSERT_FALSE(picture.isNull());
    const QImage image = picture.toImage();
    int painted = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) painted += qAlpha(image.pixel(x, y)) != 0;
    EXPECT_GT(painted, image.width() * image.height() / 2);
}

}  // namespace
