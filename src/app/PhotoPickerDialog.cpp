/*
 * Asks for one image file through an application-modal Qt dialog and hands back its path. A new
 * dialog is built for each request and configured before it runs, so nothing carries over from one
 * choice to the next. A cancelled dialog gives a null string, which callers must take as no
 * choice.
 */
#include "app/PhotoPickerDialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QImageReader>
#include <QStringList>

namespace varno {

PhotoPickerDialog &PhotoPickerDialog::shared()
{
    static PhotoPickerDialog picker;
    return picker;
}

QString PhotoPickerDialog::imageFilter()
{
    QStringList patterns;
    for (const QByteArray &format : QImageReader::supportedImageFormats()) {
        // Lower-casing can make two reported formats equal: "PNG" and "png" both give "*.png", so
        // a pattern already in the list is skipped.
        const QString pattern = QStringLiteral("*.") + QString::fromLatin1(format).toLower();
        if (!patterns.contains(pattern))
            patterns << pattern;
    }
    return QStringLiteral("이미지 (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

void PhotoPickerDialog::configure(QFileDialog &dialog)
{
    // The Qt dialog keeps the texts below on every desktop.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setWindowTitle(QStringLiteral("이니셜 대신 보일 사진을 골라 주세요"));
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("고르기"));
    dialog.setNameFilter(imageFilter());
    dialog.setWindowModality(Qt::ApplicationModal);
}

QString PhotoPickerDialog::chooseImageFile()
{
    QFileDialog dialog(QApplication::activeWindow());
    configure(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.constFirst();
}

} // namespace varno
