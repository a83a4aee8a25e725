#pragma once
// The trace logger window (the "&Debug" menu's "&Trace Logger..."): every instruction the
// emulation runs as a line in the runner's --trace format, shown in the window (the last lines),
// written to a file, or both; filtered by a range of addresses and a condition over the registers
// and memory. Logging runs while the window is open and its Start is pressed, in either emulation.
#include <QWidget>

#include <memory>

#include "driver/trace_log.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace Gui {

class Emu;

class Trace_Window final : public QWidget {
public:
    explicit Trace_Window(QWidget* parent);
    ~Trace_Window() override;

    static Trace_Window* Open(QWidget* parent);
    static Trace_Window* Instance();

    // Starts logging with the filters and outputs chosen; false with the reason shown.
    bool Start();
    void Stop();
    bool Logging() const { return logging_; }
    // The lines logged since the last call moved into the window's text.
    void Show_New_Lines();

    QCheckBox* To_Window = nullptr;
    QCheckBox* To_File = nullptr;
    QLineEdit* File_Field = nullptr;
    QLineEdit* From_Field = nullptr;  // hexadecimal
    QLineEdit* To_Field = nullptr;
    QLineEdit* Condition_Field = nullptr;
    QPushButton* Start_Button = nullptr;
    QPlainTextEdit* Lines = nullptr;
    QLabel* Count = nullptr;
    QLabel* Problem = nullptr;

protected:
    void hideEvent(QHideEvent* event) override;

private:
    Debug::Trace_Log log_;
    Debug::Labels labels_;
    bool logging_ = false;
};

}  // namespace Gui
