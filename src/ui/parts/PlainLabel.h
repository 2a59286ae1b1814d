#pragma once
// The screens' one maker of label widgets: a QLabel that shows its text as plain text, never as
// auto-detected rich text, in a colour that a parent's style sheet cannot override. The painted
// one-line and wrapping texts of records are parts::OneLine and parts::WrapText.
#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace varno::parts {

enum class Lines {
    One,  // one line: line breaks (and controls, bidi overrides) read as spaces
    Wrap, // wraps at words over as many lines as it needs, line breaks kept
};

QLabel *plainLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent = nullptr,
                   Lines lines = Lines::One);
// Sets a label made by plainLabel to `color`.
void setLabelColor(QLabel *label, const QColor &color);

} // namespace varno::parts
