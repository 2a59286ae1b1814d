#pragma once
// What opens over the works list: the folder menu with its delete question, the import popover
// and the folder order sheet bound to the personal folders.
#include "ui/parts/OrderSheet.h"
#include "ui/parts/PopoverChrome.h"
#include "ui/parts/ScreenEnv.h"
#include "ui/workspace/WorksIntents.h"
#include "ui/workspace/WorksModel.h"

#include <QHash>
#include <QPointer>

namespace varno::parts {
class WrapText;
class OneLine;
} // namespace varno::parts
class QStackedLayout;

namespace varno::kit {
class PaintedList;
}

namespace varno::workspace {


// Deletes a folder from its menu: closes the menu, drops the segment, and reports what moved
// (nothing at all when the folder is already gone).
void deleteFolderFromMenu(parts::ScreenEnv &env, const QString &name);

class FolderMenu : public parts::PopoverFrame
{
    Q_OBJECT
public:
    FolderMenu(parts::ScreenEnv &env, QString name, QWidget *parent = nullptr);
    void sync(); // lines or the question, by worksMenuAsk
    QString name() const { return m_name; }
    QString question() const;

private:
    parts::ScreenEnv m_env; // a copy: the pane that made it may go first
    WorksIntents m_intents;
    QString m_name;
    QWidget *m_lines;
    QWidget *m_ask;
    parts::WrapText *m_question;
    bool m_asking = false;
};

class ImportPopover : public parts::PopoverFrame
{
    Q_OBJECT
public:
    ImportPopover(parts::ScreenEnv &env, QString folder, QWidget *parent = nullptr);
    void sync();
    QString folder() const { return m_folder; }
    QList<QUuid> picks() const { return m_picks; }
    void toggle(const QUuid &id);
    // The ticked cards still listed: what the button counts and moves.
    QList<QUuid> live() const;
    QString buttonText() const;
    void runImport();
    kit::PaintedList *list() const { return m_list; }

private:
    parts::ScreenEnv m_env; // a copy: the pane that made it may go first
    WorksIntents m_intents;
    QString m_folder;
    QList<QUuid> m_picks;
    std::vector<workspace::Source> m_sources;
    QHash<QString, QString> m_texts; // row key to card text
    parts::OneLine *m_subtitle;
    kit::PaintedList *m_list;
    QWidget *m_none;
    QWidget *m_button;
};

// The order sheet of the personal folders.
class FolderOrderSheet : public parts::OrderSheet
{
    Q_OBJECT
public:
    FolderOrderSheet(parts::ScreenEnv &env, QWidget *parent = nullptr);
    void sync();

private:
    void commitNew();
    // Why the store refused `name` (in use or reserved); empty for an empty name.
    QString refusalFor(const QString &name) const;
    parts::ScreenEnv m_env; // a copy: the pane that made it may go first
    WorksIntents m_intents;
};

} // namespace varno::workspace
