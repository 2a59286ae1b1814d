#include "ui/doc/DocHost.h"

#include "ui/doc/DocPanel.h"
#include "ui/kit/Motion.h"

#include <QTimer>

namespace varno::doc {

DocHost::DocHost(QWidget *owner, Options options, std::function<void()> relayout)
    : QObject(owner), m_owner(owner), m_opt(options), m_relayout(std::move(relayout))
{
    m_reflow.setDuration(m_opt.ms);
    m_reflow.setEasingCurve(kit::Motion::standard());
    connect(&m_reflow, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_shown = v.toReal();
        m_relayout();
    });
    connect(&m_reflow, &QVariantAnimation::finished, this, [this] {
        if (m_shown <= 0)
            drop();
    });
}

void DocHost::show(const QUuid &id, const std::function<QWidget *()> &make,
                   const std::function<void(QWidget *)> &retarget)
{
    if (m_panel && m_for != id && m_opt.freshPerSubject) {
        m_panel->hide();
        m_panel->deleteLater();
        m_panel.clear();
    }
    m_hideWaits = false;
    if (!m_panel) {
        m_panel = make();
        m_for = id;
        if (auto *doc = qobject_cast<DocPanel *>(m_panel.data())) {
            // A hide that waited on the person's typing goes on once they leave the editors.
            doc->onFollow = [this] {
                if (!m_hideWaits)
                    return false;
                m_hideWaits = false;
                hide();
                gone();
                return true;
            };
        }
        m_relayout();
        kit::Motion::fadeIn(m_panel, m_opt.ms);
    } else if (m_for != id) {
        if (retarget)
            retarget(m_panel);
        m_for = id;
    }
    reflowTo(1.0, true);
}

void DocHost::hide(Why why)
{
    // The one place where a list pane's panel goes: an item that went from outside never takes
    // it from under an editor that has the keyboard.
    auto *doc = qobject_cast<DocPanel *>(m_panel.data());
    if (why == Why::itemGone && doc && m_shown > 0 && doc->holdForHost()) {
        m_hideWaits = true;
        return;
    }
    m_hideWaits = false;
    reflowTo(0.0, false);
    if (why == Why::itemGone)
        gone();
}

void DocHost::gone()
{
    // After the turn that hid it: the host's state changes outside the step that asked.
    if (onGone)
        QTimer::singleShot(0, this, [this] {
            if (onGone)
                onGone();
        });
}

void DocHost::reflowTo(qreal target, bool show)
{
    if (qFuzzyCompare(target + 1, m_shown + 1) && m_reflow.state() != QAbstractAnimation::Running) {
        if (!show)
            drop();
        return;
    }
    if (m_reflow.state() == QAbstractAnimation::Running && m_reflow.endValue().toReal() == target)
        return;
    m_reflow.stop();
    if (kit::Motion::reduceMotion()) {
        m_shown = target;
        m_relayout();
        if (!show)
            drop();
        return;
    }
    m_reflow.setStartValue(m_shown);
    m_reflow.setEndValue(target);
    m_reflow.start();
}

void DocHost::drop()
{
    if (!m_panel)
        return;
    QPointer<QWidget> gone = m_panel;
    m_panel.clear();
    m_for.reset();
    kit::Motion::fadeOut(gone, m_opt.ms, {}, [gone] {
        if (gone)
            gone->deleteLater();
    });
}

} // namespace varno::doc
