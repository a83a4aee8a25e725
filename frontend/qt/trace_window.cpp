#include "frontend/qt/trace_window.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "driver/emulation.h"
#include "driver/reload.h"
#include "frontend/qt/window_place.h"

namespace Gui {

namespace {

constexpr const char* Place_Section = "Trace Logger";
// The window keeps the last lines; the file keeps them all.
constexpr int Window_Lines = 5000;
constexpr int Show_Ms = 100;

Trace_Window* The_Window = nullptr;

// Both emulations trace into the one log (the current one may change while it runs).
void Trace_Into(Debug::Trace_Log* log)
{
    std::function<void(const Emulation::Trace_Line&)> trace;
    if (log) trace = [log](const Emulation::Trace_Line& line) { log->Instruction(line); };
    Emulation::Design().Set_Trace(trace);
    Emulation::Full_Console().Set_Trace(trace);
}

bool Hex_Address(const QString& text, uint16_t& value)
{
    QString digits = text.trimmed();
    if (digits.startsWith(QLatin1Char('$'))) digits.remove(0, 1);
    bool ok = false;
    const uint number = digits.toUInt(&ok, 16);
    if (!ok || number > 0xFFFF) return false;
    value = static_cast<uint16_t>(number);
    return true;
}

}  // namespace

Trace_Window* Trace_Window::Instance() { return The_Window; }

Trace_Window* Trace_Window::Open(QWidget* parent)
{
    if (!The_Window) {
        The_Window = new Trace_Window(parent);
        if (!Restore_Place(The_Window, Place_Section)) The_Window->resize(720, 520);
        Keep_Place(The_Window, Place_Section);
    }
    The_Window->show();
    The_Window->raise();
    The_Window->activateWindow();
    return The_Window;
}

Trace_Window::Trace_Window(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("Trace Logger"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    To_Window = new QCheckBox(QStringLiteral("To this &window (the last %1 lines)").arg(Window_Lines), this);
    To_Window->setChecked(true);
    To_File = new QCheckBox(QStringLiteral("To a &file:"), this);
    File_Field = new QLineEdit(this);
    auto* choose = new QPushButton(QStringLiteral("Choose..."), this);
    connect(choose, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getSaveFileName(
            this, QStringLiteral("Trace File"), QFileInfo(QString::fromStdString(::Emu::Loaded_Cartridge)).path(),
            QStringLiteral("Traces (*.txt *.log);;All files (*)"));
        if (path.isEmpty()) return;
        File_Field->setText(path);
        To_File->setChecked(true);
    });
    grid->addWidget(To_Window, 0, 0, 1, 3);
    grid->addWidget(To_File, 1, 0);
    grid->addWidget(File_Field, 1, 1);
    grid->addWidget(choose, 1, 2);
    From_Field = new QLineEdit(QStringLiteral("0000"), this);
    To_Field = new QLineEdit(QStringLiteral("FFFF"), this);
    auto* range = new QHBoxLayout;
    range->addWidget(new QLabel(QStringLiteral("Addresses from"), this));
    range->addWidget(From_Field);
    range->addWidget(new QLabel(QStringLiteral("to"), this));
    range->addWidget(To_Field);
    range->addStretch(1);
    grid->addLayout(range, 2, 0, 1, 3);
    Condition_Field = new QLineEdit(this);
    Condition_Field->setPlaceholderText(QStringLiteral("only while: A == $20 && [$0300] > 4 (empty: always)"));
    grid->addWidget(new QLabel(QStringLiteral("Condition"), this), 3, 0);
    grid->addWidget(Condition_Field, 3, 1, 1, 2);
    layout->addLayout(grid);

    auto* controls = new QHBoxLayout;
    Start_Button = new QPushButton(QStringLiteral("&Start"), this);
    connect(Start_Button, &QPushButton::clicked, this, [this] {
        if (logging_)
            Stop();
        else
            Start();
    });
    auto* clear = new QPushButton(QStringLiteral("C&lear"), this);
    connect(clear, &QPushButton::clicked, this, [this] { Lines->clear(); });
    Count = new QLabel(this);
    controls->addWidget(Start_Button);
    controls->addWidget(clear);
    controls->addWidget(Count, 1);
    layout->addLayout(controls);

    Problem = new QLabel(this);
    Problem->setTextFormat(Qt::PlainText);
    Problem->setWordWrap(true);
    layout->addWidget(Problem);

    Lines = new QPlainTextEdit(this);
    Lines->setReadOnly(true);
    Lines->setLineWrapMode(QPlainTextEdit::NoWrap);
    Lines->setMaximumBlockCount(Window_Lines);
    Lines->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    layout->addWidget(Lines, 1);

    auto* show = new QTimer(this);
    connect(show, &QTimer::timeout, this, [this] { Show_New_Lines(); });
    show->start(Show_Ms);

    log_.Set_Memory([](uint16_t address) {
        const Emulation::Memory_View cpu = Emulation::Current().Memory("cpu");
        return cpu.Size != 0 ? cpu.Read(address) : uint8_t{0};
    });
}

Trace_Window::~Trace_Window()
{
    Stop();
    if (The_Window == this) The_Window = nullptr;
}

bool Trace_Window::Start()
{
    Stop();
    Problem->clear();
    uint16_t first = 0, last = 0;
    if (!Hex_Address(From_Field->text(), first) || !Hex_Address(To_Field->text(), last) || last < first) {
        Problem->setText(QStringLiteral("The addresses are two hexadecimal numbers, the first not above the second"));
        return false;
    }
    // Labels from the files beside the cartridge name the lines and the condition's addresses.
    labels_ = Debug::Labels();
    if (!::Emu::Loaded_Cartridge.empty())
        for (const std::string& file : Debug::Labels::Files_Beside(::Emu::Loaded_Cartridge)) {
            std::string ignored;
            labels_.Load(file, ignored);
        }
    Debug::Target* target = Emulation::Current().Debug_Target();
    log_.Set_Labels(&labels_, target);
    std::string error;
    if (!log_.Set_Condition(Condition_Field->text().toStdString(), error,
                            [this, target](std::string_view name) -> std::optional<long> {
                                const std::optional<uint16_t> at = labels_.Address_Of(name, target);
                                return at ? std::optional<long>(*at) : std::nullopt;
                            })) {
        Problem->setText(QStringLiteral("The condition: ") + QString::fromStdString(error));
        return false;
    }
    log_.Set_Range(first, last);
    if (To_File->isChecked()) {
        if (File_Field->text().trimmed().isEmpty()) {
            Problem->setText(QStringLiteral("Choose the file to write first"));
            return false;
        }
        if (!log_.Open_File(File_Field->text().trimmed().toStdString(), error)) {
            Problem->setText(QString::fromStdString(error));
            return false;
        }
    }
    log_.Keep_Lines(To_Window->isChecked(), Window_Lines);
    Trace_Into(&log_);
    logging_ = true;
    Start_Button->setText(QStringLiteral("&Stop"));
    return true;
}

void Trace_Window::Stop()
{
    if (!logging_) return;
    Trace_Into(nullptr);
    logging_ = false;
    Show_New_Lines();
    std::string error;
    if (!log_.Close_File(error)) Problem->setText(QString::fromStdString(error));
    log_.Keep_Lines(false);
    Start_Button->setText(QStringLiteral("&Start"));
}

void Trace_Window::Show_New_Lines()
{
    // Quitting ends the program at once: what is logged is in the file by then.
    log_.Flush();
    const std::vector<std::string> lines = log_.Take_Lines();
    if (!lines.empty()) {
        QString text;
        for (const std::string& line : lines) {
            if (!text.isEmpty()) text += QLatin1Char('\n');
            text += QString::fromStdString(line);
        }
        Lines->appendPlainText(text);
    }
    Count->setText(logging_ ? QStringLiteral("%1 lines logged").arg(log_.Logged())
                            : QStringLiteral("Stopped; %1 lines logged").arg(log_.Logged()));
}

void Trace_Window::hideEvent(QHideEvent* event)
{
    // Closed, it costs nothing: the trace goes off with it.
    Stop();
    QWidget::hideEvent(event);
}

}  // namespace Gui
