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

struct PdfFont {
    QHash<quint32, QString> map; // ToUnicode
    int codeBytes = 1;
};

// Unicode text of a CMap's destination bytes (UTF-16BE).
QString pdfUtf16(const QByteArray &bytes)
{
    QString out;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        out.append(QChar(char16_t((uchar(bytes.at(i)) << 8) | uchar(bytes.at(i + 1)))));
    return out;
}

quint32 pdfCode(const QByteArray &bytes)
{
    quint32 code = 0;
    for (char c : bytes.left(4))
        code = (code << 8) | uchar(c);
    return code;
}

void pdfReadCMap(const QByteArray &data, PdfFont &font)
{
    qsizetype pos = 0;
    QList<PdfValue> operands;
    int mapped = 0;
    while (pos < data.size() && mapped < pdfMaxMappedCodes) {
        const qsizetype before = pos;
        PdfValue v = PdfReader::parseValue(data, pos);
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
        if (word == "endcodespacerange" && operands.size() >= 1 && operands.first().kind == PdfValue::String)
            font.codeBytes = int(std::clamp<qsizetype>(operands.first().text.size(), 1, 4));
        else if (word == "endbfchar") {
            for (qsizetype i = 0; i + 1 < operands.size() && mapped < pdfMaxMappedCodes; i += 2, ++mapped)
                font.map.insert(pdfCode(operands.at(i).text), pdfUtf16(operands.at(i + 1).text));
        } else if (word == "endbfrange") {
            for (qsizetype i = 0; i + 2 < operands.size() && mapped < pdfMaxMappedCodes; i += 3) {
                const quint32 low = pdfCode(operands.at(i).text);
                const quint32 high = pdfCode(operands.at(i + 1).text);
                const PdfValue &target = operands.at(i + 2);
                for (quint32 code = low; code <= high && mapped < pdfMaxMappedCodes; ++code, ++mapped) {
                    if (target.kind == PdfValue::Array) {
                        if (code - low < quint32(target.items.size()))
                            font.map.insert(code, pdfUtf16(target.items.at(code - low).text));
                    } else {
                        QByteArray dest = target.text;
                        if (!dest.isEmpty()) {
                            const quint32 add = code - low;
                            dest[dest.size() - 1] = char(uchar(dest.back()) + add);
                        }
                        font.map.insert(code, pdfUtf16(dest));
                    }
                    if (code == 0xffffffffu)
                        break;
                }
            }
        }
        if (!word.isEmpty())
            operands.clear();
    }
}

class PdfTextWriter {
public:
    explicit PdfTextWriter(const PdfReader &reader) : pdf(reader) {}

    QString text;
    bool full() const { return text.size() >= pdfMaxChars; }

    void page(int number)
    {
        const PdfValue &page = pdf.object(number);
        resources = inherited(page, "Resources");
        fonts.clear();
        current.reset();
        const PdfValue &contents = pdf.resolve(page.get("Contents"));
        QList<PdfValue> parts;
        if (contents.kind == PdfValue::Array)
            parts = contents.items;
        else
            parts.append(page.get("Contents"));
        QByteArray content;
        for (const PdfValue &part : parts) {
            if (part.kind == PdfValue::Ref)
                content += pdf.stream(part.ref) + '\n';
        }
        run(content);
        separate(QLatin1Char('\n'));
    }

private:
    const PdfReader &pdf;
    PdfValue resources;
    QHash<QByteArray, PdfFont> fonts;
    // A copy: its map is shared, not copied, and stays valid while a form
    // with fonts of its own is drawn.
    std::optional<PdfFont> current;
    // The forms being drawn, innermost last: a form never draws itself.
    QList<int> forms;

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
        const QHash<QByteArray, PdfFont> outerFonts = fonts;
        const PdfValue &own = pdf.resolve(form.get("Resources"));
        if (own.kind == PdfValue::Dict) {
            resources = own;
            fonts.clear();
        }
        forms.append(ref.ref);
        run(pdf.stream(ref.ref));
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

    const PdfFont *font(const QByteArray &name)
    {
        auto it = fonts.find(name);
        if (it != fonts.end())
            return &*it;
        PdfFont f;
        const PdfValue &dict = pdf.resolve(pdf.resolve(resources.get("Font")).get(name));
        if (dict.get("Subtype").isName("Type0"))
            f.codeBytes = 2;
        const PdfValue &toUnicode = dict.get("ToUnicode");
        if (toUnicode.kind == PdfValue::Ref)
            pdfReadCMap(pdf.stream(toUnicode.ref), f);
        return &*fonts.insert(name, f);
    }

    void separate(QChar c)
    {
        if (!text.isEmpty() && !text.back().isSpace())
            text.append(c);
    }

    void show(const QByteArray &bytes)
    {
        if (!current) {
            text.append(QString::fromLatin1(bytes));
            return;
        }
        const int width = current->map.isEmpty() ? 1 : current->codeBytes;
        for (qsizetype i = 0; i + width <= bytes.size() && !full(); i += width) {
            const quint32 code = pdfCode(bytes.mid(i, width));
            const auto mapped = current->map.constFind(code);
            if (mapped != current->map.constEnd())
                text.append(*mapped);
            else if (width == 1)
                text.append(QChar(char16_t(code)));
        }
    }

    void run(const QByteArray &content)
    {
        qsizetype pos = 0;
        QList<PdfValue> operands;
        while (pos < content.size() && !full() && !pdf.timeUp()) {
            const qsizetype before = pos;
            PdfValue v = PdfReader::parseValue(content, pos);
            if (v.kind != PdfValue::Null) {
                if (operands.size() < 64)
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
            if (op == "Tf" && !operands.isEmpty() && operands.first().kind == PdfValue::Name)
                current = *font(operands.first().text);
            else if (op == "Do" && !operands.isEmpty() && operands.last().kind == PdfValue::Name)
                drawForm(operands.last().text);
            else if (op == "Tj" && !operands.isEmpty())
                show(operands.last().text);
            else if ((op == "'" || op == "\"") && !operands.isEmpty()) {
                separate(QLatin1Char('\n'));
                show(operands.last().text);
            } else if (op == "TJ" && !operands.isEmpty()) {
                for (const PdfValue &item : operands.last().items) {
                    if (item.kind == PdfValue::String)
                        show(item.text);
                    else if (item.kind == PdfValue::Number && item.number < -200)
                        separate(QLatin1Char(' '));
                }
            } else if (op == "Td" || op == "TD" || op == "T*" || op == "Tm" || op == "BT" || op == "ET") {
                separate(op == "Td" && operands.size() >= 2 && operands.at(1).number == 0 ? QLatin1Char(' ')
                                                                                          : QLatin1Char('\n'));
            }
            operands.clear();
        }
    }
};

} // namespace

QString pdfText(const QByteArray &bytes)
{
    if (!bytes.startsWith("%PDF") && bytes.left(1024).indexOf("%PDF") < 0)
        return QString();
    const PdfReader reader(bytes);
    PdfTextWriter writer(reader);
    for (int page : reader.pages()) {
        if (writer.full() || reader.timeUp())
            break;
        writer.page(page);
    }
    QString text = writer.text.left(pdfMaxChars);
    // Spaces, line breaks and tabs as the text gives them; control
    // characters are no words.
    for (QChar &c : text)
        if (c.category() == QChar::Other_Control && c != QLatin1Char('\n') && c != QLatin1Char('\t'))
            c = QLatin1Char(' ');
    return text.trimmed();
}

} // namespace tolmo
