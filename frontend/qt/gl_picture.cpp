#include "frontend/qt/gl_picture.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPainter>

#include "frontend/qt/main_window.h"

namespace Gui {

Gl_Probe Probe_Gl()
{
    Gl_Probe probe;
    QOpenGLContext context;
    if (!context.create()) return probe;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface)) return probe;
    const auto* renderer = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    probe.Renderer = QString::fromLatin1(renderer != nullptr ? renderer : "");
    const QString lower = probe.Renderer.toLower();
    probe.Software = lower.contains(QLatin1String("llvmpipe")) || lower.contains(QLatin1String("softpipe")) ||
                     lower.contains(QLatin1String("swrast")) || lower.contains(QLatin1String("software"));
    probe.Available = true;
    context.doneCurrent();
    return probe;
}

Gl_Picture::Gl_Picture(Picture* area) : QOpenGLWidget(area), Area(area)
{
    setFocusPolicy(Qt::NoFocus);
    // Keys, drops and the pointer belong to the window, as over the painted picture.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(area->rect());
}

void Gl_Picture::paintGL()
{
    QPainter painter(this);
    Area->Paint(painter, QRegion(rect()));
}

}  // namespace Gui
