#pragma once

// Running the outside programs that judge our archive and workbook files:
// Debian's python3 (zlib, zipfile), Info-ZIP's zip and unzip, LibreOffice.
// A missing program makes the test skip, never fail.

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace tolmo::test {

struct ToolRun {
    bool finished = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;

    bool ok() const { return finished && exitCode == 0; }
    QString report() const
    {
        return QStringLiteral("exit %1, stderr: %2").arg(exitCode).arg(QString::fromUtf8(err.left(2000)));
    }
};

inline ToolRun runTool(const QString &program, const QStringList &args, const QString &workDir = {},
                       const QByteArray &input = {}, int timeoutMs = 120000,
                       const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(env);
    if (!workDir.isEmpty())
        process.setWorkingDirectory(workDir);
    process.start(program, args);
    ToolRun run;
    if (!process.waitForStarted(30000))
        return run;
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        run.err = process.readAllStandardError();
        return run;
    }
    run.finished = process.exitStatus() == QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// Lower-case hexadecimal SHA-256, as peers/zip_manifest.py reports an entry.
inline QString sha256Hex(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

// The name of an entry that peers/zip_manifest.py reports: the archive's raw
// bytes in hexadecimal, read as UTF-8.
inline QString manifestEntryName(const QJsonObject &entry)
{
    return QString::fromUtf8(QByteArray::fromHex(entry.value(QStringLiteral("name")).toString().toLatin1()));
}

// Debian's own interpreter: its zlib is the system's.
inline QString python3()
{
    const QString path = QStringLiteral("/usr/bin/python3");
    return QFileInfo(path).isExecutable() ? path : QString();
}

// A file of the official schemas and samples that the tests use in place,
// beside the project (../shared/validators), or an empty text where a clone
// of the project alone has none.
inline QString validatorFile(const QString &relative)
{
    const QString path = QDir::cleanPath(QStringLiteral(BRINMARK_VALIDATORS_DIR "/") + relative);
    return QFileInfo::exists(path) ? path : QString();
}

// What a test that needs such a file says when it skips without it.
inline QByteArray validatorMissing(const QString &relative)
{
    return QStringLiteral("%1 is not beside the project: this check is skipped")
        .arg(QDir::cleanPath(QStringLiteral(BRINMARK_VALIDATORS_DIR "/") + relative))
        .toUtf8();
}

inline QString tool(const QString &name)
{
    return QStandardPaths::findExecutable(name);
}

inline QString libreOffice()
{
    QString path = tool(QStringLiteral("soffice"));
    if (path.isEmpty())
        path = tool(QStringLiteral("libreoffice"));
    return path;
}

// Converts files with LibreOffice in a private home and user profile under
// `scratch`, so that a user's running office or broken profile cannot get in
// the way. The results land in `outDir`.
inline ToolRun convertWithLibreOffice(const QString &scratch, const QString &filter, const QStringList &inputs,
                                      const QString &outDir)
{
    const QString home = QDir(scratch).filePath(QStringLiteral("home"));
    QDir().mkpath(home);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    const QString profile = QUrl::fromLocalFile(QDir(scratch).filePath(QStringLiteral("profile"))).toString();
    QStringList args{QStringLiteral("-env:UserInstallation=") + profile,
                     QStringLiteral("--headless"),
                     QStringLiteral("--norestore"),
                     QStringLiteral("--nolockcheck"),
                     QStringLiteral("--convert-to"),
                     filter,
                     QStringLiteral("--outdir"),
                     outDir};
    args += inputs;
    // The first start builds the profile: give it time on a slow machine.
    return runTool(libreOffice(), args, scratch, {}, 300000, env);
}

// The first sheet of each workbook as LibreOffice saves it in CSV, all in
// one start of the office (each start costs seconds): comma-separated,
// every text cell quoted, UTF-8, raw values, "\n" line ends. False, with
// what went wrong in `report`, when it made one of them none. The
// workbooks have base names of their own.
inline bool workbooksAsCsv(const QString &scratch, const QStringList &workbooks, QStringList *csvs, QString *report)
{
    const QString filter = QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,true,true,false");
    const ToolRun run = convertWithLibreOffice(scratch, filter, workbooks, scratch);
    csvs->clear();
    for (const QString &xlsx : workbooks) {
        QFile file(QDir(scratch).filePath(QFileInfo(xlsx).completeBaseName() + QStringLiteral(".csv")));
        if (!run.ok() || !file.open(QIODevice::ReadOnly)) {
            *report = run.report();
            return false;
        }
        csvs->append(QString::fromUtf8(file.readAll()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    }
    return true;
}

// The same for one workbook.
inline bool workbookAsCsv(const QString &scratch, const QString &xlsx, QString *csv, QString *report)
{
    QStringList csvs;
    if (!workbooksAsCsv(scratch, {xlsx}, &csvs, report))
        return false;
    *csv = csvs.constFirst();
    return true;
}

} // namespace tolmo::test
