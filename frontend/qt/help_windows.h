#pragma once
// The two help windows of the main window's Help menu: the keys, and the About window.
// Both are created on first use and hidden, not destroyed, when closed.
#include <QDialog>
#include <QStringList>

class QLabel;
class QPushButton;
class QWidget;

namespace Gui {

class Teclas : public QDialog {
    Q_OBJECT
public:
    explicit Teclas(QWidget* parent = nullptr);
    // The window once it has been shown.
    static Teclas* Instance();

    QPushButton* Boton_Aceptar;
    void Boton_Aceptar_Click();
    // The design's lines while no binding is changed, else the keys in effect.
    void Show_Keys();

private:
    QLabel* Joystick_Lines;
    QLabel* Emulator_Lines;
};

// The lines of the two columns for the current bindings.
QStringList Joystick_Key_Lines();
QStringList Emulator_Key_Lines();

class AcercaDe : public QDialog {
    Q_OBJECT
public:
    explicit AcercaDe(QWidget* parent = nullptr);
    static AcercaDe* Instance();

    QLabel* Picture1;
    QPushButton* Boton_Cerrar;
    void Boton_Cerrar_Click();
};

// Show the windows modal; each returns once its window is hidden.
void Show_Teclas(QWidget* parent);
void Show_AcercaDe(QWidget* parent);

}  // namespace Gui
