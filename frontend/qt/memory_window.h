#pragma once
// The memory viewer and editor: one of the emulation's memories (the processor's bus read without
// side effects, the picture unit's bus, OAM, palette, program ROM, the pattern tables, work RAM) as
// rows of 16 bytes; a byte that changed lately shows on a background that fades over about a
// second; a byte typed in is written at once (where the memory can be written); a work RAM byte can
// be frozen (held at its value at every frame); the search finds the addresses of a value or of a
// value that changes.
#include <QAbstractTableModel>

#include <string>

#include "driver/cheats.h"
#include "driver/memory_changes.h"
#include "frontend/qt/viewer_window.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableView;

namespace Gui {

class Memory_Model final : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    void Set_Memory(const std::string& name);
    const std::string& Memory_Name() const { return name_; }
    // The memory looked at again: changed bytes marked, the table told.
    void Refresh();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    static uint32_t Address_Of(const QModelIndex& index)
    {
        return static_cast<uint32_t>(index.row() * 16 + index.column());
    }
    // A byte of this memory that a freeze can hold (work RAM).
    bool Freezable(uint32_t address) const;

private:
    std::string name_ = "cpu";
    Memory_Changes::Tracker changes_;
};

class Memory_Window final : public Viewer_Window {
    Q_OBJECT

public:
    explicit Memory_Window(QWidget* owner);
    void Refresh() override;
    // Shows the memory of that name ("cpu", "ppu", "oam", "palette", "prg", "chr", "ram").
    void Show_Memory(const std::string& name);
    // Scrolls to the address and selects it.
    void Go_To(uint32_t address);

    Memory_Model* Model = nullptr;
    QTableView* Table = nullptr;
    QComboBox* Memory_Choice = nullptr;
    QLineEdit* Address_Field = nullptr;    // hex; Enter goes there
    QPushButton* Freeze_Button = nullptr;  // freezes or lets go of the selected byte
    QLabel* Problem = nullptr;
    // The search: a new start over the memory shown, then each Keep with the relation against the
    // number (hex, empty: the value at the step before).
    QPushButton* Search_Start_Button = nullptr;
    QComboBox* Relation_Choice = nullptr;
    QLineEdit* Number_Field = nullptr;
    QPushButton* Keep_Button = nullptr;
    QListWidget* Found = nullptr;
    QLabel* Found_Count = nullptr;

private:
    void Toggle_Freeze();
    void Show_Found();
    Cheats::Search search_;
    std::string search_memory_;
};

}  // namespace Gui
