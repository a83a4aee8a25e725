#pragma once
// Support for driving the program's modal windows from tests: the application object,
// made on first use, and callbacks that act on the window a modal show has opened.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>

QT_BEGIN_NAMESPACE
// Readable failure messages for Qt's strings.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& texts, std::ostream* out)
{
    *out << '{' << texts.join(QStringLiteral(", ")).toStdString() << '}';
}
QT_END_NAMESPACE

namespace Dialog_Test_Support {

inline QApplication& App()
{
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return *app;
    static int argc = 1;
    static char name[] = "test_gui";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        // One screen of 1280 x 1024, as on a common desktop: the window at every size
        // up to 3x fits it (the platform's own 800 x 600 screen holds none beyond 1x).
        const std::string config = "/tmp/kestrano-test-screen-" + std::to_string(getpid()) + ".json";
        std::ofstream(config) << R"({"screens": [{"name": "Test", "x": 0, "y": 0, "width": 1280, "height": 1024,)"
                                 R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + QByteArray::fromStdString(config));
        auto* made = new QApplication(argc, argv);
        std::remove(config.c_str());
        return made;
    }();
    return *app;
}

namespace Detail {

inline void Act_When_Shown(const std::function<void(QWidget*)>& action, int tries_left)
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) {
        if (tries_left > 0)
            QTimer::singleShot(5, [action, tries_left] { Act_When_Shown(action, tries_left - 1); });
        else
            ADD_FAILURE() << "no modal window was opened";
        return;
    }
    const QPointer<QWidget> window = modal;
    action(modal);
    if (window && window->isVisible()) {
        ADD_FAILURE() << "the modal window " << window->objectName().toStdString() << " was left open";
        window->hide();
    }
}

}  // namespace Detail

// Runs the action on the modal window as soon as the next modal show has opened it.
// The action must end the show (every way of leaving a window does so at once); a
// window it leaves open fails the test and is hidden, so that the show still returns.
inline void When_Modal(std::function<void(QWidget*)> action)
{
    QTimer::singleShot(0, [action] { Detail::Act_When_Shown(action, 200); });
}

inline void Click_Item(QListWidget* list, QListWidgetItem* item)
{
    list->scrollToItem(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
}

// What the window system delivers for a double click: a click, then the double click
// and its release. (QTest's own double click sends the double-click event alone.)
inline void Double_Click_Item(QListWidget* list, QListWidgetItem* item)
{
    list->scrollToItem(item);
    const QPoint at = list->visualItemRect(item).center();
    QWidget* viewport = list->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
    if (viewport->isVisible()) QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
}

}  // namespace Dialog_Test_Support
