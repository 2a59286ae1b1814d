#include "ui/capture/TourSheet.h"
#include "ui/parts/Hairline.h"

#include "model/Korean.h"
#include "model/Records.h"
#include "model/Text.h"
#include "model/TourParse.h"
#include "platform/CaptureKey.h"
#include "platform/PlatformWords.h"
#include "ui/capture/CaptureField.h"
#include "ui/capture/TourSheetParts.h"
#include "ui/kit/Accessible.h"
#include "ui/kit/Motion.h"
#include "ui/kit/Refresh.h"
#include "ui/kit/Shapes.h"
#include "ui/parts/Glyphs.h"
#include "ui/parts/TourLook.h"
#include "ui/theme/Theme.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace varno::capture {

using toursheet::Style;

// ---- what the sheet shows

namespace toursheet {

namespace {

bool blank(const QString &text)
{
    return Text::trimSpacesAndNewlines(text).isEmpty();
}

// The folder of `folders` that the tail's name is, when it is one.
std::optional<QString> exactFolder(const TourParse::Tail &tail, const QStringList &folders)
{
    const QString name = Text::trimSpaces(tail.after);
    for (const QString &f : folders)
        if (Text::equivalent(f, name))
            return f;
    return std::nullopt;
}

std::optional<QString> partialOf(const QString &text, const QStringList &folders)
{
    const std::optional<TourParse::Tail> tail = TourParse::hashTail(text);
    if (!tail || exactFolder(*tail, folders))
        return std::nullopt;
    return tail->after;
}

} // namespace

QStringList folderList(const QString &text, const QStringList &folders, bool folderStep)
{
    if (const std::optional<QString> partial = partialOf(text, folders)) {
        QStringList out;
        for (const QString &f : folders)
            if (CaptureModel::startsWith(f, *partial) && !Text::equivalent(f, *partial))
                out.append(f);
        return out;
    }
    if (folderStep && !text.isEmpty() && !TourParse::parse(text, folders).folder)
        return folders;
    return {};
}

QString pickFolder(const QString &text, const QStringList &folders, const QString &name)
{
    if (partialOf(text, folders)) {
        const std::optional<TourParse::Tail> tail = TourParse::hashTail(text);
        return tail->head + QLatin1Char('#') + name;
    }
    static const QRegularExpression trailing(QStringLiteral("\\s*$"), QRegularExpression::UseUnicodePropertiesOption);
    QString head = text;
    head.remove(trailing);
    return head + QStringLiteral(" #") + name;
}

QStringList examples(const TourSheetConfig &cfg, bool personal)
{
    if (!cfg.folderStep)
        return {QStringLiteral("치과 예약하기"), QStringLiteral("엄마 생일 선물 고르기"), QStringLiteral("회의록 공유하기")};
    if (personal) {
        if (cfg.team)
            return {};
        return {QStringLiteral("디자인 리뷰 준비 #기획"), QStringLiteral("장보기 #개인"), QStringLiteral("여행 계획 #여행")};
    }
    // The tour's own team folders, as they were when the sheet opened.
    const QString first = cfg.teamFolders.size() >= 1 ? cfg.teamFolders.at(0) : QStringLiteral("9월 출시");
    const QString second = cfg.teamFolders.size() >= 2 ? cfg.teamFolders.at(1) : QStringLiteral("리서치");
    return {QStringLiteral("릴리즈 노트 초안 #") + first, QStringLiteral("사용자 인터뷰 정리 #") + second};
}

} // namespace toursheet

namespace {
kit::PlainText::Sentence words(const QString &text)
{
    return {{text}};
}
} // namespace

TourSheetView tourSheetView(const CaptureModel &m, const TourSheetConfig &cfg)
{
    TourSheetView v;
    // What the user sees, a syllable still being composed included; saving reads the text.
    const QString text = m.shownText();
    const QStringList &folders = m.folders();
    const bool personal = m.target().isMe();
    const bool teamFolderStep = cfg.folderStep && cfg.team;
    const std::optional<CaptureModel::Target> cur = m.current();

    // A team tour always shows where the line goes; any tour does once that is not the person's
    // own cards (a personal tour replayed by a member of a team, after Shift+Tab or the menu): a
    // line is never filed where the person has not been shown it goes.
    v.destChip = cur.has_value() && (cfg.team || !cur->target.isMe());
    if (v.destChip) {
        v.destName = cur->name;
        v.destTeam = !cur->target.isMe();
    }
    v.prompt = v.destChip && teamFolderStep && personal;
    v.promptPulse = v.prompt && !m.menuOpen();

    const std::optional<TourParse::Tail> tail = TourParse::hashTail(text);
    if (!tail) {
        v.trailing = TourSheetView::Trailing::placeholder;
    } else if (const std::optional<QString> exact = toursheet::exactFolder(*tail, folders)) {
        v.trailing = TourSheetView::Trailing::pill;
        v.pill = *exact;
    } else {
        v.trailing = TourSheetView::Trailing::none;
        v.partial = tail->after;
    }

    v.folderChips = toursheet::folderList(text, folders, cfg.folderStep);
    v.folderCaption = v.partial ? QStringLiteral("있는 폴더") : QStringLiteral("폴더 붙이기");
    if (text.isEmpty() && !(teamFolderStep && personal))
        v.examples = toursheet::examples(cfg, personal || !cfg.team); // a personal tour keeps its own

    v.hintStrong = true;
    if (m.shake()) {
        v.hint = words(QStringLiteral("한 글자라도 적어야 저장돼요"));
    } else if (teamFolderStep && personal) {
        // A long team name gives way to the words about it.
        const QString team = cfg.teamName;
        v.hint = {{QStringLiteral("팀 할 일은 저장 위치를 ")},
                  {team, true},
                  {Korean::directionParticle(team) + QStringLiteral(" 바꿔요")}};
    } else if (teamFolderStep && !tail) {
        v.hint = words(QStringLiteral("끝에 #팀폴더를 붙여요"));
    } else if (!toursheet::blank(text)) {
        v.hint = words(QStringLiteral("다 적었으면 enter를 눌러 저장해요"));
    } else if (cfg.hotKeyHeld) {
        v.hint = words(platform::captureKeyGap() == platform::KeyGap::waylandSession
                           ? QStringLiteral("Alt + space는 이 데스크톱(Wayland)이 넘겨주지 않아요")
                           : QStringLiteral("Alt + space는 다른 프로그램이 쓰고 있어요"));
        v.hintStrong = false;
    } else {
        v.hint = words(platform::words::sentence(QStringLiteral("어느 앱에서든 option + space")));
        v.hintStrong = false;
    }
    v.canSave = !toursheet::blank(m.text());
    v.shake = m.shake();
    v.menu = m.menuOpen();
    if (v.menu)
        for (const CaptureModel::Target &t : m.targets())
            v.rows.append({t.name, !t.target.isMe(), t.target == m.target()});
    return v;
}

// ---- the pieces that only this sheet uses

namespace toursheet {

// The card's surface: paper, a hairline inside its edge.
class TourCard : public QWidget
{
public:
    explicit TourCard(QWidget *parent) : QWidget(parent) { setObjectName(QStringLiteral("tourSheetCard")); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        p.setPen(Qt::NoPen);
        p.setBrush(T::alpha(Style::paper(), 0.98));
        p.drawPath(kit::Shapes::continuousRect(r, Style::radius));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Style::ink(0.2), 0.5));
        p.drawPath(kit::Shapes::insetStrokePath(r, Style::radius, 0.5));
    }
};

// The cloud outline in the accent, where team tours show the destination chip.
class CloudMark : public QWidget
{
public:
    explicit CloudMark(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(20, 14);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(T::accent(), 1.1, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(parts::glyph::cloud(QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6)));
    }
};

// A caption and a row of chips, identified by position; the row ends with a flexible space.
class ChipRow : public QWidget
{
public:
    ChipRow(bool tint, const QColor &brown, std::function<void(int)> pick, QWidget *parent)
        : QWidget(parent), m_tint(tint), m_brown(brown), m_pick(std::move(pick))
    {
        m_layout = new QHBoxLayout(this);
        m_layout->setContentsMargins(Style::rowSide, 0, Style::rowSide, Style::rowBottom);
        m_layout->setSpacing(Style::rowGap);
        m_caption = lineText(Font::sans(11.5, QFont::Normal), T::dim2(), this);
        m_caption->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        m_layout->addWidget(m_caption, 0, Qt::AlignVCenter);
        m_layout->addSpacing(Style::captionAfter - Style::rowGap);
        m_layout->addStretch(1);
        setFixedHeight(Style::chipHeight + Style::rowBottom);
    }
    void set(const QString &caption, const QStringList &labels)
    {
        m_caption->setText(caption);
        m_caption->setFixedWidth(m_caption->sizeHint().width());
        while (m_chips.size() > size_t(labels.size())) {
            delete m_chips.back();
            m_chips.pop_back();
        }
        while (m_chips.size() < size_t(labels.size())) {
            const int index = int(m_chips.size());
            auto *chip = new TourChip(QString(), m_tint, m_brown, this);
            chip->setAction([this, index] {
                if (m_pick)
                    m_pick(index);
            });
            m_layout->insertWidget(m_layout->count() - 1, chip, 0, Qt::AlignVCenter);
            chip->show();
            m_chips.push_back(chip);
        }
        for (qsizetype i = 0; i < labels.size(); ++i) {
            TourChip *chip = m_chips[size_t(i)];
            if (chip->labelText() != labels.at(i)) {
                chip->setLabelText(labels.at(i));
                chip->updateGeometry();
                chip->update();
            }
        }
    }
    const std::vector<TourChip *> &chips() const { return m_chips; }

private:
    bool m_tint;
    QColor m_brown;
    std::function<void(int)> m_pick;
    QHBoxLayout *m_layout;
    parts::OneLine *m_caption;
    std::vector<TourChip *> m_chips;
};

// The bottom strip: the side colour, square top corners, rounded bottom ones, a top hairline.
class HintBar : public QWidget
{
public:
    explicit HintBar(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("tourHintBar"));
        setFixedHeight(Style::hintHeight);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        const qreal rad = Style::radius;
        QPainterPath path;
        path.moveTo(r.topLeft());
        path.lineTo(r.topRight());
        path.lineTo(r.right(), r.bottom() - rad);
        path.quadTo(r.bottomRight(), QPointF(r.right() - rad, r.bottom()));
        path.lineTo(r.left() + rad, r.bottom());
        path.quadTo(r.bottomLeft(), QPointF(r.left(), r.bottom() - rad));
        path.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(T::side());
        p.drawPath(path);
        parts::fillHairline(p, QRectF(r.left(), r.top(), r.width(), 0.5), Style::ink(0.08));
    }
};

// The hint line while a blank line is refused is a notification, said as it comes, as toasts
// are: a screen reader does not speak a line of text that changes in place. Otherwise it is
// plain text again.
static void sayRefusal(QWidget *hint, bool refused)
{
    QPointer<QWidget> line(hint);
    const auto name = [line] { return line ? line->accessibleName() : QString(); };
    if (!refused) {
        kit::setAccessibleText(hint, name);
        return;
    }
    kit::setAccessible(hint, kit::AccessibleControl{QAccessible::Notification, name, {}, {}});
    // As a toast that replaces another: AT-SPI speaks a notification as it comes into view, so the
    // line, shown all along, leaves and comes back.
    for (const QAccessible::Event type :
         {QAccessible::ObjectHide, QAccessible::ObjectShow, QAccessible::NameChanged, QAccessible::Alert}) {
        QAccessibleEvent e(hint, type);
        QAccessible::updateAccessibility(&e);
    }
}

} // namespace toursheet

// ---- the sheet

using namespace varno::capture::toursheet;
namespace look = parts::tourlook;

TourCaptureSheet::TourCaptureSheet(CaptureModel &model, const TourSheetConfig &cfg, const QColor &brown, QWidget *parent)
    : QWidget(parent), m_model(model), m_cfg(cfg), m_brown(brown), m_refresh(new kit::Refresh(this, [this] { refresh(); }))
{
    setObjectName(QStringLiteral("tourCaptureSheet"));
    setAttribute(Qt::WA_TranslucentBackground);

    m_card = new TourCard(this);
    auto *column = new QVBoxLayout(m_card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Input row.
    m_inputRow = new QWidget(m_card);
    m_inputRow->setFixedHeight(Style::inputHeight);
    auto *row = new QHBoxLayout(m_inputRow);
    row->setContentsMargins(Style::inputSide, 0, Style::inputSide, 0);
    row->setSpacing(Style::inputGap);
    m_destHalo = new PulseHalo(Style::destRadius, m_inputRow);
    m_dest = new TourDestChip(m_inputRow);
    row->addWidget(m_dest, 0, Qt::AlignVCenter);
    m_cloud = new CloudMark(m_inputRow);
    row->addWidget(m_cloud, 0, Qt::AlignVCenter);
    CaptureField::Style fs;
    fs.size = Style::fieldSize;
    fs.kern = Style::fieldKern;
    fs.height = Style::fieldHeight;
    m_field = new CaptureField(m_inputRow, fs);
    m_field->setObjectName(QStringLiteral("tourField"));
    row->addWidget(m_field, 1, Qt::AlignVCenter);
    m_pill = new TagPill(m_brown, m_inputRow);
    row->addWidget(m_pill, 0, Qt::AlignVCenter);
    m_placeholder = lineText(Font::sans(12, QFont::Normal), T::dim3(), m_inputRow);
    m_placeholder->setText(QStringLiteral("#폴더에 저장"));
    m_placeholder->setObjectName(QStringLiteral("tourPlaceholder"));
    m_placeholder->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_placeholder->setFixedWidth(m_placeholder->sizeHint().width());
    row->addWidget(m_placeholder, 0, Qt::AlignVCenter);
    column->addWidget(m_inputRow);

    m_folderRow = new ChipRow(true, m_brown, [this](int i) {
        if (i < m_view.folderChips.size())
            pickFolder(m_view.folderChips.at(i));
    }, m_card);
    m_folderRow->setObjectName(QStringLiteral("tourFolderRow"));
    column->addWidget(m_folderRow);
    m_exampleRow = new ChipRow(false, m_brown, [this](int i) {
        if (i < m_view.examples.size())
            pickExample(m_view.examples.at(i));
    }, m_card);
    m_exampleRow->setObjectName(QStringLiteral("tourExampleRow"));
    column->addWidget(m_exampleRow);

    // Hint bar.
    m_hintBar = new HintBar(m_card);
    auto *bar = new QHBoxLayout(m_hintBar);
    bar->setContentsMargins(Style::hintSide, 0, Style::hintSide, 0);
    bar->setSpacing(Style::hintGap);
    m_hint = lineText(Font::sans(11.5, QFont::Normal), T::dim1(), m_hintBar);
    m_hint->setObjectName(QStringLiteral("tourHint"));
    bar->addWidget(m_hint, 1, Qt::AlignVCenter);
    m_saveHalo = new PulseHalo(Style::saveRadius, m_hintBar);
    m_save = new SaveButton(m_hintBar);
    m_save->setAction([this] {
        if (m_model.onSave)
            m_model.onSave();
    });
    bar->addWidget(m_save, 0, Qt::AlignVCenter);
    bar->addWidget(new EscHint(m_hintBar), 0, Qt::AlignVCenter);
    column->addWidget(m_hintBar);

    auto *menu = new capture::MenuPanel(this);
    menu->onChoose = [this](int index) { chooseTargetAt(m_model, index); };
    m_menu = menu;
    m_menu->setObjectName(QStringLiteral("tourMenu"));
    m_menu->hide();
    m_bubble = new PromptBubble(this);
    m_bubble->hide();

    // Keys of the input: Return saves, Esc closes the menu first, plain Tab does nothing.
    m_field->onSubmit = [this] {
        if (m_model.onSave)
            m_model.onSave();
    };
    m_field->onEscape = [this] {
        if (m_model.menuOpen())
            m_model.setMenuOpen(false);
        else if (m_model.onClose)
            m_model.onClose();
    };
    m_field->onTab = [this](bool back) {
        if (back)
            m_model.cycleTarget();
    };
    m_field->onText = [this](const QString &t) { m_model.setText(t); };
    m_field->onShown = [this](const std::optional<QString> &s) { m_model.setComposing(s); };
    // A line the sheet wrote while a syllable was being finished reaches the field afterwards.
    // While the engine is finishing one for a chip, the field has cleared it but not yet been
    // sent it: the chip's line is written once it has come.
    connect(m_field, &text::CaretTextView::compositionChanged, this, [this](bool composing) {
        if (composing || m_settled)
            return;
        if (m_field->text() != m_model.text())
            m_field->setText(m_model.text());
    });
    m_field->installEventFilter(this);
    m_settleTimer.setSingleShot(true);
    m_settleTimer.setInterval(Style::settleMs);
    connect(&m_settleTimer, &QTimer::timeout, this, [this] {
        // The engine never sent the syllable: it is finished here, and a copy the engine sends
        // after all is dropped.
        if (m_field->hasMarkedText()) {
            m_field->unmarkText();
        } else if (!m_settling.isEmpty()) {
            // Cleared without being sent (an engine that drops what it holds on reset, or one
            // that has not got to the sending yet): put back where it stood.
            QInputMethodEvent back;
            back.setCommitString(m_settling);
            m_puttingBack = true;
            QCoreApplication::sendEvent(m_field, &back);
            m_puttingBack = false;
            m_late.expect(m_settling);
        }
        runSettled();
    });
    connect(m_dest, &QAbstractButton::clicked, this, [this] { m_model.setMenuOpen(!m_model.menuOpen()); });
    m_dest->installEventFilter(this);
    m_save->installEventFilter(this);

    connect(&m_model, &CaptureModel::changed, this, [this](CaptureModel::Field f) {
        if (f == CaptureModel::Field::text)
            m_field->setText(m_model.text());
        m_refresh->markDirty();
    });
    m_field->setText(m_model.text());
    refresh();
}

TourCaptureSheet::~TourCaptureSheet() = default;

void TourCaptureSheet::setMargins(const QMargins &m)
{
    m_margins = m;
    relayout();
    updateGeometry();
}

void TourCaptureSheet::setShadow(bool on)
{
    m_shadow = on;
    update();
}

int TourCaptureSheet::cardHeight() const
{
    int h = Style::inputHeight + Style::hintHeight;
    if (!m_view.folderChips.isEmpty())
        h += m_folderRow->height();
    if (!m_view.examples.isEmpty())
        h += m_exampleRow->height();
    return h;
}

QRect TourCaptureSheet::cardRect() const
{
    return QRect(m_margins.left(), m_margins.top(), Style::width, cardHeight());
}

QRect TourCaptureSheet::menuRect() const
{
    if (!m_menu->isVisible())
        return {};
    const int r = capture::MenuPanel::reach;
    return m_menu->geometry().adjusted(r, r, -r, -r);
}

QRect TourCaptureSheet::bubbleRect() const
{
    return m_bubble->isVisible() ? m_bubble->geometry() : QRect();
}

QSize TourCaptureSheet::sizeHint() const
{
    const QRect c = cardRect();
    return QSize(c.width() + m_margins.left() + m_margins.right(), c.height() + m_margins.top() + m_margins.bottom());
}

const TourSheetView &TourCaptureSheet::shown()
{
    m_refresh->flush();
    return m_view;
}

void TourCaptureSheet::whenSettled(std::function<void()> act)
{
    if (m_settled) {
        // A second chip while the first waits: both apply, in order.
        m_settled = [first = std::move(m_settled), then = std::move(act)] {
            first();
            then();
        };
        return;
    }
    if (!m_field->hasMarkedText()) {
        act();
        return;
    }
    // A chip rewrites the line, so the syllable being composed must become text first. Asking
    // the input method to finish it is the one way that does not type it twice: an engine that
    // commits on reset (the Hangul one does) sends it itself, once; then the chip applies. It
    // first clears the syllable and sends it in a separate message, which a busy machine hands
    // over turns apart, so the sign is the syllable's arrival, not the clearing. An engine that
    // never sends it is waited for only so long (settleMs).
    m_settled = std::move(act);
    m_settling = m_field->markedText();
    if (QInputMethod *im = QGuiApplication::inputMethod())
        im->reset();
    m_settleTimer.start();
}

void TourCaptureSheet::runSettled()
{
    if (!m_settled)
        return;
    m_settleTimer.stop();
    m_settling.clear();
    std::function<void()> act = std::exchange(m_settled, nullptr);
    act();
    if (m_field->text() != m_model.text())
        m_field->setText(m_model.text());
}

void TourCaptureSheet::pickFolder(const QString &name)
{
    whenSettled([this, name] { m_model.setText(toursheet::pickFolder(m_model.text(), m_model.folders(), name)); });
}

void TourCaptureSheet::pickExample(const QString &text)
{
    whenSettled([this, text] { m_model.setText(text); });
}

void TourCaptureSheet::refresh()
{
    const TourSheetView v = tourSheetView(m_model, m_cfg);
    if (m_applied && v == m_view)
        return;
    apply(v, m_applied && isVisible());
}

void TourCaptureSheet::apply(const TourSheetView &v, bool animate)
{
    const TourSheetView was = m_view;
    const bool first = !m_applied;
    m_view = v;
    m_applied = true;
    animate = animate && !kit::Motion::reduceMotion();

    m_dest->setVisible(v.destChip);
    if (v.destChip)
        m_dest->set(v.destName, v.destTeam);
    m_dest->setPrompt(v.prompt);
    m_cloud->setVisible(!v.destChip);

    const bool pill = v.trailing == TourSheetView::Trailing::pill;
    if (pill)
        m_pill->setName(v.pill);
    if (pill && (first || was.trailing != v.trailing || was.pill != v.pill) && animate)
        kit::Motion::fadeIn(m_pill, Style::pillMs);
    else
        m_pill->setVisible(pill);
    m_placeholder->setVisible(v.trailing == TourSheetView::Trailing::placeholder);

    m_folderRow->setVisible(!v.folderChips.isEmpty());
    QStringList tags;
    for (const QString &f : v.folderChips)
        tags.append(QStringLiteral("#") + f);
    m_folderRow->set(v.folderCaption, tags);
    m_exampleRow->setVisible(!v.examples.isEmpty());
    m_exampleRow->set(QStringLiteral("예시"), v.examples);

    m_hint->setText(v.hint);
    m_hint->setColor(v.hintStrong ? T::accent() : T::dim1());
    if (!first && v.shake != was.shake)
        sayRefusal(m_hint, v.shake);
    m_save->setOn(v.canSave, animate && !first);

    if (first || v.rows != was.rows)
        rebuildMenu(v.rows);
    relayout();
    if (first || v.menu != was.menu) {
        const QPoint slide(0, -Style::menuSlide);
        if (v.menu) {
            if (animate)
                kit::Motion::fadeIn(m_menu, Style::menuMs, slide);
            else
                m_menu->show();
            m_menu->raise();
        } else if (m_menu->isVisible()) {
            if (animate)
                kit::Motion::fadeOut(m_menu, Style::menuMs, slide, [self = QPointer<TourCaptureSheet>(this)] {
                    if (self)
                        Q_EMIT self->shapeChanged();
                });
            else
                m_menu->hide();
        }
    }
    if (v.promptPulse != was.promptPulse || first) {
        if (v.promptPulse && animate)
            look::riseIn(m_bubble, Style::bubbleDy, Style::bubbleMs);
        else
            m_bubble->setVisible(v.promptPulse);
    }
    placeOverlays();

    // The card shakes once when a save finds nothing to save; the line stays as it was.
    if (v.shake && !was.shake && !first)
        look::shake(m_card);
    Q_EMIT shapeChanged();
}

void TourCaptureSheet::rebuildMenu(const QList<SheetView::Row> &rows)
{
    auto *menu = static_cast<capture::MenuPanel *>(m_menu);
    menu->setRowCount(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i)
        menu->row(i)->set(rows.at(i).name, rows.at(i).team, rows.at(i).chosen);
    m_menu->adjustSize();
}

void TourCaptureSheet::relayout()
{
    const QRect c = cardRect();
    // A shake in progress owns the card's position; it comes back to rest on its own.
    if (m_card->size() != c.size() || !m_card->property("tourShakeRest").isValid())
        m_card->setGeometry(c);
    if (QLayout *l = m_card->layout())
        l->activate();
    const int r = capture::MenuPanel::reach;
    m_menu->setGeometry(c.left() + Style::menuX - r, c.top() + Style::menuY - r, m_menu->sizeHint().width(),
                        m_menu->sizeHint().height());
    m_menu->raise();
    update();
}

void TourCaptureSheet::placeOverlays()
{
    if (QLayout *l = m_inputRow->layout())
        l->activate();
    if (QLayout *l = m_hintBar->layout())
        l->activate();
    m_destHalo->follow(m_dest, m_view.promptPulse);
    m_saveHalo->follow(m_save, m_view.canSave);
    // The bubble stands 36 above the chip, centred on it, inside the sheet's room.
    const QRect chip(m_dest->mapTo(this, QPoint(0, 0)), m_dest->size());
    const QSize b = m_bubble->sizeHint();
    const int x = qBound(0, chip.center().x() - b.width() / 2, qMax(0, width() - b.width()));
    m_bubble->setGeometry(x, chip.top() - Style::bubbleRise, b.width(), b.height());
    m_bubble->raise();
}

void TourCaptureSheet::paintEvent(QPaintEvent *)
{
    if (!m_shadow)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    kit::Shapes::paintShadow(p, m_card->geometry(), Style::radius, {Style::ink(0.4), 28, QPointF(0, 26)});
}

void TourCaptureSheet::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    relayout();
    placeOverlays();
}

bool TourCaptureSheet::eventFilter(QObject *o, QEvent *e)
{
    if (o == m_field && e->type() == QEvent::InputMethod && !m_puttingBack) {
        const auto *ime = static_cast<QInputMethodEvent *>(e);
        if (m_late.drops(ime, m_field->composing())) {
            e->accept();
            return true;
        }
        // The engine sent text while a chip waits: the syllable is in (or the person finished
        // it), so the chip applies once the field has taken it.
        if (m_settled && !ime->commitString().isEmpty())
            QMetaObject::invokeMethod(this, &TourCaptureSheet::runSettled, Qt::QueuedConnection);
    }
    if ((o == m_dest || o == m_save) && (e->type() == QEvent::Move || e->type() == QEvent::Resize))
        placeOverlays();
    return QWidget::eventFilter(o, e);
}

} // namespace varno::capture
