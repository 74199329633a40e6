// The document editor's live preview on a company with many open items:
// run on demand, prints its figures. A program of its own, since the editor
// lives in the window's library.
#include "AppController.h"
#include "DocumentForm.h"
#include "Figure.h"
#include "InvoiceLinesModel.h"

#include "data/Database.h"
#include "services/company/CompanyService.h"

#include <QGuiApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTextStream>

using namespace tolmo;

// Fills a company file by plain SQL, closes it, reopens it through AppController and then drives
// DocumentForm as typing would: set a field, update the preview, time the pair. A setup that fails
// ends the program through qFatal.
int main(int argc, char **argv)
{
    // Qt picks its platform plugin while QGuiApplication is constructed, so the variable has to be
    // set before that; offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    QTemporaryDir dir;
    const QString companies = dir.filePath(QStringLiteral("companies"));
    QDir().mkpath(companies);
    const QString path = QDir(companies).filePath(QStringLiteral("entry.bmk"));
    {
        auto db = Database::open(path);
        CompanyInfo info;
        info.name = QStringLiteral("Бенч ООД");
        const IdResult created = CompanyService(*db).create(info, QStringLiteral(":/seed/chart_prototype.json"),
                                                            QDate::currentDate().year(), QStringLiteral("Бенч"));
        if (!created.ok())
            qFatal("cannot create the company: %s", qPrintable(created.error));
        // 30 000 open payables: opening items of 300 suppliers.
        Transaction tx(*db);
        const KeptStatement partner(*db, QStringLiteral("INSERT INTO partners (name, role) VALUES (?, 'Доставчик')"));
        for (int p = 1; p <= 300; ++p)
            partner.exec({QStringLiteral("Доставчик %1 ООД").arg(p)});
        // Items are dealt out by id arithmetic, which needs the 300 supplier ids to follow one
        // another from this one. At i = 300 the count is back at the first supplier, so each gets
        // 100 items.
        const qint64 first = db->scalar(QStringLiteral("SELECT MIN(id) FROM partners WHERE role = 'Доставчик'")).toLongLong();
        const KeptStatement item(*db, QStringLiteral("INSERT INTO open_items (partner_id, account_code, number, doc_date, "
                                                     "due_date, amount_cents) VALUES (?, '401', ?, '2025-12-01', '2026-01-15', ?)"));
        for (int i = 0; i < 30000; ++i)
            item.exec({first + i % 300, QString::number(100000 + i), 1000 + i});
        tx.commit();
    }

    AppController app(nullptr);
    app.companiesDir = companies;
    if (!app.openCompany(path, false))
        qFatal("cannot open the company");

    std::vector<bench::Figure> figures;
    DocumentForm form;
    form.reset(QStringLiteral("buy"));
    form.setNumber(QStringLiteral("4711"));
    form.setByLines(true);
    InvoiceLinesModel *lines = form.invoiceLines();
    // The first line is taken as present after the reset, so append runs from the second on.
    for (int i = 0; i < 50; ++i) {
        if (i > 0)
            lines->append();
        lines->setValue(i, QStringLiteral("text"), QStringLiteral("Стока %1").arg(i + 1));
        lines->setValue(i, QStringLiteral("quantity"), QString::number(i % 7 + 1));
        lines->setValue(i, QStringLiteral("price"), QStringLiteral("%1,25").arg(i + 3));
    }
    // One untimed update first, so that the timed ones measure a single changed price and not the
    // first look at 50 new lines.
    form.updatePreview();
    int keystroke = 0;
    const double invoice = bench::medianMs(21, [&] {
        // The counter gives another price each time, 1,5 then 2,5 and so on, so no run repeats the
        // value before it.
        lines->setValue(49, QStringLiteral("price"), QStringLiteral("%1,5").arg(++keystroke));
        form.updatePreview();
    });
    figures.push_back({QStringLiteral("live preview, purchase invoice of 50 lines, 30 000 open payables"), invoice,
                       QStringLiteral("ms"), QStringLiteral("median of 21; goal under 30 ms")});

    form.reset(QStringLiteral("bank"));
    // Timed by hand as a single run: in a median of 21 one slow first read would vanish.
    QElapsedTimer timer;
    timer.start();
    form.updatePreview();
    const double firstPayment = timer.nsecsElapsed() / 1e6;
    figures.push_back({QStringLiteral("live preview, supplier payment, first (reads 30 000 open payables)"),
                       firstPayment, QStringLiteral("ms"),
                       QStringLiteral("%1 items offered").arg(form.settleOptions().size() - 1)});
    const double payment = bench::medianMs(21, [&] {
        // The counter goes on from 21, so the amounts run from 22 to 42.
        form.setAmount(QString::number(++keystroke));
        form.updatePreview();
    });
    figures.push_back({QStringLiteral("live preview, supplier payment, each keystroke after"), payment,
                       QStringLiteral("ms"), QStringLiteral("median of 21; open items kept until data change")});

    QTextStream out(stdout);
    // A field width stays set on a QTextStream until it is changed, hence the return to 0 before
    // the unit and the note.
    for (const bench::Figure &f : figures)
        out << qSetFieldWidth(72) << Qt::left << f.name << qSetFieldWidth(10) << Qt::right
            << QString::number(f.value, 'f', 2) << qSetFieldWidth(0) << ' ' << f.unit << "  " << f.note << '\n';
    return 0;
}
