#pragma once
// The Load ROM window: the user picks a cartridge file from drive, folder and file
// lists. It leaves the file's name and folder in the cartridge record and "SI" or
// "NO" in its Tag; the load command reads the file itself.
#include <QDialog>
#include <QString>
#include <string>

class QComboBox;
class QLabel;
class QPushButton;
class QWidget;

namespace Gui {

class Drive_List;
class Folder_List;
class File_List;

// Upper case, ASCII letters only: the cartridge file layer folds just those back.
std::string Upper_Name(const QString& name);
// The cartridge record's folder for a folder list path: upper case with "\" appended,
// so the root "/" gives "/\".
std::string Rom_Folder_Of(const QString& path);

class OpenROM : public QDialog {
    Q_OBJECT
public:
    explicit OpenROM(QWidget* parent = nullptr);

    // The window while it exists: none before its first show, nor after it was
    // closed with the window's close control.
    static OpenROM* Instance();

    // "SI" after the load button or a double click, "NO" after the cancel button,
    // empty after the close control.
    std::string Tag;
    bool Closed_By_Control = false;

    QLabel* Label1;
    Folder_List* Directorios;
    QLabel* Label2;
    File_List* Archivos;
    QLabel* Label3;
    Drive_List* Unidades;
    QLabel* Label4;
    QComboBox* Combo1;
    QPushButton* Boton_Abrir;
    QPushButton* Boton_Cancel;

    void Form_Load();
    void Unidades_Change();
    void Directorios_Change();
    void Archivos_Click();
    void Archivos_DblClick();
    void Boton_Abrir_Click();
    void Boton_Cancel_Click();

protected:
    // The close control and Escape: the window is discarded once its show returns.
    void reject() override;
};

// Shows the window modal, creating it (and running its Load) on first use, and
// answers its Tag.
std::string Show_OpenROM(QWidget* parent);

}  // namespace Gui
