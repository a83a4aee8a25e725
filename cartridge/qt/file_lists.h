#pragma once
// The drive, folder and file lists of the Load ROM window: list controls that keep
// a Path, raise Change when it moves, and stay on a folder that can be listed.
#include <QComboBox>
#include <QListWidget>
#include <QString>
#include <QStringList>

namespace Gui {

// Whether the folder exists and its entries can be read.
bool Can_List(const QString& folder);

// The mounted volumes; an entry's Drive text is its root folder, "/" first.
class Drive_List : public QComboBox {
    Q_OBJECT
public:
    explicit Drive_List(QWidget* parent = nullptr);

    QString Drive() const;
    // Selects the first volume whose Drive text starts with the first character of
    // the text; raises Change when that moves the selection.
    void Set_Drive(const QString& drive);
    // Root folder of the selected volume; empty when none is selected.
    QString Root() const;
    // Puts the previous selection back without raising Change.
    void Undo_Change();

    // Fills the list with these root folders (the mounted volumes by default).
    void Set_Volumes(const QStringList& roots);
    static QStringList Mounted_Volumes();

signals:
    void Change();

private:
    int Shown_Index = -1;
    int Previous_Index = -1;
};

// The path from the root down to the current folder, one entry each, followed by
// the current folder's subfolders; a double click or Enter opens an entry.
class Folder_List : public QListWidget {
    Q_OBJECT
public:
    explicit Folder_List(QWidget* parent = nullptr);

    QString Path() const { return Current; }
    // Shows the folder and raises Change. A folder that cannot be listed leaves the
    // list where it was, or, when that folder has gone too, on its nearest ancestor
    // that can be listed. Answers whether the folder asked for is shown.
    bool Set_Path(const QString& folder);
    // Full path of an entry.
    static QString Entry_Path(const QListWidgetItem* item);

signals:
    void Change();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Fill(const QString& folder);
    QString Current;
};

// The files of Path whose names match Pattern, without regard to case.
class File_List : public QListWidget {
    Q_OBJECT
public:
    explicit File_List(QWidget* parent = nullptr);

    QString Path() const { return Current; }
    void Set_Path(const QString& folder);
    QString Pattern() const { return Name_Pattern; }
    void Set_Pattern(const QString& pattern);
    // Name of the clicked file, without folder.
    QString FileName() const;

signals:
    void Click();
    void DblClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString Current;
    QString Name_Pattern = QStringLiteral("*.*");
};

}  // namespace Gui
