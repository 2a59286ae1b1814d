#pragma once
// A panel whose subject changes by a step the person did not take (an assistant, the check-in
// card, undo, a team-mate, the tray) while they are at one of its editors keeps the item being
// typed in and follows later: when they leave the editors (the keyboard goes elsewhere, a press
// outside the panel, Escape) or ask (the notice's button). Nothing decides it on a clock: a
// pause in the typing is not leaving, and every key typed meanwhile lands in the kept item.
#include <QObject>
#include <QPointer>
#include <QUuid>
#include <functional>

class QWidget;

namespace varno::doc {

class FollowLater : public QObject
{
    Q_OBJECT
public:
    struct Hooks {
        // One of the panel's editors has its window's keyboard.
        std::function<bool()> keysHere;
        // A press on `w` is a press in the panel (its own popovers count as the panel).
        std::function<bool(const QWidget *w)> inside;
        // Turns the panel to its subject; `asked`: the person asked, with the notice.
        std::function<void(bool asked)> follow;
    };
    FollowLater(QWidget *panel, Hooks hooks);
    ~FollowLater() override;

    // The person is at an editor of the panel: it has the keyboard, and no press landed outside
    // the panel since they last typed in it, pressed in the panel or it took the keyboard.
    bool present() const;
    // Keeps the item until the person leaves or asks; once is enough.
    void hold();
    // Stops keeping it without following (the panel turned, or went, by itself).
    void drop();
    bool holding() const { return m_holding; }
    // The person asks to follow now.
    void ask();
    // The person is at one of the panel's editors again: a key typed into it, or it took the
    // keyboard.
    void arrived() { m_away = false; }
    // The person was at one of the panel's editors when they last pressed outside the panel.
    bool typingAtPress() const { return m_typingAtPress; }

    // What the notice says happened (the now item changed, the card was finished, trashed, ...).
    void setNotice(const QString &text) { m_notice = text; }
    QString notice() const { return m_notice; }
    // A panel whose item went from the store while the person is at its editors stays: `keeps`
    // says whether `owner` keeps the item with that id open. Hosts that would drop a panel for an
    // item no longer in the store ask keptOpen first.
    static void keepOpen(QObject *owner, std::function<bool(const QUuid &item)> keeps);
    static bool keptOpen(const QUuid &item);

    // The notice a holding panel shows: what happened, and a button to follow it. One capsule
    // where it fits `room` (what the panel has across), else its words wrap over the button:
    // every word of where the typing goes is on show.
    QWidget *makeNotice(int room);
    static QString noticeText();
    static QString followLabel();

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void leave();

    QWidget *m_panel;
    Hooks m_hooks;
    bool m_holding = false;
    bool m_away = false;
    bool m_leaving = false;
    // Left by a press outside: when what was pressed hands the keyboard back to the panel's
    // editor (the new now row's memo line does), the person asked for the new item's editor.
    bool m_pressedOut = false;
    bool m_typingAtPress = false;
    QString m_notice = noticeText();
};

} // namespace varno::doc
