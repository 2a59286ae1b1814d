#pragma once
// The card near the top of the sidebar: the current item at a glance, leading to the now pane.
#include "ui/workspace/WorkspaceControls.h"
#include "ui/workspace/WorkspaceModel.h"

namespace varno::theme {
class PulseLayerView;
}

namespace varno::parts {
struct ScreenEnv;
}
namespace varno::workspace {


class SidebarNowCard final : public PressArea {
    Q_OBJECT
public:
    SidebarNowCard(parts::ScreenEnv &env, QWidget *parent = nullptr);
    void apply(const NowCardModel &m);
    const NowCardModel &model() const { return m_model; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    int heightFor(int width) const;
    QRectF dotRect() const;
    parts::ScreenEnv &m_env;
    NowCardModel m_model;
    theme::PulseLayerView *m_pulse;
};

} // namespace varno::workspace
