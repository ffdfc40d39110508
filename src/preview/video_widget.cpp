#include "preview/video_widget.h"

#include <mpv/client.h>
#include <mpv/render_gl.h>

#include <QOpenGLContext>
#include <QOpenGLFunctions>

namespace tarvex {

namespace {

void* GetProcAddress(void*, const char* name) {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void*>(context->getProcAddress(name)) : nullptr;
}

}  // namespace

CVideoWidget::CVideoWidget(QWidget* parent)
    : QOpenGLWidget(parent), m_nRenderResult(MPV_ERROR_UNINITIALIZED) {}

CVideoWidget::~CVideoWidget() {
    FreeRenderContext();
}

void CVideoWidget::AttachPlayer(mpv_handle* mpv) {
    m_mpv = mpv;
}

void CVideoWidget::DetachPlayer() {
    FreeRenderContext();
    m_mpv = nullptr;
    update();
}

void CVideoWidget::FreeRenderContext() {
    if (m_render) {
        makeCurrent();
        mpv_render_context_set_update_callback(m_render, nullptr, nullptr);
        mpv_render_context_free(m_render);
        m_render = nullptr;
        doneCurrent();
    }
}

void CVideoWidget::initializeGL() {
    if (!m_mpv || m_render) {
        return;
    }
    mpv_opengl_init_params glParams{};
    glParams.get_proc_address = GetProcAddress;
    char apiType[] = MPV_RENDER_API_TYPE_OPENGL;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, apiType},
                                 {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &glParams},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    m_nRenderResult = mpv_render_context_create(&m_render, m_mpv, params);
    if (m_nRenderResult < 0) {
        m_render = nullptr;
        return;
    }
    mpv_render_context_set_update_callback(m_render, &CVideoWidget::OnRenderUpdate, this);
}

void CVideoWidget::paintGL() {
    if (!m_render) {
        QOpenGLFunctions* gl = context()->functions();
        gl->glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    const qreal ratio = devicePixelRatioF();
    mpv_opengl_fbo fbo{static_cast<int>(defaultFramebufferObject()),
                       static_cast<int>(width() * ratio), static_cast<int>(height() * ratio), 0};
    // The widget's framebuffer has OpenGL's bottom-up rows, like a window's default framebuffer.
    int flipY = 1;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
                                 {MPV_RENDER_PARAM_FLIP_Y, &flipY},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    mpv_render_context_render(m_render, params);
}

// Runs on one of mpv's threads: only queue the drawing into the GUI thread.
void CVideoWidget::OnRenderUpdate(void* context) {
    QMetaObject::invokeMethod(static_cast<CVideoWidget*>(context), &CVideoWidget::RenderNewFrame,
                              Qt::QueuedConnection);
}

void CVideoWidget::RenderNewFrame() {
    if (!m_render) {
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
