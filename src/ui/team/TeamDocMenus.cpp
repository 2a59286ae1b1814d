// The team card panel's folder and assignee menus.
#include "ui/team/TeamDocPanel.h"
#include "ui/team/TeamDocButton.h"
#include "ui/kit/ItemAct.h"
#include "ui/kit/ScrollAnchor.h"
#include "app/UIState.h"
#include "model/Clock.h"
#include "store/Store.h"
#include "ui/doc/CaretFollow.h"
#include "ui/doc/FolderMenu.h"
#include "ui/doc/MergeClash.h"
#include "ui/kit/KeysRest.h"
#include "ui/kit/PlainText.h"
#include "ui/kit/Refresh.h"
#include "ui/kit/Ticker.h"
#include "ui/parts/ChromeButtons.h"
#include "ui/parts/Glyphs.h"
#include "ui/parts/MenuLines.h"
#include "ui/parts/PlainLabel.h"
#include "ui/parts/NowBlocks.h"
#include "ui/parts/Pills.h"
#include "ui/parts/PopoverChrome.h"
#include "ui/parts/TeamControls.h"
#include "ui/parts/Tints.h"
#include "ui/parts/Type.h"
#include "ui/team/TeamHomeView.h"
#include "ui/team/TeamPieces.h"
#include "ui/team/TeamStatusView.h"
#include "ui/text/MemoEditor.h"
#include "ui/text/MemoFocus.h"
#include "ui/text/TitleEditor.h"
#include "ui/theme/Controls.h"
#include "ui/theme/Theme.h"
#include <QApplication>
#include <QMouseEvent>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace varno::teamui {

namespace {
// The rows are 12 narrower, 208, to fit between the card's 6 px margins.
constexpr int kMenuWidth = 220;
} // namespace

using detail::PaintButton;

// Opens the menu, or closes the one already open. Without a shown card, or once its team or the
// card has left the store, nothing opens.
void TeamDocPanel::toggleFolderMenu()
{
    if (m_folderMenu) {
        closeFolderMenu();
        return;
    }
    if (!m_ref)
        return;
    const std::optional<Team> team = m_store.team(m_ref->team);
    const std::optional<Store::TeamCardRef> found = m_store.teamCard(m_ref->team, m_ref->card);
    if (!team || !found)
        return;
    QList<doc::FolderMenu::Row> rows;
    // The full name goes in beside its shortened one-line form, since moveTo compares and moves by
    // the full name. The last flag marks the folder the card is in now.
    for (const TeamFolder &f : team->folders)
        rows.append({f.name, oneLine(f.name, kFolderNameMax), false, false, f.name == found->folder});
    auto *menu = new doc::FolderMenu(u"팀 폴더"_s, rows, [this](const QString &name) { chooseFolder(name); });
    menu->setObjectName(u"teamFolderMenu"_s);
    // Set before open, as the close callback handed over there works through this pointer.
    m_folderMenu = menu;
    // Under the folder name, in the window's overlay layer above the panel and its footer.
    menu->open(m_folderButton, QPoint(-8, 24), [this] { closeFolderMenu(); });
    // Redraws the folder button, whose caret and accessible state tell whether the menu is open.
    refreshNow();
}

// Choosing the folder the card is already in just closes the menu, as moveTo ignores it.
void TeamDocPanel::chooseFolder(const QString &name)
{
    if (m_ref)
        m_intents.moveTo(*m_ref, name);
    closeFolderMenu();
}

void TeamDocPanel::closeFolderMenu()
{
    if (auto *menu = qobject_cast<doc::FolderMenu *>(m_folderMenu.data()))
        menu->dismiss();
    // Cleared here whether or not dismiss has deleted the menu yet, so the refresh that follows
    // draws the button as closed.
    m_folderMenu = nullptr;
    refreshNow();
}

void TeamDocPanel::toggleAssign()
{
    if (m_assignMenu) {
        // The guarded pointer turns null with the deletion, which is how refreshNow sees that the
        // menu is gone.
        delete m_assignMenu;
        refreshNow();
        return;
    }
    // A finished card keeps its assignee; its row is drawn without a caret to match. m_done and
    // m_doer date from the last refresh.
    if (!m_ref || m_done)
        return;
    const std::optional<Store::TeamCardRef> found = m_store.teamCard(m_ref->team, m_ref->card);
    if (!found)
        return;
    // Taken once, at opening: the check marks don't follow a change of assignee made elsewhere
    // while the menu stays open.
    const AssignLine a = assignLine(m_store, found->card, m_doer, Clock::now());
    auto *menu = new parts::PopoverFrame(9);
    menu->setObjectName(u"assignPicker"_s);
    auto *card = new QWidget;
    card->setFixedWidth(kMenuWidth);
    auto *v = new QVBoxLayout(card);
    v->setContentsMargins(6, 6, 6, 6);
    v->setSpacing(0);
    int i = 0;
    for (const Person &person : people(m_store, m_ref->team)) {
        const QString name = person.name;
        const bool me = person.me;
        const bool check = pickChecked(a, person);
        const QString initial = initialOf(name);
        const QImage photo = m_store.photo(name, m_ref->team, person.userID);
        const std::optional<QUuid> id = person.userID;
        // Both callbacks run long after this loop, so they hold copies of the person's name, id
        // and photo.
        auto *row = new PaintButton(QSize(kMenuWidth - 12, 34), [this, name, id] { assignTo(name, id); },
                                    [=](QPainter &p, const QRectF &r, bool h) {
                                        // The checked person's row keeps its tint without the
                                        // pointer on it.
                                        if (h || check) {
                                            p.setPen(Qt::NoPen);
                                            p.setBrush(parts::inkAt(0.05));
                                            p.drawRoundedRect(r, 6, 6);
                                        }
                                        paintFace(p, QRectF(9, r.center().y() - 11, 22, 22), initial,
                                                  Font::sans(10, QFont::DemiBold), me ? QColor(Qt::white) : T::sub(),
                                                  me ? T::accent() : T::hover(), photo);
                                        p.setFont(Font::sans(13));
                                        p.setPen(T::ink());
                                        // In a row 208 wide the name gets 40 to 180, after the
                                        // face, and the check mark 184 to 199, so a long name
                                        // never runs under it.
                                        kit::PlainText::paint(&p, QRectF(40, 0, r.width() - 40 - 28, r.height()),
                                                              oneLine(name, kPersonNameMax));
                                        if (check) {
                                            p.setFont(Font::sans(11));
                                            p.setPen(T::accent());
                                            p.drawText(QRectF(r.width() - 24, 0, 15, r.height()),
                                                       Qt::AlignRight | Qt::AlignVCenter, u"✓"_s);
                                        }
                                    });
        row->setObjectName(u"person"_s + QString::number(i++));
        // The row is only painted, so its name has to be given to assistive technology separately.
        row->setAccessibleName(oneLine(name, kPersonNameMax));
        v->addWidget(row);
    }
    // Passing no name is what takes the assignee off.
    auto *none = new PaintButton(QSize(kMenuWidth - 12, 32), [this] { assignTo(std::nullopt); },
                                 [](QPainter &p, const QRectF &r, bool h) {
                                     p.fillRect(QRectF(0, 0, r.width(), 0.5), parts::inkAt(0.08));
                                     p.setFont(Font::sans(12.5));
                                     p.setPen(h ? T::ink() : T::dim2());
                                     p.drawText(r.adjusted(9, 0, -9, 0), Qt::AlignLeft | Qt::AlignVCenter, u"담당자 없애기"_s);
                                 });
    none->setObjectName(u"unassign"_s);
    none->setLabelText(u"담당자 없애기"_s);
    v->addSpacing(2);
    v->addWidget(none);
    menu->cardLayout()->addWidget(card);
    m_assignMenu = menu;
    // The assignee row is 26 high, so 30 - 26 leaves a gap of 4 below it. The shadow's margins are
    // taken off so that the visible card lines up, not the edge of its shadow.
    openPopover(menu, m_assignRow, kit::OverlayLayer::Edge::Below, kit::OverlayLayer::Align::Start,
                QPoint(-8 - parts::popoverShadowMargins().left(), 30 - 26 - parts::popoverShadowMargins().top()),
                [this] { delete m_assignMenu; refreshNow(); });
    refreshNow();
}

void TeamDocPanel::assignTo(const std::optional<QString> &name, const std::optional<QUuid> &userID)
{
    // Before the delete: userID can refer to the copy held by the pressed row, which goes with the
    // menu.
    if (m_ref)
        m_intents.assign(*m_ref, name, userID);
    delete m_assignMenu;
    refreshNow();
}

// Worked out afresh from the store, with the doer looked up again, so it doesn't wait for a
// refresh. It is the whole text, not the one shortened to the panel's width.
QString TeamDocPanel::assignText() const
{
    if (!m_ref)
        return {};
    const std::optional<Store::TeamCardRef> found = m_store.teamCard(m_ref->team, m_ref->card);
    return found ? assignLine(m_store, found->card, panelDoer(m_store, found->card), Clock::now()).text
                 : QString();
}

QString TeamDocPanel::badgeText() const
{
    // isVisibleTo asks whether the badge would show if the panel did, so the text can be read
    // while the panel itself is hidden.
    return m_badge->isVisibleTo(this) ? m_badge->text() : QString();
}

} // namespace varno::teamui
