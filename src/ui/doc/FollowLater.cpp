#include "ui/doc/FollowLater.h"

#include "ui/doc/DocPanelViews.h"
#include "ui/kit/OverlayLayer.h"
#include "ui/parts/PopoverChrome.h"
#include "ui/parts/Pills.h"
#include "ui/parts/TextLabels.h"
#include "ui/text/MemoEditor.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QBoxLayout>
#include <QMouseEvent>
#include <QTimer>
#include <QWindow>

#include <vector>

namespace varno::doc {

FollowLater::FollowLater(QWidget *panel, Hooks hooks) : QObject(panel), m_panel(panel), m_hooks(std::move(hooks))
{
    // Every press in the application: one outside the panel is the person leaving its editors,
    // even where the keyboard stays with them (a press on a row, a button, the window's blank).
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this] {
        // The window losing its activation keeps its focus widget: that is not leaving.
        if (m_holding && !m_hooks.keysHere())
            leave();
    });
}

FollowLater::~FollowLater()
{
    qApp->removeEventFilter(this);
}

bool FollowLater::present() const
{
    return !m_away && m_hooks.keysHere();
}

void FollowLater::hold()
{
    if (m_holding)
        return;
    m_holding = true;
    kit::EscapeHold how;
    how.tag = this;
    kit::OverlayLayer::holdEscape(m_panel, [this] {
        // Escape leaves the editor: the keyboard rests with the panel, which then follows.
        if (m_hooks.keysHere())
            m_panel->setFocus(Qt::OtherFocusReason);
        leave();
    }, how);
}

void FollowLater::drop()
{
    if (!m_holding)
        return;
    m_holding = false;
    kit::OverlayLayer::releaseEscape(m_panel, this);
}

void FollowLater::ask()
{
    if (!m_holding)
        return;
    drop();
    m_hooks.follow(true);
}

void FollowLater::leave()
{
    // After the press or the focus change that left, never inside it: following rebuilds the
    // editors the event may still be on its way to.
    if (!m_holding || m_leaving)
        return;
    m_leaving = true;
    QTimer::singleShot(0, this, [this] {
        m_leaving = false;
        // The press went to something that gave the keyboard to the panel's editor again (it
        // took it anew after the press): what the person pressed is that editor of the item the
        // panel turns to, so the turn is theirs and the keys go along.
        const bool handedBack = m_pressedOut && !m_away && m_hooks.keysHere();
        m_pressedOut = false;
        if (!m_holding)
            return;
        drop();
        m_hooks.follow(handedBack);
    });
}

bool FollowLater::eventFilter(QObject *o, QEvent *e)
{
    const bool press = e->type() == QEvent::MouseButtonPress;
    if ((!press && e->type() != QEvent::MouseButtonRelease) || !qobject_cast<QWindow *>(o))
        return false;
    // Let go once the press outside is done: what it pressed has acted by then (opened its
    // item, handed the keyboard on), so the turn is read as the person's own where it was.
    if (!press) {
        if (m_pressedOut && m_holding && o == (m_panel->window() ? m_panel->window()->windowHandle() : nullptr))
            leave();
        // Read by what the press acts on, as it is let go; stale after that.
        if (m_typingAtPress)
            QTimer::singleShot(0, this, [this] { m_typingAtPress = false; });
        return false;
    }
    // Seen once per press, at the window the system gave it to. A press in another of the
    // application's windows (the check-in card, a toast) answers that window: the keyboard stays
    // with the editor, and the person has not left it.
    const QWidget *home = m_panel->window();
    if (!home || o != home->windowHandle())
        return false;
    const auto *me = static_cast<QMouseEvent *>(e);
    const QWidget *target = QApplication::widgetAt(me->globalPosition().toPoint());
    const bool in = target && (target == m_panel || m_panel->isAncestorOf(target) || m_hooks.inside(target));
    m_typingAtPress = !in && present();
    m_away = !in;
    m_pressedOut = m_away && m_holding;
    return false;
}

namespace {
struct Keeper {
    QPointer<QObject> owner;
    std::function<bool(const QUuid &)> keeps;
};
std::vector<Keeper> &keepers()
{
    static std::vector<Keeper> all;
    return all;
}
} // namespace

void FollowLater::keepOpen(QObject *owner, std::function<bool(const QUuid &)> keeps)
{
    std::vector<Keeper> &all = keepers();
    std::erase_if(all, [](const Keeper &k) { return !k.owner; });
    all.push_back({owner, std::move(keeps)});
}

bool FollowLater::keptOpen(const QUuid &item)
{
    for (const Keeper &k : keepers())
        if (k.owner && k.keeps(item))
            return true;
    return false;
}

QString FollowLater::noticeText()
{
    return QStringLiteral("지금 하는 일이 바뀌었어요");
}

QString FollowLater::followLabel()
{
    return QStringLiteral("바뀐 일 보기");
}

QWidget *FollowLater::makeNotice(int room)
{
    auto *pill = new text::FloatPill;
    pill->setObjectName(QStringLiteral("followNotice"));
    auto *line = new parts::OneLine(m_notice, Font::sans(13), T::sub());
    line->setContentsMargins(14, 0, 10, 0);
    pill->row()->addWidget(line);
    auto *go = new parts::PillStart(followLabel(), false, false, [this] { ask(); });
    pill->row()->addWidget(go);
    if (docviews::drawnWidth(pill) <= room)
        return pill;
    // Too long for one line in this panel: the words wrap, centred, over the button.
    go->setParent(nullptr);
    delete pill;
    const docviews::QuestionCard q = docviews::questionCard(m_notice, qMax(120, room - 2 * docviews::questionPad));
    q.card->setObjectName(QStringLiteral("followNotice"));
    q.column->addWidget(go, 0, Qt::AlignHCenter);
    return q.card;
}

} // namespace varno::doc
