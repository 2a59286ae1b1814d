/*
 * Builds a private fontconfig configuration on a background thread and adds the first font
 * folder's faces to it before the GUI application exists. The constructor starts the read in one
 * process-wide slot, and the static take() hands the result to loadOnce() in Theme.cpp, which
 * makes it current and drops its reference. A result left in the slot is released by the
 * destructor. The folder search is shared with Theme.cpp, so its fallback loading looks in the
 * same places.
 */
#include "ui/theme/FontPreload.h"

#include "model/Preload.h"

#include <QDir>
#include <QFileInfo>

#include <fontconfig/fontconfig.h>

namespace varno::Brand {

namespace {

PreloadSlot<PreloadedFaces> &slot()
{
    static PreloadSlot<PreloadedFaces> s;
    return s;
}

PreloadedFaces readFaces(const QString &appDir)
{
    PreloadedFaces out;
    out.config = FcInitLoadConfigAndFonts();
    if (!out.config)
        return out;
    // Added as the toolkit adds an application's faces: straight into the application's set,
    // past any rule of the user's configuration that rejects fonts outside its folders.
    FcFontSet *set = FcConfigGetFonts(out.config, FcSetApplication);
    // The add is made for its side effect of creating the application set, hence the second fetch.
    // The set may still be null, which the checks below allow for.
    if (!set) {
        FcConfigAppFontAddFile(out.config, reinterpret_cast<const FcChar8 *>(":/none"));
        set = FcConfigGetFonts(out.config, FcSetApplication);
    }
    for (const QString &dir : fontDirs(appDir)) {
        const QFileInfoList files = QDir(dir).entryInfoList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")},
                                                            QDir::Files, QDir::Name);
        if (files.isEmpty() || !set)
            continue;
        for (const QFileInfo &fi : files) {
            const QByteArray path = QFile::encodeName(fi.absoluteFilePath());
            // One face is assumed until the first query writes the file's real count: a collection
            // of three sets it to 3, and the loop goes on to ids 1 and 2.
            int faces = 1;
            bool added = false;
            for (int id = 0; id < faces; ++id) {
                FcPattern *face = FcFreeTypeQuery(reinterpret_cast<const FcChar8 *>(path.constData()), id, nullptr, &faces);
                if (!face)
                    break;
                // The set owns the pattern once the add succeeds; only a refused one is destroyed
                // here.
                if (FcFontSetAdd(set, face))
                    added = true;
                else
                    FcPatternDestroy(face);
            }
            if (added)
                out.files << fi.absoluteFilePath();
        }
        break;
    }
    if (set) {
        for (int i = 0; i < set->nfont; ++i) {
            FcChar8 *name = nullptr;
            // A face can carry several family names, so the index runs until there is no match.
            for (int n = 0; FcPatternGetString(set->fonts[i], FC_FAMILY, n, &name) == FcResultMatch; ++n) {
                const QString family = QString::fromUtf8(reinterpret_cast<const char *>(name));
                if (!out.families.contains(family))
                    out.families << family;
            }
        }
    }
    return out;
}

} // namespace

QStringList fontDirs(const QString &appDir)
{
    QStringList dirs;
    const QString env = qEnvironmentVariable("VARNO_FONTS_DIR");
    if (!env.isEmpty())
        dirs << env;
    if (!appDir.isEmpty()) {
        QDir d(appDir);
        // Covers appDir and up to four parents, stopping early at the root.
        for (int up = 0; up < 5; ++up) {
            dirs << d.filePath(QStringLiteral("fonts")) << d.filePath(QStringLiteral("build/fonts"));
            if (!d.cdUp())
                break;
        }
    }
    const QString src = qEnvironmentVariable("VARNO_SOURCE_DIR");
    if (!src.isEmpty())
        dirs << QDir(src).filePath(QStringLiteral("build/fonts"));
    return dirs;
}

FontPreload::FontPreload()
{
    // Where the toolkit will say the executable is, before there is a toolkit to ask.
    const QString appDir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    // The path is captured by value because the lambda outlives this constructor's locals.
    slot().start({}, [appDir] { return readFaces(appDir); });
}

FontPreload::~FontPreload()
{
    if (std::optional<PreloadedFaces> left = slot().finish(); left && left->config)
        FcConfigDestroy(left->config);
}

std::optional<PreloadedFaces> FontPreload::take()
{
    return slot().take({});
}

} // namespace varno::Brand
