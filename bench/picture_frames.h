#pragma once

// For the benchmarks that time drawn frames: whether a frame shows the simulator's test
// pattern or only black (a view draws black while its player has no picture yet).

#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <vector>

namespace korvane::bench {

// Whether the frame just drawn into the bound framebuffer shows the picture (the test
// pattern) rather than black: one row across the middle, read while the view's context is
// current (frameRendered is emitted from its paintGL).
inline bool framebufferShowsPicture(GLuint fbo, int width, int height) {
    QOpenGLContext* gl = QOpenGLContext::currentContext();
    if (!gl || width <= 0 || height <= 0) return false;
    std::vector<unsigned char> row(static_cast<size_t>(width) * 4);
    gl->functions()->glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    gl->functions()->glReadPixels(0, height / 2, width, 1, GL_RGBA, GL_UNSIGNED_BYTE, row.data());
    int bright = 0;
    for (int x = 0; x < width; ++x) {
        const unsigned char* p = &row[static_cast<size_t>(x) * 4];
        if (p[0] + p[1] + p[2] > 120) ++bright;
    }
    return bright > width / 4;
}

}  // namespace korvane::bench
