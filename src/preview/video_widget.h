// The surface the preview's video is drawn on: the engine's render context in a QOpenGLWidget.
#pragma once

#include <QOpenGLWidget>
#include <QPointer>

namespace tarvex {

class PreviewEngine;

class VideoWidget : public QOpenGLWidget {
    Q_OBJECT
  public:
    explicit VideoWidget(QWidget* parent);
    ~VideoWidget() override;

    // The engine whose video this widget draws. The render context is created with the OpenGL
    // context (when the window is first shown), so attach before showing.
    void AttachEngine(PreviewEngine* engine);

    // Frees the render context, which must happen before the player is released. Afterwards the
    // widget paints black.
    void DetachEngine();

    // 0 once the render context exists, else the error of creating it (MPV_ERROR_UNINITIALIZED
    // until the OpenGL context has been made).
    int RenderContextResult() const { return renderResult_; }

  protected:
    void initializeGL() override;
    void paintGL() override;

  private:
    void FreeRenderContext();
    void RenderNewFrame();

    QPointer<PreviewEngine> engine_;
    int renderResult_;
};

}  // namespace tarvex
