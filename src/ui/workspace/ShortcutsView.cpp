/*
 * Builds the shortcuts page once, in the ShortcutsView constructor: a heading, the groups from
 * shortcutGroups() with a drawn KeyCap for each key, then the lines about opening capture from the
 * desktop. Each of those lines comes from a helper that returns null where its desktop case does
 * not apply, and the constructor adds what it gets back. The GNOME line and the command line
 * listen to the same shared binding and show or hide themselves as its state changes. The KDE line
 * is decided when the page is built and stays as it is.
 */
#include "ui/workspace/ShortcutsView.h"
#include "ui/kit/ScrollAnchor.h"
#include "ui/parts/ChromeButtons.h"
#include "ui/parts/Hairline.h"

#include "platform/CaptureKey.h"
#include "platform/GnomeBinding.h"
#include "platform/PlatformWords.h"
#include "platform/Session.h"
#include "ui/kit/Shapes.h"
#include "ui/theme/Controls.h"
#include "ui/theme/Theme.h"
#include "ui/workspace/WorkspaceModel.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QVBoxLayout>

namespace varno::workspace {

namespace {

struct Style {
    static constexpr int side = 36;
    static constexpr int top = 34;
    static constexpr int bottom = parts::CaptureFab::clearance; // the last action clear of the "+"
    static constexpr int subGap = 8;
    static constexpr int groupGap = 28;
    static constexpr int rowsGap = 6;
    static constexpr int rowHeight = 38;
    static constexpr int rowSpacing = 12;
    static constexpr int capSpacing = 4;
    static constexpr qreal capPad = 6;
    static constexpr qreal capRadius = 5;
    static constexpr qreal capSize = 11.5;
};

// The return key's arrow has a colour emoji form, and the colour face comes before the symbol
// face in the fallback: where it shows, the symbol face goes before the colour one, so it is
// drawn as text like ↑ and ↓.
QFont returnArrowAsText(QFont f, const QString &text)
{
    // Without the arrow in the text, or without a symbol face to move, the font goes back
    // unchanged.
    const QString symbol = Brand::symbolFamily();
    if (!text.contains(QStringLiteral("↩")) || symbol.isEmpty())
        return f;
    // The symbol family is taken out before the place is counted, so it ends up in the list once
    // and the index fits the shortened list. Latin, Korean, colour, symbol becomes Latin, Korean,
    // colour; the loop stops at 2, and the result is Latin, Korean, symbol, colour.
    QStringList families = f.families();
    families.removeAll(symbol);
    qsizetype at = 0;
    // The leading text faces are stepped over so that letters and Hangul keep their own face; the
    // symbol face would otherwise be asked first for them too.
    while (at < families.size() && (families[at] == Brand::latinFamily() || families[at] == Brand::koreanFamily()))
        ++at;
    families.insert(at, symbol);
    f.setFamilies(families);
    return f;
}

// sizeHint() measures with this font and paintEvent() draws with it. If the two used different
// fonts, the width of the cap would no longer fit its label.
QFont capFont(const QString &k)
{
    return returnArrowAsText(Font::sans(Style::capSize), k);
}

// A plain-text label on a line box: extra room above and below the font's own line.
QLabel *lineLabel(const QString &text, const QFont &font, const QColor &color, qreal above, qreal below,
                  QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    // A QLabel guesses the format by default and would read text that looks like markup as rich
    // text.
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    // Contents margins are whole pixels, so the fractions given by callers are rounded: the
    // title's 2.99 and 4.29 become 3 and 4.
    l->setContentsMargins(0, qRound(above), 0, qRound(below));
    return l;
}

// One line of the page: the description on the left, its caps on the right, and a hairline along
// the bottom. It is built from the row once and keeps no copy of it.
class ShortcutRowView final : public QWidget {
public:
    ShortcutRowView(const ShortcutRow &row, QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("shortcutRow"));
        setMinimumHeight(Style::rowHeight);
        auto *h = new QHBoxLayout(this);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(Style::rowSpacing);
        auto *d = lineLabel(row.description, returnArrowAsText(Font::sans(14), row.description), T::ink(), 0, 0, this);
        // The description takes all the spare width, which pushes the caps to the right edge
        // whatever their number.
        h->addWidget(d, 1);
        auto *caps = new QHBoxLayout();
        caps->setSpacing(Style::capSpacing);
        for (const QString &c : row.caps)
            caps->addWidget(new KeyCap(c, this));
        h->addLayout(caps);
        setAccessibleName(row.description);
        // The caps are read as one string after the description, so caps ⌘ and / give "⌘ /".
        setAccessibleDescription(row.caps.join(QLatin1Char(' ')));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        parts::fillHairline(p, QRectF(0, height() - 0.5, width(), 0.5), T::alpha(T::ink(), 0.06));
    }
};

// The binding is read again whenever the pane comes into view: an update may have taken the
// version its command named, or the person changed it in GNOME's settings.
class ProbeOnShow final : public QObject {
public:
    // The line is the parent, so the filter goes away together with the line it serves. The
    // binding is held weakly because its lifetime is not tied to this page.
    ProbeOnShow(QWidget *line, QWidget *watched, platform::GnomeCaptureBinding *binding)
        : QObject(line), m_binding(binding)
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && m_binding)
            m_binding->probe();
        // The event is passed on, so the watched widget still handles its own show.
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<platform::GnomeCaptureBinding> m_binding;
};

// GNOME on Wayland: the desktop's own binding for capture, made (one press) or removed here,
// and what went wrong when it could not be.
QWidget *gnomeBindingLine(QWidget *parent)
{
    // No shared binding means no line here; commandLine() asks the same question and then leaves
    // its own line visible.
    platform::GnomeCaptureBinding *binding = platform::GnomeCaptureBinding::shared();
    if (!binding)
        return nullptr;
    auto *line = new QWidget(parent);
    line->setObjectName(QStringLiteral("gnomeBinding"));
    auto *v = new QVBoxLayout(line);
    // The gap above belongs to the line itself and not to the column, so hiding the line takes the
    // gap away with it. The KDE and command lines do the same.
    v->setContentsMargins(0, Style::groupGap, 0, 0);
    v->setSpacing(Style::subGap);
    auto *h = new QHBoxLayout();
    h->setContentsMargins(0, 0, 0, 0);
    v->addLayout(h);
    auto *text = lineLabel(QString(), Font::sans(13), T::dim1(), 0, 0, line);
    text->setObjectName(QStringLiteral("gnomeBindingText"));
    text->setWordWrap(true);
    auto *problem = lineLabel(QString(), Font::sans(13), T::ink(), 0, 0, line);
    problem->setObjectName(QStringLiteral("gnomeBindingProblem"));
    problem->setWordWrap(true);
    QPointer<platform::GnomeCaptureBinding> weak(binding);
    auto *button = new theme::HoverText(QString(), 13, T::ink(), T::sub(), QFont::Medium, false, true,
                                        [weak] {
                                            if (!weak)
                                                return;
                                            // One button does both jobs and looks at the state
                                            // when pressed, not when built. Any state other than
                                            // added leads to add(), which also covers the broken
                                            // state, where the button reads "다시 만들기".
                                            if (weak->state() == platform::GnomeCaptureBinding::State::added)
                                                weak->remove();
                                            else
                                                weak->add();
                                        },
                                        line);
    button->setObjectName(QStringLiteral("gnomeBindingButton"));
    h->addWidget(text, 1);
    h->addWidget(button, 0, Qt::AlignTop);
    v->addWidget(problem);
    // Brings the whole line up to date from the binding; the labels and the button start out empty
    // and get their words here.
    auto show = [line, text, problem, button, weak] {
        using State = platform::GnomeCaptureBinding::State;
        // A binding that is gone counts as unavailable with no problem, which hides the line.
        const State st = weak ? weak->state() : State::unavailable;
        const QString why = weak ? weak->problem() : QString();
        // A problem text keeps the line visible even when the state is unavailable, so the reason
        // can still be read. In that case the words and the button are those of the last branch
        // below, the offer to make the binding.
        line->setVisible(st == State::added || st == State::absent || st == State::broken || !why.isEmpty());
        const QString chord = weak ? platform::gnome::readableChord(weak->chord()) : QString();
        if (st == State::added) {
            text->setText(QStringLiteral("GNOME 단축키 %1로 어디서든 담아두기를 열어요.").arg(chord));
            button->setText(QStringLiteral("지우기"));
        } else if (st == State::broken) {
            text->setText(QStringLiteral("GNOME 단축키 %1로는 담아두기가 열리지 않아요.").arg(chord));
            button->setText(QStringLiteral("다시 만들기"));
        } else {
            text->setText(QStringLiteral("GNOME 키보드 설정에 담아두기 단축키를 더할 수 있어요. 지금 있는 단축키는 그대로 둡니다."));
            button->setText(QStringLiteral("단축키 만들기"));
        }
        problem->setText(why);
        problem->setVisible(!why.isEmpty());
        problem->setAccessibleName(why);
    };
    // With the line as context the connection ends when the line is deleted, so the captured
    // labels are not used after it. The signal reports changes, hence the direct call afterwards
    // for the first state.
    QObject::connect(binding, &platform::GnomeCaptureBinding::changed, line, show);
    show();
    // The column is watched and not the line: the line may have hidden itself, and an explicitly
    // hidden widget gets no show event when its parent appears, so it could not start the probe
    // that brings it back.
    new ProbeOnShow(line, parent, binding);
    return line;
}

// Plasma on Wayland without the key: the desktop action "담아두기" is bound in System Settings.
QWidget *kdeActionLine(QWidget *parent)
{
    const platform::SessionInfo session = platform::session();
    // All four conditions must hold: Wayland, Plasma, hotKeyHeld() true and no desktop chord yet.
    // They are read once; a chord set later does not remove this line from a page already built.
    if (!session.wayland || !session.kde() || !platform::hotKeyHeld() || !platform::desktopCaptureChord().isEmpty())
        return nullptr;
    auto *line = new QWidget(parent);
    line->setObjectName(QStringLiteral("kdeAction"));
    auto *h = new QHBoxLayout(line);
    h->setContentsMargins(0, Style::groupGap, 0, 0);
    // Where the desktop named who holds the key, the app's own action is listed under varno.
    const QString holder = platform::captureKeyHolder();
    auto *text = lineLabel(holder.isEmpty()
                               ? QStringLiteral("KDE 시스템 설정의 단축키에서 varno를 추가하고 ‘담아두기’ 동작에 키를 지정하면 "
                                                "어디서든 담아두기를 열 수 있어요.")
                               : QStringLiteral("%1에서 Alt+Space를 쓰고 있어요. KDE 시스템 설정의 단축키에서 varno의 "
                                                "‘varno 담아두기’ 동작에 다른 키를 지정하면 어디서든 담아두기를 열 수 있어요.")
                                     .arg(holder),
                           Font::sans(13), T::dim1(), 0, 0, line);
    text->setWordWrap(true);
    h->addWidget(text, 1);
    // The first entry is the program and the rest are its arguments. An empty list leaves the
    // button out, as first() needs an entry, and the sentence stands alone.
    if (const QStringList settings = platform::kdeShortcutSettings(); !settings.isEmpty()) {
        auto *button = new theme::HoverText(QStringLiteral("단축키 설정 열기"), 13, T::ink(), T::sub(), QFont::Medium, false,
                                            true, [settings] { QProcess::startDetached(settings.first(), settings.mid(1)); },
                                            line);
        button->setObjectName(QStringLiteral("kdeActionButton"));
        h->addWidget(button, 0, Qt::AlignTop);
    }
    return line;
}

// Where Alt+Space is out of reach and neither GNOME's binding nor Plasma's action stands in: the
// command to bind in the desktop's keyboard settings, as the one-time notice said it.
QWidget *commandLine(QWidget *parent)
{
    const platform::SessionInfo session = platform::session();
    // The first two tests are those of kdeActionLine() and the session test is its opposite, so
    // one session gets at most one of the two lines. Plasma on X11 falls here, since just Plasma
    // on Wayland is excluded.
    if (!platform::hotKeyHeld() || !platform::desktopCaptureChord().isEmpty() || (session.wayland && session.kde()))
        return nullptr;
    auto *line = new QWidget(parent);
    line->setObjectName(QStringLiteral("captureCommand"));
    auto *v = new QVBoxLayout(line);
    v->setContentsMargins(0, Style::groupGap, 0, 0);
    v->setSpacing(Style::subGap);
    auto *text = lineLabel(QStringLiteral("어디서든 담아두기를 열려면 데스크톱의 키보드 설정에서 이 명령에 단축키를 지정하세요."),
                           Font::sans(13), T::dim1(), 0, 0, line);
    text->setWordWrap(true);
    v->addWidget(text);
    // The command on a line of its own, read as typed and selectable to copy.
    auto *command = lineLabel(QStringLiteral("varno --capture"), Brand::codeFont(13), T::ink(), 0, 0, line);
    command->setObjectName(QStringLiteral("captureCommandText"));
    command->setTextInteractionFlags(Qt::TextSelectableByMouse);
    v->addWidget(command);
    // GNOME's line offers to make the binding; this one stands in only where GNOME's settings
    // cannot be had.
    if (platform::GnomeCaptureBinding *binding = platform::GnomeCaptureBinding::shared()) {
        QPointer<platform::GnomeCaptureBinding> weak(binding);
        auto show = [line, weak] {
            using State = platform::GnomeCaptureBinding::State;
            // A problem text shows the GNOME line, so this one hides then even if the state is
            // unavailable. Without a shared binding this block is skipped and the line stays
            // visible.
            line->setVisible(!weak || (weak->state() == State::unavailable && weak->problem().isEmpty()));
        };
        QObject::connect(binding, &platform::GnomeCaptureBinding::changed, line, show);
        show();
    }
    return line;
}

} // namespace

// The string is moved into m_k, so the body must read m_k; k no longer holds the label by then.
KeyCap::KeyCap(QString k, QWidget *parent) : QWidget(parent), m_k(std::move(k))
{
    setObjectName(QStringLiteral("keyCap"));
    setAccessibleName(m_k);
    // The row is taller than a cap, and the fixed policy stops the layout from stretching the cap
    // to fill it.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize KeyCap::sizeHint() const
{
    // Padding counts on both sides, 12 in all, and the width is rounded up so the label is not
    // squeezed. A label 7.3 wide needs 19.3, so 20, and is raised to 22, a square cap; one 30.2
    // wide needs 42.2 and gets 43.
    const qreal w = QFontMetricsF(capFont(m_k)).horizontalAdvance(m_k) + 2 * Style::capPad;
    // One more for the lower edge drawn under the cap.
    return {qMax(kHeight, int(std::ceil(w))), kHeight + 1};
}

void KeyCap::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The cap leaves out the widget's last pixel row. The darker shape is filled first, one pixel
    // lower, and the cap painted over it leaves just that lower edge showing.
    const QRectF cap(0, 0, width(), kHeight);
    p.fillPath(kit::Shapes::continuousRect(cap.translated(0, 1), Style::capRadius), T::alpha(T::ink(), 0.12));
    p.fillPath(kit::Shapes::continuousRect(cap, Style::capRadius), T::window());
    p.setPen(QPen(T::alpha(T::ink(), 0.16), 0.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(kit::Shapes::insetStrokePath(cap, Style::capRadius, 0.5));
    p.setFont(capFont(m_k));
    p.setPen(T::body());
    p.drawText(cap, Qt::AlignCenter, m_k);
}

ShortcutsView::ShortcutsView(QWidget *parent) : kit::ScrollArea(parent)
{
    setObjectName(QStringLiteral("shortcutsView"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The page follows the viewport's width, which the centring of the column below depends on.
    setWidgetResizable(true);
    // The pane's paper shows through.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, T::window());
    pal.setColor(QPalette::Base, T::window());
    setPalette(pal);
    auto *page = new QWidget(this);
    page->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    auto *outer = new QHBoxLayout(page);
    outer->setContentsMargins(0, Style::top, 0, Style::bottom);
    m_column = new QWidget(page);
    m_column->setObjectName(QStringLiteral("shortcutsColumn"));
    m_column->setMaximumWidth(kMaxColumn);
    auto *col = new QVBoxLayout(m_column);
    col->setContentsMargins(Style::side, 0, Style::side, 0);
    col->setSpacing(0);
    // The column grows first, up to kMaxColumn; what is left beyond that is shared by the two
    // stretches. A page 760 wide leaves 200, so 100 on each side of a 560 column.
    outer->addStretch(0);
    outer->addWidget(m_column, 1);
    outer->addStretch(0);

    QFont title = Font::sans(26, QFont::Medium);
    // The spacing is absolute, not relative to the font: -0.78 is 3 percent of the size 26 and has
    // to be changed along with it.
    title.setLetterSpacing(QFont::AbsoluteSpacing, -0.78);
    col->addWidget(lineLabel(QStringLiteral("단축키"), title, T::ink(), 2.99, 4.29, m_column));
    col->addSpacing(Style::subGap);
    const QString sub = platform::words::sentence(QStringLiteral("마우스 없이도 다 됩니다. 이 화면은 언제든 ⌘ / 로."));
    col->addWidget(lineLabel(sub, Font::sans(13), T::dim1(), 1.495, 2.145, m_column));
    for (const ShortcutGroup &g : shortcutGroups()) {
        col->addSpacing(Style::groupGap);
        auto *block = new QWidget(m_column);
        block->setObjectName(QStringLiteral("shortcutGroup"));
        block->setAccessibleName(g.title);
        auto *b = new QVBoxLayout(block);
        b->setContentsMargins(0, 0, 0, 0);
        b->setSpacing(0);
        b->addWidget(lineLabel(g.title, Font::sans(12, QFont::DemiBold), T::body(), 1.38, 1.98, block));
        b->addSpacing(Style::rowsGap);
        for (const ShortcutRow &r : g.rows)
            b->addWidget(new ShortcutRowView(r, block));
        col->addWidget(block);
    }
    if (QWidget *gnome = gnomeBindingLine(m_column))
        col->addWidget(gnome);
    if (QWidget *kde = kdeActionLine(m_column))
        col->addWidget(kde);
    if (QWidget *command = commandLine(m_column))
        col->addWidget(command);
    // Takes the spare height in a tall window, so the groups stay together at the top.
    col->addStretch(1);
    setWidget(page);
}

} // namespace varno::workspace
