#include "cartridge/qt/file_lists.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QStorageInfo>
#include <QStyle>

#include <algorithm>

namespace Gui {

namespace {

const QString Root_Folder = QStringLiteral("/");

QString Clean(const QString& folder) { return QDir::cleanPath(QFileInfo(folder).absoluteFilePath()); }

QString Child_Of(const QString& folder, const QString& name)
{
    return folder == Root_Folder ? folder + name : folder + QLatin1Char('/') + name;
}

QString Parent_Of(const QString& folder)
{
    const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? Root_Folder : folder.left(slash);
}

constexpr int Path_Role = Qt::UserRole;

}  // namespace

bool Can_List(const QString& folder)
{
    const QFileInfo info(folder);
    return info.isDir() && info.isReadable() && info.isExecutable();
}

Drive_List::Drive_List(QWidget* parent) : QComboBox(parent)
{
    connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0) return;
        Previous_Index = Shown_Index;
        Shown_Index = index;
        emit Change();
    });
    Set_Volumes(Mounted_Volumes());
}

QString Drive_List::Drive() const { return currentText(); }

QString Drive_List::Root() const { return currentIndex() < 0 ? QString() : itemData(currentIndex()).toString(); }

void Drive_List::Set_Drive(const QString& drive)
{
    if (drive.isEmpty()) return;
    for (int i = 0; i < count(); ++i) {
        if (itemText(i).startsWith(drive.front())) {
            setCurrentIndex(i);
            return;
        }
    }
}

void Drive_List::Undo_Change()
{
    const QSignalBlocker quiet(this);
    setCurrentIndex(Previous_Index);
    Shown_Index = Previous_Index;
}

void Drive_List::Set_Volumes(const QStringList& roots)
{
    const QSignalBlocker quiet(this);
    clear();
    for (const QString& root : roots) addItem(root, root);
    // Nothing is selected until a drive is chosen, so the first choice always moves the lists.
    setCurrentIndex(-1);
    Previous_Index = Shown_Index = -1;
}

QStringList Drive_List::Mounted_Volumes()
{
    QStringList roots;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
        if (volume.isValid() && volume.isReady() && !roots.contains(volume.rootPath()))
            roots.append(volume.rootPath());
    std::sort(roots.begin(), roots.end(), [](const QString& a, const QString& b) {
        if ((a == Root_Folder) != (b == Root_Folder)) return a == Root_Folder;
        return a < b;
    });
    if (roots.isEmpty()) roots.append(Root_Folder);
    return roots;
}

Folder_List::Folder_List(QWidget* parent) : QListWidget(parent)
{
    connect(this, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { Set_Path(Entry_Path(item)); });
}

QString Folder_List::Entry_Path(const QListWidgetItem* item)
{
    return item ? item->data(Path_Role).toString() : QString();
}

bool Folder_List::Set_Path(const QString& folder)
{
    if (!folder.isEmpty()) {
        const QString target = Clean(folder);
        if (Can_List(target)) {
            Fill(target);
            emit Change();
            return true;
        }
    }
    if (Current.isEmpty()) return false;
    if (Can_List(Current)) {
        Fill(Current);  // drops entries that have gone since the list was filled
        return false;
    }
    QString nearest = Parent_Of(Current);
    while (nearest != Root_Folder && !Can_List(nearest)) nearest = Parent_Of(nearest);
    Fill(nearest);
    emit Change();
    return false;
}

void Folder_List::Fill(const QString& folder)
{
    clear();
    Current = folder;
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);

    QStringList chain{Root_Folder};
    chain += folder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString path;
    for (int level = 0; level < chain.size(); ++level) {
        path = level == 0 ? Root_Folder : Child_Of(path, chain[level]);
        auto* item = new QListWidgetItem(open, QString(level * 2, QLatin1Char(' ')) + chain[level], this);
        item->setData(Path_Role, path);
    }
    setCurrentRow(count() - 1);

    const QString indent(chain.size() * 2, QLatin1Char(' '));
    for (const QString& name : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase)) {
        auto* item = new QListWidgetItem(closed, indent + name, this);
        item->setData(Path_Role, Child_Of(folder, name));
    }
}

void Folder_List::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentItem()) {
        Set_Path(Entry_Path(currentItem()));
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

File_List::File_List(QWidget* parent) : QListWidget(parent)
{
    connect(this, &QListWidget::itemClicked, this, [this] { emit Click(); });
    connect(this, &QListWidget::itemDoubleClicked, this, [this] { emit DblClick(); });
}

void File_List::Set_Path(const QString& folder)
{
    Current = Clean(folder);
    clear();
    // Name filters match without regard to case unless told otherwise.
    addItems(QDir(Current).entryList(QStringList{Name_Pattern}, QDir::Files, QDir::Name | QDir::IgnoreCase));
}

void File_List::Set_Pattern(const QString& pattern)
{
    Name_Pattern = pattern;
    if (!Current.isEmpty()) Set_Path(Current);
}

QString File_List::FileName() const { return currentItem() ? currentItem()->text() : QString(); }

void File_List::keyPressEvent(QKeyEvent* event)
{
    const QListWidgetItem* before = currentItem();
    QListWidget::keyPressEvent(event);
    if (currentItem() && currentItem() != before) emit Click();
}

}  // namespace Gui
