#include "StartBench.h"

#include "SyntheticCompany.h"
#include "data/Database.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTextStream>

#include <algorithm>
#include <utility>

namespace tolmo::bench {

namespace {

// Where the companies are built once and kept; BRINMARK_START_ROOT names
// another place, for a build whose schema is not the one kept there.
QString startRoot()
{
    const QString given = qEnvironmentVariable("BRINMARK_START_ROOT");
    return given.isEmpty() ? QStringLiteral("/tmp/brinmark-start-bench") : given;
}

// A data folder whose companies folder holds the company, and a settings
// folder that names it as the last company.
struct StartPlace {
    QString dataDir;
    QString configDir;
    QString company;
};

StartPlace startPlace(const QString &name)
{
    StartPlace place;
    place.dataDir = startRoot() + QLatin1Char('/') + name;
    place.configDir = place.dataDir + QStringLiteral("/config");
    place.company = place.dataDir + QStringLiteral("/companies/") + name + QStringLiteral(".bmk");
    QDir().mkpath(place.configDir + QStringLiteral("/BM"));
    QDir().mkpath(place.dataDir + QStringLiteral("/companies"));
    QFile settings(place.configDir + QStringLiteral("/BM/Brinmark.conf"));
    if (settings.open(QIODevice::WriteOnly | QIODevice::Truncate))
        QTextStream(&settings) << "[General]\nlastCompany=" << place.company << '\n';
    return place;
}

// Built under another name and renamed when whole, so that a run broken
// off never leaves half a company to be reused.
void ensureCompany(const QString &path, bool synthetic, qint64 lines = 1000000)
{
    if (QFileInfo::exists(path))
        return;
    const QString building = path + QStringLiteral(".building");
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(building + suffix);
    {
        auto db = Database::open(building);
        db->exec(QStringLiteral("INSERT INTO company (id, name, eik) VALUES (1, 'Пробна ЕООД', '123456786')"));
        if (synthetic) {
            SyntheticCompany plan;
            plan.entryLines = lines;
            plan.documents = int(lines / 10);
            buildSyntheticCompany(*db, plan);
        }
        db->exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    QFile::rename(building, path);
}

struct StartRun {
    double ms = -1;
    double peakMiB = -1;
    double noticesMs = -1; // the first frame with the notices counted; -1 when none were counted
    QString problem; // why the program did not open the company, when it did not
};

// What the program said when it could not open its last company: its first
// frame is then the window without a company, which measures nothing. A
// company kept by a build of another schema is refused so.
QString openProblem(const QByteArray &errors)
{
    for (const QByteArray &line : errors.split('\n')) {
        if (line.startsWith("Cannot open company"))
            return QString::fromUtf8(line.trimmed())
                   + QStringLiteral(" (a company kept by another build: name another place with BRINMARK_START_ROOT)");
    }
    return QString();
}

QString failedNote(const QString &problem)
{
    return problem.isEmpty() ? QString() : QStringLiteral("; FAILED: ") + problem;
}

// The real program, offscreen, until it reports its first frame.
StartRun firstFrame(const StartPlace &place)
{
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TOLMO_DATA_DIR"), place.dataDir);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), place.configDir);
    env.insert(QStringLiteral("BRINMARK_REPORT_FIRST_FRAME"), QStringLiteral("1"));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer timer;
    timer.start();
    program.start(QStringLiteral(BRINMARK_PROGRAM), {});
    StartRun run;
    QByteArray output;
    QByteArray errors;
    // The program goes once it has shown the notices, or at its first
    // frame when it counts none.
    while (timer.elapsed() < 60000 && program.state() != QProcess::NotRunning) {
        program.waitForReadyRead(50);
        output += program.readAllStandardOutput();
        errors += program.readAllStandardError();
        if (run.ms < 0 && output.contains("first frame"))
            run.ms = timer.nsecsElapsed() / 1e6;
        if (output.contains("notices shown")) {
            run.noticesMs = timer.nsecsElapsed() / 1e6;
            break;
        }
    }
    if (!program.waitForFinished(20000)) {
        program.kill();
        program.waitForFinished();
    }
    output += program.readAllStandardOutput();
    errors += program.readAllStandardError();
    run.problem = openProblem(errors);
    const QRegularExpressionMatch peak =
        QRegularExpression(QStringLiteral("peak memory (\\d+) kB")).match(QString::fromUtf8(output));
    if (peak.hasMatch())
        run.peakMiB = peak.captured(1).toDouble() / 1024.0;
    return run;
}

// The peak memory of the whole process, read from /proc while it runs: the
// real program offscreen with the journal as its first screen, until it
// has drawn it and saved its screenshot (past a second after its start).
double wholeProcessPeakMiB(const StartPlace &place, QString &problem)
{
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TOLMO_DATA_DIR"), place.dataDir);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), place.configDir);
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(BRINMARK_PROGRAM),
                  {QStringLiteral("--tab"), QStringLiteral("ops"), QStringLiteral("--screenshot"),
                   place.dataDir + QStringLiteral("/journal.png")});
    if (!program.waitForStarted(10000))
        return -1;
    const QString status = QStringLiteral("/proc/%1/status").arg(program.processId());
    double peakKiB = -1;
    const auto readPeak = [&] {
        QFile file(status);
        if (!file.open(QIODevice::ReadOnly))
            return;
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (line.startsWith("VmHWM:"))
                peakKiB = std::max(peakKiB, line.mid(6).simplified().split(' ').value(0).toDouble());
        }
    };
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 60000 && !program.waitForFinished(20))
        readPeak();
    if (program.state() != QProcess::NotRunning) {
        program.kill();
        program.waitForFinished();
    }
    problem = openProblem(program.readAllStandardError());
    return peakKiB < 0 ? -1 : peakKiB / 1024.0;
}

} // namespace

std::vector<Figure> startFigures()
{
    std::vector<Figure> figures;
    const StartPlace empty = startPlace(QStringLiteral("empty"));
    const StartPlace big = startPlace(QStringLiteral("synthetic-1m"));
    const StartPlace bigger = startPlace(QStringLiteral("synthetic-4m"));
    ensureCompany(empty.company, false);
    ensureCompany(big.company, true);
    ensureCompany(bigger.company, true, 4000000);

    // The three in turn, so that a busy moment of the machine falls on all,
    // and the best of each: the machine's other work only ever adds.
    StartRun floor;
    StartRun start;
    StartRun start4;
    const auto keepBest = [](StartRun &best, const StartRun &run) {
        if (run.ms >= 0 && (best.ms < 0 || run.ms < best.ms))
            best.ms = run.ms;
        if (run.peakMiB >= 0 && (best.peakMiB < 0 || run.peakMiB < best.peakMiB))
            best.peakMiB = run.peakMiB;
        if (run.noticesMs >= 0 && (best.noticesMs < 0 || run.noticesMs < best.noticesMs))
            best.noticesMs = run.noticesMs;
        if (best.problem.isEmpty())
            best.problem = run.problem;
    };
    constexpr int rounds = 5;
    for (int i = 0; i < rounds; ++i) {
        keepBest(floor, firstFrame(empty));
        keepBest(start, firstFrame(big));
        keepBest(start4, firstFrame(bigger));
    }
    const auto ratioNote = [&](const StartRun &run) {
        return QStringLiteral("best of %1, the real program offscreen with the synthetic year as last company; "
                              "goal: under 500 ms")
                   .arg(rounds)
            + failedNote(run.problem.isEmpty() ? floor.problem : run.problem);
    };
    // The empty company's first frame is the floor of both: the same
    // program, window and fonts, with nothing to read.
    figures.push_back({QStringLiteral("first frame, empty company"), floor.ms, QStringLiteral("ms"),
                       QStringLiteral("its floor, in the same run")});
    for (const auto &[lines, run] : {std::pair{QStringLiteral("1 000 000"), &start}, std::pair{QStringLiteral("4 000 000"), &start4}}) {
        const QString name = QStringLiteral("first frame, %1 entry lines").arg(lines);
        figures.push_back({name, run->ms, QStringLiteral("ms"), ratioNote(*run)});
        figures.push_back({name + QStringLiteral(" / floor"), floor.ms > 0 && run->ms >= 0 ? run->ms / floor.ms : -1,
                           QStringLiteral("x"), QStringLiteral("beside the empty company; goal: at most 1.2")});
    }
    // The status bar's count of the notices, read beside the window: a count
    // that comes back onto the window's thread shows in the first frame, and
    // a slow one here.
    figures.push_back({QStringLiteral("first frame with the notices, 1 000 000 lines"), start.noticesMs,
                       QStringLiteral("ms"),
                       QStringLiteral("best of %1, as above until the frame that shows the count of the notices; "
                                      "empty company %2 ms; goal under 500%3")
                           .arg(rounds)
                           .arg(floor.noticesMs, 0, 'f', 0)
                           .arg(failedNote(start.problem))});
    figures.push_back({QStringLiteral("peak memory at first frame, 1 000 000 lines"), start.peakMiB,
                       QStringLiteral("MiB"),
                       QStringLiteral("VmHWM; empty company %1 MiB; goal under 150%2")
                           .arg(floor.peakMiB, 0, 'f', 0)
                           .arg(failedNote(start.problem))});

    // The whole process with the journal of the year shown, its first rows
    // read and the rest left unread until the user scrolls to them.
    double wholePeak = -1;
    QString wholeProblem;
    for (int i = 0; i < 3; ++i) {
        QString problem;
        const double peak = wholeProcessPeakMiB(big, problem);
        if (wholeProblem.isEmpty())
            wholeProblem = problem;
        if (peak >= 0 && (wholePeak < 0 || peak < wholePeak))
            wholePeak = peak;
    }
    figures.push_back({QStringLiteral("journal first rows shown, whole process, 1 000 000 lines"), wholePeak,
                       QStringLiteral("MiB"),
                       QStringLiteral("best of 3, peak memory (VmHWM) of the real program offscreen until its "
                                      "screenshot of the journal; first frame above %1 ms; goal under 200 MiB and 1000 ms%2")
                           .arg(start.ms, 0, 'f', 0)
                           .arg(failedNote(wholeProblem))});

    return figures;
}

std::vector<Figure> firstOpenFigures(const QString &folder)
{
    // An empty company as the window would open it, made here once.
    const QString company = QDir(folder).filePath(QStringLiteral("first-open.bmk"));
    ensureCompany(company, false, 0);

    // A fresh process each time: what the window's own start pays; in turn
    // with its floor, a fresh process that opens the same file on SQLite
    // alone with the same pragmas and reads its schema, as any first
    // statement must.
    const auto openerRun = [&company](bool bare, QString &problem) -> std::pair<double, double> {
        QProcess opener;
        QStringList arguments{company};
        if (bare)
            arguments << QStringLiteral("bare");
        opener.start(QStringLiteral(BRINMARK_FIRST_OPEN), arguments);
        if (!opener.waitForFinished(60000) || opener.exitStatus() != QProcess::NormalExit || opener.exitCode() != 0) {
            problem = QString::fromUtf8(opener.readAllStandardError()).simplified();
            if (problem.isEmpty())
                problem = QStringLiteral("the opener did not finish");
            return {-1, -1};
        }
        const QStringList values = QString::fromUtf8(opener.readAllStandardOutput()).split(QLatin1Char(' '));
        if (values.size() != 2)
            return {-1, -1};
        return {values.at(0).toDouble(), values.at(1).toDouble()};
    };
    const auto keepLeast = [](double &best, double value) {
        if (value >= 0 && (best < 0 || value < best))
            best = value;
    };
    double first = -1;
    double later = -1;
    double bare = -1;
    QString openerProblem;
    constexpr int processes = 9;
    for (int i = 0; i < processes; ++i) {
        const auto [a, b] = openerRun(false, openerProblem);
        keepLeast(first, a);
        keepLeast(later, b);
        keepLeast(bare, openerRun(true, openerProblem).first);
    }
    const QString name = QStringLiteral("first Database::open of a process");
    return {
        {name, first, QStringLiteral("ms"),
         QStringLiteral("best of %1 processes, empty company; a second open in the same process %2 ms; goal under 30%3")
             .arg(processes)
             .arg(later, 0, 'f', 1)
             .arg(first < 0 ? failedNote(openerProblem) : QString())},
        {QStringLiteral("first open on SQLite alone, its schema read"), bare, QStringLiteral("ms"),
         QStringLiteral("its floor, in the same run: a fresh process each, in turn")},
        {name + QStringLiteral(" / floor"), first > 0 && bare > 0 ? first / bare : -1, QStringLiteral("x"),
         QStringLiteral("the schema checked against the program's, the capture compared; goal: at most 2.5")},
    };
}

} // namespace tolmo::bench
