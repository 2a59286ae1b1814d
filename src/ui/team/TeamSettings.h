#pragma once

// The team settings popover: the team's name and description (stored as typed), its people,
// the invite code to copy, and leaving the team after a second, explicit step.
#include "ui/parts/PopoverChrome.h"

#include <QPointer>
#include <QUuid>

#include <functional>

class Store;
class QLabel;
class QVBoxLayout;
namespace varno::theme {
class HoverText;
}
namespace varno {
class UIState;
}
namespace varno::text {
class RuledField;
class NoteEditor;
} // namespace varno::text

namespace varno::teamui {

class TeamSettings : public parts::PopoverFrame
{
    Q_OBJECT
public:
    TeamSettings(Store &store, varno::UIState &ui, std::function<void()> close, QWidget *parent = nullptr);
    // Sends unsent team edits, then calls its argument; absent: leave at once.
    std::function<void(std::function<void()>)> flushBeforeLeave;
    void refresh();
    // Ends editing so a pending name or description is stored before the card goes.
    void settle();
    void copyCode();
    void leave();        // the first press asks
    void confirmLeave(); // the second one leaves
    bool asking() const { return m_asking; }
    bool copied() const { return m_copied; }
    int shadowTop() const { return parts::popoverShadowMargins().top(); }
    int shadowRight() const { return parts::popoverShadowMargins().right(); }
    text::RuledField *nameField() const { return m_name; }
    text::NoteEditor *descField() const { return m_desc; }
    QStringList memberNames() const; // as listed, mine first
    QString countText() const;

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void rebuildMembers();
    void setCopied(bool on);
    void rebuildFooter();

    Store &m_store;
    varno::UIState &m_ui;
    std::function<void()> m_close;
    QUuid m_team;
    text::RuledField *m_name = nullptr;
    QLabel *m_nameLimit = nullptr; // the name's limit, said once the name reaches it
    text::NoteEditor *m_desc = nullptr;
    QLabel *m_count = nullptr;
    QWidget *m_members = nullptr;
    QVBoxLayout *m_membersLayout = nullptr;
    QLabel *m_code = nullptr;
    QLabel *m_copyLabel = nullptr;
    QWidget *m_footer = nullptr;
    QList<QString> m_memberKey;
    // The stored texts each field last showed: a field still holding it has nothing unsaved.
    QString m_nameSeen;
    QString m_descSeen;
    bool m_filling = false; // the name field takes the stored name: nothing to store back
    bool m_copied = false;
    bool m_asking = false;
};

} // namespace varno::teamui
