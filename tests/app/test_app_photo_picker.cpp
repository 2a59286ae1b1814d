// The photo open dialog: its texts, one existing file, every readable image type.

#include "app/PhotoPickerDialog.h"

#include <QFileDialog>

#include <gtest/gtest.h>

// Runs configure() on a plain QFileDialog and reads the settings back through the dialog's own
// getters, so no window has to be shown and no file chosen.
TEST(PhotoPickerDialog, IsConfiguredForOneImageFile)
{
    QFileDialog dialog;
    varno::PhotoPickerDialog::configure(dialog);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("이니셜 대신 보일 사진을 골라 주세요"));
    EXPECT_EQ(dialog.labelText(QFileDialog::Accept), QStringLiteral("고르기"));
    EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptOpen);
    ASSERT_EQ(dialog.nameFilters().size(), 1);
    const QString filter = dialog.nameFilters().constFirst();
    for (const char *pattern : {"*.png", "*.jpg", "*.jpeg", "*.gif", "*.bmp"})
        EXPECT_TRUE(filter.contains(QLatin1String(pattern))) << pattern << " missing from " << filter.toStdString();
    // contains() also passes when a pattern is listed twice, so the count holds *.png to one
    // entry.
    EXPECT_EQ(filter.count(QStringLiteral("*.png")), 1);
}
