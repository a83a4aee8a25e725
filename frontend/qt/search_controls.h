#pragma once
// The row of a memory search (New Search, the relation, a number, Keep, how many are left) and the
// list of what is left under it, as the Cheats window and the memory viewer both show them; each
// window reads the number its own way and fills the list itself.
#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QString>

namespace Gui {

struct Search_Controls {
    QPushButton* Start = nullptr;
    QComboBox* Relation = nullptr;  // in the order of Cheats::Search::Relation
    QLineEdit* Number = nullptr;
    QPushButton* Keep = nullptr;
    QLabel* Count = nullptr;
    QListWidget* Found = nullptr;
};

inline Search_Controls Add_Search_Controls(QWidget* owner, QBoxLayout* layout, const QString& number_hint)
{
    Search_Controls controls;
    auto* row = new QHBoxLayout;
    controls.Start = new QPushButton(QStringLiteral("New &Search"), owner);
    controls.Relation = new QComboBox(owner);
    controls.Relation->addItems({QStringLiteral("Equal to"), QStringLiteral("Not equal to"),
                                 QStringLiteral("Greater than"), QStringLiteral("Less than")});
    controls.Number = new QLineEdit(owner);
    controls.Number->setPlaceholderText(number_hint);
    controls.Keep = new QPushButton(QStringLiteral("&Keep"), owner);
    controls.Count = new QLabel(owner);
    row->addWidget(controls.Start);
    row->addWidget(controls.Relation);
    row->addWidget(controls.Number);
    row->addWidget(controls.Keep);
    row->addWidget(controls.Count);
    layout->addLayout(row);
    controls.Found = new QListWidget(owner);
    layout->addWidget(controls.Found);
    return controls;
}

}  // namespace Gui
