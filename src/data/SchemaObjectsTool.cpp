// Run by the build: writes the triggers, indexes and views of a new
// company, the capture's among them, to the first file named on the command
// line, and the new company's whole file to the second. The backend carries
// both: it checks every company file against the first and starts every new
// company as a copy of the second.
#include "data/AuditCapture.h"
#include "data/CompanyFiles.h"
#include "data/Database.h"

#include <QCoreApplication>
#include <QSaveFile>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <schema objects file> <company file>\n", argv[0]);
        return 2;
    }
    const auto write = [](const char *path, const QByteArray &bytes) {
        QSaveFile out(QString::fromLocal8Bit(path));
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
            std::fprintf(stderr, "cannot write %s\n", path);
            return false;
        }
        return true;
    };
    try {
        auto db = tolmo::Database::openInMemory();
        const QByteArray company = tolmo::Database::newCompanyImage();
        if (company.isEmpty()) {
            std::fprintf(stderr, "no image of the new company\n");
            return 1;
        }
        if (!write(argv[1], tolmo::files::schemaObjectsImage(*db)) || !write(argv[2], company))
            return 1;
    } catch (const tolmo::DbError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message));
        return 1;
    }
    return 0;
}
