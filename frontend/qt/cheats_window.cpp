#include "frontend/qt/cheats_window.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <string>

#include "driver/cheats.h"
#include "driver/emulation.h"
#include "frontend/controls.h"
#include "frontend/time_controls.h"
#include "frontend/qt/main_window.h"
#include "frontend/qt/search_controls.h"

namespace Gui {

namespace {

enum Column { On_Column, Code_Column, Name_Column };

std::string Cartridge_Sha256()
{
    Emulation::Engine& emulation = Emulation::Current();
    return emulation.Loaded() ? emulation.Cartridge_Sha256() : std::string();
}

}  // namespace

Cheats_Window::Cheats_Window(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Cheats"));
    auto* layout = new QVBoxLayout(this);
    Table = new QTableWidget(0, 3, this);
    Table->setHorizontalHeaderLabels({QStringLiteral("On"), QStringLiteral("Code"), QStringLiteral("Name")});
    Table->horizontalHeader()->setStretchLastSection(true);
    Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    Table->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(Table);

    auto* entry = new QHBoxLayout;
    Code_Field = new QLineEdit(this);
    Code_Field->setPlaceholderText(QStringLiteral("SXIOPO, C020?42:99 or 0075:09"));
    Name_Field = new QLineEdit(this);
    Name_Field->setPlaceholderText(QStringLiteral("Name"));
    Add_Button = new QPushButton(QStringLiteral("&Add"), this);
    entry->addWidget(Code_Field);
    entry->addWidget(Name_Field);
    entry->addWidget(Add_Button);
    layout->addLayout(entry);

    Problem = new QLabel(this);
    Problem->setTextFormat(Qt::PlainText);
    Problem->setWordWrap(true);
    layout->addWidget(Problem);

    const Search_Controls search = Add_Search_Controls(this, layout, QStringLiteral("before"));
    Search_Start_Button = search.Start;
    Relation_Choice = search.Relation;
    Number_Field = search.Number;
    Keep_Button = search.Keep;
    Found_Count = search.Count;
    Found = search.Found;

    connect(Search_Start_Button, &QPushButton::clicked, this, [this] {
        search_.Start(Emulation::Current().Memory("ram"));
        Show_Found();
    });
    connect(Keep_Button, &QPushButton::clicked, this, [this] {
        if (!search_.Started()) return;
        bool number_ok = false;
        const int number = Number_Field->text().trimmed().toInt(&number_ok);
        if (!Number_Field->text().trimmed().isEmpty() && (!number_ok || number < 0 || number > 255)) {
            Problem->setText(QStringLiteral("The number is 0 to 255, or empty for the value before"));
            return;
        }
        Problem->clear();
        const std::optional<uint8_t> against =
            number_ok ? std::optional<uint8_t>(static_cast<uint8_t>(number)) : std::nullopt;
        search_.Keep(Emulation::Current().Memory("ram"),
                     static_cast<Cheats::Search::Relation>(Relation_Choice->currentIndex()), against);
        Show_Found();
    });
    connect(Found, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        Code_Field->setText(item->data(Qt::UserRole).toString());
    });

    auto* buttons = new QHBoxLayout;
    Delete_Button = new QPushButton(QStringLiteral("&Delete"), this);
    Close_Button = new QPushButton(QStringLiteral("Close"), this);
    buttons->addWidget(Delete_Button);
    buttons->addStretch();
    buttons->addWidget(Close_Button);
    layout->addLayout(buttons);

    connect(Add_Button, &QPushButton::clicked, this, [this] { Add(); });
    connect(Code_Field, &QLineEdit::returnPressed, this, [this] { Add(); });
    connect(Name_Field, &QLineEdit::returnPressed, this, [this] { Add(); });
    connect(Delete_Button, &QPushButton::clicked, this, [this] { Delete(); });
    connect(Close_Button, &QPushButton::clicked, this, &QDialog::accept);
    connect(Table, &QTableWidget::cellChanged, this, [this](int row, int column) { Edited(row, column); });
    resize(560, 480);
    // A code is what people come to type: the field has the keys from the start.
    Code_Field->setFocus();
}

void Cheats_Window::Refresh()
{
    filling_ = true;
    const std::vector<Cheats::Cheat>& cheats = Cheats::List();
    Table->setRowCount(static_cast<int>(cheats.size()));
    for (int row = 0; row < static_cast<int>(cheats.size()); ++row) {
        const Cheats::Cheat& cheat = cheats[static_cast<size_t>(row)];
        auto* on = new QTableWidgetItem;
        on->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        on->setCheckState(cheat.Enabled ? Qt::Checked : Qt::Unchecked);
        auto* code = new QTableWidgetItem(QString::fromStdString(cheat.Text));
        code->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        Table->setItem(row, On_Column, on);
        Table->setItem(row, Code_Column, code);
        Table->setItem(row, Name_Column, new QTableWidgetItem(QString::fromStdString(cheat.Name)));
    }
    filling_ = false;
}

void Cheats_Window::Show_Found()
{
    constexpr size_t Shown = 100;
    const auto& candidates = search_.Candidates();
    Found_Count->setText(QStringLiteral("%1 left").arg(candidates.size()));
    Found->clear();
    for (size_t i = 0; i < candidates.size() && i < Shown; ++i) {
        const QString code = QStringLiteral("%1:%2")
                                 .arg(candidates[i].Address, 4, 16, QLatin1Char('0'))
                                 .arg(candidates[i].Value, 2, 16, QLatin1Char('0'))
                                 .toUpper();
        auto* item = new QListWidgetItem(QStringLiteral("$%1 = %2").arg(code.left(4)).arg(candidates[i].Value), Found);
        item->setData(Qt::UserRole, code);
    }
}

// A movie replays only with the cheats it started with: while one records or plays they stay.
bool Cheats_Window::Held_By_Movie()
{
    if (!Time_Controls::Recording() && !Time_Controls::Playing()) return false;
    Problem->setText(QStringLiteral("A movie is running: the cheats stay as they are until it stops."));
    return true;
}

void Cheats_Window::Add()
{
    if (Held_By_Movie()) return;
    std::string reason;
    if (!Cheats::Add(Code_Field->text().toStdString(), Name_Field->text().toStdString(), reason)) {
        Problem->setText(QStringLiteral("Not a cheat code: ") + QString::fromStdString(reason));
        Code_Field->setFocus();  // the code is what needs mending
        return;
    }
    Problem->clear();
    Code_Field->clear();
    Name_Field->clear();
    Code_Field->setFocus();  // ready for the next one
    Changed();
}

void Cheats_Window::Delete()
{
    const int row = Table->currentRow();
    std::vector<Cheats::Cheat>& cheats = Cheats::List();
    if (row < 0 || row >= static_cast<int>(cheats.size())) return;
    if (Held_By_Movie()) return;
    cheats.erase(cheats.begin() + row);
    Changed();
}

void Cheats_Window::Edited(int row, int column)
{
    std::vector<Cheats::Cheat>& cheats = Cheats::List();
    if (filling_ || row < 0 || row >= static_cast<int>(cheats.size())) return;
    Cheats::Cheat& cheat = cheats[static_cast<size_t>(row)];
    if (column == On_Column && Held_By_Movie()) {
        filling_ = true;  // the box shows the cheat as it stays
        Table->item(row, column)->setCheckState(cheat.Enabled ? Qt::Checked : Qt::Unchecked);
        filling_ = false;
        return;
    }
    if (column == On_Column) cheat.Enabled = Table->item(row, column)->checkState() == Qt::Checked;
    if (column == Name_Column) cheat.Name = Table->item(row, column)->text().trimmed().toStdString();
    Changed();
}

void Cheats_Window::Changed()
{
    Cheats::Apply();
    Refresh();
    const std::string sha = Cartridge_Sha256();
    std::string reason;
    if (!sha.empty() && !Cheats::Save_For(sha, reason))
        Problem->setText(QStringLiteral("The cheats could not be kept: ") + QString::fromStdString(reason));
}

void Show_Cheats_Window(QWidget* parent)
{
    Cheats_Window window(parent);
    window.Refresh();
    window.exec();
}

void Load_Cheats_With_Cartridges()
{
    // The window is the only user of this hook; the runner sets its own and takes --cheat instead.
    Emulation::On_Loaded = [](Emulation::Engine& emulation) {
        std::string reason;
        if (!Cheats::Load_For(emulation.Cartridge_Sha256(), reason)) Cheats::Clear();
        Cheats::Unfreeze_All();  // the frozen bytes were another cartridge's
    };
}

}  // namespace Gui

void Gui::Emu::Build_Cheats_Entry()
{
    QMenu* cpu = nullptr;
    for (QAction* action : menuBar()->actions())
        if (action->text() == QStringLiteral("&CPU Control")) cpu = action->menu();
    if (cpu == nullptr) return;
    cpu->addSeparator();
    Add_Entry(cpu, ::Emu::Menu_Emu_Cheats, [this] { Show_Cheats_Window(this); }, false);
    Load_Cheats_With_Cartridges();
    // The window's own: a window made again sets it again, and the runner's stays its own.
    connect(this, &QObject::destroyed, [] { Emulation::On_Loaded = nullptr; });
}
