#pragma once

#include "platform/update/UpdateCheck.h"
#include "ui/parts/NotifyTone.h"
#include "ui/update/UpdateCardContent.h"

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QTextLayout;

namespace varno::parts {
class HighlightWord;
class NotifyAnswer;
} // namespace varno::parts

namespace varno::updateui {

// Sizes, colours and times of the update card.
struct UpdateCardStyle {
    int width = 344;
    int padV = 17, padH = 19;
    int dot = 7, headerGap = 9, headerMinSpacer = 8;
    qreal titleSize = 15.5, titleTracking = -0.31;
    qreal monoSize = 10.5;
    qreal fallbackSize = 13.5;
    int fallbackTop = 8;
    int notesTop = 11, notesGap = 7, noteDotGap = 8;
    qreal noteSize = 14, noteTracking = -0.21, noteSpacing = 1.12, noteRoom = 0.56;
    int answersTop = 17, answersGap = 16;
    int ruleTop = 14, footerTop = 12;
    qreal footerSize = 11.5;
    int barTop = 14, barHeight = 3, statusTop = 9, statusGap = 8;
    int phaseMs = 200;
};
inline constexpr UpdateCardStyle kUpdateCard{};

// The content of the floating update card: the offer with its notes and answers, then the
// download's progress and the installation. Renders the model; changes it only through
// acceptOffer().
class UpdateCardView : public QWidget {
    Q_OBJECT
public:
    UpdateCardView(update::UpdateCheck &model, parts::NotifyTone tone, std::function<void()> onLater,
                   std::function<void(bool)> onHover, QWidget *parent = nullptr);
    ~UpdateCardView() override;

    const UpdateCardContent &content() const { return m_content; }
    // Re-reads the model; true when what the card shows changed.
    bool refresh();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    parts::HighlightWord *acceptButton() const { return m_accept; }
    parts::NotifyAnswer *laterButton() const { return m_later; }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;

private:
    struct Layout;
    std::shared_ptr<Layout> layoutFor(int width) const;
    void placeButtons();
    void describe();

    update::UpdateCheck &m_model;
    parts::NotifyTone m_tone;
    std::function<void()> m_onLater;
    std::function<void(bool)> m_onHover;
    UpdateCardContent m_content;
    mutable std::shared_ptr<Layout> m_layout;
    parts::HighlightWord *m_accept = nullptr;
    parts::NotifyAnswer *m_later = nullptr;
    QVariantAnimation m_phaseIn; // the body's opacity after a change of section
    qreal m_bodyOpacity = 1;
};

} // namespace varno::updateui
