#include "ui/workspace/WorkspaceView.h"

#include "app/UIState.h"
#include "model/Clock.h"
#include "store/Store.h"
#include "ui/kit/Motion.h"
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

namespace varno {

namespace {

struct Style {
    static constexpr int fabInset = 22;
    static constexpr int toastLift = 100;
    static constexpr int layerMs = 200;
    static constexpr int teamMs = 160;
    static constexpr int toastRise = 24;
    static constexpr qreal dividerOpacity = 0.12;
};

// What a pane shows until its screen is plugged in: its title, quietly.
QWidget *placeholder(Pane pane, QWidget *parent)
{
    auto *w = new QWidget(parent);
    w->setObjectName(QStringLiteral("panePlaceholder"));
    auto *col = new QVBoxLayout(w);
    auto *l = new QLabel(paneTitle(pane), w);
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignCenter);
    l->setFont(Font::sans(13));
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, T::dim3());
    l->setPalette(p);
    col->addWidget(l);
    return w;
}

// The toast's dark strip.
class ToastStrip final : public QLabel {
public:
    explicit ToastStrip(QWidget *parent) : QLabel(parent)
    {
        setObjectName(QStringLiteral("toast"));
        setTextFormat(Qt::PlainText);
        setFont(Font::sans(13));
        setContentsMargins(18, 12, 18, 12);
        QPalette p = palette();
        p.setColor(QPalette::WindowText, T::shell());
        setPalette(p);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *e) override
    {
        QPainter p(this);
        p.fillRect(rect(), T::alpha(QColor(0x10, 0x0F, 0x0C), 0.9));
        p.end();
        QLabel::paintEvent(e);
    }
};

// The hairline along the sidebar's trailing edge, drawn above the sidebar.
class Divider final : public QWidget {
public:
    explicit Divider(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(QRectF(width() - 0.5, 0, 0.5, height()), T::alpha(T::ink(), Style::dividerOpacity));
    }
};

} // namespace

WorkspaceView::WorkspaceView(ScreenEnv env, WorkspaceFactories factories, QWidget *parent)
    : QWidget(parent), m_env(env), m_factories(std::move(factories))
{
    setObjectName(QStringLiteral("workspace"));
    setMinimumSize(760, 560);

    m_sideColumn = new QWidget(this);
    m_sideColumn->setObjectName(QStringLiteral("sidebarColumn"));
    m_sidebar = new Sidebar(m_env, m_sideColumn);
    m_divider = new Divider(this);

    m_paneColumn = new QWidget(this);
    m_paneColumn->setObjectName(QStringLiteral("paneColumn"));
    m_paneColumn->installEventFilter(this);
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

    m_toast = new ToastStrip(this);
    m_toast->hide();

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
    connect(m_env.store, &Store::toastChanged, this, &WorkspaceView::syncToast);

    showPane(m_env.ui->pane());
    syncBars();
    syncLayers();
    syncToast();
    layoutColumns();
    scheduleDateTick();
}

WorkspaceView::~WorkspaceView() = default;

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
    case Layer::toast: return m_toast->isVisible() ? m_toast : nullptr;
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
    if (m_storeQueued)
        return;
    // A burst of writes in one turn costs one recomputation.
    m_storeQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_storeQueued = false;
            syncBars();
            syncLayers();
        },
        Qt::QueuedConnection);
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
    if (!w)
        w = placeholder(pane, m_paneHost);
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
                                [&store] { return int(store.staleCards().size()); }, Clock::now());
    m_chrome->setVisible(m.kind == BarModel::Kind::chrome);
    m_bar->setVisible(m.kind == BarModel::Kind::paneBar);
    if (m.kind == BarModel::Kind::chrome)
        m_chrome->apply(m);
    else if (m.kind == BarModel::Kind::paneBar)
        m_bar->apply(m);
}

void WorkspaceView::scheduleDateTick()
{
    // The chrome's date stays true through midnight without any store change.
    const QDateTime now = Clock::now();
    const qint64 ms = 60000 - (now.time().second() * 1000 + now.time().msec()) + 50;
    QTimer::singleShot(int(ms), this, [this] {
        syncBars();
        scheduleDateTick();
    });
}

QWidget *WorkspaceView::makeLayer(const ScreenFactory &f, int z, QWidget *parent)
{
    QWidget *w = f ? f(m_env, parent) : nullptr;
    if (w)
        w->setProperty("varnoLayerZ", z);
    return w;
}

void WorkspaceView::setLayer(QPointer<QWidget> &slot, bool shown, const std::function<QWidget *()> &make, int fadeMs)
{
    if (shown == !slot.isNull())
        return;
    if (shown) {
        slot = make();
        if (!slot)
            return;
        placeLayers();
        if (fadeMs > 0)
            kit::Motion::fadeIn(slot, fadeMs);
        else
            slot->show();
        restack();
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

    setLayer(m_sidePanel, ui.panel().has_value() && m_factories.sidePanel,
             [this] { return makeLayer(m_factories.sidePanel, Layer::sidePanel, m_paneColumn); }, Style::layerMs);

    bool card = false;
    if (const std::optional<TeamDocRef> ref = ui.teamDoc(); ref && (pane == Pane::team || pane == Pane::teamhome))
        card = store.teamCard(ref->team, ref->card).has_value();
    setLayer(m_teamCard, card && m_factories.teamCard,
             [this] { return makeLayer(m_factories.teamCard, Layer::teamCard, m_paneColumn); }, Style::teamMs);

    setLayer(m_teamFlow, ui.teamFlow().has_value() && m_factories.teamFlow,
             [this] { return makeLayer(m_factories.teamFlow, Layer::teamFlow, m_paneColumn); }, 0);

    setLayer(m_fab, showFab(fabInputs(store.s(), ui)),
             [this]() -> QWidget * {
                 auto *fab = new CaptureFab(m_paneColumn);
                 fab->setObjectName(QStringLiteral("captureFab"));
                 fab->setProperty("varnoLayerZ", Layer::fab);
                 UIState *state = m_env.ui;
                 fab->action = [state] { state->onOpenCapture(std::nullopt); };
                 return fab;
             },
             Style::layerMs);

    setLayer(m_capture, ui.captureOpen() && m_factories.capture,
             [this] { return makeLayer(m_factories.capture, Layer::capture, m_paneColumn); }, Style::layerMs);

    setLayer(m_tips, bool(m_factories.tips), [this] { return makeLayer(m_factories.tips, Layer::tips, this); }, 0);
    placeLayers();
}

void WorkspaceView::restack()
{
    // Layers over the pane column by their z; the toast and the tips above the whole window.
    const QWidget *order[] = {m_sidePanel, m_fab, m_teamCard, m_teamFlow, m_capture};
    for (const QWidget *w : order) {
        if (w)
            const_cast<QWidget *>(w)->raise();
    }
    m_toast->raise();
    if (m_tips)
        m_tips->raise();
}

void WorkspaceView::placeLayers()
{
    const QRect col = m_paneColumn->rect();
    const auto corner = [&col](QWidget *w) {
        const QSize hint = w->sizeHint();
        const int width = hint.width() > 0 ? qMin(hint.width(), col.width()) : col.width();
        const int height = hint.height() > 0 ? qMin(hint.height(), col.height()) : col.height();
        w->setGeometry(col.right() + 1 - width, 0, width, height);
    };
    if (m_sidePanel)
        corner(m_sidePanel);
    if (m_teamCard)
        corner(m_teamCard);
    if (m_teamFlow)
        m_teamFlow->setGeometry(col);
    if (m_capture)
        m_capture->setGeometry(col);
    if (m_fab) {
        // The circle sits 22 in from the column's bottom right corner.
        const QSize s = m_fab->size();
        const int margin = (s.width() - CaptureFab::kDiameter) / 2;
        m_fab->move(col.right() + 1 - Style::fabInset - CaptureFab::kDiameter - margin,
                    col.bottom() + 1 - Style::fabInset - CaptureFab::kDiameter - margin);
    }
    if (m_tips)
        m_tips->setGeometry(rect());
    if (m_toast->isVisible()) {
        m_toast->adjustSize();
        m_toast->move((width() - m_toast->width()) / 2, height() - Style::toastLift - m_toast->height());
    }
    restack();
}

void WorkspaceView::syncToast()
{
    const QString text = m_env.store->toast();
    if (text.isEmpty()) {
        if (m_toast->isVisible())
            kit::Motion::fadeOut(m_toast, Style::layerMs, QPoint(0, Style::toastRise));
        return;
    }
    m_toast->setText(QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    m_toast->adjustSize();
    m_toast->move((width() - m_toast->width()) / 2, height() - Style::toastLift - m_toast->height());
    if (!m_toast->isVisible())
        kit::Motion::fadeIn(m_toast, Style::layerMs, QPoint(0, Style::toastRise));
    restack();
}

bool WorkspaceView::eventFilter(QObject *o, QEvent *e)
{
    if (o == m_paneColumn && e->type() == QEvent::Resize)
        placeLayers();
    return QWidget::eventFilter(o, e);
}

void WorkspaceView::resizeEvent(QResizeEvent *)
{
    layoutColumns();
    placeLayers();
}

void WorkspaceView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), T::window());
}

} // namespace varno
