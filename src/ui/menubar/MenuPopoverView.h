#pragma once
// The tray popover's card, 320 wide: the now item (or the tour's picking prompt), today's
// thoughts, the active team's members and a waiting update. It reads only the value it is
// given (the controller makes one per event-loop turn) and sends every action through its
// intents; only a changed value rebuilds the card.
#include "ui/menubar/PopoverIntents.h"
#include "ui/menubar/PopoverModel.h"

#include <QWidget>

class QVBoxLayout;

namespace varno::menubar {

class MenuPopoverView final : public QWidget
{
    Q_OBJECT
public:
    explicit MenuPopoverView(PopoverIntents intents, QWidget *parent = nullptr);

    // Shows `value`; the card is rebuilt only when its model or the photos differ.
    void setValue(PopoverValue value);
    const PopoverModel &model() const { return m_value.model; }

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

    PopoverIntents m_intents;
    PopoverValue m_value;
    bool m_built = false;
    bool m_pressed = false;
    QWidget *m_body = nullptr;
};

} // namespace varno::menubar
