#pragma once
// The debugger window (the "&Debug" menu's "&Debugger..."), on the full console's debugging core
// (driver/debugger.h): the disassembly around the PC as the banks are mapped now, the registers
// and flags (editable while paused), the stack, the breakpoints (execution, processor reads and
// writes, the picture unit's bus, NMI and IRQ, each with a condition and a hit count), the
// stepping commands, and the picture as far as it is drawn with the beam's line and dot. Labels
// and source lines come from the label files beside the cartridge, or chosen. The window drives
// the frame loop through the pause: a stop pauses the loop where it stands; Continue resumes it.
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "driver/debugger.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTreeWidget;

namespace Gui {

class Emu;

class Debugger_Window final : public QWidget {
public:
    explicit Debugger_Window(Emu* main);
    ~Debugger_Window() override;

    // The one window, made at the first call.
    static Debugger_Window* Open(Emu* main);
    static Debugger_Window* Instance();
    // kestrano --debugger: once the event loop runs, the cartridge loaded and paused before its
    // first instruction (none: nothing loaded), and the window open on it.
    static void Open_At_Power_On(Emu* main, const QString& cartridge);

    // Everything shown again from the emulation as it stands.
    void Refresh();
    // The debugging core while the window is open (nullptr when closed).
    Debug::Debugger* Core() { return debugger_.get(); }
    // The machine is paused (or stopped by the debugger) and may be stepped.
    static bool Paused();

    // The commands of the buttons and keys.
    void Continue();
    void Break();
    void Step_Into();
    void Step_Over();
    void Step_Out();
    void Run_To_Cursor();
    void Run_Scan_Line();
    void Run_Frame();
    // The breakpoint described by the form; false with its reason shown.
    bool Add_From_Form();
    void Remove_Selected();
    // Label files read into the debugger's names (the chosen ones stay for this cartridge).
    void Load_Label_Files(const std::vector<std::string>& files);

    QTreeWidget* Disassembly = nullptr;  // columns: mark, address, bank, bytes, instruction, label, source
    QLineEdit* Register_Field[6] = {};   // PC, A, X, Y, S, P (hexadecimal)
    QCheckBox* Flag_Box[6] = {};         // N, V, D, I, Z, C
    QListWidget* Stack = nullptr;
    QTreeWidget* Breakpoint_List = nullptr;  // columns: on, kind, range, condition, hits, stop at
    QComboBox* Kind_Choice = nullptr;
    QLineEdit* Range_Field = nullptr;
    QLineEdit* Condition_Field = nullptr;
    QSpinBox* Hit_Field = nullptr;
    QLabel* Status = nullptr;     // running, paused, what stopped it, where the beam is
    QLabel* Problem = nullptr;    // a refused breakpoint, an unreadable label file
    QLabel* Mode_Note = nullptr;  // shown in the design's mode
    QLabel* Picture = nullptr;
    QPushButton* Continue_Button = nullptr;
    QPushButton* Break_Button = nullptr;
    QPushButton* Step_Into_Button = nullptr;
    QPushButton* Step_Over_Button = nullptr;
    QPushButton* Step_Out_Button = nullptr;
    QPushButton* Run_To_Button = nullptr;
    QPushButton* Scan_Line_Button = nullptr;
    QPushButton* Frame_Button = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Attach();
    void Detach();
    // The core is attached to the console only while it has something to stop for (an enabled
    // breakpoint, a step, a Break): open without one, the console runs its plain frames.
    void Attach_When_Needed(bool needed = false);
    bool Ready_To_Step();
    void After_Step(const Debug::Stop& stop);
    void Stopped_In_Loop();
    void Show_Registers();
    void Show_Disassembly();
    void Show_Stack();
    void Show_Design();
    void Show_Breakpoints();
    void Show_Picture();
    void Register_Edited();
    void Flag_Edited();
    void Toggle_At(uint16_t address);
    void Follow_Cartridge();
    std::string Describe(const Debug::Stop& stop) const;

    Emu* main_;
    std::unique_ptr<Debug::Debugger> debugger_;
    // The breakpoints while the window is closed (the core goes with it), added again at the next open.
    std::vector<Debug::Breakpoint> kept_;
    std::string stop_text_;
    long labels_for_ = -1;  // Emu::Cartridges_Mapped when the labels were read
    std::string labels_cartridge_;
    std::vector<std::string> chosen_labels_;
    bool filling_ = false;
    bool break_asked_ = false;
    // What the last Refresh showed: paused or not, after which load.
    bool shown_paused_ = false;
    long shown_loads_ = -1;
};

}  // namespace Gui
