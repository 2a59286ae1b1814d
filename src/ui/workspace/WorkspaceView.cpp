#include "ui/workspace/WorkspaceView.h"
#include "ui/doc/FollowLater.h"
#include "ui/parts/Hairline.h"

#include "app/UIState.h"
#include "model/Clock.h"
#include "store/Store.h"
#include "ui/kit/AnchorRegistry.h"
#include "ui/kit/Motion.h"
#include "ui/kit/OutsideClick.h"
#include "ui/kit/OverlayLayer.h"
#include "ui/kit/Refresh.h"
#include "ui/kit/Ticker.h"
#include "ui/parts/Toast.h"
#include "ui/theme/Theme.h"
#include "ui/workspace/ShortcutsView.h"
#include "ui/workspace/Sidebar.h"
#include "ui/workspace/WorkspaceBars.h"
#include "ui/workspace/WorkspaceControls.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace varno::workspace {

namespace {

struct Style {
    static constexpr int layerMs = 200;
    static constexpr int teamMs = 160;
    static constexpr qreal dividerOpacity = 0.12;
};

// The layers come and go with the navigation state; the shell's keys close them, not the layer.
kit::OverlayLayer::Options layerOptions(int z)
{
    kit::OverlayLayer::Options o;
    o.z = z;
    // The "+" makes way for a popover that opens over it, rather than showing through it.
    o.stepsAside = z == kit::OverlayLayer::ZCaptureButton;
    return o;
}

// The hairline along the sidebar's trailing edge, drawn above the sidebar.
class Divider final : public QWidget {
public:
    explicit Divider(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        parts::fillHairline(p, QRectF(width() - 0.5, 0, 0.5, height()), T::alpha(T::ink(), Style::dividerOpacity));
    }
};

} // namespace

WorkspaceView::WorkspaceView(parts::ScreenEnv env, WorkspaceFactories factories, QWidget *parent)
    : QWidget(parent), m_env(env), m_factories(std::move(factories))
{
    setObjectName(QStringLiteral("workspace"));
    // The window holds the least size (760 × 560) for its frame; a menu bar inside it takes part
    // of the height, so the workspace asks only for the width.
    setMinimumSize(760, 0);

    // The window's overlay layer and anchor registry: made here unless the window has them.
    if (!m_env.overlay)
        m_env.overlay = kit::OverlayLayer::on(this);
    if (!m_env.anchors)
        m_env.anchors = kit::AnchorRegistry::of(this);
    if (!m_env.anchors)
        m_env.anchors = new kit::AnchorRegistry(window());

    m_sideColumn = new QWidget(this);
    m_sideColumn->setObjectName(QStringLiteral("sidebarColumn"));
    m_sidebar = new Sidebar(m_env, m_sideColumn);
    m_divider = new Divider(this);

    m_paneColumn = new QWidget(this);
    m_paneColumn->setObjectName(QStringLiteral("paneColumn"));
    auto *col = new QVBoxLayout(m_paneColumn);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    m_chrome = new CollapsedChrome(m_env, m_paneColumn);
    m_bar = new PaneBar(m_env, m_paneColumn);
    m_paneHost = new QWidget(m_paneColumn);
    m_paneHost->setObjectName(QStringLiteral("paneHost"));
    auto *host = new QVBoxLayout(m_paneHost);
    host->setContentsMargins(0, 0, 0, 0);
    col->addWidget(m_chrome);
    col->addWidget(m_bar);
    col->addWidget(m_paneHost, 1);

    m_toast = new parts::ToastView(m_env.overlay);
    m_toast->setObjectName(QStringLiteral("toast"));
    m_env.overlay->add(m_toast, layerOptions(kit::OverlayLayer::ZToast));
    // The band takes no presses, yet the layer's mask holds it: where only the band lies, the
    // layer would keep the press from the pane under it for as long as the toast is up.
    kit::passPressesBeneath(m_env.overlay);
    m_toast->bind(m_env.store);
    m_refresh = new kit::Refresh(this, [this] {
        syncBars();
        syncLayers();
    });

    m_fold = new QVariantAnimation(this);
    m_fold->setDuration(kFoldMs);
    m_fold->setEasingCurve(kit::Motion::standard());
    connect(m_fold, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_sideWidth = v.toReal();
        layoutColumns();
    });

    m_hadTeam = m_env.store->hasTeam();
    m_sideWidth = m_env.ui->sidebarCollapsed() ? 0 : kSidebarWidth;
    connect(m_env.ui, &UIState::changed, this, [this](UIState::Field f) { onUi(int(f)); });
    connect(m_env.store, &Store::changed, this, &WorkspaceView::onStore);

    showPane(m_env.ui->pane());
    syncBars();
    syncLayers();
    layoutColumns();
    // The chrome's date stays true through midnight and sleep without any store change.
    kit::Ticker *ticker = m_env.ticker ? m_env.ticker : &kit::Ticker::shared();
    m_env.ticker = ticker;
    connect(ticker, &kit::Ticker::tick, this, &WorkspaceView::syncBars);
}

WorkspaceView::~WorkspaceView()
{
    // The layers live in the window's overlay layer but read this view's environment: they go
    // with the view, not later with the window.
    for (QPointer<QWidget> *slot : {&m_sidePanel, &m_teamCard, &m_teamFlow, &m_capture, &m_fab, &m_tips})
        delete slot->data();
    delete m_toast;
}

int WorkspaceView::sidebarColumnWidth() const
{
    return m_sideColumn->isVisible() || !isVisible() ? qRound(m_sideWidth) : 0;
}

QWidget *WorkspaceView::layer(int z) const
{
    switch (z) {
    case Layer::sidePanel: return m_sidePanel;
    case Layer::fab: return m_fab;
    case Layer::teamCard: return m_teamCard;
    case Layer::teamFlow: return m_teamFlow;
    case Layer::capture: return m_capture;
    case Layer::toast: return m_toast->showing() ? m_toast : nullptr;
    case Layer::tips: return m_tips;
    }
    return nullptr;
}

void WorkspaceView::onUi(int field)
{
    using F = UIState::Field;
    switch (F(field)) {
    case F::pane:
        showPane(m_env.ui->pane());
        syncBars();
        syncLayers();
        break;
    case F::sidebarCollapsed:
        foldTo(m_env.ui->sidebarCollapsed(), true);
        syncBars();
        break;
    case F::openNote:
        syncBars();
        syncLayers();
        break;
    case F::captureOpen: case F::panel: case F::teamDoc: case F::teamFlow: case F::archiveDoc:
    case F::pastDoc: case F::cardDoc: case F::nowDetail:
        syncLayers();
        break;
    default:
        break;
    }
}

void WorkspaceView::onStore()
{
    // Losing the last team while a team pane is shown goes back to the now pane.
    const bool hasTeam = m_env.store->hasTeam();
    if (hasTeam != m_hadTeam) {
        m_hadTeam = hasTeam;
        if (!hasTeam && (m_env.ui->pane() == Pane::team || m_env.ui->pane() == Pane::teamhome)) {
            m_env.ui->go(Pane::now);
            m_env.ui->setNowDetail(false);
        }
    }
    // A burst of writes in one turn costs one recomputation.
    m_refresh->markDirty();
}

void WorkspaceView::showPane(Pane pane)
{
    if (m_pane && pane == m_shown)
        return;
    m_shown = pane;
    if (m_pane) {
        // The old pane may be the sender of the click that switched panes.
        m_pane->hide();
        m_pane->deleteLater();
    }
    QWidget *w = nullptr;
    const auto it = m_factories.panes.find(pane);
    if (it != m_factories.panes.end() && it->second)
        w = it->second(m_env, m_paneHost);
    else if (pane == Pane::shortcuts)
        w = new ShortcutsView(m_paneHost);
    if (!w) {
        // Only a workspace built with some screens left out (tests) has no factory for a pane.
        w = new QWidget(m_paneHost);
        w->setObjectName(QStringLiteral("panePlaceholder"));
    }
    w->setProperty("varnoPane", paneRaw(pane));
    m_paneHost->layout()->addWidget(w);
    w->show();
    m_pane = w;
}

void WorkspaceView::foldTo(bool collapsed, bool animated)
{
    const qreal target = collapsed ? 0 : kSidebarWidth;
    m_fold->stop();
    if (!collapsed)
        m_sideColumn->show();
    if (!animated || kit::Motion::reduceMotion() || !isVisible()) {
        m_sideWidth = target;
        layoutColumns();
        return;
    }
    m_fold->setStartValue(m_sideWidth);
    m_fold->setEndValue(target);
    m_fold->start();
}

void WorkspaceView::layoutColumns()
{
    const int w = qRound(m_sideWidth);
    const int h = height();
    m_sideColumn->setGeometry(0, 0, w, h);
    // Centred in its column and clipped by it, never slid.
    m_sidebar->setGeometry((w - kSidebarWidth) / 2, 0, kSidebarWidth, h);
    m_sideColumn->setVisible(w > 0);
    m_divider->setGeometry(w - 1, 0, 1, h);
    m_divider->setVisible(w > 0 && !m_env.ui->sidebarCollapsed());
    m_divider->raise();
    m_paneColumn->setGeometry(w, 0, qMax(0, width() - w), h);
}

void WorkspaceView::syncBars()
{
    const Pane pane = m_env.ui->pane();
    const bool noteOpen = m_env.ui->openNote().has_value();
    const Store &store = *m_env.store;
    const BarModel m = barModel(pane, m_env.ui->sidebarCollapsed(), store.s(), noteOpen,
                                [&store] { return int(store.staleCount(Clock::now())); }, Clock::now());
    const bool chrome = m.kind == BarModel::Kind::chrome;
    // The chrome fades in as the sidebar folds; the pane bar simply takes its place.
    if (chrome && m_chrome->isHidden() && isVisible())
        kit::Motion::fadeIn(m_chrome, kFoldMs);
    else
        m_chrome->setVisible(chrome);
    m_bar->setVisible(m.kind == BarModel::Kind::paneBar);
    if (m.kind == BarModel::Kind::chrome)
        m_chrome->apply(m);
    else if (m.kind == BarModel::Kind::paneBar)
        m_bar->apply(m);
}

QWidget *WorkspaceView::makeLayer(const ScreenFactory &f, int z)
{
    QWidget *w = f ? f(m_env, m_env.overlay) : nullptr;
    if (w)
        w->setProperty("varnoLayerZ", z);
    return w;
}

void WorkspaceView::setLayer(QPointer<QWidget> &slot, bool shown, const std::function<QWidget *()> &make, int z,
                             Qt::Alignment align, int fadeMs)
{
    if (shown == !slot.isNull())
        return;
    kit::OverlayLayer *overlay = m_env.overlay;
    if (shown) {
        QWidget *w = make();
        if (!w)
            return;
        slot = w;
        w->hide();
        overlay->add(w, layerOptions(z));
        QMargins margins;
        if (auto *fab = qobject_cast<CaptureFab *>(w)) {
            // The circle sits 22 in from the column's bottom right corner; the widget keeps
            // room around it for the shadow.
            const int room = (fab->sizeHint().width() - int(CaptureFab::diameter)) / 2;
            const int in = int(CaptureFab::inset) - room;
            margins = QMargins(0, 0, in, in);
        }
        // The team flow dims the whole window, the sidebar too, and centres its sheets in it. The
        // in-window capture dims all of the content, the sidebar too: a click anywhere beside its
        // card closes it, and none reaches a control under the dim.
        QWidget *area = m_paneColumn;
        if (z == kit::OverlayLayer::ZTeamFlow)
            area = nullptr;
        else if (z == kit::OverlayLayer::ZInWindowCapture)
            area = this;
        overlay->placeIn(w, area, align, margins);
        if (fadeMs > 0)
            kit::OverlayLayer::fadeIn(w, fadeMs);
        else
            w->show();
        return;
    }
    QPointer<QWidget> gone = slot;
    slot.clear();
    if (fadeMs > 0) {
        kit::Motion::fadeOut(gone, fadeMs, {}, [gone] {
            if (gone)
                gone->deleteLater();
        });
    } else {
        gone->hide();
        gone->deleteLater();
    }
}

void WorkspaceView::syncLayers()
{
    const UIState &ui = *m_env.ui;
    const Store &store = *m_env.store;
    const Pane pane = ui.pane();
    using Z = kit::OverlayLayer;
    const Qt::Alignment corner = Qt::AlignTop | Qt::AlignRight;

    setLayer(m_sidePanel, ui.panel().has_value() && m_factories.sidePanel,
             [this] { return makeLayer(m_factories.sidePanel, Z::ZSidePanel); }, Z::ZSidePanel, corner,
             Style::layerMs);

    bool card = false;
    if (const std::optional<TeamDocRef> ref = ui.teamDoc(); ref && (pane == Pane::team || pane == Pane::teamhome))
        card = store.teamCard(ref->team, ref->card).has_value() || doc::FollowLater::keptOpen(ref->card);
    setLayer(m_teamCard, card && m_factories.teamCard,
             [this] { return makeLayer(m_factories.teamCard, Z::ZTeamCard); }, Z::ZTeamCard, corner, Style::teamMs);

    setLayer(m_teamFlow, ui.teamFlow().has_value() && m_factories.teamFlow,
             [this] { return makeLayer(m_factories.teamFlow, Z::ZTeamFlow); }, Z::ZTeamFlow, {}, 0);

    setLayer(m_fab, showFab(fabInputs(store.s(), ui)),
             [this]() -> QWidget * {
                 UIState *state = m_env.ui;
                 auto *fab = new CaptureFab([state] { state->onOpenCapture(std::nullopt); });
                 fab->setObjectName(QStringLiteral("captureFab"));
                 fab->setProperty("varnoLayerZ", int(Z::ZCaptureButton));
                 return fab;
             },
             Z::ZCaptureButton, Qt::AlignBottom | Qt::AlignRight, Style::layerMs);

    setLayer(m_capture, ui.captureOpen() && m_factories.capture,
             [this] { return makeLayer(m_factories.capture, Z::ZInWindowCapture); }, Z::ZInWindowCapture, {},
             Style::layerMs);

    // The tour's tips place themselves by their anchors; the layer only stacks them on top.
    if (!m_tips && m_factories.tips) {
        m_tips = makeLayer(m_factories.tips, Z::ZTips);
        if (m_tips)
            m_env.overlay->add(m_tips, layerOptions(Z::ZTips));
    }
}

void WorkspaceView::resizeEvent(QResizeEvent *)
{
    layoutColumns();
}

void WorkspaceView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), T::window());
}

} // namespace varno::workspace
