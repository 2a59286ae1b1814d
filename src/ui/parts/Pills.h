#pragma once
// The two action pills of an item: a quiet "done" pill and the accent "start" pill.
#include "ui/parts/PlainButton.h"

namespace varno::parts {

class PillDone : public PlainButton
{
    Q_OBJECT
public:
    PillDone(QString label, bool glyph, std::function<void()> action, QWidget *parent = nullptr);
    void setLabel(const QString &label);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    qreal washOpacity() const; // current ink wash, for tests

protected:
    bool hitButton(const QPoint &pos) const override;
    void hoverChanged(bool h) override;
    void paintEvent(QPaintEvent *) override;

private:
    bool m_glyph;
    Tween *m_fade;
};

class PillStart : public PlainButton
{
    Q_OBJECT
public:
    PillStart(QString label, bool icon, bool dim, std::function<void()> action, QWidget *parent = nullptr);
    void setLabel(const QString &label);
    void setDim(bool dim);
    bool dim() const { return m_dim; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    qreal washOpacity() const; // current accent wash before the dim, for tests

protected:
    bool hitButton(const QPoint &pos) const override;
    void hoverChanged(bool h) override;
    void paintEvent(QPaintEvent *) override;

private:
    bool m_icon;
    bool m_dim;
    Tween *m_fade;
};

} // namespace varno::parts
