#pragma once
// The main window's content: the folding sidebar beside the pane column, the pane bar or the
// collapsed chrome above the pane, and the layers over the pane column.
#include "app/Navigation.h"
#include "ui/kit/OverlayLayer.h"
#include "ui/parts/ScreenEnv.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>

class QVariantAnimation;

namespace varno::kit {
class Refresh;
}
namespace varno::parts {
class ToastView;
}

namespace varno::workspace {

class Sidebar;
class CollapsedChrome;
class PaneBar;

// Builds one screen inside `parent`, reading what it needs from the environment.
using ScreenFactory = std::function<QWidget *(parts::ScreenEnv &, QWidget *parent)>;

// What the composition root plugs into the workspace. A pane without a factory shows a quiet
// placeholder; a layer without one is not drawn. The shortcuts pane is the workspace's own.
// Layers live in the window's overlay layer (env.overlay) and are made when their condition
// starts to hold and deleted when it ends; the side panel and the team card's panel sit at the
// top right of the pane column at their size hint, the capture overlay fills the workspace (the
// sidebar too) and the team flow the whole window.
struct WorkspaceFactories {
    std::map<Pane, ScreenFactory> panes;
    ScreenFactory sidePanel;   // while UIState::panel is set (Layer::sidePanel)
    ScreenFactory teamCard;    // while a team card's panel is open on a team pane (Layer::teamCard)
    ScreenFactory teamFlow;    // while UIState::teamFlow is set (Layer::teamFlow)
    ScreenFactory capture;     // the in-window capture overlay (Layer::capture)
    ScreenFactory tips;        // the tour's tips, made once, placing and showing themselves (Layer::tips)
};

// Stacking of the layers over the pane column: the overlay layer's levels (kit::OverlayLayer::Z,
// where they are named) under the names the workspace uses; the toast and the tips sit above all.
namespace Layer {
inline constexpr int sidePanel = kit::OverlayLayer::ZSidePanel;
inline constexpr int fab = kit::OverlayLayer::ZCaptureButton;
inline constexpr int teamCard = kit::OverlayLayer::ZTeamCard;
inline constexpr int teamFlow = kit::OverlayLayer::ZTeamFlow;
inline constexpr int capture = kit::OverlayLayer::ZInWindowCapture;
inline constexpr int toast = kit::OverlayLayer::ZToast;
inline constexpr int tips = kit::OverlayLayer::ZTips;
} // namespace Layer

class WorkspaceView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSidebarWidth = 212;
    static constexpr int kFoldMs = 260;

    WorkspaceView(parts::ScreenEnv env, WorkspaceFactories factories, QWidget *parent = nullptr);
    ~WorkspaceView() override;

    parts::ScreenEnv &env() { return m_env; }
    Pane shownPane() const { return m_shown; }
    QWidget *paneWidget() const { return m_pane; }
    Sidebar *sidebar() const { return m_sidebar; }
    // The sidebar column's current width (212 open, 0 folded, between while folding).
    int sidebarColumnWidth() const;
    QWidget *layer(int z) const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void onUi(int field);
    void onStore();
    void showPane(Pane pane);
    void foldTo(bool collapsed, bool animated);
    void layoutColumns();
    void syncBars();
    void syncLayers();
    QWidget *makeLayer(const ScreenFactory &f, int z);
    void setLayer(QPointer<QWidget> &slot, bool shown, const std::function<QWidget *()> &make, int z,
                  Qt::Alignment align, int fadeMs);

    parts::ScreenEnv m_env;
    WorkspaceFactories m_factories;
    Pane m_shown = Pane::now;
    bool m_hadTeam = false;
    qreal m_sideWidth = kSidebarWidth;

    QWidget *m_sideColumn = nullptr;
    QWidget *m_divider = nullptr;
    Sidebar *m_sidebar = nullptr;
    QWidget *m_paneColumn = nullptr;
    CollapsedChrome *m_chrome = nullptr;
    PaneBar *m_bar = nullptr;
    QWidget *m_paneHost = nullptr;
    QPointer<QWidget> m_pane;
    QVariantAnimation *m_fold = nullptr;

    QPointer<QWidget> m_sidePanel, m_teamCard, m_teamFlow, m_capture, m_fab, m_tips;
    parts::ToastView *m_toast = nullptr;
    kit::Refresh *m_refresh = nullptr;
};

} // namespace varno::workspace
