/*
 * Builds two sign-in sheets whose widgets are made once and then rewritten from the state of
 * TeamSync whenever it reports a change. The e-mail sheet does not store its stage: it follows
 * from whether linkSentTo() holds an address, so a change of that value swaps the address row for
 * the code boxes or back. Typed digits pass from an invisible field through enterCode() into the
 * string the boxes paint, and go on to verify() through the submit callback. Between changes a
 * one-second timer keeps the hint and the resend countdown current.
 */
#include "ui/account/SignInSheets.h"
#include "ui/kit/PlainText.h"

#include "model/Clock.h"
#include "team/TeamSync.h"
#include "ui/account/AccountModel.h"
#include "ui/kit/Accessible.h"
#include "ui/text/RuledField.h"

#include <QKeyEvent>
#include <QPainter>

namespace varno::account {

using team::TeamSync;

// ---------------------------------------------------------------- login options

namespace {

struct LoginTexts {
    QString title, explain, leave;
    bool hot;
    QList<std::pair<QString, QString>> rows;
};

// A kind other than account and join falls through to the create wording; the two team cases
// differ only in the title. So account gives one scope row, hot false and 취소, while join gives two
// rows, hot true and 나중에.
LoginTexts loginTexts(const TeamSync::LoginCtx &ctx)
{
    using K = TeamSync::LoginCtx::Kind;
    if (ctx.kind == K::account)
        return {QStringLiteral("로그인"), QStringLiteral("로그인해두면 팀을 만들거나 초대받았을 때 바로 들어갈 수 있어요."),
                QStringLiteral("취소"), false,
                {{QStringLiteral("내 작업"), QStringLiteral("로그인해도 이 컴퓨터에만. 달라지는 건 없어요.")}}};
    return {ctx.kind == K::join ? QStringLiteral("팀에 참여하려면 로그인이 필요해요")
                                : QStringLiteral("팀을 만들려면 로그인이 필요해요"),
            QStringLiteral("혼자 쓸 땐 필요 없었지만, 팀은 누가 누군지 알아야 해요."), QStringLiteral("나중에"), true,
            {{QStringLiteral("내 작업"), QStringLiteral("지금까지 쓴 것까지, 이 컴퓨터에만.")},
             {QStringLiteral("팀 작업"), QStringLiteral("팀 폴더에 넣은 카드만 동기화.")}}};
}

PaperStyle sheetPaper(qreal width, QMargins padding = {24, 22, 24, 16})
{
    PaperStyle s;
    s.width = width;
    s.padding = padding;
    return s;
}

} // namespace

// The email callback is called without a check when the method button is pressed, so it must not
// be empty, and whatever it captures must live as long as the sheet.
LoginOptionsSheet::LoginOptionsSheet(TeamSync &team, std::function<void()> email, std::function<void()> cancel,
                                     QWidget *parent)
    : Paper(sheetPaper(360), parent), m_team(&team)
{
    setObjectName(QStringLiteral("loginOptions"));
    auto *c = column();
    // The texts start empty here and are filled by refresh(), which keeps the wording in
    // loginTexts() alone.
    m_title = new LineText(QString(), sans(17, QFont::DemiBold, -0.425), T::ink(), this);
    m_title->setObjectName(QStringLiteral("title"));
    c->addWidget(m_title);
    addGap(c, 6);
    m_explain = new Para(QString(), sans(11.5), T::dim1(), 4.37, this);
    c->addWidget(m_explain);
    addGap(c, 14);
    m_method = new MethodButton(34, 12, true, this);
    connect(m_method, &QAbstractButton::clicked, this, [email] { email(); });
    c->addWidget(m_method);
    addGap(c, 14);
    m_scope = new ScopeRows({}, this);
    c->addWidget(m_scope);
    addGap(c, 10);
    auto *bottom = row(6);
    bottom->addWidget(legalLinks(10.5, this));
    bottom->addStretch(1);
    m_leave = quietText(QString(), 11.5, cancel, this);
    m_leave->setObjectName(QStringLiteral("leave"));
    bottom->addWidget(m_leave);
    c->addLayout(bottom);
    connect(&team, &TeamSync::changed, this, &LoginOptionsSheet::refresh);
    // Has to come last: refresh() writes to the title, explanation, button, rows and leave link,
    // which must all exist by now.
    refresh();
}

void LoginOptionsSheet::refresh()
{
    // The QPointer turns null when the TeamSync is destroyed first; the sheet then keeps its last
    // texts.
    if (!m_team)
        return;
    const LoginTexts t = loginTexts(m_team->loginCtx());
    m_title->setText(t.title);
    m_explain->setText(t.explain);
    m_method->setHot(t.hot);
    m_scope->setRows(t.rows);
    m_leave->setText(t.leave);
    // The visible word changes between 취소 and 나중에, so the accessible name is set along with it or
    // a screen reader would read the old one.
    m_leave->setAccessibleName(t.leave);
}

// ---------------------------------------------------------------- code boxes

CodeBoxes::CodeBoxes(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("codeBoxes"));
    setFixedHeight(42);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    text::RuledLook look;
    look.size = 19;
    look.tracking = -0.02;
    m_field = new text::RuledField(look, this);
    m_field->setObjectName(QStringLiteral("codeField"));
    // The field only takes the keyboard input; the digits and the active box that the user sees
    // come from paintEvent().
    m_field->setInvisible(true);
    // Digits only: no input method may compose into it.
    m_field->setAttribute(Qt::WA_InputMethodEnabled, false);
    m_field->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhPreferNumbers | Qt::ImhNoPredictiveText);
    m_field->setAccessibleName(QStringLiteral("로그인 코드"));
    m_field->onText = [this](const QString &t) { typed(t); };
    // The callback is looked up on each press, not at construction, because the owner assigns
    // submit and escape after the boxes are built.
    m_field->onSubmit = [this] {
        if (submit)
            submit();
    };
    m_field->onEscape = [this] {
        if (escape)
            escape();
    };
}

// Runs on each text change of the field. enterCode() compares the old code with the new text and
// decides what the code becomes and whether to submit; m_code is the master and the field is made
// to follow it.
void CodeBoxes::typed(const QString &text)
{
    const CodeEntry e = enterCode(m_code, text);
    if (e.changed) {
        m_code = e.code;
        update();
    }
    // When part of the input was rejected the field still holds it, so the accepted code is
    // written back; otherwise the hidden text and the painted digits would drift apart.
    if (text != m_code)
        m_field->setFieldText(m_code);
    // Comes after m_code is stored and the field corrected, because the handler reads the code
    // back through code().
    if (e.submit && submit)
        submit();
}

void CodeBoxes::setCode(const QString &code)
{
    // Clearing works while the field has the keyboard: the field text follows at once.
    m_code = filterCode(code);
    m_field->setFieldText(m_code);
    // Checks that the field really took the text and forces it with setText() if not. A field left
    // with old digits would bring them back at the next key press.
    if (m_field->text() != m_code)
        m_field->setText(m_code);
    update();
}

void CodeBoxes::resizeEvent(QResizeEvent *)
{
    // The hidden field covers all the boxes, so a click on one of them lands in it and gives it
    // the keyboard.
    m_field->setGeometry(rect());
}

void CodeBoxes::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    constexpr qreal gap = 7;
    // Six boxes share the width left by five gaps: at the hinted width of 388 that is (388 - 35) /
    // 6, about 58.8 each.
    const qreal w = (width() - 5 * gap) / 6;
    p.setFont(sans(19, QFont::Medium));
    for (int i = 0; i < 6; ++i) {
        const QRectF r(i * (w + gap), 0, w, height());
        // The active box is the one the next digit goes into. With an empty code it is the first,
        // with three digits the fourth, and with six digits none is marked.
        const bool active = i == m_code.size();
        const QPainterPath path = kit::Shapes::continuousRect(r, 9);
        p.fillPath(path, active ? T::window() : T::side());
        if (active) {
            p.setPen(QPen(T::accent(), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawPath(kit::Shapes::insetStrokePath(r, 9, 1.5));
        }
        if (i < m_code.size()) {
            p.setPen(T::ink());
            p.drawText(r, Qt::AlignCenter, m_code.mid(i, 1));
        }
    }
}

// ---------------------------------------------------------------- e-mail code sheet

namespace {

// The bottom band: square top corners, rounded bottom corners, a hairline on top.
class HintBar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(rect());
        // Rounds all four corners, then unites the shape with a plain rectangle over the top half,
        // which squares the upper two. The radius equals the sheet's own 14, so the bar follows
        // its bottom edge.
        QPainterPath path = kit::Shapes::continuousRect(r, 14);
        QPainterPath top;
        top.addRect(QRectF(r.left(), r.top(), r.width(), r.height() / 2));
        p.fillPath(path.united(top), T::side());
        p.fillRect(QRectF(0, 0, width(), 0.5), inkA(0.08));
    }
};

// Makes a text-only button whose look is read from the dynamic properties color and bold at paint
// time. A caller can restyle it with setProperty(), but must then call update() and, if the label
// or weight changed, resize it as tick() does.
PaintedButton *textButton(const QString &text, qreal size, QColor color, QWidget *parent)
{
    auto *b = new PaintedButton(parent);
    b->setLabelText(text);
    auto fit = [b, size] {
        // Measured in the normal weight, which suits the initial bold value of false; rounding up
        // and adding 2 keeps the last glyph from being clipped.
        const QFontMetricsF fm(sans(size));
        b->hint = QSize(int(std::ceil(fm.horizontalAdvance(b->labelText()))) + 2, 20);
        b->setFixedSize(b->hint);
    };
    fit();
    b->setProperty("color", color);
    b->setProperty("bold", false);
    b->painter = [b, size](QPainter &p, const QRectF &r, bool) {
        p.setFont(sans(size, b->property("bold").toBool() ? QFont::DemiBold : QFont::Normal));
        p.setPen(b->property("color").value<QColor>());
        p.drawText(r, int(Qt::AlignLeft | Qt::AlignVCenter), b->labelText());
    };
    return b;
}

} // namespace

// The back callback is called unchecked from Esc in either field and from the back button, so it
// must not be empty.
EmailCodeSheet::EmailCodeSheet(TeamSync &team, QString title, std::function<void()> back, QWidget *parent)
    : Paper(
          [] {
              PaperStyle s;
              s.width = 420;
              s.radius = 14;
              s.border = inkA(0.20);
              s.shadow = {inkA(0.40), 26, {0, 24}};
              // No padding on the paper itself: the rows bring their own 16 px side margins, and
              // the hint bar can run from edge to edge.
              s.padding = {0, 0, 0, 0};
              return s;
          }(),
          parent),
      m_team(&team), m_back(std::move(back))
{
    setObjectName(QStringLiteral("emailCode"));
    auto *c = column();
    auto *titleRow = row();
    titleRow->setContentsMargins(16, 14, 16, 0);
    m_title = new LineText(title, sans(11), T::dim1(), this);
    m_title->setObjectName(QStringLiteral("title"));
    titleRow->addWidget(m_title);
    c->addLayout(titleRow);

    // E-mail stage.
    m_emailStage = new QWidget(this);
    m_emailStage->setFixedHeight(52);
    auto *es = new QHBoxLayout(m_emailStage);
    es->setContentsMargins(16, 0, 16, 0);
    es->setSpacing(10);
    text::RuledLook look;
    look.placeholder = QStringLiteral("name@example.com");
    look.size = 17;
    look.tracking = -0.02;
    look.keepPlaceholder = true;
    m_address = new text::RuledField(look, m_emailStage);
    m_address->setObjectName(QStringLiteral("address"));
    m_address->setAccessibleName(QStringLiteral("이메일 주소"));
    m_address->setFixedHeight(28);
    m_address->onSubmit = [this] { send(); };
    m_address->onEscape = [this] { m_back(); };
    // The send button's colours depend on the address, but the button does not know when that
    // changes, so each edit asks it to repaint.
    m_address->onText = [this](const QString &) { m_send->update(); };
    es->addWidget(m_address, 1);
    m_send = new PaintedButton(m_emailStage);
    m_send->setObjectName(QStringLiteral("sendCode"));
    m_send->painter = [this](QPainter &p, const QRectF &r, bool) {
        // Evaluated on each paint and used for the colours only; it does not enable or disable the
        // button.
        const bool valid = plausibleAddress(m_address->text());
        p.fillPath(kit::Shapes::capsule(r), valid ? T::ink() : inkA(0.06));
        p.setFont(sans(11, QFont::Medium));
        p.setPen(valid ? T::shell() : T::dim2());
        p.drawText(r, Qt::AlignCenter, m_send->labelText());
    };
    connect(m_send, &QAbstractButton::clicked, this, [this] { send(); });
    es->addWidget(m_send);
    c->addWidget(m_emailStage);

    // Code stage.
    m_codeStage = new QWidget(this);
    auto *cs = new QVBoxLayout(m_codeStage);
    cs->setContentsMargins(0, 0, 0, 0);
    cs->setSpacing(0);
    auto *sentRow = new QWidget(m_codeStage);
    sentRow->setFixedHeight(50);
    auto *sr = new QHBoxLayout(sentRow);
    sr->setContentsMargins(16, 0, 16, 0);
    sr->setSpacing(10);
    m_sent = new PaintedButton(sentRow);
    m_sent->setObjectName(QStringLiteral("sentAddress"));
    m_sent->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_sent->setFixedHeight(28);
    m_sent->hint = QSize(100, 28);
    m_sent->painter = [this](QPainter &p, const QRectF &r, bool) {
        const QFont f = sans(17);
        p.setFont(f);
        p.setPen(T::ink());
        p.drawText(r, int(Qt::AlignLeft | Qt::AlignVCenter),
                   kit::PlainText::elide(m_sent->labelText(), QFontMetricsF(f), r.width()));
    };
    // Pressing the sent address goes back to the e-mail stage with that address ready to correct.
    connect(m_sent, &QAbstractButton::clicked, this, [this] {
        if (!m_team)
            return;
        // Read before resetLogin(), since the reset is what ends the code stage and the address
        // would be lost with it.
        const QString sent = m_team->linkSentTo().value_or(QString());
        m_team->resetLogin();
        m_address->setFieldText(sent);
        m_address->requestFocus();
    });
    sr->addWidget(m_sent, 1);
    auto *chip = new PaintedButton(sentRow);
    chip->setLabelText(QStringLiteral("코드 보냄"));
    // Disabled so that it takes no clicks; its painter ignores the enabled state and draws it at
    // full strength.
    chip->setEnabled(false);
    chip->setCursor(Qt::ArrowCursor);
    {
        const QFontMetricsF fm(sans(11, QFont::Medium));
        // The 18 extra pixels leave 9 on each side of the text inside the capsule.
        chip->hint = QSize(int(std::ceil(fm.horizontalAdvance(chip->labelText()) + 18)), 22);
        chip->setFixedSize(chip->hint);
    }
    chip->painter = [chip](QPainter &p, const QRectF &r, bool) {
        p.fillPath(kit::Shapes::capsule(r), T::alpha(T::accent(), 0.12));
        p.setFont(sans(11, QFont::Medium));
        p.setPen(brown());
        p.drawText(r, Qt::AlignCenter, chip->labelText());
    };
    // A label drawn as a chip: read as text, with nothing to press.
    kit::setAccessibleText(chip, [] { return QStringLiteral("코드 보냄"); });
    sr->addWidget(chip);
    cs->addWidget(sentRow);
    auto *boxesRow = new QHBoxLayout;
    boxesRow->setContentsMargins(16, 0, 16, 16);
    m_boxes = new CodeBoxes(m_codeStage);
    m_boxes->submit = [this] { verify(); };
    m_boxes->escape = [this] { m_back(); };
    boxesRow->addWidget(m_boxes);
    cs->addLayout(boxesRow);
    c->addWidget(m_codeStage);

    // Hint bar.
    m_bar = new HintBar(this);
    m_bar->setFixedHeight(32);
    auto *hb = new QHBoxLayout(m_bar);
    hb->setContentsMargins(16, 0, 16, 0);
    hb->setSpacing(14);
    m_hint = new LineText(QString(), sans(10.5), T::dim1(), m_bar);
    m_hint->setObjectName(QStringLiteral("hint"));
    hb->addWidget(m_hint, 1);
    m_resend = textButton(QStringLiteral("다시 보내기"), 10.5, T::dim1(), m_bar);
    m_resend->setObjectName(QStringLiteral("resend"));
    connect(m_resend, &QAbstractButton::clicked, this, [this] { resendClicked(); });
    hb->addWidget(m_resend);
    auto *backButton = textButton(QStringLiteral("esc 다른 방법"), 10.5, T::dim1(), m_bar);
    backButton->setObjectName(QStringLiteral("back"));
    connect(backButton, &QAbstractButton::clicked, this, [this] { m_back(); });
    hb->addWidget(backButton);
    c->addWidget(m_bar);

    // Starts from the current counters, so a shake or clear that happened before this sheet opened
    // is not replayed in it.
    m_shakeSeen = team.shakeTick();
    m_clearSeen = team.clearTick();
    connect(&team, &TeamSync::changed, this, &EmailCodeSheet::refresh);
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &EmailCodeSheet::tick);
    m_timer.start();
    // Set to the opposite of the current stage so that refresh() sees a stage change. Its focus
    // call also needs a visible sheet, so on first opening showEvent() is what gives the keyboard
    // to the field.
    m_wasCodeStage = !codeStage(); // the first refresh focuses the stage's field
    refresh();
}

void EmailCodeSheet::setTitle(const QString &title)
{
    m_title->setText(title);
}

void EmailCodeSheet::setTitle(const kit::PlainText::Sentence &title)
{
    m_title->setText(title);
}

QString EmailCodeSheet::address() const
{
    return m_address->text();
}

bool EmailCodeSheet::codeStage() const
{
    // True while a code has been sent to some address. A destroyed TeamSync counts as the e-mail
    // stage.
    return m_team && m_team->linkSentTo().has_value();
}

void EmailCodeSheet::showEvent(QShowEvent *e)
{
    Paper::showEvent(e);
    // Offers the known address only when the field is empty, so showing the sheet again does not
    // overwrite what was typed.
    if (m_address->text().isEmpty() && m_team && m_team->email())
        m_address->setFieldText(*m_team->email());
    (codeStage() ? m_boxes->field() : m_address)->requestFocus();
}

// Applies the whole TeamSync state and may run any number of times. Clears and shakes are counters
// compared with the last value seen, so each change acts once here, even if several came between
// two refreshes.
void EmailCodeSheet::refresh()
{
    if (!m_team)
        return;
    TeamSync &t = *m_team;
    if (t.clearTick() != m_clearSeen) {
        m_clearSeen = t.clearTick();
        m_boxes->setCode(QString());
    }
    if (t.shakeTick() != m_shakeSeen) {
        m_shakeSeen = t.shakeTick();
        shake();
    }
    const bool code = codeStage();
    m_emailStage->setVisible(!code);
    m_codeStage->setVisible(code);
    m_resend->setVisible(code);
    m_send->setLabelText(t.busy() ? QStringLiteral("보내는 중…") : QStringLiteral("코드 보내기"));
    {
        const QFontMetricsF fm(sans(11, QFont::Medium));
        // The label switches between two lengths, so the fixed size is worked out again each time,
        // with 10 px on either side of the text.
        m_send->hint = QSize(int(std::ceil(fm.horizontalAdvance(m_send->labelText()) + 20)), 24);
        m_send->setFixedSize(m_send->hint);
    }
    m_send->update();
    m_sent->setLabelText(t.linkSentTo().value_or(QString()));
    m_sent->update();
    // Focus moves only when the stage really changed. Without that check each unrelated change
    // signal would pull the keyboard back to the field.
    if (code != m_wasCodeStage && isVisible())
        (code ? m_boxes->field() : m_address)->requestFocus();
    m_wasCodeStage = code;
    // Updates the hint and countdown at once, which would otherwise lag by up to a second.
    tick();
}

// Safe to call at any time, as it only derives the hint and the resend label from the present
// state and the clock.
void EmailCodeSheet::tick()
{
    if (!m_team)
        return;
    const Hint h = hint(m_team->loginError(), codeStage());
    m_hint->setText(h.text);
    m_hint->setColor(h.error ? T::accent() : T::dim1());
    const Resend r = resend(m_team->resendAt(), m_team->codeExpired(), Clock::now());
    m_resend->setLabelText(r.label);
    const QColor color = r.tone == Resend::Tone::accent ? T::accent()
                       : r.tone == Resend::Tone::dim1   ? T::dim1()
                                                        : T::dim3();
    m_resend->setProperty("color", color);
    m_resend->setProperty("bold", r.semibold);
    // Has to use the size and weight that the button's painter uses, because semibold text is
    // wider and would be cut off at the normal width.
    const QFontMetricsF fm(sans(10.5, r.semibold ? QFont::DemiBold : QFont::Normal));
    m_resend->hint = QSize(int(std::ceil(fm.horizontalAdvance(r.label))) + 2, 20);
    m_resend->setFixedSize(m_resend->hint);
    m_resend->update();
}

void EmailCodeSheet::send()
{
    // Enter in the field reaches this as well as the button, so the check for a running request
    // sits here and not in the button.
    if (!m_team || m_team->busy())
        return;
    m_team->sendCode(m_address->text());
}

void EmailCodeSheet::verify()
{
    if (!m_team)
        return;
    m_team->verify(m_boxes->code());
}

void EmailCodeSheet::resendClicked()
{
    // A resend while a verification runs would race it; the countdown gates the rest.
    if (!m_team || m_team->busy())
        return;
    // Worked out again at the moment of the press, because the label on screen can be up to a
    // second old.
    if (!resend(m_team->resendAt(), m_team->codeExpired(), Clock::now()).live)
        return;
    // Goes to the address the first code went to, and to the field's text only if none is
    // recorded.
    m_team->sendCode(m_team->linkSentTo().value_or(m_address->text()));
}

} // namespace varno::account
