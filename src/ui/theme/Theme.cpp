#include "ui/theme/Theme.h"

#include "model/Accent.h"
#include "ui/theme/FontPreload.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QMutex>
#include <QScreen>
#include <QtMath>
#include <list>
#include <optional>
#include <utility>

#include <fontconfig/fontconfig.h>
#include <mutex>

namespace varno::T {

quint32 accentHex()
{
    return accentValue();
}

QColor accent()
{
    const quint32 v = accentValue();
    return QColor(int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF));
}

void setAccent(QStringView hex)
{
    ::setAccent(hex);
}

} // namespace varno::T

namespace varno::Brand {

namespace {

struct Faces {
    QString latin;
    QString korean;
    QString symbol;
    QString emoji; // a colour face for emoji, placed before the system's own fallbacks
    int loaded = 0;
};

QMutex &facesLock()
{
    static QMutex m;
    return m;
}

Faces &faces()
{
    static Faces f;
    return f;
}

bool familyKnown(const QString &family)
{
    return QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}

// The faces in the first of the folders that has any.
QStringList bundledFiles()
{
    const QString appDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    for (const QString &dir : fontDirs(appDir)) {
        const QFileInfoList files = QDir(dir).entryInfoList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")},
                                                            QDir::Files, QDir::Name);
        if (files.isEmpty())
            continue;
        QStringList paths;
        for (const QFileInfo &fi : files)
            paths << fi.absoluteFilePath();
        return paths;
    }
    return {};
}

// The installed face that draws emoji in colour. Left to the system's fallback, an emoji that
// the Latin and Korean faces lack goes to the first face that has the code point at all, often
// a monochrome symbol face: an outlined thumb, and a skin-tone modifier as a square of its own.
QString colourEmojiFamily()
{
    QString found;
    FcPattern *pattern = FcPatternCreate();
    FcCharSet *smile = FcCharSetCreate();
    FcCharSetAddChar(smile, 0x1F600);
    FcPatternAddCharSet(pattern, FC_CHARSET, smile);
    FcPatternAddBool(pattern, FC_COLOR, FcTrue);
    FcObjectSet *want = FcObjectSetBuild(FC_FAMILY, nullptr);
    if (FcFontSet *set = FcFontList(nullptr, pattern, want)) {
        QStringList families;
        for (int i = 0; i < set->nfont; ++i) {
            FcChar8 *name = nullptr;
            if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &name) == FcResultMatch && name)
                families << QString::fromUtf8(reinterpret_cast<const char *>(name));
        }
        FcFontSetDestroy(set);
        families.sort(); // the listing's order is the file system's
        for (const char *preferred : {"Noto Color Emoji", "Twemoji", "JoyPixels"})
            if (families.contains(QLatin1String(preferred)))
                families.prepend(QString::fromLatin1(preferred));
        for (const QString &fam : std::as_const(families))
            if (familyKnown(fam)) {
                found = fam;
                break;
            }
    }
    FcObjectSetDestroy(want);
    FcCharSetDestroy(smile);
    FcPatternDestroy(pattern);
    return found;
}

int loadOnce()
{
    Faces &f = faces();
    static bool done = false;
    if (done || !qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return f.loaded;
    done = true;
    QStringList families; // of the bundled faces loaded
    std::optional<PreloadedFaces> pre = FontPreload::take();
    if (pre && pre->config) {
        // The configuration read while the toolkit started becomes the toolkit's own.
        FcConfigSetCurrent(pre->config);
        FcConfigDestroy(pre->config);
    }
    // A toolkit that listed its fonts before (a platform theme may ask early) does not see
    // faces added to the configuration since: those are added its own way.
    if (pre && pre->config && !pre->families.isEmpty() && familyKnown(pre->families.first())) {
        f.loaded = int(pre->files.size());
        families = pre->families;
    } else {
        for (const QString &file : pre && !pre->files.isEmpty() ? pre->files : bundledFiles()) {
            const int id = QFontDatabase::addApplicationFont(file);
            if (id < 0)
                continue;
            ++f.loaded;
            families << QFontDatabase::applicationFontFamilies(id);
        }
    }
    for (const QString &fam : std::as_const(families)) {
        if (fam.startsWith(QLatin1String("Instrument Sans")) && f.latin.isEmpty())
            f.latin = QStringLiteral("Instrument Sans");
        if (fam.startsWith(QLatin1String("IBM Plex Sans KR")) && f.korean.isEmpty())
            f.korean = QStringLiteral("IBM Plex Sans KR");
    }
    if (f.latin.isEmpty() && familyKnown(QStringLiteral("Instrument Sans")))
        f.latin = QStringLiteral("Instrument Sans");
    if (f.korean.isEmpty()) {
        for (const char *name : {"IBM Plex Sans KR", "Noto Sans CJK KR", "Noto Sans KR"}) {
            if (familyKnown(QString::fromLatin1(name))) {
                f.korean = QString::fromLatin1(name);
                break;
            }
        }
    }
    f.symbol = familyKnown(QStringLiteral("DejaVu Sans")) ? QStringLiteral("DejaVu Sans") : QString();
    f.emoji = colourEmojiFamily();
    return f.loaded;
}

// A small LRU: the title's size follows the window width, so keys keep coming.
template <class V>
class Lru
{
public:
    explicit Lru(int cap) : m_cap(cap) {}
    bool get(qint64 key, V &out)
    {
        auto it = m_index.find(key);
        if (it == m_index.end())
            return false;
        m_order.splice(m_order.begin(), m_order, it.value());
        out = it.value()->second;
        return true;
    }
    void put(qint64 key, const V &v)
    {
        m_order.emplace_front(key, v);
        m_index.insert(key, m_order.begin());
        while (int(m_order.size()) > m_cap) {
            m_index.remove(m_order.back().first);
            m_order.pop_back();
        }
    }
    int size() const { return int(m_order.size()); }

private:
    int m_cap;
    std::list<std::pair<qint64, V>> m_order;
    QHash<qint64, typename std::list<std::pair<qint64, V>>::iterator> m_index;
};

constexpr int kCacheLimit = 256;

QMutex &fontLock()
{
    static QMutex m;
    return m;
}
Lru<QFont> &fontCache()
{
    static Lru<QFont> c(kCacheLimit);
    return c;
}
QMutex &boxLock()
{
    static QMutex m;
    return m;
}
Lru<qreal> &boxCache()
{
    static Lru<qreal> c(kCacheLimit);
    return c;
}

qint64 keyOf(qreal size, int step)
{
    return (qint64(qRound(size * 1000)) << 12) | (step & 0xFFF);
}

QFont::Weight weightOfStep(int step)
{
    if (step >= 700)
        return QFont::Bold;
    if (step >= 600)
        return QFont::DemiBold;
    if (step >= 500)
        return QFont::Medium;
    return QFont::Normal;
}

} // namespace

int loadFonts()
{
    QMutexLocker lock(&facesLock());
    return loadOnce();
}

void warmFonts()
{
    const QString sample = QStringLiteral("Aa 0 가나");
    // The sizes and weights the now screen sets before its first paint (it sets nothing bold):
    // each is a face of its own to open, and here that happens while the state is still read.
    for (const auto &[size, step] : {std::pair<qreal, int>{13, 400}, {13, 500}, {13, 600}, {12, 400}, {12, 600},
                                     {15, 400}, {34, 500}})
        (void)QFontMetricsF(nsFont(size, step)).horizontalAdvance(sample);
    for (const auto &[size, weight] : {std::pair<qreal, QFont::Weight>{11, QFont::Normal}, {11, QFont::DemiBold},
                                       {10, QFont::Normal}})
        (void)QFontMetricsF(monoFont(size, weight)).horizontalAdvance(sample);
    (void)lineBox(13);
    (void)QFontMetricsF(QGuiApplication::font()).horizontalAdvance(sample); // the menus' face
}

QString latinFamily()
{
    loadFonts();
    return faces().latin;
}
QString koreanFamily()
{
    loadFonts();
    return faces().korean;
}
QString symbolFamily()
{
    loadFonts();
    return faces().symbol;
}

bool hasLatin()
{
    return !latinFamily().isEmpty();
}

qreal toPointSize(qreal size)
{
    qreal dpi = 96;
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        if (QScreen *s = app->primaryScreen())
            dpi = s->logicalDotsPerInchY();
    }
    if (dpi <= 0)
        dpi = 96;
    return size * 72.0 / dpi;
}

int stepFor(int w)
{
    if (w >= QFont::Bold)
        return 700;
    if (w >= QFont::DemiBold)
        return 600;
    if (w >= QFont::Medium)
        return 500;
    return 400;
}

QFont nsFont(qreal size, int step)
{
    loadFonts();
    QMutexLocker lock(&fontLock());
    const qint64 key = keyOf(size, step);
    QFont f;
    if (fontCache().get(key, f))
        return f;
    const bool known = step == 400 || step == 500 || step == 600 || step == 700;
    const Faces &fc = faces();
    if (known && !fc.latin.isEmpty()) {
        QStringList fams{fc.latin};
        if (!fc.korean.isEmpty())
            fams << fc.korean;
        if (!fc.emoji.isEmpty())
            fams << fc.emoji;
        f = QFont(fams.first());
        f.setFamilies(fams);
        f.setWeight(weightOfStep(step));
    } else {
        // The system face; weight from the step's band (450 reads as regular).
        f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        f.setWeight(weightOfStep(step));
        QStringList fams{f.family()};
        if (!fc.korean.isEmpty())
            fams << fc.korean;
        if (!fc.emoji.isEmpty())
            fams << fc.emoji;
        f.setFamilies(fams);
    }
    f.setPointSizeF(qMax<qreal>(0.01, toPointSize(size)));
    f.setStyleStrategy(QFont::PreferAntialias);
    f.setKerning(true);
    fontCache().put(key, f);
    return f;
}

QString monoFamily()
{
    static const QString family = [] {
        for (const char *name : {"DejaVu Sans Mono", "Liberation Mono"})
            if (familyKnown(QString::fromLatin1(name)))
                return QString::fromLatin1(name);
        return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    }();
    return family;
}

QFont codeFont(qreal size, QFont::Weight weight)
{
    loadFonts();
    QFont f(monoFamily());
    QStringList fams{monoFamily()};
    if (!faces().korean.isEmpty())
        fams << faces().korean;
    if (!faces().emoji.isEmpty())
        fams << faces().emoji;
    f.setFamilies(fams);
    f.setStyleHint(QFont::Monospace);
    f.setFixedPitch(true);
    f.setPointSizeF(qMax<qreal>(0.01, toPointSize(size)));
    f.setWeight(weight);
    return f;
}

QFont monoFont(qreal size, QFont::Weight weight)
{
    QFont f = codeFont(size, weight);
    // The fixed-pitch space is as wide as a digit: between Hangul words, which come from the
    // Korean face, it reads as a double space. Labels take the Korean face's space instead.
    const qint64 key = keyOf(size, 1);
    qreal shrink = 0;
    bool known = false;
    {
        QMutexLocker lock(&boxLock());
        known = boxCache().get(key, shrink);
    }
    if (!known) {
        if (!faces().korean.isEmpty()) {
            const qreal mono = QFontMetricsF(codeFont(size)).horizontalAdvance(QLatin1Char(' '));
            const qreal korean = QFontMetricsF(koreanFont(size, 400)).horizontalAdvance(QLatin1Char(' '));
            shrink = qMin<qreal>(0, korean - mono);
        }
        QMutexLocker lock(&boxLock());
        boxCache().put(key, shrink);
    }
    if (shrink < 0)
        f.setWordSpacing(shrink);
    return f;
}

QFont koreanFont(qreal size, int step)
{
    const QString k = koreanFamily();
    if (k.isEmpty())
        return nsFont(size, step);
    QFont f(k);
    f.setWeight(weightOfStep(step));
    f.setPointSizeF(qMax<qreal>(0.01, toPointSize(size)));
    return f;
}

qreal lineBox(qreal size)
{
    const qint64 key = keyOf(size, 0);
    {
        QMutexLocker lock(&boxLock());
        qreal v;
        if (boxCache().get(key, v))
            return v;
    }
    auto full = [](const QFont &f) {
        const QFontMetricsF m(f);
        return qCeil(m.ascent() + m.descent() + m.leading());
    };
    const qreal v = qMax(full(nsFont(size, 400)), full(koreanFont(size, 400)));
    QMutexLocker lock(&boxLock());
    boxCache().put(key, v);
    return v;
}

int fontCacheSize()
{
    QMutexLocker lock(&fontLock());
    return fontCache().size();
}

int fontCacheLimit()
{
    return kCacheLimit;
}

} // namespace varno::Brand
