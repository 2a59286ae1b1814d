#pragma once

// The popover listing a team's open cards by folder, to choose what to work on now. It only
// reports the chosen card; closing and starting it are the caller's.
#include "model/TeamRecords.h"
#include "ui/parts/PopoverChrome.h"
#include "ui/team/TeamModel.h"

#include <QHash>

#include <functional>
#include <optional>

class Store;
class QLabel;
namespace varno::kit {
class PaintedList;
struct RowContext;
} // namespace varno::kit

namespace varno::teamui {

class TeamNowPicker : public parts::PopoverFrame
{
    Q_OBJECT
public:
    TeamNowPicker(Store &store, const Team &team, std::optional<QUuid> current, std::function<void(QUuid)> onPick,
                  QWidget *parent = nullptr);
    void refresh(const Team &team);
    kit::PaintedList *list() const { return m_list; }
    QString title() const;
    const QList<PickGroup> &groups() const { return m_groups; }
    void pick(const QUuid &card) { if (m_onPick) m_onPick(card); }
    int shadowTop() const { return parts::popoverShadowMargins().top(); }
    int shadowLeft() const { return parts::popoverShadowMargins().left(); }

private:
    void paintRow(const kit::RowContext &c);

    // What a card row shows, made when the picker refreshes.
    struct Row {
        QString text;
        std::optional<kit::PlainText::NamedLine> note;
        bool now = false;
    };

    Store &m_store;
    std::optional<QUuid> m_current;
    std::function<void(QUuid)> m_onPick;
    QLabel *m_title = nullptr;
    QLabel *m_empty = nullptr;
    kit::PaintedList *m_list = nullptr;
    QList<PickGroup> m_groups;
    QHash<QString, Row> m_rows; // by row key
};

} // namespace varno::teamui
