#pragma once
// The tray popover's card, 320 wide: the now item (or the tour's picking prompt), today's
// thoughts, the active team's members and a waiting update. It only reads the store; every
// action is a callback of the item's controller. Store changes are coalesced into one
// rebuild per event-loop turn, and only a changed view model rebuilds the card.
#include "ui/menubar/PopoverModel.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;
class Store;

namespace varno::menubar {

class MenuPopoverView final : public QWidget
{
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> finish, memo, capture, getUpdate, openApp, resized;
    };

    MenuPopoverView(Store &store, std::optional<Pick> pick, Actions actions,
                    std::function<std::optional<QString>()> pendingVersion = {}, QWidget *parent = nullptr);

    const PopoverModel &model() const { return m_model; }
    bool moreCloud() const { return m_moreCloud; }
    void toggleMore();
    // Recomputes now (the store publishes through `changed`; tests and the update check call it).
    void rebuild();
    void scheduleRebuild();

protected:
    void mousePressEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

private:
    void build();
    void addNowCard(QVBoxLayout *col);
    void addPicking(QVBoxLayout *col);
    void addThoughts(QVBoxLayout *col);
    void addTeam(QVBoxLayout *col);
    void addUpdate(QVBoxLayout *col);

    Store &m_store;
    std::optional<Pick> m_pick;
    Actions m_actions;
    std::function<std::optional<QString>()> m_pending;
    PopoverModel m_model;
    bool m_built = false;
    bool m_moreCloud = false;
    bool m_queued = false;
    bool m_pressed = false;
    QWidget *m_body = nullptr;
};

} // namespace varno::menubar
