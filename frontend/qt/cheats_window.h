#pragma once
// The "Cheats..." window: the cheats of the loaded cartridge (driver/cheats.h) in a table, each
// with its code, its name and whether it is on; a code added, a name edited, a cheat switched or
// deleted takes effect at once and is kept in the cartridge's cheat file.
#include <QDialog>

#include "driver/cheats.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;

namespace Gui {

class Cheats_Window : public QDialog {
public:
    explicit Cheats_Window(QWidget* parent);
    // The table from the list in force.
    void Refresh();

    QTableWidget* Table = nullptr;  // columns: On (a check box), Code, Name
    QLineEdit* Code_Field = nullptr;
    QLineEdit* Name_Field = nullptr;
    QPushButton* Add_Button = nullptr;
    QPushButton* Delete_Button = nullptr;
    QPushButton* Close_Button = nullptr;
    QLabel* Problem = nullptr;  // why a code was refused, or the file not written
    // The search over the work RAM: a new start, then each Keep with the relation chosen, against
    // the number typed (empty: the value of the step before); the addresses left, at most 100
    // shown. Choosing one puts a code holding its value in the code field.
    QPushButton* Search_Start_Button = nullptr;
    QComboBox* Relation_Choice = nullptr;  // equal, not equal, greater, less
    QLineEdit* Number_Field = nullptr;     // decimal, 0 to 255
    QPushButton* Keep_Button = nullptr;
    QListWidget* Found = nullptr;
    QLabel* Found_Count = nullptr;

private:
    bool Held_By_Movie();
    void Add();
    void Delete();
    void Edited(int row, int column);
    // The emulations follow the list, and the cartridge's file keeps it.
    void Changed();
    void Show_Found();
    bool filling_ = false;
    Cheats::Search search_;
};

// Shows the window modal; returns once it is closed.
void Show_Cheats_Window(QWidget* parent);
// The cheat file of each cartridge is read as it loads.
void Load_Cheats_With_Cartridges();

}  // namespace Gui
