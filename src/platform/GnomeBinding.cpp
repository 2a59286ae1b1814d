/*
 * Finds, makes, repairs and removes the GNOME custom keybinding that runs the capture command, by
 * starting gsettings processes and reading their text. The functions in the gnome namespace parse
 * and format that text, pick a chord and judge a stored command; the class chains the asynchronous
 * calls. Probing, adding and removing all begin by reading the list of custom entries, and m_busy
 * stays set until the chain settles, so a request made meanwhile is dropped. The order of the
 * writes matters, because the list is what makes an entry known to the desktop.
 */
#include "platform/GnomeBinding.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTimer>

namespace varno::platform {

namespace {
const QString kMediaKeys = QStringLiteral("org.gnome.settings-daemon.plugins.media-keys");
const QString kListKey = QStringLiteral("custom-keybindings");
constexpr int kTimeoutMs = 10000;

QString relocatable()
{
    return QStringLiteral("org.gnome.settings-daemon.plugins.media-keys.custom-keybinding:") +
           QLatin1String(GnomeCaptureBinding::kPath);
}

// A string value as gsettings prints it ('…'); empty when it is not one.
QString readString(const QString &out)
{
    // Stays empty when parsing fails, since the parser writes its result only on success; value(0)
    // then gives an empty string instead of reading past the end.
    QStringList one;
    // A string value reads like a one-item list without brackets.
    gnome::parseStringArray(QLatin1Char('[') + out.trimmed() + QLatin1Char(']'), &one);
    return one.value(0);
}

// Chords for capture, best first. Alt+Space is GNOME's window menu; Super+Space its input switch.
const char *const kCandidates[] = {"<Control><Alt>space", "<Shift><Alt>space", "<Control><Super>space",
                                   "<Shift><Super><Alt>space"};

// Modifiers as a sorted set plus the key, lower case: one spelling per chord.
QString normalise(const QString &accel)
{
    static const QRegularExpression mod(QStringLiteral("<([^>]*)>"));
    QStringList mods;
    QRegularExpressionMatchIterator it = mod.globalMatch(accel);
    while (it.hasNext()) {
        QString m = it.next().captured(1).toLower();
        // GTK accelerators have several names for one modifier. Without folding them,
        // "<Primary><Alt>space" would not be seen to occupy "<Control><Alt>space".
        if (m == QLatin1String("primary") || m == QLatin1String("ctrl") || m == QLatin1String("ctl"))
            m = QStringLiteral("control");
        else if (m == QLatin1String("mod1"))
            m = QStringLiteral("alt");
        else if (m == QLatin1String("mod4"))
            m = QStringLiteral("super");
        if (!mods.contains(m))
            mods.append(m);
    }
    // Sorting makes the written order irrelevant: "<Shift><Alt>space" and "<Alt><Shift>Space" both
    // end as "alt+shift|space".
    mods.sort();
    QString key = accel;
    key.remove(mod);
    return mods.join(QLatin1Char('+')) + QLatin1Char('|') + key.trimmed().toLower();
}
} // namespace

namespace gnome {

// Reads a list as gsettings prints it, such as "['/a/', '/b/']". The caller's list is replaced
// only when the whole text parses; on false it is left as it was.
bool parseStringArray(const QString &text, QStringList *out)
{
    QString t = text.trimmed();
    // GVariant prints an empty string list with its type, "@as []". Cutting the prefix leaves
    // "[]", which parses as an empty list rather than a failure.
    if (t.startsWith(QLatin1String("@as")))
        t = t.mid(3).trimmed();
    if (!t.startsWith(QLatin1Char('[')) || !t.endsWith(QLatin1Char(']')))
        return false;
    QStringList list;
    qsizetype i = 1;
    // The index of the closing bracket. The scan stops before it, so a bracket inside a quoted
    // item is ordinary text.
    const qsizetype end = t.size() - 1;
    while (i < end) {
        const QChar c = t.at(i);
        if (c.isSpace() || c == QLatin1Char(',')) {
            ++i;
            continue;
        }
        // GVariant prints text holding an apostrophe in double quotes, so both kinds open an item,
        // and only the same kind closes it.
        if (c != QLatin1Char('\'') && c != QLatin1Char('"'))
            return false;
        QString item;
        ++i;
        bool closed = false;
        while (i < end) {
            const QChar d = t.at(i++);
            // The character after a backslash is taken as it stands, so an escaped quote does not
            // end the item.
            if (d == QLatin1Char('\\') && i < end) {
                item.append(t.at(i++));
            } else if (d == c) {
                closed = true;
                break;
            } else {
                item.append(d);
            }
        }
        if (!closed)
            return false;
        list.append(item);
    }
    *out = list;
    return true;
}

QString formatString(QString s)
{
    // Backslashes go first; in the other order, the ones added before quotes would be doubled
    // themselves. "it's" becomes "'it\'s'".
    s.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

QString formatStringArray(const QStringList &list)
{
    QStringList quoted;
    for (const QString &s : list)
        quoted.append(formatString(s));
    // An empty list comes out as "[]", which gsettings accepts because the key it is written to
    // already fixes the type. Removing the last custom entry relies on this.
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QStringList acceleratorsIn(const QString &listing)
{
    // Picks up every single-quoted value, chord or not. The ones that are no chord only add
    // entries to the held set that equal no candidate.
    static const QRegularExpression quoted(QStringLiteral("'([^']*)'"));
    QStringList out;
    QRegularExpressionMatchIterator it = quoted.globalMatch(listing);
    while (it.hasNext())
        out.append(it.next().captured(1));
    return out;
}

// Returns the first candidate nobody holds, or an empty string when all are held. Comparison uses
// the normalised form, but the result keeps the candidate's own spelling, since that is what gets
// written to the settings. With "<Primary><Alt>space" taken, the answer is "<Shift><Alt>space".
QString freeChord(const QStringList &taken)
{
    QSet<QString> held;
    for (const QString &t : taken)
        held.insert(normalise(t));
    for (const char *c : kCandidates) {
        const QString chord = QString::fromLatin1(c);
        if (!held.contains(normalise(chord)))
            return chord;
    }
    return {};
}

QString readableChord(const QString &accel)
{
    // Starts from the normalised form, so aliases read alike: "<Primary><Super>space" becomes
    // "control+super|space" and then "Ctrl+Super+Space".
    const QString n = normalise(accel);
    const QStringList mods = n.section(QLatin1Char('|'), 0, 0).split(QLatin1Char('+'), Qt::SkipEmptyParts);
    QString key = n.section(QLatin1Char('|'), 1);
    // at(0) needs a character. checkCommand may pass an empty chord when the binding could not be
    // read, and that must come out as an empty string.
    key = key.isEmpty() ? key : key.at(0).toUpper() + key.mid(1);
    QStringList parts;
    // In the order people say them.
    const struct {
        const char *mod;
        const char *word;
    } order[] = {{"control", "Ctrl"}, {"super", "Super"}, {"shift", "Shift"}, {"alt", "Alt"}};
    for (const auto &o : order) {
        if (mods.contains(QLatin1String(o.mod)))
            parts.append(QString::fromLatin1(o.word));
    }
    parts.append(key);
    return parts.join(QLatin1Char('+'));
}

QStringList candidateChords()
{
    QStringList out;
    for (const char *c : kCandidates)
        out.append(readableChord(QString::fromLatin1(c)));
    return out;
}

namespace {
// A shell word that gsd-media-keys' command parser reads back as `s`.
QString shellQuoted(const QString &s)
{
    // Nothing can be escaped inside single quotes, so an apostrophe closes the quoting, stands
    // escaped on its own, and opens it again: "it's" becomes "'it'\''s'". formatString later adds
    // a separate layer of quoting for GVariant.
    QString q = s;
    q.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

const QString kCurrent = QStringLiteral("current");

// The `current` link beside the folder of `program`, when that folder is one version of an
// installation; empty otherwise.
QString currentLinkBeside(const QFileInfo &program)
{
    // For "/opt/v/3/varno" the folder is "/opt/v/3" and the link looked for is "/opt/v/current". A
    // path whose folder is already named "current" gets an empty answer, as it needs no replacing.
    const QFileInfo folder(program.absolutePath());
    if (folder.fileName() == kCurrent)
        return {};
    const QFileInfo link(QDir(folder.absolutePath()).filePath(kCurrent));
    // Only a symbolic link counts; an ordinary folder of that name says nothing about versions.
    return link.isSymLink() ? link.absoluteFilePath() : QString();
}
} // namespace

QString captureCommandFor(const QString &self, const QString &onPath)
{
    const QString plain = QStringLiteral("varno --capture");
    if (self.isEmpty())
        return plain;
    const QFileInfo exe(self);
    // Through the link every update moves: the version folder itself goes two updates later.
    if (const QString link = currentLinkBeside(exe); !link.isEmpty()) {
        const QString through = QDir(link).filePath(exe.fileName());
        // A link that leads to no executable of the same name is passed over, and the choice falls
        // to the plain name or the full path below.
        if (QFileInfo(through).isExecutable())
            return shellQuoted(through) + QStringLiteral(" --capture");
    }
    // The short command is used only when the search path leads to this very program; otherwise
    // the key could start another installation. Both sides must be canonical paths for the
    // comparison to hold, which captureCommand sees to.
    if (onPath == self)
        return plain;
    return shellQuoted(self) + QStringLiteral(" --capture");
}

QString programOf(const QString &command)
{
    // Collects the first word with its quoting undone, which reverses shellQuoted: "'/opt/my
    // v/varno' --capture" gives "/opt/my v/varno". Quoted and bare pieces that touch join into one
    // word, so "'it'\''s'" gives "it's".
    QString word;
    qsizetype i = 0;
    const qsizetype n = command.size();
    while (i < n && command.at(i).isSpace())
        ++i;
    while (i < n && !command.at(i).isSpace()) {
        const QChar c = command.at(i++);
        if (c == QLatin1Char('\'')) {
            // An unclosed quote takes the rest of the text. The step after it then moves past the
            // end, which the outer loop's bound check handles.
            while (i < n && command.at(i) != QLatin1Char('\''))
                word.append(command.at(i++));
            ++i; // the closing quote
        } else if (c == QLatin1Char('"')) {
            while (i < n && command.at(i) != QLatin1Char('"')) {
                if (command.at(i) == QLatin1Char('\\') && i + 1 < n)
                    ++i;
                word.append(command.at(i++));
            }
            ++i;
        } else if (c == QLatin1Char('\\') && i < n) {
            word.append(command.at(i++));
        } else {
            word.append(c);
        }
    }
    return word;
}

// True when the stored command should be replaced by the wanted one. A different command that
// still starts a lasting program is kept, so an entry the user edited is not overwritten merely
// for differing.
bool commandStale(const QString &stored, const QString &wanted)
{
    if (stored == wanted)
        return false;
    const QString program = programOf(stored);
    if (program.isEmpty())
        return true;
    // A bare name has no file to examine, so it counts as good as long as the search path finds
    // it.
    if (!program.contains(QLatin1Char('/')))
        return QStandardPaths::findExecutable(program).isEmpty();
    const QFileInfo file(program);
    if (!file.isFile() || !file.isExecutable())
        return true;
    // The program runs today, but its folder is one version beside a "current" link.
    // "/opt/v/3/varno" is therefore stale, while "/opt/v/current/varno" is not.
    return !currentLinkBeside(file).isEmpty();
}

} // namespace gnome

namespace {
// A weak pointer: it does not own the binding, and shared() returns null once that object is
// destroyed.
QPointer<GnomeCaptureBinding> g_shared;
} // namespace

GnomeCaptureBinding *GnomeCaptureBinding::shared()
{
    return g_shared.data();
}

void GnomeCaptureBinding::setShared(GnomeCaptureBinding *binding)
{
    g_shared = binding;
}

GnomeCaptureBinding::GnomeCaptureBinding(QString command, QObject *parent)
    : QObject(parent), m_command(std::move(command))
{
    connect(this, &GnomeCaptureBinding::failed, this,
            [](const QString &why) { qInfo().noquote() << "[varno] GNOME 단축키:" << why; });
}

QString GnomeCaptureBinding::captureCommand()
{
    // Canonical paths resolve links, so a "varno" link on the search path compares equal to the
    // running program. A file that does not exist gives an empty path.
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    const QString found = QFileInfo(QStandardPaths::findExecutable(QStringLiteral("varno"))).canonicalFilePath();
    return gnome::captureCommandFor(self, found);
}

QString GnomeCaptureBinding::byHand() const
{
    return QStringLiteral("GNOME 설정 › 키보드 › 사용자 지정 바로 가기에서 명령 ‘%1’에 키를 직접 지정할 수도 있어요.")
        .arg(m_command);
}

QString GnomeCaptureBinding::writeFailed() const
{
    return QStringLiteral("GNOME 키보드 설정에 쓰지 못했어요. 잠시 뒤 다시 눌러 보세요. ") + byHand();
}

// Ends an add or a removal that failed. m_state and m_chord keep their earlier values, because
// only the request failed. m_busy is cleared before the signals, so a slot may start a new request
// at once.
void GnomeCaptureBinding::fail(const QString &problem)
{
    m_busy = false;
    m_problem = problem;
    Q_EMIT failed(problem);
    Q_EMIT changed();
}

// Runs one gsettings command without blocking and passes its success and standard output to done.
// Each process is a child of this object and deletes itself after reporting.
void GnomeCaptureBinding::gsettings(const QStringList &args, Done done)
{
    auto *p = new QProcess(this);
    p->setProgram(QStringLiteral("gsettings"));
    p->setArguments(args);
    // Errors and warnings stay out of standard output, which the callers parse.
    p->setProcessChannelMode(QProcess::SeparateChannels);
    // The context of both connections. Deleting it after a failed start disconnects them together,
    // so done cannot run a second time.
    auto *guard = new QObject(p);
    connect(p, &QProcess::finished, guard, [p, done](int code, QProcess::ExitStatus status) {
        const QString out = QString::fromUtf8(p->readAllStandardOutput());
        p->deleteLater();
        done(status == QProcess::NormalExit && code == 0, out);
    });
    connect(p, &QProcess::errorOccurred, guard, [p, guard, done](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        delete guard; // no finished() follows
        p->deleteLater();
        done(false, {});
    });
    // A gsettings that hangs (a stuck dconf service) is given up on.
    QPointer<QProcess> weak(p);
    // Killing the process still leads to finished(), with a crash exit status, so done runs with
    // false and the chain does not stay busy. The timer's context is the process, so it goes when
    // the process does.
    QTimer::singleShot(kTimeoutMs, p, [weak] {
        if (weak && weak->state() != QProcess::NotRunning)
            weak->kill();
    });
    p->start();
}

void GnomeCaptureBinding::setState(State state, const QString &chord)
{
    // Settled: what went wrong before is behind us.
    const bool hadProblem = !m_problem.isEmpty() && state != State::broken;
    if (hadProblem)
        m_problem.clear();
    // A repeated reading is announced only if it cleared a problem; otherwise listeners would be
    // told of a change that did not happen.
    if (m_state == state && m_chord == chord) {
        if (hadProblem)
            Q_EMIT changed();
        return;
    }
    if (m_state == State::unknown)
        // What the first reading found: the notice and its offer wait for it.
        qInfo().noquote() << "[varno] GNOME 단축키 확인:"
                          << (state == State::added    ? chord
                              : state == State::absent ? QStringLiteral("없음")
                                                       : QStringLiteral("설정을 읽을 수 없음"));
    else if (state == State::added)
        qInfo().noquote() << "[varno] GNOME 단축키를 만들었습니다:" << chord;
    else if (state == State::absent && m_state == State::added)
        qInfo().noquote() << "[varno] GNOME 단축키를 지웠습니다";
    m_state = state;
    m_chord = chord;
    Q_EMIT changed();
}

void GnomeCaptureBinding::probe()
{
    if (m_busy)
        return; // an add or a removal settles the state itself
    m_busy = true;
    // Replies come later from the event loop, so each callback checks that the binding still
    // exists before touching it.
    QPointer<GnomeCaptureBinding> self(this);
    gsettings({QStringLiteral("get"), kMediaKeys, kListKey}, [self](bool ok, const QString &out) {
        QStringList list;
        if (!self)
            return;
        // Settings that cannot be read make the feature unavailable, which is kept apart from
        // absent, where the list was read and lacks our path.
        if (!ok || !gnome::parseStringArray(out, &list)) {
            self->m_busy = false;
            self->setState(State::unavailable);
            return;
        }
        if (!list.contains(QLatin1String(kPath))) {
            self->m_busy = false;
            self->setState(State::absent);
            return;
        }
        self->gsettings({QStringLiteral("get"), relocatable(), QStringLiteral("binding")},
                        [self](bool ok2, const QString &chordOut) {
                            if (!self)
                                return;
                            // A failed reading gives an empty chord, and the command is checked
                            // all the same. m_busy stays set, because checkCommand ends the chain.
                            self->checkCommand(ok2 ? readString(chordOut) : QString());
                        });
    });
}

void GnomeCaptureBinding::checkCommand(const QString &chord)
{
    QPointer<GnomeCaptureBinding> self(this);
    gsettings({QStringLiteral("get"), relocatable(), QStringLiteral("command")}, [self, chord](bool ok, const QString &out) {
        if (!self)
            return;
        const QString stored = ok ? readString(out) : QString();
        // A command that could not be read is handled like a stale one and written anew.
        if (ok && !gnome::commandStale(stored, self->m_command)) {
            self->m_busy = false;
            self->setState(State::added, chord);
            return;
        }
        // Our own entry, named after a version an update removed (or will): it runs the
        // command that outlives updates from now on.
        self->gsettings({QStringLiteral("set"), relocatable(), QStringLiteral("command"), gnome::formatString(self->m_command)},
                        [self, chord, stored](bool written, const QString &) {
                            if (!self)
                                return;
                            self->m_busy = false;
                            if (written) {
                                qInfo().noquote() << "[varno] GNOME 단축키의 명령을 고쳤습니다:" << stored << "->"
                                                  << self->m_command;
                                self->setState(State::added, chord);
                                return;
                            }
                            self->m_problem =
                                QStringLiteral("GNOME 단축키 %1로는 varno가 열리지 않아요. 그 명령(‘%2’)이 가리키는 "
                                               "프로그램이 없거나 업데이트로 곧 지워져요. ‘다시 만들기’를 눌러 보세요. %3")
                                    .arg(gnome::readableChord(chord), stored, self->byHand());
                            qInfo().noquote() << "[varno] GNOME 단축키가 varno를 열지 못합니다:" << stored;
                            // The fields are set directly and before the signal, so a listener
                            // reads the problem, the state and the chord together.
                            self->m_state = State::broken;
                            self->m_chord = chord;
                            Q_EMIT self->changed();
                        });
    });
}

void GnomeCaptureBinding::add()
{
    if (m_busy)
        return;
    m_busy = true;
    QPointer<GnomeCaptureBinding> self(this);
    auto fail = [self](const QString &problem) {
        if (self)
            self->fail(problem);
    };
    gsettings({QStringLiteral("get"), kMediaKeys, kListKey}, [self, fail](bool ok, const QString &out) {
        QStringList list;
        if (!self)
            return;
        // Without a readable list the chain must stop: writing a list that holds only our path
        // would drop the user's other entries.
        if (!ok || !gnome::parseStringArray(out, &list)) {
            fail(QStringLiteral("GNOME 키보드 설정을 읽지 못했어요. 잠시 뒤 다시 눌러 보세요. ") + self->byHand());
            return;
        }
        // Every chord the desktop already holds, the user's own bindings among them.
        self->gsettings({QStringLiteral("list-recursively")}, [self, fail, list](bool ok2, const QString &all) {
            if (!self)
                return;
            if (!ok2) {
                fail(QStringLiteral("GNOME 키보드 설정을 읽지 못했어요. 잠시 뒤 다시 눌러 보세요. ") + self->byHand());
                return;
            }
            const QStringList taken = gnome::acceleratorsIn(all);
            // The pending callbacks share this list and the counter below, which outlive the
            // function that starts them. The callback that brings the counter to zero goes on to
            // choose the chord.
            auto custom = std::make_shared<QStringList>();
            auto left = std::make_shared<qsizetype>(0);
            auto finish = [self, fail, list, taken, custom] {
                const QString chord = gnome::freeChord(taken + *custom);
                if (chord.isEmpty()) {
                    fail(QStringLiteral("비어 있는 단축키가 없어요: %1 모두 이미 쓰이고 있어요. GNOME 설정 › 키보드 › "
                                        "사용자 지정 바로 가기에서 명령 ‘%2’에 다른 키를 지정하세요.")
                             .arg(gnome::candidateChords().join(QStringLiteral(", ")), self->m_command));
                    return;
                }
                self->writeBinding(list, chord);
            };
            for (const QString &path : list) {
                // Our own entry is skipped, so making it again may reuse the chord it already has.
                if (path == QLatin1String(kPath))
                    continue;
                // Custom entries belong to a relocatable schema, which the recursive listing
                // leaves out, so each one's binding is read by its path.
                ++*left;
                self->gsettings({QStringLiteral("get"),
                                 QStringLiteral("org.gnome.settings-daemon.plugins.media-keys.custom-keybinding:") + path,
                                 QStringLiteral("binding")},
                                [self, custom, left, finish](bool, const QString &b) {
                                    custom->append(gnome::acceleratorsIn(b));
                                    if (--*left == 0 && self)
                                        finish();
                                });
            }
            // With no other custom entries there is no callback to continue the chain, so it
            // continues here.
            if (*left == 0)
                finish();
        });
    });
}

void GnomeCaptureBinding::writeBinding(const QStringList &list, const QString &chord)
{
    QPointer<GnomeCaptureBinding> self(this);
    const QString path = relocatable();
    // The entry's keys first, the list last: the daemon never sees a half-made binding.
    const QList<QStringList> steps{
        // Values are GVariant text: a command with a quoted path must not be read as more than a string.
        {QStringLiteral("set"), path, QStringLiteral("name"), gnome::formatString(QStringLiteral("varno 담아두기"))},
        {QStringLiteral("set"), path, QStringLiteral("command"), gnome::formatString(m_command)},
        {QStringLiteral("set"), path, QStringLiteral("binding"), gnome::formatString(chord)},
    };
    // Each finished step starts the next through this pointer. The function thus holds a reference
    // to itself, and resetting it when the writing ends or fails breaks that cycle.
    auto run = std::make_shared<std::function<void(qsizetype)>>();
    *run = [self, steps, list, chord, run](qsizetype i) {
        if (!self)
            return;
        if (i == steps.size()) {
            QStringList next = list;
            // When the entry is made again its path is already listed, and a second copy must not
            // be added.
            if (!next.contains(QLatin1String(kPath)))
                next.append(QLatin1String(kPath));
            self->gsettings({QStringLiteral("set"), kMediaKeys, kListKey, gnome::formatStringArray(next)},
                            [self, chord, run](bool ok, const QString &) {
                                if (!self)
                                    return;
                                *run = nullptr;
                                if (!ok) {
                                    self->fail(self->writeFailed());
                                    return;
                                }
                                self->m_busy = false;
                                self->setState(State::added, chord);
                            });
            return;
        }
        self->gsettings(steps.at(i), [self, i, run](bool ok, const QString &) {
            if (!self)
                return;
            // A failed key ends the chain before the list is written, so a new entry that is
            // incomplete is never listed.
            if (!ok) {
                *run = nullptr;
                self->fail(self->writeFailed());
                return;
            }
            (*run)(i + 1);
        });
    };
    (*run)(0);
}

void GnomeCaptureBinding::remove()
{
    if (m_busy)
        return;
    m_busy = true;
    QPointer<GnomeCaptureBinding> self(this);
    gsettings({QStringLiteral("get"), kMediaKeys, kListKey}, [self](bool ok, const QString &out) {
        QStringList list;
        if (!self)
            return;
        if (!ok || !gnome::parseStringArray(out, &list)) {
            self->fail(QStringLiteral("GNOME 키보드 설정을 읽지 못해 단축키를 지우지 못했어요. 잠시 뒤 다시 눌러 보세요."));
            return;
        }
        // The reverse of the order used for adding: the path leaves the list first, so the entry
        // is no longer listed when its keys are reset. Other entries keep their order.
        list.removeAll(QLatin1String(kPath));
        self->gsettings({QStringLiteral("set"), kMediaKeys, kListKey, gnome::formatStringArray(list)},
                        [self](bool ok2, const QString &) {
                            if (!self)
                                return;
                            if (!ok2) {
                                self->fail(QStringLiteral("GNOME 키보드 설정에 쓰지 못해 단축키를 지우지 못했어요. 잠시 뒤 "
                                                          "다시 눌러 보거나, GNOME 설정 › 키보드 › 사용자 지정 바로 "
                                                          "가기에서 ‘varno 담아두기’를 지우세요."));
                                return;
                            }
                            // The entry's own keys go back to their defaults; the list no longer names it.
                            self->gsettings({QStringLiteral("reset-recursively"), relocatable()},
                                            [self](bool, const QString &) {
                                                if (!self)
                                                    return;
                                                // The result of the reset is not looked at. The list
                                                // has already been written without our path, so the
                                                // state is absent either way.
                                                self->m_busy = false;
                                                self->setState(State::absent);
                                            });
                        });
    });
}

} // namespace varno::platform
