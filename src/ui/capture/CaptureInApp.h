#pragma once
// Quick capture inside the main window: a dim over all of the window's content, the sidebar
// too, whose click closes it (the typed line kept), and the capture sheet of the shared model hanging 72 below the top. Given a UIState it shows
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
    ~CaptureInAppOverlay() override;
    CaptureSheet *sheet() const { return m_sheet; }
    // While `ui` says the capture is open, the keyboard stays in the sheet: focus that moves to
    // a control under the dim (a pane that takes it as it appears) comes back to the input.
    // Items of the overlay layer above (the team flow's sheets) keep what they take.
    void keepKeyboardWhileOpen(UIState *ui);

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void showEvent(QShowEvent *) override;

private:
    void follow(bool open);
    void place();
    void onFocus(QWidget *now);
    void setAside();
    CaptureModel &m_model;
    CaptureSheet *m_sheet;
    QPointer<UIState> m_openWhile;
    QMetaObject::Connection m_focusWatch;
};

// For the workspace's overlay layer (z 50, over the whole workspace). Null without a capture model.
QWidget *makeCaptureInApp(parts::ScreenEnv &env, QWidget *parent);
// The shared model behind a capture port made by makeCapturePanel; null for other ports.
CaptureModel *captureModelOf(CapturePort *port);

} // namespace varno::capture
