#pragma once
// The now pane: today's timeline under a thin toolbar, the document panel of whatever the
// navigation state names along the right edge, the picker next to the visible pick link, and the
// finish sequence with its short undo.
#include "ui/now/NowIntents.h"
#include "ui/now/NowModel.h"
#include "ui/now/PickPopover.h"
#include "ui/doc/DocPanel.h"
#include "ui/parts/ScreenEnv.h"

#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <optional>

class QScrollArea;

namespace varno::kit {
class Refresh;
}
namespace varno::parts {
class OneLine;
}

namespace varno::now {

class Timeline;

class NowView : public QWidget
{
    Q_OBJECT
public:
    NowView(Store &store, UIState &ui, QWidget *parent = nullptr);
    ~NowView() override;

    // Finishes the now item: the 0.42 s morph, then the store's finish at 0.62 s, then the undo
    // offer on the entry it wrote. A second call while finishing is ignored.
    // `drawn`: the item the press was drawn for (NowItem::key); nothing when another is under way.
    void finish(const std::optional<QString> &drawn = std::nullopt);
    // Runs a pending finish now (the pane leaves, or the application stops).
    void runFinish();
    void openPick();
    void startFromPick(const std::optional<Card> &card, const QString &folder, const QString &title);
    void ownStep(const std::function<void()> &step);
    void openNowDetail();
    // After a click on the now row's memo line: the open panel's memo takes the keys.
    void focusMemoSoon();
    // Brings the now row into sight once the pane is laid out.
    void revealNowRowSoon();
    // Once the view has settled, scrolls just enough to show the widget `which` picks whole.
    void revealSoon(std::function<QWidget *(Timeline *)> which);
    // Starts the scroll that brings the pick slot to the top, when the link needs it; true
    // while that scroll runs (the picker opens after it).
    bool scrollForPicker();
    // Recomputes everything from the store and the navigation state now.
    void refreshNow();

    bool finishing() const { return m_finishing; }
    std::optional<QUuid> undoID() const;
    bool pickRoom() const { return m_pickRoom; }
    qreal titleW() const { return m_titleW; }
    Timeline *timeline() const { return m_timeline; }
    doc::DocPanel *docPanel() const { return m_doc; }
    PickPopover *picker() const { return m_pick; }
    QWidget *toolbar() const { return m_toolbar; }
    std::optional<PopPlace> pickPlace() const { return m_place; }
    // The pane's actions for the document panel (tests run them directly).
    doc::DocActions docActions();

protected:
    void resizeEvent(QResizeEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    bool nowActionsInView() const;
    void refresh();
    void syncPanel();
    void syncPicker();
    // A picture of `w` fades out where it stood, sliding by `slide`, and takes no clicks.
    void fadeAwayPicture(QWidget *w, QPoint slide);
    void placePicker();
    void closePick();
    void giveBackKeyboard();
    void flashUndo(const QUuid &id);
    void storeFinish(bool detail, const QString &item);
    void undo(const HistoryItem &item);
    void layoutChildren();
    void releaseHooks();

    Store &m_store;
    UIState &m_ui;
    NowIntents m_intents;
    kit::Refresh *m_refresh;
    QWidget *m_toolbar;
    parts::OneLine *m_hint;
    parts::OneLine *m_date;
    QScrollArea *m_scroll;
    Timeline *m_timeline;
    QPointer<doc::DocPanel> m_doc;
    std::optional<DocChoice> m_docShown;
    QPointer<PickPopover> m_pick;
    QPointer<QWidget> m_pickFocusBefore; // had the keyboard when the picker was asked for
    std::optional<PopPlace> m_place;

    bool m_finishing = false;
    QVariantAnimation m_finishAnim;
    QTimer m_finishWork;
    std::function<void()> m_finishAction;
    std::optional<QUuid> m_undoID;
    qint64 m_undoToken = 0;
    bool m_pickRoom = false;
    qreal m_titleW = 0;
    std::optional<QDateTime> m_nowAt;
    bool m_pickWasOpen = false;
    bool m_pickScrolling = false;
    bool m_focusMemo = false; // the memo line was clicked: the panel's memo takes the keys
};

// The pane for the workspace's factory.
QWidget *makeNowPane(parts::ScreenEnv &env, QWidget *parent);

} // namespace varno::now
