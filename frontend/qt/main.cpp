// The desktop program: kestrano [cartridge.nes]
//   kestrano --measure SECONDS [--limit on|off] [--core tamsk|orbel] [--frameskip N] cartridge.nes
// runs the cartridge in the window for that long and reports its speed.
#include <QApplication>
#include <QString>
#include <QStringList>

#include <cstdio>

#include "frontend/qt/main_window.h"
#include "frontend/qt/measure.h"
#include "frontend/qt/qt_toolkit.h"
#include "frontend/toolkit.h"

namespace {

int Usage()
{
    std::fprintf(stderr,
                 "usage: kestrano [cartridge.nes]\n"
                 "       kestrano --measure SECONDS [--limit on|off] [--core tamsk|orbel] [--frameskip N] "
                 "cartridge.nes\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestrano"));
    // Closing the window ends the program by itself.
    QApplication::setQuitOnLastWindowClosed(false);

    QStringList args = QApplication::arguments();
    args.removeFirst();
    bool measure = false;
    Gui::Measure_Options options;
    QString cartridge;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        const bool has_value = i + 1 < args.size();
        bool ok = true;
        if (arg == QLatin1String("--measure") && has_value) {
            measure = true;
            options.Seconds = args[++i].toDouble(&ok);
        } else if (arg == QLatin1String("--limit") && has_value) {
            const QString value = args[++i];
            ok = value == QLatin1String("on") || value == QLatin1String("off");
            options.Limit = value == QLatin1String("on");
        } else if (arg == QLatin1String("--core") && has_value) {
            options.Core = args[++i];
        } else if (arg == QLatin1String("--frameskip") && has_value) {
            options.Frame_Skip = args[++i].toInt(&ok);
        } else if (arg.startsWith(QLatin1String("--")) || !cartridge.isEmpty()) {
            ok = false;
        } else {
            cartridge = arg;
        }
        if (!ok) return Usage();
    }

    Gui::Qt_Toolkit toolkit;
    Gui::Emu window(toolkit);
    if (measure) {
        if (cartridge.isEmpty() || options.Seconds <= 0) return Usage();
        options.Cartridge = cartridge;
        const int status = Gui::Measure_Main(toolkit, window, options);
        Toolkit::Install(nullptr);
        return status;
    }
    window.Start_Up();
    if (!cartridge.isEmpty()) window.Open_Later(cartridge);
    QApplication::exec();
    Toolkit::End();
}
