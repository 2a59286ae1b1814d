/*
 * Builds the folder menu with its delete question, the popover that brings cards into a folder,
 * and the sheet that orders, renames, adds and removes folders. Each one reads the store in its
 * sync(), which ends its constructor and must run again before a later change shows. Clicks do not
 * edit the state here: they set flags on UIState or go through a WorksIntents copy. The import
 * popover alone keeps state of its own, the ticked cards, and filters it against the listed ones
 * whenever it counts or imports.
 */
#include "ui/workspace/WorksPopovers.h"
#include "ui/parts/Hairline.h"

#include "app/UIState.h"
#include "model/Text.h"
#include "store/Store.h"
#include "ui/kit/PaintedList.h"
#include "ui/kit/PlainText.h"
#include "ui/kit/Shapes.h"
#include "ui/parts/Glyphs.h"
#include "ui/parts/MenuLines.h"
#include "ui/parts/NowBlocks.h"
#include "ui/parts/ScreenEnv.h"
#include "ui/parts/Tints.h"
#include "ui/theme/Controls.h"
#include "ui/theme/Theme.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace varno::workspace {

namespace {

struct MenuStyle {
    static constexpr int width = 220;
    static constexpr int pad = 6;
    static constexpr qreal questionSize = 12;
    static constexpr int questionLines = 7; // the name gives way past them
};

struct ImportStyle {
    static constexpr int width = 300;
    static constexpr int listMax = 320;
    static constexpr int rowH = 32;
    // The row painter insets a heading by the same 8 above and 2 below, leaving 15 for its text,
    // so the two have to change together.
    static constexpr int placeH = 8 + 15 + 2;
    static constexpr qreal placeSize = 10.5;
    static constexpr qreal textSize = 13;
    static constexpr int box = 14;
};

// The label belongs to `parent`, which deletes it.
parts::OneLine *plain(const QString &t, const QFont &f, const QColor &c, QWidget *parent)
{
    return new parts::OneLine(t, f, c, parent);
}

// A dark or accent button of these popovers: text on a rounded fill.
class FillButton : public parts::PlainButton
{
public:
    // Fill and ink are functions asked at every paint, so a colour that depends on the theme or on
    // the picks needs only a repaint to follow.
    FillButton(QString text, std::function<QColor()> fill, std::function<QColor()> ink, std::function<void()> action,
               QWidget *parent)
        : PlainButton(std::move(action), parent), m_fill(std::move(fill)), m_ink(std::move(ink))
    {
        setLabelText(text);
    }
    QSize sizeHint() const override
    {
        // The font must be the one paintEvent draws with, or the text outgrows its button. A text
        // 30.4 wide gives 54.4, rounded up to 55, so that no part of a pixel is lost.
        const QFontMetricsF fm(Font::sans(12, QFont::Medium));
        return QSize(int(std::ceil(fm.horizontalAdvance(labelText()) + 24)), 28);
    }
    void setText(const QString &t)
    {
        // An unchanged text skips the repaint as well. The import button can afford this: its
        // colours turn on whether the count is zero, and its label changes whenever the count
        // does.
        if (t == labelText())
            return;
        setLabelText(t);
        // The size hint follows the text, so the layout has to ask for it again.
        updateGeometry();
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(kit::Shapes::continuousRect(QRectF(rect()), 7), m_fill());
        p.setFont(Font::sans(12, QFont::Medium));
        p.setPen(m_ink());
        p.drawText(rect(), Qt::AlignCenter, labelText());
    }

private:
    std::function<QColor()> m_fill, m_ink;
};

// A 0.5 hairline with `space` above and below, 4 in from the sides.
class Rule : public QWidget
{
public:
    // Rounded up to leave room for the line itself: a space of 5 gives 10.5 and so 11, a space of
    // 6 gives 13.
    Rule(qreal space, QWidget *parent) : QWidget(parent), m_space(space) { setFixedHeight(int(std::ceil(2 * space + 0.5))); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        parts::fillHairline(p, QRectF(4, m_space, width() - 8, 0.5), parts::inkAt(0.08));
    }

private:
    qreal m_space;
};

} // namespace

// Lets a caller without a menu object take the same path as the menu's confirm button.
void deleteFolderFromMenu(parts::ScreenEnv &env, const QString &name)
{
    WorksIntents(*env.store, *env.ui).deleteFolderFromMenu(name);
}

// ---- folder menu

FolderMenu::FolderMenu(parts::ScreenEnv &env, QString name, QWidget *parent)
    : PopoverFrame(9, parent), m_env(env), m_intents(*env.store, *env.ui), m_name(std::move(name))
{
    setObjectName(QStringLiteral("folderMenu"));
    auto *body = new QWidget(this);
    body->setFixedWidth(MenuStyle::width);
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(MenuStyle::pad, MenuStyle::pad, MenuStyle::pad, MenuStyle::pad);
    v->setSpacing(0);

    m_lines = new QWidget(body);
    auto *lv = new QVBoxLayout(m_lines);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->setSpacing(0);
    // A copy for the callbacks below; the delayed delete must not read m_name, as the menu may be
    // gone by then.
    const QString folder = m_name;
    // The ask flag is cleared along with the menu, so the next menu opens on its lines and not on
    // a question left over. Setting pickFor then names the folder that is to take cards in.
    auto *import = new parts::FolderMenuLine(QStringLiteral("다른 폴더에서 가져오기"), QStringLiteral("plus"), [this, folder] {
        m_env.ui->setWorksMenu(false);
        m_env.ui->setWorksMenuAsk(false);
        m_env.ui->setPickFor(folder);
    }, m_lines);
    import->setObjectName(QStringLiteral("menuImport"));
    lv->addWidget(import);
    // The inbox is not a folder that can be deleted, so its menu has the import line alone.
    if (folder != kInboxName) {
        lv->addWidget(new Rule(5, m_lines));
        auto *del = new parts::FolderMenuLine(QStringLiteral("폴더 삭제"), QStringLiteral("trash"),
                                              [this] { m_env.ui->setWorksMenuAsk(true); }, m_lines);
        del->setObjectName(QStringLiteral("menuDelete"));
        lv->addWidget(del);
    }
    v->addWidget(m_lines);

    // The question is built up front as a second page over the same width; sync() shows one page
    // and hides the other.
    m_ask = new QWidget(body);
    auto *av = new QVBoxLayout(m_ask);
    av->setContentsMargins(0, 0, 0, 0);
    av->setSpacing(0);
    // Starts empty because the text depends on the card count, which sync() reads at the end of
    // this constructor.
    m_question = new parts::WrapText(QString(), Font::sans(MenuStyle::questionSize), T::body(), m_ask);
    m_question->setObjectName(QStringLiteral("deleteQuestion"));
    // A 1.5 line box: 0.33 × 12 between lines, half of it above and below.
    const qreal q = MenuStyle::questionSize;
    m_question->setLineBox(0.33 * q, 0.165 * q, 0.165 * q);
    auto *qbox = new QWidget(m_ask);
    auto *ql = new QVBoxLayout(qbox);
    ql->setContentsMargins(9, 8, 9, 4);
    ql->addWidget(m_question);
    av->addWidget(qbox);
    auto *buttons = new QWidget(m_ask);
    auto *bl = new QHBoxLayout(buttons);
    bl->setContentsMargins(9, 6, 3, 3);
    bl->setSpacing(10);
    bl->addStretch(1);
    // Drops the ask flag only, so the menu stays open and returns to its lines at the next sync().
    auto *cancel = new theme::HoverText(QStringLiteral("취소"), 12, T::dim2(), T::ink(), QFont::Normal, false, false,
                                        [this] { m_env.ui->setWorksMenuAsk(false); }, buttons);
    cancel->setObjectName(QStringLiteral("deleteCancel"));
    bl->addWidget(cancel);
    auto *ok = new FillButton(QStringLiteral("삭제"), [] { return T::ink(); }, [] { return T::window(); },
                              [this, folder] {
                                  // The menu goes away with the flags; run after this click returns,
                                  // from what outlives the menu.
                                  QTimer::singleShot(0, m_env.ui, [intents = m_intents, folder] {
                                      // The captured copy holds pointers to the store and the UI
                                      // state, not to the menu. With the UI state as the timer's
                                      // context object, the call is dropped if that object is
                                      // destroyed first.
                                      intents.deleteFolderFromMenu(folder);
                                  });
                              },
                              buttons);
    ok->setObjectName(QStringLiteral("deleteConfirm"));
    bl->addWidget(ok);
    av->addWidget(buttons);
    v->addWidget(m_ask);
    cardLayout()->addWidget(body);
    sync();
}

QString FolderMenu::question() const
{
    // Read back from the label, so it gives what the last sync() set and not a count made now.
    return m_question->text();
}

void FolderMenu::sync()
{
    // The count is read afresh on each call, so cards that come or go while the question is open
    // change its wording.
    const bool ask = m_env.ui->worksMenuAsk();
    // However long the name, the question keeps to a few lines and its buttons in view.
    m_question->setText(workspace::deleteQuestionLine(m_name, workspace::countOf(m_env.store->s(), m_name)),
                        MenuStyle::questionLines);
    m_lines->setVisible(!ask);
    m_ask->setVisible(ask);
    // The two pages differ in height and the question may wrap, so the frame is fitted after both
    // are set.
    adjustSize();
}

// ---- import popover

ImportPopover::ImportPopover(parts::ScreenEnv &env, QString folder, QWidget *parent)
    : PopoverFrame(11, parent), m_env(env), m_intents(*env.store, *env.ui), m_folder(std::move(folder))
{
    setObjectName(QStringLiteral("importPopover"));
    auto *body = new QWidget(this);
    body->setFixedWidth(ImportStyle::width);
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(6, 6, 6, 6);
    v->setSpacing(0);

    auto *head = new QWidget(body);
    auto *hl = new QHBoxLayout(head);
    hl->setContentsMargins(9, 6, 9, 4);
    hl->setSpacing(8);
    hl->addWidget(plain(QStringLiteral("기존 일 가져오기"), Font::sans(12, QFont::DemiBold), T::ink(), head), 0,
                  Qt::AlignBaseline);
    m_subtitle = plain(QString(), Font::sans(11), T::dim3(), head);
    // Passed as a named line rather than a plain string, so that a narrow head shortens the
    // folder's name and keeps the words around it.
    m_subtitle->setText(workspace::importSubtitleLine(m_folder));
    m_subtitle->setObjectName(QStringLiteral("importSubtitle"));
    hl->addWidget(m_subtitle, 1, Qt::AlignBaseline);
    v->addWidget(head);

    m_list = new kit::PaintedList(body);
    m_list->setObjectName(QStringLiteral("importList"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list height is capped in sync(), so longer content scrolls without a bar on show.
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->viewport()->setAutoFillBackground(false);
    // A row's key carries its meaning: kind 0 is "p:" plus a place name, which mid(2) takes off
    // again, and kind 1 is a card id without braces. Ticks and texts are looked up while painting,
    // so the rows themselves hold neither.
    m_list->setRowPainter([this](const kit::RowContext &c) {
        QPainter &p = *c.painter;
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(c.rect);
        if (c.row.kind == 0) {
            p.setFont(Font::sans(ImportStyle::placeSize));
            p.setPen(T::dim3());
            kit::PlainText::paint(&p, r.adjusted(9, 8, -9, -2), c.row.key.mid(2), Qt::AlignLeft | Qt::AlignVCenter);
            return;
        }
        if (c.hovered)
            p.fillPath(kit::Shapes::continuousRect(r, 7), parts::inkAt(0.045));
        const bool on = m_picks.contains(QUuid::fromString(c.row.key));
        // In a row 32 high the box runs from 9 to 23 both across and down.
        const QRectF box(r.left() + 9, r.center().y() - ImportStyle::box / 2.0, ImportStyle::box, ImportStyle::box);
        p.fillPath(kit::Shapes::continuousRect(box, 4), on ? T::accent() : T::window());
        if (!on) {
            p.setPen(QPen(parts::inkAt(0.3), 1.3));
            p.drawPath(kit::Shapes::insetStrokePath(box, 4, 1.3));
            p.setPen(Qt::NoPen);
        } else {
            parts::glyph::paintCheck(p, QRectF(box.center() - QPointF(4, 3), QSizeF(8, 6)), T::window(), 1.8);
        }
        const QString text = m_texts.value(c.row.key);
        p.setFont(Font::sans(ImportStyle::textSize));
        p.setPen(T::ink());
        // The text starts 9 after the box and stops 9 short of the row's end: in a row 288 wide it
        // starts at 32 and has 288 - 9 - 23 - 9 = 247.
        kit::PlainText::paint(&p, QRectF(box.right() + 9, r.top(), r.right() - 9 - box.right() - 9, r.height()), text);
    });
    // A place is a heading; a card a check box, checked while it is picked.
    m_list->accessibleRole = [](const kit::PaintedRow &r) { return r.kind == 0 ? QAccessible::Heading : QAccessible::CheckBox; };
    m_list->accessibleText = [this](const kit::PaintedRow &r) {
        return kit::PlainText::flatten(r.kind == 0 ? r.key.mid(2) : m_texts.value(r.key));
    };
    // Uses the same pick test as the painter, so what is read out agrees with the tick that is
    // drawn. Headings report no check state.
    m_list->accessibleState = [this](const kit::PaintedRow &r) {
        QAccessible::State s;
        s.checkable = r.kind == 1;
        s.checked = r.kind == 1 && m_picks.contains(QUuid::fromString(r.key));
        return s;
    };
    connect(m_list, &kit::PaintedList::clicked, this, [this](const QString &key) {
        const QUuid id = QUuid::fromString(key);
        // A heading's key starts with "p:" and does not parse as an id, so a click on it gives a
        // null id and ends here.
        if (!id.isNull())
            toggle(id);
    });
    v->addWidget(m_list);
    // Takes the list's place when no other folder holds cards; sync() switches between them.
    m_none = new QWidget(body);
    auto *nl = new QVBoxLayout(m_none);
    nl->setContentsMargins(9, 9, 9, 9);
    nl->addWidget(plain(QStringLiteral("가져올 일이 없어요"), Font::sans(12.5), T::dim2(), m_none));
    v->addWidget(m_none);
    v->addWidget(new Rule(6, body));

    auto *foot = new QWidget(body);
    auto *fl = new QHBoxLayout(foot);
    fl->setContentsMargins(9, 2, 3, 2);
    fl->setSpacing(10);
    fl->addStretch(1);
    // Leaves by clearing pickFor; no card is moved.
    auto *later = new theme::HoverText(QStringLiteral("나중에"), 12, T::dim2(), T::ink(), QFont::Normal, false, false,
                                       [this] { m_env.ui->setPickFor(std::nullopt); }, foot);
    later->setObjectName(QStringLiteral("importLater"));
    fl->addWidget(later);
    // With nothing to import the button is drawn without a fill, but it still takes clicks, so
    // runImport() has to check for an empty list itself. The label given here stands until sync()
    // sets the count.
    auto *button = new FillButton(workspace::importLabel(0), [this] { return live().isEmpty() ? QColor(Qt::transparent) : T::accent(); },
                                  [this] { return live().isEmpty() ? T::dim5() : T::window(); }, [this] { runImport(); }, foot);
    button->setObjectName(QStringLiteral("importButton"));
    m_button = button;
    fl->addWidget(button);
    v->addWidget(foot);
    cardLayout()->addWidget(body);
    sync();
}

// Judged against the sources of the last sync(), not against the store as it is now.
QList<QUuid> ImportPopover::live() const
{
    return workspace::livePicks(m_picks, m_sources);
}

QString ImportPopover::buttonText() const
{
    // The cast relies on the constructor having put a FillButton in m_button; sync() relies on the
    // same.
    return static_cast<parts::PlainButton *>(m_button)->labelText();
}

void ImportPopover::toggle(const QUuid &id)
{
    m_picks = workspace::togglePick(m_picks, id);
    sync();
}

void ImportPopover::runImport()
{
    // Only cards still listed move: a ticked card that went elsewhere (even to the trash) stays.
    const QList<QUuid> ids = live();
    // Reached when the button is clicked with nothing ticked, or when the ticked cards have all
    // left the list.
    if (ids.isEmpty())
        return;
    // The picks are cleared before the import, so a sync() that runs while cards move finds none
    // ticked. `ids` is a separate list and is not touched by this.
    m_picks.clear();
    m_intents.importCards(ids, m_folder);
}

// The sources are rebuilt first because the button's count at the end is taken against them.
// m_picks is not trimmed here: a ticked card that leaves the list stops counting, and if it
// returns it is ticked again.
void ImportPopover::sync()
{
    m_sources = workspace::importSources(m_env.store->s(), m_folder);
    std::vector<kit::PaintedRow> rows;
    m_texts.clear();
    for (const workspace::Source &s : m_sources) {
        rows.push_back(kit::PaintedRow{QStringLiteral("p:") + s.name, 0, ImportStyle::placeH, false});
        for (const Card &c : s.cards)
        {
            const QString key = c.id.toString(QUuid::WithoutBraces);
            m_texts.insert(key, c.text);
            rows.push_back(kit::PaintedRow{key, 1, ImportStyle::rowH, true});
        }
    }
    m_list->setItems(std::move(rows));
    // With headings of 25 and cards of 32, one place with five cards needs 185. Ten cards would
    // need 345 and are held to 320.
    m_list->setFixedHeight(qMin(ImportStyle::listMax, m_list->contentHeight()));
    m_list->setVisible(!m_sources.empty());
    m_none->setVisible(m_sources.empty());
    // Counts live(), not m_picks, so the number on the button is the number of cards an import
    // would pass on.
    static_cast<FillButton *>(m_button)->setText(workspace::importLabel(int(live().size())));
    // A toggle leaves the rows as they were and changes only the picks the painter reads, so the
    // repaint is asked for outright.
    m_list->viewport()->update();
    adjustSize();
}

// ---- folder order sheet

FolderOrderSheet::FolderOrderSheet(parts::ScreenEnv &env, QWidget *parent)
    : OrderSheet(Texts{QStringLiteral("폴더 순서"), QStringLiteral("끌어서 옮겨요 · 탭도 됩니다"), QStringLiteral("새 폴더"),
                       QStringLiteral("폴더 이름")},
                 parent),
      m_env(env), m_intents(*env.store, *env.ui)
{
    setObjectName(QStringLiteral("folderOrderSheet"));
    move = [this](const QString &a, const QString &b) { m_intents.moveFolder(a, b); };
    commit = [this] { commitNew(); };
    // The returned bool says whether the edit is settled: false goes with a reason shown through
    // refuse().
    rename = [this](const QString &from, const QString &typed) {
        // Pasted tabs and controls go, as in titles; what is left is the name.
        const QString to = Text::trimSpaces(Text::dropControls(typed));
        // An edit that leaves the name as it was is accepted at once, without asking the store to
        // rename a folder to itself.
        if (to == from)
            return true;
        if (!m_intents.renameFolder(from, to)) {
            refuse(refusalFor(to));
            return false;
        }
        return true;
    };
    // The entry keeps its own copy of the name, so it still refers to the right folder after the
    // rows are rebuilt.
    menu = [this](const QString &name) {
        return QList<MenuItem>{MenuItem{QStringLiteral("폴더 삭제"), [this, name] { m_intents.removeFolder(name); }, true}};
    };
    sync();
}

void FolderOrderSheet::sync()
{
    const AppState &s = m_env.store->s();
    QList<Row> rows;
    // Only folders are listed, in the stored order. The inbox has no row, so it cannot be moved,
    // renamed or deleted from here.
    for (const QString &n : s.folderOrder)
        rows << Row{n, workspace::countOf(s, n)};
    setRows(rows);
}

// The intents answer only yes or no, so the reason is worked out here afterwards, from the name
// and the folders present. Call it after a refusal: it has a sentence for any name that is not
// empty, even one the store would take.
QString FolderOrderSheet::refusalFor(const QString &name) const
{
    // An empty name, or one of nothing but spaces and controls once cleaned, is refused without a
    // sentence.
    if (name.isEmpty())
        return QString();
    for (const QString &n : m_env.store->s().folderOrder)
        if (Text::equivalent(n, name))
            return QStringLiteral("같은 이름의 폴더가 있어요");
    return QStringLiteral("폴더 이름으로 쓸 수 없어요");
}

void FolderOrderSheet::commitNew()
{
    // Controls are dropped before trimming; the other way round, a space behind a leading control
    // could survive at the start of the name.
    const QString name = Text::trimSpaces(Text::dropControls(addText()));
    // A refusal returns before the field is cleared, so the typed name stays there to be
    // corrected. Only a folder that was made empties the field and ends adding.
    if (!m_intents.addFolderFromSheet(name)) {
        refuse(refusalFor(name));
        return;
    }
    setAddText(QString());
    setAdding(false);
}

} // namespace varno::workspace
