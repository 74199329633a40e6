// Run by the build: writes the triggers, indexes and views of a new
// company, the capture's among them, to the file named on the command line.
// The backend carries that file and checks every company file against it.
#include "data/AuditCapture.h"
#include "data/CompanyFiles.h"
#include "data/Database.h"

#include <QCoreApplication>
#include <QSaveFile>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output file>\n", argv[0]);
        return 2;
    }
    try {
        auto db = tolmo::Database::openInMemory();
        const QByteArray image = tolmo::files::schemaObjectsImage(*db);
        QSaveFile out(QString::fromLocal8Bit(argv[1]));
        if (!out.open(QIODevice::WriteOnly) || out.write(image) != image.size() || !out.commit()) {
            std::fprintf(stderr, "cannot write %s\n", argv[1]);
            return 1;
        }
    } catch (const tolmo::DbError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message));
        return 1;
    }
    return 0;
}
