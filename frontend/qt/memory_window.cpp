#include "frontend/qt/memory_window.h"

#include <QBrush>
#include <QColor>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "driver/emulation.h"
#include "frontend/qt/search_controls.h"

namespace Gui {

namespace {

struct Memory_Entry {
    const char* Name;
    const char* Caption;
};
constexpr Memory_Entry Memories[] = {
    {"cpu", "Processor bus"}, {"ppu", "Picture unit bus"}, {"oam", "OAM"},      {"palette", "Palette"},
    {"prg", "Program ROM"},   {"chr", "Pattern tables"},   {"ram", "Work RAM"},
};

// Refreshes over which a change fades out (ten a second).
constexpr int Fade_Steps = 10;

bool Parse_Hex(const QString& text, uint32_t limit, uint32_t& value)
{
    QString digits = text.trimmed();
    if (digits.startsWith(QLatin1Char('$'))) digits.remove(0, 1);
    bool ok = false;
    const uint32_t parsed = digits.toUInt(&ok, 16);
    if (!ok || parsed > limit) return false;
    value = parsed;
    return true;
}

}  // namespace

void Memory_Model::Set_Memory(const std::string& name)
{
    beginResetModel();
    name_ = name;
    changes_ = {};
    changes_.Update(Emulation::Current().Memory(name_));
    endResetModel();
}

void Memory_Model::Refresh()
{
    const uint32_t size = changes_.Size();
    const Emulation::Memory_View view = Emulation::Current().Memory(name_);
    if (view.Size != size) {
        beginResetModel();
        changes_ = {};
        changes_.Update(view);
        endResetModel();
        return;
    }
    changes_.Update(view);
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, 15));
}

int Memory_Model::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>((changes_.Size() + 15) / 16);
}

int Memory_Model::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 16; }

bool Memory_Model::Freezable(uint32_t address) const
{
    return (name_ == "cpu" && (address < 0x2000 || (address >= 0x6000 && address < 0x8000))) || name_ == "ram";
}

QVariant Memory_Model::data(const QModelIndex& index, int role) const
{
    const uint32_t address = Address_Of(index);
    if (!index.isValid() || address >= changes_.Size()) return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: return QStringLiteral("%1").arg(changes_.Value(address), 2, 16, QLatin1Char('0')).toUpper();
    case Qt::BackgroundRole: {
        if (Freezable(address) && Cheats::Is_Frozen(static_cast<uint16_t>(address)))
            return QBrush(QColor(120, 170, 255));
        const int age = changes_.Age(address);
        if (age >= Fade_Steps) return {};
        // Red at the change, fading to the table's own white.
        const int fade = 255 - (Fade_Steps - age) * 150 / Fade_Steps;
        return QBrush(QColor(255, fade, fade));
    }
    case Qt::ToolTipRole:
        return QStringLiteral("$%1 = %2").arg(address, 4, 16, QLatin1Char('0')).arg(changes_.Value(address));
    case Qt::TextAlignmentRole: return Qt::AlignCenter;
    default: return {};
    }
}

QVariant Memory_Model::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal) return QStringLiteral("%1").arg(section, 0, 16).toUpper();
    return QStringLiteral("%1").arg(section * 16, 4, 16, QLatin1Char('0')).toUpper();
}

Qt::ItemFlags Memory_Model::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

bool Memory_Model::setData(const QModelIndex& index, const QVariant& value, int role)
{
    uint32_t byte = 0;
    const uint32_t address = Address_Of(index);
    if (role != Qt::EditRole || !Parse_Hex(value.toString(), 0xFF, byte)) return false;
    Emulation::Engine& emulation = Emulation::Current();
    if (!emulation.Poke(name_, address, static_cast<uint8_t>(byte))) return false;
    // A frozen byte is held at what was typed.
    if (Freezable(address) && Cheats::Is_Frozen(static_cast<uint16_t>(address)))
        Cheats::Freeze(emulation, static_cast<uint16_t>(address), static_cast<uint8_t>(byte));
    changes_.Update(emulation.Memory(name_));
    emit dataChanged(index, index);
    return true;
}

Memory_Window::Memory_Window(QWidget* owner) : Viewer_Window(owner, QStringLiteral("memory"), QStringLiteral("Memory"))
{
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    Memory_Choice = new QComboBox(this);
    for (const Memory_Entry& entry : Memories)
        Memory_Choice->addItem(QString::fromUtf8(entry.Caption), QString::fromUtf8(entry.Name));
    Address_Field = new QLineEdit(this);
    Address_Field->setPlaceholderText(QStringLiteral("Go to (hex)"));
    Freeze_Button = new QPushButton(QStringLiteral("&Freeze"), this);
    top->addWidget(Memory_Choice);
    top->addWidget(Address_Field);
    top->addWidget(Freeze_Button);
    layout->addLayout(top);

    Model = new Memory_Model(this);
    Table = new QTableView(this);
    Table->setModel(Model);
    Table->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    Table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    Table->horizontalHeader()->setMinimumSectionSize(24);
    Table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    Table->verticalHeader()->setDefaultSectionSize(QFontMetrics(Table->font()).height() + 4);
    Table->setSelectionMode(QAbstractItemView::SingleSelection);
    Table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);
    layout->addWidget(Table, 1);

    Problem = new QLabel(this);
    layout->addWidget(Problem);

    const Search_Controls search = Add_Search_Controls(this, layout, QStringLiteral("before (or hex)"));
    Search_Start_Button = search.Start;
    Relation_Choice = search.Relation;
    Number_Field = search.Number;
    Keep_Button = search.Keep;
    Found_Count = search.Count;
    Found = search.Found;
    Found->setMaximumHeight(120);

    connect(Memory_Choice, &QComboBox::currentIndexChanged, this,
            [this](int index) { Show_Memory(Memory_Choice->itemData(index).toString().toStdString()); });
    connect(Address_Field, &QLineEdit::returnPressed, this, [this] {
        uint32_t address = 0;
        if (Parse_Hex(Address_Field->text(), 0xFFFFFF, address)) Go_To(address);
    });
    connect(Freeze_Button, &QPushButton::clicked, this, [this] { Toggle_Freeze(); });
    connect(Search_Start_Button, &QPushButton::clicked, this, [this] {
        search_memory_ = Model->Memory_Name();
        search_.Start(Emulation::Current().Memory(search_memory_));
        Show_Found();
    });
    connect(Keep_Button, &QPushButton::clicked, this, [this] {
        if (!search_.Started()) return;
        uint32_t number = 0;
        const bool empty = Number_Field->text().trimmed().isEmpty();
        if (!empty && !Parse_Hex(Number_Field->text(), 0xFF, number)) {
            Problem->setText(QStringLiteral("The number is hex, 00 to FF, or empty for the value before"));
            return;
        }
        Problem->clear();
        search_.Keep(Emulation::Current().Memory(search_memory_),
                     static_cast<Cheats::Search::Relation>(Relation_Choice->currentIndex()),
                     empty ? std::nullopt : std::optional<uint8_t>(static_cast<uint8_t>(number)));
        Show_Found();
    });
    connect(Found, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        const int index = Memory_Choice->findData(QString::fromStdString(search_memory_));
        if (index >= 0) Memory_Choice->setCurrentIndex(index);
        Go_To(item->data(Qt::UserRole).toUInt());
    });
    Model->Set_Memory("cpu");
    resize(560, 600);
}

void Memory_Window::Refresh() { Model->Refresh(); }

void Memory_Window::Show_Memory(const std::string& name)
{
    const int index = Memory_Choice->findData(QString::fromStdString(name));
    if (index >= 0 && index != Memory_Choice->currentIndex()) {
        Memory_Choice->setCurrentIndex(index);  // comes back here
        return;
    }
    Model->Set_Memory(name);
    Problem->clear();
}

void Memory_Window::Go_To(uint32_t address)
{
    const QModelIndex index = Model->index(static_cast<int>(address / 16), static_cast<int>(address % 16));
    if (!index.isValid()) return;
    Table->scrollTo(index, QAbstractItemView::PositionAtCenter);
    Table->setCurrentIndex(index);
}

void Memory_Window::Toggle_Freeze()
{
    const QModelIndex index = Table->currentIndex();
    const uint32_t address = Memory_Model::Address_Of(index);
    if (!index.isValid() || !Model->Freezable(address)) {
        Problem->setText(QStringLiteral("Only work RAM bytes ($0000-$1FFF, $6000-$7FFF) can be frozen"));
        return;
    }
    Problem->clear();
    const uint16_t ram = static_cast<uint16_t>(address);
    Emulation::Engine& emulation = Emulation::Current();
    if (Cheats::Is_Frozen(ram))
        Cheats::Unfreeze(ram);
    else if (!Cheats::Freeze(emulation, ram, emulation.Memory(Model->Memory_Name()).Read(address)))
        Problem->setText(QStringLiteral("This byte cannot be frozen"));
    Model->Refresh();
}

void Memory_Window::Show_Found()
{
    constexpr size_t Shown = 200;
    const auto& candidates = search_.Candidates();
    Found_Count->setText(QStringLiteral("%1 left").arg(candidates.size()));
    Found->clear();
    for (size_t i = 0; i < candidates.size() && i < Shown; ++i) {
        auto* item = new QListWidgetItem(QStringLiteral("$%1 = $%2")
                                             .arg(candidates[i].Address, 4, 16, QLatin1Char('0'))
                                             .arg(candidates[i].Value, 2, 16, QLatin1Char('0'))
                                             .toUpper(),
                                         Found);
        item->setData(Qt::UserRole, candidates[i].Address);
    }
}

}  // namespace Gui
