#include "ui/parts/PlainLabel.h"

#include "ui/kit/PlainText.h"

#include <QLabel>

namespace varno::parts {

QLabel *plainLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent, Lines lines)
{
    auto *l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setText(lines == Lines::One ? kit::PlainText::flatten(text) : text);
    l->setWordWrap(lines == Lines::Wrap);
    l->setFont(font);
    setLabelColor(l, color);
    return l;
}

void setLabelColor(QLabel *label, const QColor &color)
{
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    // The team panels style their children by sheet; the label's own sheet keeps its colour.
    label->setStyleSheet(QStringLiteral("color:%1;background:transparent;border:none").arg(color.name(QColor::HexArgb)));
}

} // namespace varno::parts
