#include "services/attachments/PdfReader.h"

#include <QHash>
#include <QStringList>

#include <optional>

namespace tolmo {

namespace {

constexpr qsizetype pdfMaxChars = 2097152;
// A font maps at most this many codes: a hostile CMap of huge ranges stops
// here.
constexpr int pdfMaxMappedCodes = 65536;
// A code range covers at most this many codes.
constexpr quint32 pdfMaxRange = 65536;
// Operands kept for one operator; no text operator takes more than three.
constexpr qsizetype pdfMaxOperands = 64;

struct PdfFont {
    QHash<quint32, QString> map; // ToUnicode
    int codeBytes = 1;
    bool hasToUnicode = false;
    bool composite = false; // Type0: its codes mean nothing without a map
};

// Unicode text of a CMap's destination bytes (UTF-16BE); an odd last byte
// is dropped.
QString pdfUtf16(const QByteArray &bytes)
{
    QString out;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        out.append(QChar(char16_t((uchar(bytes.at(i)) << 8) | uchar(bytes.at(i + 1)))));
    return out;
}

quint32 pdfCode(const char *bytes, qsizetype size)
{
    quint32 code = 0;
    for (qsizetype i = 0; i < size && i < 4; ++i)
        code = (code << 8) | uchar(bytes[i]);
    return code;
}

quint32 pdfCode(const QByteArray &bytes)
{
    return pdfCode(bytes.constData(), bytes.size());
}

double pdfNumber(const PdfValue &v)
{
    return v.kind == PdfValue::Number ? v.number : 0;
}

// A ToUnicode CMap: single codes, then ranges over them, and the code
// length of its first code space range. The operands before each operator
// are as many as one parse may make; the rest are read over.
struct PdfCMap {
    QHash<quint32, QString> map;
    int codeSpaceBytes = 0; // 0: no code space range
};

PdfCMap pdfReadCMap(const QByteArray &data, const PdfReader &reader)
{
    struct Range {
        quint32 low;
        quint32 high;
        PdfValue target;
    };
    PdfCMap cmap;
    QList<QPair<quint32, QString>> singles;
    QList<Range> ranges;
    qsizetype pos = 0;
    QList<PdfValue> operands;
    qsizetype budget = PdfReader::maxValuesPerParse;
    while (pos < data.size() && !reader.timeUp()) {
        const qsizetype before = pos;
        PdfValue v = PdfReader::parseValue(data, pos, budget);
        if (pos == before)
            ++pos;
        if (v.kind != PdfValue::Null) {
            operands.append(v);
            continue;
        }
        // An operator word ends the operands before it.
        qsizetype w = before;
        while (w < data.size() && (data.at(w) == ' ' || data.at(w) == '\n' || data.at(w) == '\r' || data.at(w) == '\t'))
            ++w;
        qsizetype e = w;
        while (e < data.size() && std::isalpha(static_cast<unsigned char>(data.at(e))))
            ++e;
        const QByteArray word = data.mid(w, e - w);
        pos = std::max(pos, e);
        if (word == "endcodespacerange" && cmap.codeSpaceBytes == 0 && !operands.isEmpty()
            && operands.first().kind == PdfValue::String)
            cmap.codeSpaceBytes = int(std::clamp<qsizetype>(operands.first().text.size(), 1, 4));
        else if (word == "endbfchar") {
            for (qsizetype i = 0; i + 1 < operands.size() && singles.size() < pdfMaxMappedCodes; i += 2)
                singles.append({pdfCode(operands.at(i).text), pdfUtf16(operands.at(i + 1).text)});
        } else if (word == "endbfrange") {
            for (qsizetype i = 0; i + 2 < operands.size() && ranges.size() < pdfMaxMappedCodes; i += 3)
                ranges.append({pdfCode(operands.at(i).text), pdfCode(operands.at(i + 1).text), operands.at(i + 2)});
        }
        if (!word.isEmpty()) {
            operands.clear();
            budget = PdfReader::maxValuesPerParse;
        }
    }
    // Every single code comes before every range, whatever the order in
    // the map; a later entry replaces an earlier one.
    int mapped = 0;
    for (const auto &[code, text] : singles) {
        cmap.map.insert(code, text);
        ++mapped;
    }
    for (const Range &range : ranges) {
        if (mapped >= pdfMaxMappedCodes || reader.timeUp())
            break;
        if (range.low > range.high || range.high - range.low >= pdfMaxRange)
            continue;
        const quint32 count = range.high - range.low + 1;
        if (range.target.kind == PdfValue::Array) {
            // One destination for each code in turn, as far as the array goes.
            quint32 code = range.low;
            for (const PdfValue &item : range.target.items) {
                if (item.kind != PdfValue::String)
                    continue;
                if (code - range.low >= count || mapped >= pdfMaxMappedCodes)
                    break;
                cmap.map.insert(code++, pdfUtf16(item.text));
                ++mapped;
            }
        } else if (range.target.kind == PdfValue::String) {
            // One destination for the first code; each next code has its
            // last UTF-16 unit one higher.
            const QString first = pdfUtf16(range.target.text);
            if (first.isEmpty())
                continue;
            for (quint32 j = 0; j < count && mapped < pdfMaxMappedCodes; ++j, ++mapped) {
                QString text = first;
                text.back() = QChar(char16_t(first.back().unicode() + j));
                cmap.map.insert(range.low + j, text);
            }
        }
    }
    return cmap;
}

class PdfTextWriter {
public:
    explicit PdfTextWriter(const PdfReader &reader) : pdf(reader) {}

    // Characters the text already holds before this page.
    qsizetype done = 0;

    // The text of one page, as its content streams draw it: words in the
    // order drawn, a space where the text moves along a line, a line break
    // where it moves to another line or a text object ends.
    QString page(int number)
    {
        const PdfValue &page = pdf.object(number);
        resources = inherited(page, "Resources");
        fonts.clear();
        current.reset();
        fontSize = 0;
        text.clear();
        const PdfValue &contents = pdf.resolve(page.get("Contents"));
        QList<PdfValue> parts;
        if (contents.kind == PdfValue::Array)
            parts = contents.items;
        else
            parts.append(page.get("Contents"));
        // The streams of a page are one content: an operator may take its
        // operands from the stream before. Each is read by itself, so a
        // page holds one decoded stream at a time.
        QList<PdfValue> operands;
        for (const PdfValue &part : parts) {
            if (full() || pdf.timeUp())
                break;
            if (part.kind == PdfValue::Ref)
                run(pdf.stream(part.ref), operands);
        }
        return text;
    }

private:
    const PdfReader &pdf;
    PdfValue resources;
    // The fonts of the resources in use, by their resource name.
    QHash<QByteArray, std::optional<PdfFont>> fonts;
    // Fonts read in this document, by object number: a font that many pages
    // share is read, and its map decoded, once.
    QHash<int, PdfFont> readFonts;
    // A copy: its map is shared, not copied, and stays valid while a form
    // with fonts of its own is drawn.
    std::optional<PdfFont> current;
    double fontSize = 0;
    QString text;
    // The forms being drawn, innermost last: a form never draws itself.
    QList<int> forms;

    bool full() const { return done + text.size() >= pdfMaxChars; }

    // A form XObject draws its own content with its own resources (the
    // page's when it has none), as if it stood where it is drawn.
    void drawForm(const QByteArray &name)
    {
        const PdfValue &ref = pdf.resolve(resources.get("XObject")).get(name);
        if (ref.kind != PdfValue::Ref || forms.size() >= 8 || forms.contains(ref.ref))
            return;
        const PdfValue &form = pdf.object(ref.ref);
        if (!form.get("Subtype").isName("Form"))
            return;
        const PdfValue outerResources = resources;
        const QHash<QByteArray, std::optional<PdfFont>> outerFonts = fonts;
        const PdfValue &own = pdf.resolve(form.get("Resources"));
        if (own.kind == PdfValue::Dict) {
            resources = own;
            fonts.clear();
        }
        forms.append(ref.ref);
        QList<PdfValue> operands;
        run(pdf.stream(ref.ref), operands);
        forms.removeLast();
        resources = outerResources;
        fonts = outerFonts;
    }

    PdfValue inherited(const PdfValue &node, const char *key)
    {
        const PdfValue *at = &node;
        for (int i = 0; i < 32; ++i) {
            const PdfValue &value = pdf.resolve(at->get(key));
            if (value.kind != PdfValue::Null)
                return value;
            const PdfValue &parent = pdf.resolve(at->get("Parent"));
            if (parent.kind != PdfValue::Dict)
                break;
            at = &parent;
        }
        return PdfValue();
    }

    PdfFont readFont(const PdfValue &dict)
    {
        PdfFont f;
        if (dict.get("Subtype").isName("Type0")) {
            f.composite = true;
            f.codeBytes = 2;
        }
        const PdfValue &toUnicode = dict.get("ToUnicode");
        if (toUnicode.kind != PdfValue::Ref)
            return f;
        const QByteArray data = pdf.stream(toUnicode.ref);
        if (data.isEmpty())
            return f;
        PdfCMap cmap = pdfReadCMap(data, pdf);
        f.map = std::move(cmap.map);
        f.hasToUnicode = true;
        if (f.composite && cmap.codeSpaceBytes > 0)
            f.codeBytes = cmap.codeSpaceBytes;
        return f;
    }

    // The page font of that resource name; none when the resources have no
    // such font.
    std::optional<PdfFont> font(const QByteArray &name)
    {
        auto it = fonts.constFind(name);
        if (it != fonts.constEnd())
            return *it;
        const PdfValue &entry = pdf.resolve(resources.get("Font")).get(name);
        const PdfValue &dict = pdf.resolve(entry);
        std::optional<PdfFont> f;
        if (dict.kind == PdfValue::Dict) {
            if (entry.kind == PdfValue::Ref) {
                auto known = readFonts.constFind(entry.ref);
                if (known == readFonts.constEnd())
                    known = readFonts.insert(entry.ref, readFont(dict));
                f = *known;
            } else {
                f = readFont(dict);
            }
        }
        fonts.insert(name, f);
        return f;
    }

    // A space, unless the text is empty or already ends in a space or a
    // line break.
    void space()
    {
        if (!text.isEmpty() && text.back() != QLatin1Char(' ') && text.back() != QLatin1Char('\n'))
            text.append(QLatin1Char(' '));
    }

    // A line break, unless the text is empty or already ends in one.
    void lineBreak()
    {
        if (!text.isEmpty() && text.back() != QLatin1Char('\n'))
            text.append(QLatin1Char('\n'));
    }

    void show(const QByteArray &bytes)
    {
        if (!current) {
            text.append(QString::fromLatin1(bytes));
            return;
        }
        if (!current->hasToUnicode) {
            // A simple font's codes read as Latin-1; a composite font's codes
            // are glyph numbers, which are no text at all.
            if (!current->composite)
                text.append(QString::fromLatin1(bytes));
            return;
        }
        const int width = std::max(1, current->codeBytes);
        for (qsizetype i = 0; i + width <= bytes.size() && !full(); i += width) {
            const quint32 code = pdfCode(bytes.constData() + i, width);
            const auto mapped = current->map.constFind(code);
            if (mapped != current->map.constEnd())
                text.append(*mapped);
            else if (!current->composite)
                text.append(QChar(char16_t(code))); // a code the map leaves out: Latin-1
        }
    }

    void run(const QByteArray &content, QList<PdfValue> &operands)
    {
        qsizetype pos = 0;
        qsizetype budget = PdfReader::maxValuesPerParse;
        while (pos < content.size() && !full() && !pdf.timeUp()) {
            const qsizetype before = pos;
            PdfValue v = PdfReader::parseValue(content, pos, budget);
            if (v.kind != PdfValue::Null) {
                if (operands.size() < pdfMaxOperands)
                    operands.append(v);
                continue;
            }
            // An operator.
            qsizetype w = before;
            while (w < content.size() && std::isspace(static_cast<unsigned char>(content.at(w))))
                ++w;
            qsizetype e = w;
            while (e < content.size() && (std::isalpha(static_cast<unsigned char>(content.at(e))) || content.at(e) == '*'
                                          || content.at(e) == '\'' || content.at(e) == '"'))
                ++e;
            const QByteArray op = content.mid(w, e - w);
            pos = std::max({pos, e, before + 1});
            const PdfValue *last = operands.isEmpty() ? nullptr : &operands.last();
            if (op == "Tf") {
                if (operands.size() >= 2) {
                    const PdfValue &name = operands.at(operands.size() - 2);
                    current = name.kind == PdfValue::Name ? font(name.text) : std::nullopt;
                    fontSize = pdfNumber(*last);
                }
            } else if (op == "Do") {
                if (last && last->kind == PdfValue::Name)
                    drawForm(last->text);
            } else if (op == "Tj" || op == "'" || op == "\"") {
                if (op != "Tj")
                    lineBreak();
                if (last && last->kind == PdfValue::String)
                    show(last->text);
            } else if (op == "TJ") {
                if (last && last->kind == PdfValue::Array) {
                    // A gap wider than 0.18 of the font size is a space.
                    for (const PdfValue &item : last->items) {
                        if (item.kind == PdfValue::String)
                            show(item.text);
                        else if (item.kind == PdfValue::Number && item.number < -180)
                            space();
                    }
                }
            } else if (op == "Td" || op == "TD") {
                // Along the line by no more than a character's width: the
                // same word, drawn in parts.
                const double x = operands.size() >= 2 ? pdfNumber(operands.at(operands.size() - 2)) : 0;
                const double y = operands.size() >= 2 ? pdfNumber(*last) : 0;
                if (y != 0)
                    lineBreak();
                else if (fontSize <= 0 || x > fontSize || x < 0)
                    space();
            } else if (op == "T*" || op == "ET") {
                lineBreak();
            } else if (op == "Tm") {
                space();
            } else if (op == "BI") {
                // An inline image: its data up to "EI" is no content.
                const qsizetype end = content.indexOf("EI", pos);
                if (end < 0)
                    return;
                pos = end + 2;
            }
            operands.clear();
            budget = PdfReader::maxValuesPerParse;
        }
    }
};

} // namespace

QString pdfText(const QByteArray &bytes, qint64 timeLimitMs)
{
    if (!bytes.startsWith("%PDF") && bytes.left(1024).indexOf("%PDF") < 0)
        return QString();
    const PdfReader reader(bytes, timeLimitMs);
    PdfTextWriter writer(reader);
    QString text;
    for (int page : reader.pages()) {
        if (text.size() >= pdfMaxChars || reader.timeUp())
            break;
        writer.done = text.size();
        QString own = writer.page(page);
        // Tabs are spaces; control characters are no words either.
        for (QChar &c : own)
            if (c == QLatin1Char('\t') || (c.category() == QChar::Other_Control && c != QLatin1Char('\n')))
                c = QLatin1Char(' ');
        own = own.trimmed();
        if (!own.isEmpty())
            text += own + QStringLiteral("\n\n");
    }
    return text.left(pdfMaxChars).trimmed();
}

} // namespace tolmo
