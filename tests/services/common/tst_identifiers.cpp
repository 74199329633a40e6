#include "BrinmarkTest.h"
#include "services/common/Identifiers.h"

#include <QTest>

namespace {

using namespace tolmo;

namespace {

const QString eikLength = QStringLiteral("ЕИК трябва да има 9 или 13 цифри.");

QString eikCheck(const QString &eik)
{
    return QStringLiteral("Контролната цифра на ЕИК %1 не съвпада.").arg(eik);
}

QString vatBg(const QString &vat)
{
    return QStringLiteral("ИН по ДДС %1 е невалиден: след BG се очакват ЕИК или ЕГН с вярна контролна цифра.").arg(vat);
}

QString vatGeneral(const QString &vat)
{
    return QStringLiteral("ИН по ДДС %1 е невалиден: очаква се код на държава и номер.").arg(vat);
}

} // namespace

class TestIdentifiers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void eik_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("error");
        QTest::newRow("9 digits") << QStringLiteral("123456786") << true << QString();
        QTest::newRow("9 digits, wrong check") << QStringLiteral("123456787") << false
                                               << eikCheck(QStringLiteral("123456787"));
        QTest::newRow("second weights") << QStringLiteral("100000086") << true << QString();
        QTest::newRow("both weights leave 10") << QStringLiteral("100000550") << true << QString();
        QTest::newRow("both weights leave 10, wrong") << QStringLiteral("100000551") << false
                                                      << eikCheck(QStringLiteral("100000551"));
        QTest::newRow("13 digits") << QStringLiteral("2000000020004") << true << QString();
        QTest::newRow("13 digits, fallback weights") << QStringLiteral("2000000021234") << true << QString();
        QTest::newRow("13 digits, both leave 10") << QStringLiteral("1000005500650") << true << QString();
        QTest::newRow("13 digits, wrong last") << QStringLiteral("2000000020005") << false
                                               << eikCheck(QStringLiteral("2000000020005"));
        QTest::newRow("13 digits, wrong ninth") << QStringLiteral("1234567870004") << false
                                                << eikCheck(QStringLiteral("1234567870004"));
        QTest::newRow("trimmed") << QStringLiteral(" 123456786 ") << true << QString();
        QTest::newRow("trimmed, wrong check") << QStringLiteral(" 123456787\t") << false
                                              << eikCheck(QStringLiteral("123456787"));
        QTest::newRow("8 digits") << QStringLiteral("12345678") << false << eikLength;
        QTest::newRow("10 digits") << QStringLiteral("1234567860") << false << eikLength;
        QTest::newRow("letter") << QStringLiteral("12345678A") << false << eikLength;
        QTest::newRow("inner blanks") << QStringLiteral("123 456 786") << false << eikLength;
        QTest::newRow("BG prefix") << QStringLiteral("BG123456786") << false << eikLength;
        QTest::newRow("Arabic-Indic digits")
            << QString::fromUtf16(u"\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668\u0666") << false << eikLength;
        QTest::newRow("empty") << QString() << false << QString();
        QTest::newRow("blanks") << QStringLiteral("   ") << false << QString();
    }
    void eik()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QString, error);
        QCOMPARE(ids::isValidEik(text), valid);
        QCOMPARE(ids::eikError(text), error);
    }

    void egn_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("remainder 10 gives 0") << QStringLiteral("7501010010") << true;
        QTest::newRow("wrong check") << QStringLiteral("7501010011") << false;
        QTest::newRow("zeros, no date test") << QStringLiteral("0000000000") << true;
        QTest::newRow("born in 2000s, month + 40") << QStringLiteral("0041010002") << true;
        QTest::newRow("another valid") << QStringLiteral("8032056031") << true;
        QTest::newRow("trimmed") << QStringLiteral(" 7501010010 ") << true;
        QTest::newRow("nine digits") << QStringLiteral("750101001") << false;
        QTest::newRow("eleven digits") << QStringLiteral("75010100100") << false;
        QTest::newRow("letter") << QStringLiteral("750101001O") << false;
        QTest::newRow("empty") << QString() << false;
    }
    void egn()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(ids::isValidEgn(text), valid);
    }

    // Ten digits are a person's whatever their check digit; a company's
    // nine or thirteen are not.
    void personalNumber_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<bool>("person");
        QTest::newRow("EGN") << QStringLiteral("7501010010") << true;
        QTest::newRow("wrong check digit") << QStringLiteral("7501010011") << true;
        QTest::newRow("trimmed") << QStringLiteral(" 7501010010\t") << true;
        QTest::newRow("EIK") << QStringLiteral("123456786") << false;
        QTest::newRow("EIK of a branch") << QStringLiteral("2000000020004") << false;
        QTest::newRow("VAT number of a person") << QStringLiteral("BG7501010010") << false;
        QTest::newRow("letter") << QStringLiteral("750101001O") << false;
        QTest::newRow("Arabic-Indic digits")
            << QString::fromUtf16(u"\u0667\u0665\u0660\u0661\u0660\u0661\u0660\u0660\u0661\u0660") << false;
        QTest::newRow("empty") << QString() << false;
    }
    void personalNumber()
    {
        QFETCH(QString, identifier);
        QFETCH(bool, person);
        QCOMPARE(ids::isPersonalNumber(identifier), person);
    }

    void masked_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("shown");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("three") << QStringLiteral("123") << QStringLiteral("••••");
        QTest::newRow("ten") << QStringLiteral("8001011234") << QStringLiteral("80••••••••");
    }
    void masked()
    {
        QFETCH(QString, identifier);
        QFETCH(QString, shown);
        QCOMPARE(ids::masked(identifier), shown);
    }

    void vat_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("normalized");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("error");
        const QString bg = QStringLiteral("BG123456786");
        QTest::newRow("BG EIK") << bg << bg << true << QString();
        QTest::newRow("lower case, blanks") << QStringLiteral("bg 123 456 786") << bg << true << QString();
        QTest::newRow("hyphen and full stops") << QStringLiteral("BG-123.456.786") << bg << true << QString();
        QTest::newRow("no-break spaces") << QStringLiteral("BG\u00A0123\u00A0456\u00A0786") << bg << true << QString();
        QTest::newRow("BG EGN") << QStringLiteral("BG7501010010") << QStringLiteral("BG7501010010") << true << QString();
        QTest::newRow("BG 13 digits") << QStringLiteral("BG2000000020004") << QStringLiteral("BG2000000020004") << true
                                      << QString();
        QTest::newRow("BG wrong check") << QStringLiteral("BG123456787") << QStringLiteral("BG123456787") << false
                                        << vatBg(QStringLiteral("BG123456787"));
        QTest::newRow("BG wrong EGN") << QStringLiteral("BG7501010011") << QStringLiteral("BG7501010011") << false
                                      << vatBg(QStringLiteral("BG7501010011"));
        QTest::newRow("BG letters") << QStringLiteral("BG12345678X") << QStringLiteral("BG12345678X") << false
                                    << vatBg(QStringLiteral("BG12345678X"));
        QTest::newRow("BG short") << QStringLiteral("BG12") << QStringLiteral("BG12") << false
                                  << vatBg(QStringLiteral("BG12"));
        // Other member states: the shape only.
        const char *eu[] = {"ATU12345678", "BE0123456789", "CY12345678X", "CZ12345678", "DE123456789",
                            "DK12345678", "EE123456789", "EL123456789", "ESX1234567X", "FI12345678",
                            "FR12345678901", "FRXX123456789", "HR12345678901", "HU12345678", "IE1234567WA",
                            "IT12345678901", "LT123456789012", "LU12345678", "LV12345678901", "MT12345678",
                            "NL123456789B01", "PL1234567890", "PT123456789", "RO1234567890", "SE123456789001",
                            "SI12345678", "SK1234567890", "XI123456789", "ES+1234567*"};
        for (const char *v : eu)
            QTest::newRow(v) << QString::fromLatin1(v) << QString::fromLatin1(v) << true << QString();
        QTest::newRow("DK with blanks") << QStringLiteral("dk 12 34 56 78") << QStringLiteral("DK12345678") << true
                                        << QString();
        QTest::newRow("too short") << QStringLiteral("DE1") << QStringLiteral("DE1") << false
                                   << vatGeneral(QStringLiteral("DE1"));
        QTest::newRow("one-letter prefix") << QStringLiteral("D1234") << QStringLiteral("D1234") << false
                                           << vatGeneral(QStringLiteral("D1234"));
        QTest::newRow("no prefix") << QStringLiteral("123456789") << QStringLiteral("123456789") << false
                                   << vatGeneral(QStringLiteral("123456789"));
        QTest::newRow("14 after prefix") << QStringLiteral("SE12345678900112") << QStringLiteral("SE12345678900112")
                                         << false << vatGeneral(QStringLiteral("SE12345678900112"));
        QTest::newRow("slash") << QStringLiteral("DE123/456") << QStringLiteral("DE123/456") << false
                               << vatGeneral(QStringLiteral("DE123/456"));
        QTest::newRow("Cyrillic prefix") << QStringLiteral("ВG123456786") << QStringLiteral("ВG123456786") << false
                                         << vatGeneral(QStringLiteral("ВG123456786"));
        QTest::newRow("empty") << QString() << QString() << false << QString();
        QTest::newRow("separators only") << QStringLiteral(" .-") << QString() << false << QString();
    }
    void vat()
    {
        QFETCH(QString, text);
        QFETCH(QString, normalized);
        QFETCH(bool, valid);
        QFETCH(QString, error);
        QCOMPARE(ids::normalizeVat(text), normalized);
        QCOMPARE(ids::isValidVatNumber(text), valid);
        QCOMPARE(ids::vatError(text), error);
    }

    void iban_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("BG grouped") << QStringLiteral("BG80 BNBG 9661 1020 3456 78") << true;
        QTest::newRow("BG lower case") << QStringLiteral("bg80bnbg96611020345678") << true;
        QTest::newRow("BG hyphens") << QStringLiteral("BG80-BNBG-9661-1020-3456-78") << true;
        QTest::newRow("BG another") << QStringLiteral("BG18RZBB91550123456789") << true;
        QTest::newRow("DE") << QStringLiteral("DE89 3704 0044 0532 0130 00") << true;
        QTest::newRow("GB") << QStringLiteral("GB29 NWBK 6016 1331 9268 19") << true;
        QTest::newRow("FR letter inside") << QStringLiteral("FR14 2004 1010 0505 0001 3M02 606") << true;
        QTest::newRow("NO, 15 characters") << QStringLiteral("NO93 8601 1117 947") << true;
        QTest::newRow("MT, 31 characters") << QStringLiteral("MT84 MALT 0110 0001 2345 MTLC AST0 01S") << true;
        QTest::newRow("full-width digits") << QString::fromUtf16(u"BG80 BNBG \uFF19\uFF16\uFF16\uFF11 1020 3456 78")
                                           << true;
        QTest::newRow("check digits swapped") << QStringLiteral("BG08 BNBG 9661 1020 3456 78") << false;
        QTest::newRow("two digits swapped") << QStringLiteral("BG80 BNBG 9661 1020 3456 87") << false;
        QTest::newRow("Cyrillic В") << QStringLiteral("BG80 ВNBG 9661 1020 3456 78") << false;
        QTest::newRow("digits where letters belong") << QStringLiteral("1280 BNBG 9661 1020 3456 78") << false;
        QTest::newRow("letters where check digits belong") << QStringLiteral("BGXX BNBG 9661 1020 3456 78") << false;
        QTest::newRow("14 characters") << QStringLiteral("BG80BNBG966110") << false;
        QTest::newRow("35 characters") << QStringLiteral("BG80BNBG96611020345678901234567890A") << false;
        QTest::newRow("empty") << QString() << false;
    }
    void iban()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(iban::isValid(text), valid);
    }

    void ibanAnyChangedDigitFails()
    {
        const QString good = QStringLiteral("BG80BNBG96611020345678");
        QVERIFY(iban::isValid(good));
        for (qsizetype i = 0; i < good.size(); ++i) {
            if (!good.at(i).isDigit())
                continue;
            for (char d = '0'; d <= '9'; ++d) {
                if (good.at(i) == QLatin1Char(d))
                    continue;
                QString changed = good;
                changed[i] = QLatin1Char(d);
                QVERIFY2(!iban::isValid(changed), qPrintable(changed));
            }
        }
    }

    void ibanLengthLimits()
    {
        // Build texts of 14 and 35 characters whose check does come out as 1,
        // so only the length refuses them.
        for (int length : {14, 35}) {
            const QString body = QString(length - 4, QLatin1Char('1'));
            QString found;
            for (int check = 2; check <= 98 && found.isEmpty(); ++check) {
                const QString candidate = QStringLiteral("BG%1").arg(check, 2, 10, QLatin1Char('0')) + body;
                QString rotated = candidate.mid(4) + QStringLiteral("1116") + candidate.mid(2, 2);
                int v = 0;
                for (QChar ch : rotated)
                    v = (v * 10 + ch.digitValue()) % 97;
                if (v == 1)
                    found = candidate;
            }
            QVERIFY(!found.isEmpty());
            QCOMPARE(found.size(), length);
            QVERIFY(!iban::isValid(found));
        }
    }

    void ibanNormalizeAndFormat_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("normalized");
        QTest::addColumn<QString>("formatted");
        QTest::newRow("grouped") << QStringLiteral("BG80 BNBG 9661 1020 3456 78") << QStringLiteral("BG80BNBG96611020345678")
                                 << QStringLiteral("BG80 BNBG 9661 1020 3456 78");
        QTest::newRow("lower case") << QStringLiteral("bg80bnbg96611020345678") << QStringLiteral("BG80BNBG96611020345678")
                                    << QStringLiteral("BG80 BNBG 9661 1020 3456 78");
        QTest::newRow("punctuation") << QStringLiteral(" BG80-BNBG/9661.1020,3456:78 ")
                                     << QStringLiteral("BG80BNBG96611020345678")
                                     << QStringLiteral("BG80 BNBG 9661 1020 3456 78");
        QTest::newRow("exact groups") << QStringLiteral("abcd efgh") << QStringLiteral("ABCDEFGH")
                                      << QStringLiteral("ABCD EFGH");
        QTest::newRow("short") << QStringLiteral("bg8") << QStringLiteral("BG8") << QStringLiteral("BG8");
        QTest::newRow("Cyrillic letters kept") << QStringLiteral("бг80") << QStringLiteral("БГ80") << QStringLiteral("БГ80");
        QTest::newRow("empty") << QString() << QString() << QString();
        QTest::newRow("punctuation only") << QStringLiteral(" - ") << QString() << QString();
    }
    void ibanNormalizeAndFormat()
    {
        QFETCH(QString, text);
        QFETCH(QString, normalized);
        QFETCH(QString, formatted);
        QCOMPARE(iban::normalize(text), normalized);
        QCOMPARE(iban::format(text), formatted);
    }

    void slug_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("slug");
        QTest::newRow("company") << QStringLiteral("Фирма ЕООД") << QStringLiteral("firma-eood");
        QTest::newRow("щ") << QStringLiteral("Щастие") << QStringLiteral("shtastie");
        QTest::newRow("ю and я") << QStringLiteral("Юлия") << QStringLiteral("yuliya");
        QTest::newRow("ъ") << QStringLiteral("Ъгъл") << QStringLiteral("agal");
        QTest::newRow("ь and ц") << QStringLiteral("Кьопоолу Цеца") << QStringLiteral("kyopoolu-tsetsa");
        QTest::newRow("ж ч ш х") << QStringLiteral("Жичка Шахова") << QStringLiteral("zhichka-shahova");
        QTest::newRow("Latin and digits") << QStringLiteral("ABC 123") << QStringLiteral("abc-123");
        QTest::newRow("runs and ends") << QStringLiteral("  --Ново!! име--  ") << QStringLiteral("novo-ime");
        QTest::newRow("quotes") << QStringLiteral("„Тест“ АД") << QStringLiteral("test-ad");
        QTest::newRow("accent") << QStringLiteral("Café") << QStringLiteral("caf");
        QTest::newRow("Russian ы and э") << QStringLiteral("Мыло Это") << QStringLiteral("m-lo-to");
        QTest::newRow("empty") << QString() << QStringLiteral("firma");
        QTest::newRow("punctuation") << QStringLiteral("!!!") << QStringLiteral("firma");
        QTest::newRow("euro sign") << QStringLiteral("€") << QStringLiteral("firma");
        // A file name made of a name of 183 letters must leave room for the
        // names made of it in turn: cut after its last whole word within 80.
        QTest::newRow("long name") << QStringLiteral("Търговия ") + QString(40, u'д') + QStringLiteral(" и ")
                                              + QString(174, u'б')
                                   << QStringLiteral("targoviya-") + QString(40, u'd') + QStringLiteral("-i");
        QTest::newRow("one long word") << QString(100, u'щ') << QStringLiteral("sht").repeated(27).left(80);
    }
    void slug()
    {
        QFETCH(QString, text);
        QFETCH(QString, slug);
        QCOMPARE(ids::slug(text), slug);
    }
};

} // namespace

BRINMARK_TEST(TestIdentifiers)
#include "tst_identifiers.moc"
