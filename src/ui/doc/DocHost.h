#pragma once
// How a list pane hosts the document panel beside it: the panel opens for one subject, fades
// in, and the list gives up the panel's width over a reflow; closing reflows back and fades the
// panel out. The works list and the archive share it; the pane places the list and the panel
// from shown() in its own layout.
#include <QObject>
#include <QPointer>
#include <QUuid>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <optional>

namespace varno::doc {

class DocHost : public QObject
{
public:
    struct Options {
        int ms = 160;                    // the fade and the reflow
        bool freshPerSubject = false;    // another subject gets a new panel, never the old one updated
    };
    // `relayout` places the list and the panel from shown(); it runs on every reflow step.
    DocHost(QWidget *owner, Options options, std::function<void()> relayout);

    QWidget *panel() const { return m_panel; }
    std::optional<QUuid> subject() const { return m_for; }
    // The panel's share of its width, 0..1.
    qreal shown() const { return m_shown; }

    // Shows the panel for `id`: `make` builds one when there is none (or, fresh per subject,
    // when the subject changed), `retarget` points a kept panel at a new subject.
    void show(const QUuid &id, const std::function<QWidget *()> &make,
              const std::function<void(QWidget *)> &retarget = {});
    // Why the panel is to go: the person closed it (Escape, ✕, another row), or its item went
    // from outside (finished, trashed, deleted, undone). For the latter a panel being typed in
    // stays on the words with a notice and goes once the person leaves its editors.
    enum class Why { asked, itemGone };
    void hide(Why why = Why::asked);
    // The panel of an item that went has gone too, at once or once the person left its editors:
    // the host lets go of the item it was asked for, so what an open panel hides comes back.
    std::function<void()> onGone;
    // A hide waits for the person to leave the panel's editors.

private:
    void reflowTo(qreal target, bool show);
    void gone();
    void drop();

    QWidget *m_owner;
    Options m_opt;
    std::function<void()> m_relayout;
    QPointer<QWidget> m_panel;
    std::optional<QUuid> m_for;
    QVariantAnimation m_reflow;
    qreal m_shown = 0;
    bool m_hideWaits = false;
};

} // namespace varno::doc
