/*
 * Builds the two bars that can head the pane column and fills them from a BarModel. The
 * constructors lay out the child widgets once and wire their buttons to the UIState; apply() then
 * pushes texts, visibility and the review count into those widgets, and paintEvent draws the
 * bottom hairline. The stored model serves later calls: the chrome compares a new model with it
 * and paints by it, and the pane bar reports its hint from it.
 */
#include "ui/workspace/WorkspaceBars.h"
#include "ui/parts/Hairline.h"

#include "app/UIState.h"
#include "platform/PlatformWords.h"
#include "ui/parts/NowBlocks.h"
#include "ui/parts/OpensCapture.h"
#include "ui/parts/PlainLabel.h"
#include "ui/parts/ScreenEnv.h"
#include "ui/parts/Type.h"
#include "ui/theme/Theme.h"
#include "ui/workspace/WorkspaceControls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace varno::workspace {

namespace {

struct Style {
    static constexpr int chromePad = 15;
    static constexpr int chromeGap = 8;
    static constexpr int chromeLead = 54;
    static constexpr int barPad = 28;
    static constexpr int barGap = 10;
};

// Labels start with an empty text. CollapsedChrome::apply() relies on this to tell that nothing
// has been applied yet.
QLabel *plainLabel(const QFont &font, const QColor &color, QWidget *parent)
{
    return parts::plainLabel(QString(), font, color, parent);
}

// Shared by the pane bar's title and the chrome's title on the now pane, so the two keep the same
// look.
QFont strongTitle()
{
    QFont f = Font::sans(12, QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, -0.06);
    return f;
}


// Sets a label's text only when it changed; one-line texts never wrap.
void setText(QLabel *l, const QString &t)
{
    if (l->text() != t)
        l->setText(t);
}

// The capture button's label: a dot and a short bar.
void paintCaptureMark(QPainter &p, const QRectF &r, const QColor &)
{
    // Dot 6, gap 2.5 and bar 9 make 17.5, so the mark starts 8.75 left of the centre. The bar's
    // offset of 8.5 below is the same 6 + 2.5; change them together or the mark goes off centre.
    const qreal w = 6 + 2.5 + 9;
    const qreal x = r.center().x() - w / 2;
    const qreal cy = r.center().y();
    p.setPen(Qt::NoPen);
    p.setBrush(T::dim1());
    p.drawEllipse(QRectF(x, cy - 3, 6, 6));
    p.drawRoundedRect(QRectF(x + 8.5, cy - 1.5, 9, 3), 1.5, 1.5);
}

} // namespace

// ---- collapsed chrome

CollapsedChrome::CollapsedChrome(parts::ScreenEnv &env, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("collapsedChrome"));
    setFixedHeight(kHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(Style::chromePad, 0, Style::chromePad, 0);
    row->setSpacing(Style::chromeGap);
    // Keeps 54 - 8 = 46 pixels free after the left margin, ahead of the expand button.
    row->addSpacing(Style::chromeLead - Style::chromeGap);
    // The button lambdas copy this pointer and not the reference to env, so it is the UIState that
    // must outlive the buttons.
    UIState *ui = env.ui;
    m_expand = new IconButton(QSize(24, 24), QStringLiteral("패널 펼치기"), [ui] { ui->setSidebarCollapsed(false); },
                              paintSidebarIcon, this);
    m_expand->setObjectName(QStringLiteral("sidebarExpand"));
    row->addWidget(m_expand);
    const QString help = platform::words::captureHelp();
    m_capture = new IconButton(QSize(28, 24), help, [ui] { ui->onOpenCapture(std::nullopt); }, paintCaptureMark, this);
    m_capture->setObjectName(QStringLiteral("chromeCapture"));
    m_capture->setProperty(parts::kOpensCapture, true);
    row->addWidget(m_capture);
    auto *texts = new QHBoxLayout();
    texts->setSpacing(Style::barGap);
    m_title = plainLabel(Font::sans(12), T::dim2(), this);
    m_title->setObjectName(QStringLiteral("chromeTitle"));
    m_stage = plainLabel(Font::sans(12), T::dim2(), this);
    m_stage->setObjectName(QStringLiteral("chromeStage"));
    m_date = plainLabel(parts::monoFont(11), T::dim2(), this);
    m_date->setObjectName(QStringLiteral("chromeDate"));
    texts->addWidget(m_title);
    texts->addWidget(m_stage);
    // Takes up the free width between stage and date, which holds the date at the right edge.
    texts->addStretch(1);
    texts->addWidget(m_date);
    row->addLayout(texts, 1);
}

QString CollapsedChrome::titleText() const { return m_title->text(); }
// isHidden() reads the label's own flag, so the text is reported even before the window is on
// screen, when isVisible() would still be false.
QString CollapsedChrome::stageText() const { return m_stage->isHidden() ? QString() : m_stage->text(); }
QString CollapsedChrome::dateText() const { return m_date->isHidden() ? QString() : m_date->text(); }

void CollapsedChrome::apply(const BarModel &m)
{
    // An empty title label means nothing was applied yet, so a first model gets through even if it
    // equals the default one. After that an equal model changes nothing.
    if (m == m_model && !m_title->text().isEmpty())
        return;
    // Must be worked out before m_model is overwritten, as it compares with the old value. The
    // empty title forces the font and colour to be set on the first call.
    const bool nowChanged = m.nowChrome != m_model.nowChrome || m_title->text().isEmpty();
    m_model = m;
    setText(m_title, m.title);
    if (nowChanged) {
        m_title->setFont(m.nowChrome ? strongTitle() : Font::sans(12));
        parts::setLabelColor(m_title, m.nowChrome ? T::ink() : T::dim2());
    }
    m_stage->setVisible(m.nowChrome);
    m_date->setVisible(m.nowChrome);
    setText(m_stage, m.stage);
    setText(m_date, m.date);
    update();
}

void CollapsedChrome::paintEvent(QPaintEvent *)
{
    if (!m_model.nowChrome)
        return;
    QPainter p(this);
    // A strip half a pixel high along the bottom edge: at height 46 it runs from 45.5 to 46.
    parts::fillHairline(p, QRectF(0, height() - 0.5, width(), 0.5), T::alpha(T::ink(), 0.08));
}

// ---- pane bar

PaneBar::PaneBar(parts::ScreenEnv &env, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("paneBar"));
    setFixedHeight(kHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(Style::barPad, 0, Style::barPad, 0);
    row->setSpacing(Style::barGap);
    m_title = plainLabel(strongTitle(), T::ink(), this);
    m_title->setObjectName(QStringLiteral("paneTitle"));
    // Holds the title at its size hint, so a narrow bar takes the width from the hint beside it.
    m_title->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // A long hint is cut, never the title.
    m_hint = new parts::OneLine(QString(), Font::sans(12), T::dim2(), this);
    m_hint->setObjectName(QStringLiteral("paneHint"));
    row->addWidget(m_title);
    row->addWidget(m_hint, 1);
    row->addStretch(0);
    UIState *ui = env.ui;
    m_pill = new ReviewPill(0, [ui] { ui->setPanel(SidePanel::review()); }, this);
    m_pill->setObjectName(QStringLiteral("reviewPill"));
    // Stays hidden until apply() brings a count above zero.
    m_pill->hide();
    row->addWidget(m_pill);
}

QString PaneBar::titleText() const { return m_title->text(); }
// Read from the model and not from the widget, so it is the whole hint even where the bar shows it
// cut.
QString PaneBar::hintText() const { return m_model.hint; }

void PaneBar::apply(const BarModel &m)
{
    m_model = m;
    setText(m_title, m.title);
    m_hint->setText(m.hint);
    m_pill->setCount(m.review);
    m_pill->setVisible(m.review > 0);
}

void PaneBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    parts::fillHairline(p, QRectF(0, height() - 0.5, width(), 0.5), T::alpha(T::ink(), 0.10));
}

} // namespace varno::workspace
