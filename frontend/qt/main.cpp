// The desktop program: kestrano [options] [cartridge.nes]; --help lists the options.
//   kestrano --measure SECONDS [--limit on|off] [--core tamsk|orbel] [--frameskip N] cartridge.nes
// runs the cartridge in the window for that long and reports its speed; --mode design|full chooses
// the emulation for this start.
#include <QApplication>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <optional>

#include "driver/commands.h"
#include "frontend/main_form.h"
#include "frontend/qt/debugger_window.h"
#include "frontend/qt/main_window.h"
#include "frontend/qt/measure.h"
#include "frontend/qt/qt_toolkit.h"
#include "frontend/settings.h"
#include "frontend/time_controls.h"
#include "frontend/toolkit.h"

namespace {

constexpr int Exit_Bad_Arguments = 2;

struct Command_Line {
    QCommandLineParser Parser;
    QCommandLineOption Version{QStringList{QStringLiteral("version")}, QStringLiteral("Show the version and exit.")};
    QCommandLineOption Help{QStringList{QStringLiteral("h"), QStringLiteral("help")},
                            QStringLiteral("Show this help and exit.")};
    QCommandLineOption Full_Screen{QStringLiteral("fullscreen"), QStringLiteral("Start in full screen.")};
    QCommandLineOption Scale{QStringLiteral("scale"),
                             QStringLiteral("Window size N (1 to 6) for this session; not stored."),
                             QStringLiteral("N")};
    QCommandLineOption Paused{QStringLiteral("paused"),
                              QStringLiteral("Load the cartridge but do not start it (Pause starts it).")};
    QCommandLineOption No_Save{QStringLiteral("no-save"),
                               QStringLiteral("Write no settings: neither these options nor changes in the session.")};
    QCommandLineOption Watch{QStringLiteral("watch"),
                             QStringLiteral("Reload and restart the cartridge whenever its file changes.")};
    QCommandLineOption Mode{QStringLiteral("mode"),
                            QStringLiteral("Run cartridges in the design's emulation or the full console, for this "
                                           "start only (the menu's choice stays stored)."),
                            QStringLiteral("design|full")};
    QCommandLineOption Debugger{QStringLiteral("debugger"),
                                QStringLiteral("Open the debugger with the cartridge paused before its first "
                                               "instruction (on the full console unless --mode says otherwise).")};
    QCommandLineOption Measure{QStringLiteral("measure"),
                               QStringLiteral("Run the cartridge for SECONDS and report the speed."),
                               QStringLiteral("SECONDS")};
    QCommandLineOption Limit{QStringLiteral("limit"), QStringLiteral("With --measure: speed limit on or off."),
                             QStringLiteral("on|off")};
    QCommandLineOption Core{QStringLiteral("core"), QStringLiteral("With --measure: CPU core tamsk or orbel."),
                            QStringLiteral("tamsk|orbel")};
    QCommandLineOption Frame_Skip{QStringLiteral("frameskip"), QStringLiteral("With --measure: frame skip N."),
                                  QStringLiteral("N")};
    QCommandLineOption Settings{QStringLiteral("settings"),
                                QStringLiteral("With --measure: more settings (kestrano.ini text) from FILE."),
                                QStringLiteral("FILE")};

    Command_Line()
    {
        Parser.setApplicationDescription(QStringLiteral("Kestrano, an emulator of the NES console."));
        Parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        Parser.addOptions(
            {Help, Version, Full_Screen, Scale, Paused, No_Save, Watch, Mode, Debugger, Measure, Limit, Core,
             Frame_Skip, Settings});
        Parser.addPositionalArgument(QStringLiteral("cartridge"), QStringLiteral("An iNES file (*.nes) to run."),
                                     QStringLiteral("[cartridge.nes]"));
    }
};

// The help text, read before the application object exists, names the program itself.
QString Help_Text(const Command_Line& line)
{
    return line.Parser.helpText().replace(QStringLiteral("<executable_name>"), QStringLiteral("kestrano"));
}

int Usage(const Command_Line& line, const QString& error)
{
    if (!error.isEmpty()) std::fprintf(stderr, "kestrano: %s\n", qPrintable(error));
    std::fputs(qPrintable(Help_Text(line)), stderr);
    return Exit_Bad_Arguments;
}

}  // namespace

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    QCoreApplication::setApplicationName(QStringLiteral("kestrano"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0"));

    // The command line is read before the window system is asked for anything, so
    // that --help, --version and a bad option work without a display.
    Command_Line line;
    if (!line.Parser.parse(arguments)) return Usage(line, line.Parser.errorText());
    if (line.Parser.isSet(line.Help)) {
        std::fputs(qPrintable(Help_Text(line)), stdout);
        return 0;
    }
    if (line.Parser.isSet(line.Version)) {
        std::printf("kestrano 1.0\n");
        return 0;
    }
    const QStringList positional = line.Parser.positionalArguments();
    if (positional.size() > 1) return Usage(line, QStringLiteral("one cartridge at most"));
    const QString cartridge = positional.value(0);
    std::optional<int16_t> scale;
    if (line.Parser.isSet(line.Scale)) {
        bool ok = false;
        const int value = line.Parser.value(line.Scale).toInt(&ok);
        if (!ok || value < 1 || value > Emu::Max_Window_Scale)
            return Usage(line, QStringLiteral("--scale takes 1 to 6"));
        scale = static_cast<int16_t>(value);
    }
    QString mode;
    if (line.Parser.isSet(line.Mode)) {
        mode = line.Parser.value(line.Mode);
        if (mode != QLatin1String("design") && mode != QLatin1String("full"))
            return Usage(line, QStringLiteral("--mode takes design or full"));
    }
    const bool debugger = line.Parser.isSet(line.Debugger);
    // The debugger reaches the full console only.
    if (debugger && mode.isEmpty()) mode = QStringLiteral("full");
    const bool measure = line.Parser.isSet(line.Measure);
    Gui::Measure_Options options;
    // The measurement's own settings: each value is checked, and none is taken without --measure
    // (the window's core, speed limit and frame skip are its menus' and keys').
    for (const QCommandLineOption* own : {&line.Limit, &line.Core, &line.Frame_Skip})
        if (!measure && line.Parser.isSet(*own))
            return Usage(line, QStringLiteral("--%1 works only with --measure; the window's own setting is chosen "
                                              "in its menus")
                                   .arg(own->names().first()));
    if (measure) {
        bool ok = true;
        options.Seconds = line.Parser.value(line.Measure).toDouble(&ok);
        if (!ok || options.Seconds <= 0 || cartridge.isEmpty()) return Usage(line, QStringLiteral("bad --measure"));
        if (line.Parser.isSet(line.Limit)) {
            const QString value = line.Parser.value(line.Limit);
            if (value != QLatin1String("on") && value != QLatin1String("off"))
                return Usage(line, QStringLiteral("--limit takes on or off"));
            options.Limit = value == QLatin1String("on");
        }
        if (line.Parser.isSet(line.Core)) {
            options.Core = line.Parser.value(line.Core);
            if (options.Core != QLatin1String("tamsk") && options.Core != QLatin1String("orbel"))
                return Usage(line, QStringLiteral("--core takes tamsk or orbel"));
        }
        if (line.Parser.isSet(line.Frame_Skip)) {
            options.Frame_Skip = line.Parser.value(line.Frame_Skip).toInt(&ok);
            if (!ok) return Usage(line, QStringLiteral("--frameskip takes a whole number"));
        }
        if (line.Parser.isSet(line.Settings)) {
            QFile file(line.Parser.value(line.Settings));
            if (!file.open(QIODevice::ReadOnly)) return Usage(line, QStringLiteral("--settings: cannot read the file"));
            options.Extra_Settings = QString::fromUtf8(file.readAll());
        }
        options.Cartridge = cartridge;
    }

    QApplication app(argc, argv);
    // Closing the window ends the program by itself.
    QApplication::setQuitOnLastWindowClosed(false);
    QGuiApplication::setDesktopFileName(QStringLiteral("kestrano"));

    Gui::Qt_Toolkit toolkit;
    Gui::Emu window(toolkit);
    window.Start_Mode = mode.toStdString();
    // Faster than real time the rewind history keeps the frames of the seconds the user saw.
    Time_Controls::Set_Capture_Rate(60);
    if (measure) {
        const int status = Gui::Measure_Main(toolkit, window, options);
        Toolkit::Install(nullptr);
        return status;
    }
    Ini_Declarations::Settings_Read_Only = line.Parser.isSet(line.No_Save);
    if (scale) window.Start_Scale = *scale;
    window.Start_Up();
    if (line.Parser.isSet(line.Full_Screen)) window.Set_Full_Screen(true);
    if (line.Parser.isSet(line.Watch)) window.Set_Watch(true);
    if (debugger) {
        Gui::Debugger_Window::Open_At_Power_On(&window, cartridge);
    } else if (!cartridge.isEmpty()) {
        if (line.Parser.isSet(line.Paused))
            window.Open_Paused_Later(cartridge);
        else
            window.Open_Later(cartridge);
    }
    QApplication::exec();
    Toolkit::End();
}
