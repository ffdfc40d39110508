// The surface the preview's video is drawn on: libmpv's render API in a QOpenGLWidget.
#pragma once

#include <QOpenGLWidget>

struct mpv_handle;
struct mpv_render_context;

namespace tarvex {

class CVideoWidget : public QOpenGLWidget {
    Q_OBJECT
  public:
    explicit CVideoWidget(QWidget* parent);
    ~CVideoWidget() override;

    // The player whose video this widget draws. The render context is created with the OpenGL
    // context (when the window is first shown), so attach before showing.
    void AttachPlayer(mpv_handle* mpv);

    // Frees the render context, which must happen before the player is destroyed. Afterwards the
    // widget paints black.
    void DetachPlayer();

    // 0 once the render context exists, else the error of creating it (MPV_ERROR_UNINITIALIZED
    // until the OpenGL context has been made).
    int RenderContextResult() const { return m_nRenderResult; }

  protected:
    void initializeGL() override;
    void paintGL() override;

  private:
    void FreeRenderContext();
    static void OnRenderUpdate(void* context);
    void RenderNewFrame();

    mpv_handle* m_mpv = nullptr;
    mpv_render_context* m_render = nullptr;
    int m_nRenderResult;
};

}  // namespace tarvex
