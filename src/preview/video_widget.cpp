#include "preview/video_widget.h"

#include <mpv/client.h>

#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include "preview/preview_engine.h"

namespace tarvex {

namespace {

void* GetProcAddress(void*, const char* name) {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void*>(context->getProcAddress(name)) : nullptr;
}

}  // namespace

VideoWidget::VideoWidget(QWidget* parent)
    : QOpenGLWidget(parent), renderResult_(MPV_ERROR_UNINITIALIZED) {}

VideoWidget::~VideoWidget() {
    FreeRenderContext();
}

void VideoWidget::AttachEngine(PreviewEngine* engine) {
    if (engine_ == engine) {
        return;
    }
    engine_ = engine;
    connect(engine, &PreviewEngine::frameReady, this, &VideoWidget::RenderNewFrame);
}

void VideoWidget::DetachEngine() {
    FreeRenderContext();
    if (engine_) {
        disconnect(engine_, nullptr, this, nullptr);
    }
    engine_ = nullptr;
    update();
}

void VideoWidget::FreeRenderContext() {
    if (engine_ && engine_->HasRenderContext()) {
        makeCurrent();
        engine_->FreeRenderContext();
        doneCurrent();
    }
}

void VideoWidget::initializeGL() {
    if (!engine_ || engine_->HasRenderContext()) {
        return;
    }
    renderResult_ = engine_->CreateRenderContext(&GetProcAddress);
}

void VideoWidget::paintGL() {
    if (!engine_ || !engine_->HasRenderContext()) {
        QOpenGLFunctions* gl = context()->functions();
        gl->glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    const qreal ratio = devicePixelRatioF();
    engine_->RenderFrame(static_cast<int>(defaultFramebufferObject()),
                         static_cast<int>(width() * ratio), static_cast<int>(height() * ratio));
}

void VideoWidget::RenderNewFrame() {
    if (!engine_ || !engine_->HasRenderContext()) {
        return;
    }
    // Qt skips painting a minimised window, but mpv waits for every frame it announced to be
    // drawn; draw into the widget's framebuffer directly then.
    if (window()->isMinimized() || !isVisible()) {
        makeCurrent();
        paintGL();
        doneCurrent();
        return;
    }
    update();
}

}  // namespace tarvex
