#include "ui/doc/DocPanel.h"
#include "ui/kit/ItemAct.h"
#include "ui/kit/ScrollAnchor.h"
#include "ui/doc/DocPanelViews.h"

#include "model/Clock.h"
#include "ui/doc/CaretFollow.h"
#include "ui/doc/FolderMenu.h"
#include "ui/doc/MergeClash.h"
#include "ui/kit/KeysRest.h"
#include "ui/kit/AnchorRegistry.h"
#include "ui/kit/Motion.h"
#include "ui/kit/OverlayLayer.h"
#include "ui/kit/Refresh.h"
#include "ui/kit/Shapes.h"
#include "ui/parts/ChromeButtons.h"
#include "ui/parts/HoverOpacity.h"
#include "ui/parts/MenuLines.h"
#include "ui/parts/NowBlocks.h"
#include "ui/parts/Pills.h"
#include "ui/parts/PopoverChrome.h"
#include "ui/parts/Tints.h"
#include "ui/parts/Type.h"
#include "ui/text/MemoEditor.h"
#include "ui/text/MemoFocus.h"
#include "ui/text/TitleEditor.h"
#include "ui/theme/Controls.h"
#include "ui/theme/Theme.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBoxLayout>
#include <QHideEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>

namespace varno::doc {

using docviews::FolderButton;
using docviews::FolderLabel;
using docviews::paintThreeDots;
using docviews::RedoPill;
using docviews::WhenLine;
using docviews::drawnWidth;
using docviews::shadowRoom;

namespace {
constexpr struct {
    QMargins padding{28, 18, 28, 96};
    int titleGap = 14, whenGap = 7, memoGap = 22;
    qreal titleSize = 22, titleLine = 1.25;
    int memoMin = 260;
    int barBottom = 20, pillOverRedo = 72;
    int buttonSide = 26;
    int menuW = 220, moreW = 180;
    QPoint folderMenuOffset{-8, 24};
    QPoint moreMenuOffset{0, 30};
    qreal dotGrid = 16;
} kStyle;

const QString kDonePlaceholder = QStringLiteral("이 일에 적어둔 것이 없습니다. 누르면 남길 수 있어요.");
const QString kPlaceholder = QStringLiteral("메모를 남겨두세요. 다시 열었을 때 바로 이어갈 수 있게.");

// What the title and the memo look like in a state: a finished item is drawn quieter.
QColor titleColor(DocShown::Kind k)
{
    return k == DocShown::Kind::done ? T::body() : T::ink();
}
const QString &placeholderFor(DocShown::Kind k)
{
    return k == DocShown::Kind::done ? kDonePlaceholder : kPlaceholder;
}

} // namespace

DocPanel::DocPanel(Store &store, DocActions actions, QWidget *parent)
    : QWidget(parent), m_store(store), m_intents(store, std::move(actions)), m_saveTimer(new QTimer(this)),
      m_editors(this, false)
{
    setObjectName(QStringLiteral("docPanel"));
    m_saveTimer->setSingleShot(true);
    m_saveTimer->setInterval(kSavedDelayMs);
    m_follow = new FollowLater(this, {[this] { return m_editors.typing(); },
                                      [this](const QWidget *w) {
                                          // The panel's menus lie in the window's overlay layer.
                                          for (const QWidget *menu : {static_cast<QWidget *>(m_folderMenuWidget),
                                                                      m_moreWidget.data()})
                                              if (menu && (menu == w || menu->isAncestorOf(w)))
                                                  return true;
                                          return false;
                                      },
                                      [this](bool asked) { follow(asked); }});
    connect(m_saveTimer, &QTimer::timeout, this, [this] {
        // Shown only once a write that holds the edit has reached the disk.
        if (m_store.savesBlocked())
            return;
        const quint64 gen = m_saveGen;
        QPointer<DocPanel> self(this);
        m_store.saveNow([self, gen](bool written) {
            QMetaObject::invokeMethod(
                qApp,
                [self, gen, written] {
                    if (self && written && gen == self->m_saveGen && !self->m_store.savesBlocked())
                        self->setSaved(true);
                },
                Qt::QueuedConnection);
        });
    });

    m_scroll = new kit::ScrollArea(this);
    kit::takesNoKeys(m_scroll);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_content = new QWidget;
    m_content->setAutoFillBackground(false);
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(kStyle.padding);
    m_column->setSpacing(0);
    m_top = new QWidget;
    new QHBoxLayout(m_top);
    m_top->layout()->setContentsMargins(0, 0, 0, 0);
    static_cast<QHBoxLayout *>(m_top->layout())->setSpacing(6);
    m_column->addWidget(m_top);
    m_column->addSpacing(kStyle.titleGap);
    m_column->addSpacing(kStyle.whenGap); // the title goes between, see rebuildEditors
    m_when = new WhenLine;
    m_column->addWidget(m_when);
    m_column->addSpacing(kStyle.memoGap);
    m_column->addStretch(1);
    m_scroll->setWidget(m_content);
    m_content->setAutoFillBackground(false); // the scroll area paints it otherwise
    m_caretFollow = new CaretFollow(
        this, m_scroll,
        [this] { return m_editors.memo() ? m_editors.memo()->editor()->view() : nullptr; },
        [this] { return m_barWidget.data(); });

    // A burst of store changes in one turn is read once.
    m_refresh = new kit::Refresh(this, [this] { refresh(); });
    connect(&m_store, &Store::changed, m_refresh, &kit::Refresh::markDirty);
    connect(&text::MemoFocus::shared(), &text::MemoFocus::activeChanged, this, [this] {
        rebuildBar();
        m_caretFollow->soon(); // the format pill now covers the bottom
    });
}

DocPanel::~DocPanel()
{
    // The editors are deleted after this body and may commit on their way out: the store's
    // change must not reach a panel that is half gone.
    disconnect(&m_store, nullptr, this, nullptr);
    disconnect(&m_store, nullptr, m_refresh, nullptr);
    disconnect(&text::MemoFocus::shared(), nullptr, this, nullptr);
    // Its hooks read the editors, which go before the panel's children do.
    delete m_follow;
    m_follow = nullptr;
    m_editors.release();
    if (m_escapeWatch)
        kit::OverlayLayer::releaseEscape(this);
    // The menus lie in the window's overlay layer, not in the panel: they go with it.
    delete m_folderMenuWidget;
    delete m_moreWidget;
}

bool DocPanel::holdsKeys() const
{
    // Its editors, or the panel itself where they left the keyboard at a change of item.
    const QWidget *focus = window()->focusWidget();
    return focus && (focus == this || isAncestorOf(focus));
}

void DocPanel::hideEvent(QHideEvent *e)
{
    // A panel that closes under the person's hands (its item finished from the tray, a card gone)
    // leaves the keyboard with the window, not with the next field of the focus chain.
    if (!e->spontaneous() && holdsKeys())
        window()->setFocus(Qt::OtherFocusReason);
    // A panel that goes out of sight takes its menus with it (they lie in the overlay layer).
    if (!e->spontaneous() && (m_folderMenu || m_more)) {
        m_folderMenu = m_more = false;
        rebuildTop();
    }
    QWidget::hideEvent(e);
}

void DocPanel::setSubject(const DocSubject &subject)
{
    if (m_subject && *m_subject == subject) {
        refresh();
        return;
    }
    m_subject = subject;
    m_closeAsked = false;
    m_closeWhenFollowed = false;
    m_inboxKeep.reset();
    m_holding = m_left = m_hostHold = false;
    m_follow->drop();
    m_folderMenu = m_more = m_askSwitch = false;
    m_saveTimer->stop();
    ++m_saveGen;
    setSaved(false);
    const DocShown was = m_shown;
    const DocValue value = docValue(m_store, subject, origin());
    m_shown = value.shown;
    rebuildEditors(keysFollow(was, value));
    rebuildTop();
    refresh();
}

void DocPanel::rebuildEditors(bool keysFollow)
{
    // Fresh editors for the new subject; the old ones commit to their own item as they go.
    const doc::HandOver typing = m_editors.tearDown(this);
    // Read after the old title's last word reached the store.
    if (m_subject)
        m_shown = resolve(m_store, *m_subject);
    const DocShown forItem = m_shown;
    doc::EditorsSpec spec;
    spec.title = doc::title(forItem);
    spec.titleColor = titleColor(forItem.kind);
    spec.titleSize = kStyle.titleSize;
    spec.titleLine = kStyle.titleLine;
    spec.memo = memoText(m_store, forItem);
    spec.memoID = kDocMemoID;
    spec.placeholder = placeholderFor(forItem.kind);
    spec.memoMin = kStyle.memoMin;
    spec.memoParent = m_content;
    // A copy of the intents, not the panel: an editor that commits while the panel is being torn
    // down must not reach into it.
    // The item the words go to: this one, or where the panel holds them when it went.
    m_target = std::make_shared<DocShown>(forItem);
    spec.commit = [intents = m_intents, target = m_target](const QString &t) { intents.rename(*target, t); };
    spec.memoChange = [this, target = m_target](const QString &t) { memoChanged(*target, t); };
    spec.storedMemo = [store = &m_store, target = m_target]() -> std::optional<QString> {
        const DocShown now = current(*store, *target);
        if (now.kind == DocShown::Kind::gone)
            return std::nullopt;
        return memoText(*store, now);
    };
    spec.memoClash = [this, forItem](const QString &theirs) {
        keepTheirs(m_store, ClashOf::Memo, doc::title(forItem), theirs);
    };
    // The title after the top row and its 14 of space; the memo under the when line.
    spec.placeTitle = [this](text::TitleEditor *title) { m_column->insertWidget(2, title); };
    spec.placeMemo = [this](text::MemoArea *memo) { m_column->insertWidget(m_column->count() - 1, memo); };
    // Editors going after the panel's own parts may still move their caret: nothing follows then.
    spec.caretMoved = [follow = QPointer<CaretFollow>(m_caretFollow)] {
        if (follow)
            follow->soon();
    };
    // A gone item has nothing to type into: its editor must not seem to take the keys.
    m_editors.build(spec, typing, keysFollow && forItem.kind != DocShown::Kind::gone);
    watchKeys();
}

void DocPanel::watchKeys()
{
    if (text::TitleEditor *title = m_editors.title())
        title->installEventFilter(this);
    if (text::MemoArea *memo = m_editors.memo())
        memo->editor()->view()->installEventFilter(this);
}

bool DocPanel::eventFilter(QObject *o, QEvent *e)
{
    // A key that types, or an input method's syllable: the person is at this editor.
    bool typed = false;
    if (e->type() == QEvent::KeyPress) {
        const auto *k = static_cast<QKeyEvent *>(e);
        typed = !k->text().isEmpty() || k->key() == Qt::Key_Backspace || k->key() == Qt::Key_Delete;
    } else if (e->type() == QEvent::InputMethod) {
        const auto *im = static_cast<QInputMethodEvent *>(e);
        typed = !im->commitString().isEmpty() || !im->preeditString().isEmpty();
    }
    const bool editor = o == m_editors.title() || (m_editors.memo() && o == m_editors.memo()->editor()->view());
    if (editor && (typed || e->type() == QEvent::FocusIn))
        m_follow->arrived();
    return QWidget::eventFilter(o, e);
}

bool DocPanel::typing() const
{
    return m_follow && m_follow->present();
}

bool DocPanel::keepsItem() const
{
    return m_holding || (typing() && origin() == DocOrigin::outside);
}

void DocPanel::followNow()
{
    m_follow->ask();
}

void DocPanel::follow(bool asked)
{
    if (!m_holding)
        return;
    m_holding = false;
    m_hostHold = false;
    // Asked for, the turn is the person's own step: the keys they were typing go along to the
    // same editor of the item they turned to.
    std::optional<OwnStep> step;
    if (asked)
        step.emplace(*this);
    if (onFollow && onFollow()) {
        m_left = true;
        return;
    }
    if (m_closeWhenFollowed) {
        m_closeWhenFollowed = false;
        m_closeAsked = true;
        m_left = true;
        m_intents.close();
        return;
    }
    refresh();
}

DocPanel::OwnStep::OwnStep(DocPanel &panel) : m_panel(panel)
{
    ++m_panel.m_ownSteps;
}

DocPanel::OwnStep::~OwnStep()
{
    // What the step changed reaches the panel on the turns that follow (its own refresh, the
    // host's): those come first, then the mark goes.
    QTimer::singleShot(0, &m_panel, [p = &m_panel] { --p->m_ownSteps; });
}

DocOrigin DocPanel::origin() const
{
    return m_ownSteps > 0 ? DocOrigin::panel : DocOrigin::outside;
}

void DocPanel::memoChanged(const DocShown &forItem, const QString &text)
{
    m_intents.writeMemo(forItem, text);
    if (!m_subject || forItem.kind == DocShown::Kind::gone)
        return;
    ++m_saveGen;
    setSaved(false);
    m_saveTimer->start();
}

void DocPanel::setSaved(bool on)
{
    m_saved = on;
    if (auto *l = static_cast<parts::OneLine *>(m_savedLabel))
        l->setText(on ? QStringLiteral("저장됨") : QString());
}

namespace {
// Which item a panel's editors belong to: another item means fresh editors.
QString identity(const DocShown &d)
{
    switch (d.kind) {
    case DocShown::Kind::card: return QStringLiteral("card:") + d.card.id.toString();
    case DocShown::Kind::now: return QStringLiteral("now:") + d.now.at.toString(Qt::ISODateWithMs);
    case DocShown::Kind::paused:
    case DocShown::Kind::done: return QStringLiteral("entry:") + d.entry.id.toString();
    case DocShown::Kind::gone: return QStringLiteral("gone");
    }
    return QString();
}

// The tour's memo tip points at the memo of the current item only; a panel showing anything
// else leaves another panel's mark alone.
void markTourMemo(QWidget *panel, QWidget *memo, bool current)
{
    kit::AnchorRegistry *anchors = kit::AnchorRegistry::of(panel);
    const QString name = QStringLiteral("memo");
    if (!anchors || !memo)
        return;
    if (current && anchors->widget(name) != memo)
        anchors->set(name, memo);
    else if (!current && anchors->widget(name) == memo)
        anchors->remove(name);
}
} // namespace

void DocPanel::refresh()
{
    if (!m_subject)
        return;
    if (m_left)
        return;
    const DocShown was = m_shown;
    m_shown = resolve(m_store, *m_subject);
    bool same = identity(was) == identity(m_shown);
    if (same && m_holding && !m_hostHold) {
        // The subject came back to the kept item (an undo of the change): nothing to follow.
        m_holding = false;
        m_follow->drop();
    }
    if (!same && origin() == DocOrigin::outside && !keysFollow(was, {*m_subject, m_shown, origin()})
        && (m_holding || typing())) {
        // Another item brought from outside while the person is at an editor here: the panel
        // stays with the item the keys are for, where they can see them land, and says that the
        // subject changed; it follows once they leave the editors or ask.
        DocShown held = current(m_store, was);
        if (held.kind == DocShown::Kind::gone) {
            m_holding = true;
            held = keepInInbox();
        }
        if (held.kind != DocShown::Kind::gone) {
            m_shown = held;
            same = true;
            holdOn(held);
        }
    }
    if (!same && m_holding) {
        m_holding = false;
        m_follow->drop();
    }
    if (!same) {
        // The item under the panel changed (another now item, a card started): the old editors
        // go with their own item, new ones come for this one. The keys being typed follow only
        // where the same item goes on (a card that started, or went back to its folder) or the
        // person's own step here brought it: another item brought from outside never gets them.
        m_saveTimer->stop();
        ++m_saveGen;
        setSaved(false);
        rebuildEditors(keysFollow(was, {*m_subject, m_shown, origin()}));
    } else {
        // The same item in another state (a paused entry marked done) looks as a fresh panel
        // for that state would.
        if (was.kind != m_shown.kind) {
            if (text::TitleEditor *title = m_editors.title())
                title->setColor(titleColor(m_shown.kind));
            if (text::MemoArea *memo = m_editors.memo())
                memo->setPlaceholder(placeholderFor(m_shown.kind));
        }
        m_editors.refresh(doc::title(m_shown), memoText(m_store, m_shown));
    }
    static_cast<WhenLine *>(m_when)->set(whenLine(m_shown, Clock::now()), m_shown.kind == DocShown::Kind::now);
    closeIfLeft();
    rebuildTop();
    rebuildBar();
    markTourMemo(this, m_editors.memo(), m_shown.kind == DocShown::Kind::now);
    update();
}

void DocPanel::closeIfLeft()
{
    // A card that went to the trash or away (from the review, another device, an assistant) is
    // no longer something to work on: its panel closes rather than offer commands and take memo
    // edits for it. A running card resolves to the now item and stays.
    if (!m_subject || m_subject->kind != DocSubject::Kind::card || m_closeAsked)
        return;
    const bool left = m_shown.kind == DocShown::Kind::gone
        || (m_shown.kind == DocShown::Kind::card && !m_store.folderOf(m_shown.card.id));
    if (!left)
        return;
    // Under the person's hands it stays on the words, says so, and closes once they leave.
    if (holdForHost()) {
        m_closeWhenFollowed = true;
        return;
    }
    m_closeAsked = true;
    QTimer::singleShot(0, this, [this] {
        m_intents.close();
    });
}

void DocPanel::rebuildTop()
{
    // Only when what the row shows changed: hover and open menus survive other store changes.
    const QString key = QStringList{QString::number(int(m_shown.kind)), folderName(m_store, m_shown),
                                    staticFolderLabel(m_store, m_shown), QString::number(movableID(m_shown).has_value()),
                                    QString::number(m_folderMenu), QString::number(m_more),
                                    m_folderMenu ? doc::title(m_shown) + m_store.s().folderOrder.join(QLatin1Char('/')) : QString()}
                            .join(QChar(0x1F));
    if (key == m_topKey && m_top->layout()->count() > 0) {
        watchEscape();
        return;
    }
    m_topKey = key;
    auto *l = static_cast<QHBoxLayout *>(m_top->layout());
    while (QLayoutItem *it = l->takeAt(0)) {
        if (QWidget *w = it->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete it;
    }
    if (const std::optional<QUuid> id = movableID(m_shown)) {
        auto *b = new FolderButton(folderName(m_store, m_shown), m_folderMenu, [this] { toggleFolderMenu(); });
        m_folderButton = b;
        l->addWidget(b);
    } else {
        l->addWidget(new FolderLabel(staticFolderLabel(m_store, m_shown), folderGlyph(m_shown)));
    }
    l->addStretch(1);
    auto *saved = new parts::OneLine(m_saved ? QStringLiteral("저장됨") : QString(), Font::sans(11), T::dim3());
    saved->setMinimumWidth(QFontMetrics(Font::sans(11)).horizontalAdvance(QStringLiteral("저장됨")) + 1);
    saved->setContentsMargins(0, 0, 4, 0);
    m_savedLabel = saved;
    l->addWidget(saved);
    if (m_shown.kind == DocShown::Kind::card) {
        auto *more = new parts::IconButton(QSizeF(kStyle.buttonSide, kStyle.buttonSide), QStringLiteral("더보기"),
                                           [this] { toggleMore(); }, paintThreeDots);
        m_moreButton = more;
        l->addWidget(more);
    }
    auto *close = new parts::IconButton(
        QSizeF(kStyle.buttonSide, kStyle.buttonSide), QStringLiteral("닫기"),
        [this] {
            // The person's own close: nothing holds it.
            const OwnStep step(*this);
            m_intents.close();
        },
        [](QPainter &p, const QRectF &frame, const QColor &fg) {
            p.setFont(Font::sans(13));
            p.setPen(fg);
            p.drawText(frame, Qt::AlignCenter, QStringLiteral("✕"));
        });
    l->addWidget(close);
    l->addSpacing(-6);

    // The menus open in the window's overlay layer, above every part of the panel (its floating
    // bar included), and close by the layer's outside-click rule and Escape. The button they hang
    // from must have its place first.
    const int scrolled = m_folderMenuWidget ? m_folderMenuWidget->scrollValue() : -1;
    if (m_folderMenuWidget)
        m_folderMenuWidget->dismiss();
    if (m_moreWidget) {
        m_moreWidget->hide();
        m_moreWidget->deleteLater();
    }
    if ((m_folderMenu && movableID(m_shown)) || (m_more && m_shown.kind == DocShown::Kind::card)) {
        // Shown now, not on the layout's next turn: a menu hung from a button not yet shown is
        // drawn first at the window's corner.
        for (int i = 0; i < l->count(); ++i)
            if (QWidget *w = l->itemAt(i)->widget())
                w->show();
        m_column->activate();
        l->activate();
    }
    if (m_folderMenu && movableID(m_shown) && m_folderButton) {
        const QString folder = folderName(m_store, m_shown);
        QList<doc::FolderMenu::Row> rows;
        for (const FolderRow &r : folderRows(m_store, folder, doc::title(m_shown)))
            rows.append({r.name, QString(), r.suggested, r.current, false});
        auto *menu = new doc::FolderMenu(QStringLiteral("폴더 옮기기"), rows, [this](const QString &name) { chooseFolder(name); });
        m_folderMenuWidget = menu;
        menu->open(m_folderButton, kStyle.folderMenuOffset, [this] {
            m_folderMenu = false;
            rebuildTop();
        });
        if (scrolled > 0)
            menu->setScrollValue(scrolled);
    } else if (m_more && m_shown.kind == DocShown::Kind::card && m_moreButton) {
        auto *menu = new parts::PopoverFrame(9);
        menu->setObjectName(QStringLiteral("moreMenu"));
        auto *inner = new QWidget;
        inner->setFixedWidth(kStyle.moreW);
        menu->cardLayout()->addWidget(inner);
        auto *col = new QVBoxLayout(inner);
        col->setContentsMargins(6, 6, 6, 6);
        col->addWidget(new parts::MenuIconLine(QStringLiteral("안 하기로 함"), [this] { dropCard(); }));
        const QMargins sm = parts::popoverShadowMargins();
        kit::OverlayLayer::Popover how;
        how.edge = kit::OverlayLayer::Edge::Below;
        how.align = kit::OverlayLayer::Align::End;
        how.sub = QRect(0, 0, m_moreButton->width(), 1);
        how.offset = kStyle.moreMenuOffset + QPoint(sm.right(), -sm.top() - 1);
        how.onClose = [this] {
            m_more = false;
            rebuildTop();
        };
        m_moreWidget = menu;
        if (kit::OverlayLayer::openPopover(menu, m_moreButton, how))
            menu->show();
    }
    watchEscape();
}

void DocPanel::rebuildBar()
{
    const bool memoFocused = text::MemoFocus::shared().active() == kDocMemoID && m_editors.memo()
        && text::MemoFocus::shared().editor() == m_editors.memo()->editor()->view();
    const Bar b = m_subject ? bar(m_shown.kind, memoFocused, m_askSwitch) : Bar::none;
    // The same kind of bar for another state (a card's pair, then the now item's) is rebuilt.
    const QString notice = m_holding ? m_follow->notice() : QString();
    const QString item = shownKey(m_shown);
    if (b == m_bar && m_shown.kind == m_barFor && item == m_barItem && m_holding == m_barHolding && notice == m_barNotice
        && m_barWidget)
        return;
    m_barItem = item;
    m_bar = b;
    m_barFor = m_shown.kind;
    m_barHolding = m_holding;
    m_barNotice = notice;
    delete m_barWidget;
    auto *host = new QWidget(this);
    auto *col = new QVBoxLayout(host);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    // Kept on its item while the subject changed: said above the bar, with the way to follow.
    if (m_holding)
        col->addWidget(m_follow->makeNotice(width() - 32), 0, Qt::AlignHCenter);
    auto addPill = [&] { col->addWidget(new text::MemoToolPill, 0, Qt::AlignHCenter); };
    // "다시 하기" starts the entry it was drawn for, or nothing once the panel shows another.
    auto redo = [&] {
        return kit::acting(new RedoPill({}), kit::ItemAct(item, [this](const QString &drawn) {
                               if (shownKey(m_shown) == drawn)
                                   startOrAsk();
                           }));
    };
    // Room for what the bar draws: the panel less 16 on both sides.
    const int room = width() - 32;
    auto addAsk = [&] {
        const QString question = QStringLiteral("하던 일은 나중에 하기로 할까요?");
        auto *keep = new parts::PillDone(QStringLiteral("그대로"), false, [this] { answerKeep(); });
        auto *change = kit::acting(new parts::PillStart(QStringLiteral("바꾸기"), false, false, {}),
                                   kit::ItemAct(item, [this](const QString &drawn) {
                                       if (shownKey(m_shown) == drawn)
                                           answerSwitch();
                                   }));
        auto *q = new parts::OneLine(question, Font::sans(13), T::sub());
        // One line when it fits the panel, else the question over the pair.
        auto *pill = new text::FloatPill;
        q->setContentsMargins(14, 0, 10, 0);
        pill->row()->addWidget(q);
        pill->row()->addWidget(keep);
        pill->row()->addWidget(change);
        if (drawnWidth(pill) <= room) {
            col->addWidget(pill, 0, Qt::AlignHCenter);
            return;
        }
        keep->setParent(nullptr);
        change->setParent(nullptr);
        delete pill;
        // The question stays whole: in a panel too narrow for its line it wraps, centred.
        const docviews::QuestionCard wrapped = docviews::questionCard(question, room - 2 * docviews::questionPad);
        auto *pair = new QHBoxLayout;
        pair->setSpacing(2);
        pair->addWidget(keep);
        pair->addWidget(change);
        wrapped.column->addLayout(pair);
        static_cast<QHBoxLayout *>(pair)->setAlignment(Qt::AlignHCenter);
        col->addWidget(wrapped.card, 0, Qt::AlignHCenter);
    };
    switch (b) {
    case Bar::none: break;
    case Bar::pill: addPill(); break;
    case Bar::pillOverRedo:
        addPill();
        col->addSpacing(kStyle.pillOverRedo - 60);
        col->addWidget(redo(), 0, Qt::AlignHCenter);
        break;
    case Bar::pillOverAsk:
        addPill();
        addAsk();
        break;
    case Bar::redo: col->addWidget(redo(), 0, Qt::AlignHCenter); break;
    case Bar::ask: addAsk(); break;
    case Bar::pair: {
        const std::optional<Commands> c = commands(m_shown.kind);
        auto *pill = new text::FloatPill;
        const DocShown::Kind kind = m_shown.kind;
        // Both act on the item the bar was drawn for, or on nothing once the panel shows another.
        auto secondary = [this, kind](const QString &drawn) {
            if (shownKey(m_shown) != drawn)
                return;
            const OwnStep step(*this);
            switch (kind) {
            case DocShown::Kind::card:
                m_intents.finishCard(m_shown.card.id);
                break;
            case DocShown::Kind::now:
                m_intents.setAside(drawn);
                break;
            case DocShown::Kind::paused:
                m_intents.markDone(m_shown.entry);
                break;
            default: break;
            }
        };
        auto primary = [this, kind](const QString &drawn) {
            if (shownKey(m_shown) != drawn)
                return;
            const OwnStep step(*this);
            if (kind == DocShown::Kind::now) {
                m_intents.finishNow(drawn);
            } else {
                startOrAsk();
            }
        };
        pill->row()->addWidget(kit::acting(new parts::PillDone(c->secondary, c->secondaryGlyph, {}), kit::ItemAct(item, secondary)));
        if (kind == DocShown::Kind::now) {
            // Ctrl+Shift+Return sets the running item aside while its pair is shown.
            auto *key = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Return), host);
            key->setContext(Qt::WindowShortcut);
            QObject::connect(key, &QShortcut::activated, host, [secondary, item] { secondary(item); });
        }
        auto *divider = new QWidget;
        divider->setFixedSize(1, 16);
        divider->setAutoFillBackground(true);
        QPalette pal = divider->palette();
        pal.setColor(QPalette::Window, parts::inkAt(0.14));
        divider->setPalette(pal);
        pill->row()->addWidget(divider);
        pill->row()->addSpacing(4);
        pill->row()->addWidget(kit::acting(new parts::PillStart(c->primary, c->primaryIcon, false, {}), kit::ItemAct(item, primary)));
        col->addWidget(pill, 0, Qt::AlignHCenter);
        break;
    }
    }
    m_barWidget = host;
    host->show();
    placeBar();
}

void DocPanel::placeBar()
{
    if (!m_barWidget)
        return;
    QWidget *b = m_barWidget;
    b->adjustSize();
    const QSize s = b->sizeHint();
    // Centred at its full width: a capsule keeps 16 clear on both sides where it can and takes
    // that padding where it must; only the shadows' room may reach past the panel's edges (a
    // narrower bar would squeeze or cut the capsules inside).
    int shadow = 0;
    for (const QWidget *piece : b->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        shadow = qMax(shadow, shadowRoom(piece));
    const int w = qMin(s.width(), width() + shadow);
    b->setGeometry((width() - w) / 2, height() - kStyle.barBottom - s.height(), w, s.height());
    b->raise();
    // The column ends below the bar however tall it is (a wrapped notice over the format
    // pill): the last line typed can always scroll clear of it.
    QMargins room = kStyle.padding;
    room.setBottom(qMax(room.bottom(), s.height() + kStyle.barBottom + 16));
    if (m_column->contentsMargins() != room)
        m_column->setContentsMargins(room);
    m_caretFollow->soon();
}

void DocPanel::resizeEvent(QResizeEvent *e)
{
    m_scroll->setGeometry(rect());
    // The hold's notice wraps to the room across: another width lays it out again.
    if (m_holding && m_barWidget && e->oldSize().width() != width()) {
        delete m_barWidget;
        rebuildBar();
        return;
    }
    placeBar();
}

void DocPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), T::window());
    if (m_shown.kind == DocShown::Kind::done) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(parts::inkAt(0.17));
        for (qreal y = kStyle.dotGrid / 2; y < height(); y += kStyle.dotGrid)
            for (qreal x = kStyle.dotGrid / 2; x < width(); x += kStyle.dotGrid)
                p.drawEllipse(QPointF(x, y), 1, 1);
    }
    switch (m_shown.kind) {
    case DocShown::Kind::now: p.fillRect(QRectF(0, 0, 2, height()), parts::accentWash(0.5)); break;
    case DocShown::Kind::paused: p.fillRect(QRectF(0, 0, 2, height()), parts::inkAt(0.12)); break;
    default: p.fillRect(QRectF(0, 0, 0.5, height()), parts::inkAt(0.12)); break;
    }
}

} // namespace varno::doc
