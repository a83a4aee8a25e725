#pragma once
// Presentation through the GPU: an OpenGL surface over the picture area that draws the area's
// picture (the same painting, through Qt's OpenGL paint engine: nearest neighbour at whole scales,
// so the same pixels) and whose top-level window swaps in step with the display's refresh where
// the driver holds the swap for it. Whether a context can be had, and which, is asked once at start.
#include <QOpenGLWidget>
#include <QString>

namespace Gui {

class Picture;

// What the start found: a context, its renderer, and whether that is a rasterizer in software
// (llvmpipe, softpipe, swrast), which draws no faster than the painter and has no display to follow.
struct Gl_Probe {
    bool Available = false;
    bool Software = false;
    QString Renderer;
};
Gl_Probe Probe_Gl();

class Gl_Picture final : public QOpenGLWidget {
public:
    explicit Gl_Picture(Picture* area);

    // The area's picture as the last frame drawn showed it, read back from the GPU.
    QImage Drawn() { return grabFramebuffer(); }

protected:
    void paintGL() override;

private:
    Picture* Area;
};

}  // namespace Gui
