#pragma once
// The "Input..." window: one row per action of the input table with its two bindings. A click on a
// binding waits for a key or a pad control to take its place; Escape cancels, Delete clears. A
// binding another action has is moved only after the user confirms. "Defaults" puts the design's
// keys back. Every change is stored in the settings file at once.
#include <QDialog>
#include <QString>

#include <functional>

#include "frontend/input_map.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTimer;

namespace Gui {

class Input_Window final : public QDialog {
public:
    explicit Input_Window(QWidget* parent = nullptr);
    ~Input_Window() override;
    static Input_Window* Instance();

    // Fills the rows from the table (new hotkeys registered since appear).
    void Refresh();
    // Starts waiting for the binding of a row's slot, as a click on it does.
    void Capture(int row, int slot);
    bool Capturing() const { return Capture_Row >= 0; }
    Input::Action_Id Action_Of_Row(int row) const;
    int Row_Of(Input::Action_Id id) const;
    QString Cell_Text(int row, int slot) const;

    // Asks whether to move a binding from another action; a test answers in place of a person.
    std::function<bool(const QString& question)> Confirm;

    QTableWidget* Bindings = nullptr;
    QPushButton* Defaults_Button = nullptr;
    QPushButton* Close_Button = nullptr;
    QCheckBox* Background_Box = nullptr;
    QCheckBox* Pause_Box = nullptr;
    QSpinBox* Turbo_Box = nullptr;
    QLabel* Hint = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Take(const Input::Binding& binding);
    void Key_Pressed(QKeyEvent* event);
    void Stop_Capture();
    void Poll_Pads();

    std::vector<Input::Action_Id> Rows;
    int Capture_Row = -1;
    int Capture_Slot = 0;
    QTimer* Pad_Timer = nullptr;
};

// Shows the window modal; returns once it is closed.
void Show_Input_Window(QWidget* parent);

}  // namespace Gui
