#pragma once
// Quick capture inside the main window: a dim over the pane column whose click closes it, and
// the capture sheet of the shared model hanging 72 below the top. Given a UIState it shows
// itself while the in-window capture is open, fading with it; otherwise its host does.
#include <QPointer>
#include <QWidget>

namespace varno {
class CapturePort;
class UIState;
}
namespace varno::parts {
struct ScreenEnv;
}
namespace varno::capture {

class CaptureModel;
class CaptureSheet;

struct InAppStyle {
    static constexpr int top = 72;
    static constexpr int side = 16;
    static constexpr int fadeMs = 200;
    static constexpr qreal dim = 0.18;
};

class CaptureInAppOverlay : public QWidget
{
    Q_OBJECT
public:
    CaptureInAppOverlay(CaptureModel &model, UIState *ui, QWidget *parent = nullptr);
    CaptureSheet *sheet() const { return m_sheet; }

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void showEvent(QShowEvent *) override;

private:
    void follow(bool open);
    void place();
    CaptureModel &m_model;
    CaptureSheet *m_sheet;
};

// For the workspace's overlay layer (z 50, the whole pane column). Null without a capture model.
QWidget *makeCaptureInApp(parts::ScreenEnv &env, QWidget *parent);
// The shared model behind a capture port made by makeCapturePanel; null for other ports.
CaptureModel *captureModelOf(CapturePort *port);

} // namespace varno::capture
