#include "Core/PropertyList.h"

#include <QDateTime>
#include <QXmlStreamReader>

#include <limits>

namespace Core::PropertyList {

const Value *Value::find(const QString &key) const
{
    if (type != Type::dictionary)
        return nullptr;
    const auto it = dictionary.constFind(key);
    return it == dictionary.cend() ? nullptr : &*it;
}

namespace {

using Token = QXmlStreamReader::TokenType;

bool isDigitIn(QChar c, int base)
{
    if (c >= u'0' && c <= u'9')
        return true;
    return base == 16 && ((c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'));
}

// Decimal or 0x-prefixed hexadecimal, with an optional sign; anything that
// does not fit a signed 64-bit integer is malformed.
std::optional<qint64> parseInteger(QString text)
{
    text = text.trimmed();
    bool negative = false;
    if (text.startsWith(u'-') || text.startsWith(u'+')) {
        negative = text.front() == u'-';
        text.remove(0, 1);
    }
    int base = 10;
    if (text.startsWith(QLatin1String("0x")) || text.startsWith(QLatin1String("0X"))) {
        base = 16;
        text.remove(0, 2);
    }
    if (text.isEmpty())
        return std::nullopt;
    for (QChar c : text) {
        if (!isDigitIn(c, base))
            return std::nullopt;
    }
    bool ok = false;
    const quint64 magnitude = text.toULongLong(&ok, base);
    if (!ok)
        return std::nullopt;
    constexpr quint64 maxPositive = quint64(std::numeric_limits<qint64>::max());
    if (!negative)
        return magnitude <= maxPositive ? std::optional<qint64>(qint64(magnitude)) : std::nullopt;
    if (magnitude <= maxPositive)
        return -qint64(magnitude);
    if (magnitude == maxPositive + 1)
        return std::numeric_limits<qint64>::min();
    return std::nullopt;
}

std::optional<double> parseReal(const QString &raw)
{
    const QString text = raw.trimmed().toLower();
    if (text == u"nan")
        return std::numeric_limits<double>::quiet_NaN();
    if (text == u"inf" || text == u"+inf" || text == u"infinity" || text == u"+infinity")
        return std::numeric_limits<double>::infinity();
    if (text == u"-inf" || text == u"-infinity")
        return -std::numeric_limits<double>::infinity();
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

// ISO 8601 as property lists write it ("2024-05-01T12:00:00Z"); a time
// without a zone is taken as UTC.
std::optional<Date> parseDate(const QString &raw)
{
    QDateTime dt = QDateTime::fromString(raw.trimmed(), Qt::ISODate);
    if (!dt.isValid())
        return std::nullopt;
    if (dt.timeSpec() == Qt::LocalTime)
        dt.setTimeSpec(Qt::UTC);
    return Date{double(dt.toMSecsSinceEpoch()) / 1000.0};
}

std::optional<QByteArray> parseData(const QString &raw)
{
    QByteArray base64 = raw.toLatin1();
    base64.removeIf([](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
    auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

class Reader {
public:
    explicit Reader(const QByteArray &bytes) : m_xml(bytes) {}

    std::optional<Value> document()
    {
        if (next() != Token::StartElement)
            return std::nullopt;
        std::optional<Value> root;
        if (m_xml.name() == u"plist") {
            if (next() != Token::StartElement)
                return std::nullopt;
            root = value(1);
            if (!root || next() != Token::EndElement)
                return std::nullopt;
        } else {
            root = value(1);
            if (!root)
                return std::nullopt;
        }
        if (next() != Token::EndDocument || m_xml.hasError())
            return std::nullopt;
        return root;
    }

private:
    // The next element boundary, skipping comments, processing instructions,
    // the document type and blank text. Other text between elements, an
    // unresolved entity, or an XML error, gives Invalid.
    Token next()
    {
        for (;;) {
            const Token t = m_xml.readNext();
            switch (t) {
            case Token::StartElement:
            case Token::EndElement:
            case Token::EndDocument:
            case Token::Invalid: return t;
            case Token::Characters:
                if (!m_xml.isWhitespace())
                    return Token::Invalid;
                break;
            case Token::EntityReference: return Token::Invalid;
            default: break;
            }
        }
    }

    // The text of the current element, which may hold no child elements.
    // An entity the reader cannot resolve (one a document type outside the
    // file would declare) would silently drop text, so it is an error too.
    std::optional<QString> text()
    {
        QString s;
        for (;;) {
            switch (m_xml.readNext()) {
            case Token::Characters: s += m_xml.text(); break;
            case Token::Comment:
            case Token::ProcessingInstruction: break;
            case Token::EndElement: return s;
            default: return std::nullopt;
            }
        }
    }

    // The value whose start element is current; on return its end element
    // has been read. `depth` counts the containers around it, itself included.
    std::optional<Value> value(int depth)
    {
        // Copied: the reader's view of the name does not outlive the next read.
        const QString name = m_xml.name().toString();
        Value v;
        if (name == u"dict")
            return dictionary(depth);
        if (name == u"array")
            return array(depth);

        const auto content = text();
        if (!content)
            return std::nullopt;
        if (name == u"string") {
            v.type = Value::Type::string;
            v.string = *content;
        } else if (name == u"integer") {
            const auto n = parseInteger(*content);
            if (!n)
                return std::nullopt;
            v.type = Value::Type::integer;
            v.integer = *n;
        } else if (name == u"real") {
            const auto r = parseReal(*content);
            if (!r)
                return std::nullopt;
            v.type = Value::Type::real;
            v.real = *r;
        } else if (name == u"true" || name == u"false") {
            if (!content->trimmed().isEmpty())
                return std::nullopt;
            v.type = Value::Type::boolean;
            v.boolean = name == u"true";
        } else if (name == u"date") {
            const auto d = parseDate(*content);
            if (!d)
                return std::nullopt;
            v.type = Value::Type::date;
            v.date = *d;
        } else if (name == u"data") {
            const auto d = parseData(*content);
            if (!d)
                return std::nullopt;
            v.type = Value::Type::data;
            v.data = *d;
        } else {
            return std::nullopt; // "key" outside a dictionary, or unknown
        }
        return v;
    }

    std::optional<Value> dictionary(int depth)
    {
        if (depth > maxDepth)
            return std::nullopt;
        Value v;
        v.type = Value::Type::dictionary;
        for (;;) {
            const Token t = next();
            if (t == Token::EndElement)
                return v;
            if (t != Token::StartElement || m_xml.name() != u"key")
                return std::nullopt;
            const auto key = text();
            if (!key || next() != Token::StartElement)
                return std::nullopt;
            auto entry = value(depth + 1);
            if (!entry)
                return std::nullopt;
            v.dictionary.insert(*key, std::move(*entry));
        }
    }

    std::optional<Value> array(int depth)
    {
        if (depth > maxDepth)
            return std::nullopt;
        Value v;
        v.type = Value::Type::array;
        for (;;) {
            const Token t = next();
            if (t == Token::EndElement)
                return v;
            if (t != Token::StartElement)
                return std::nullopt;
            auto entry = value(depth + 1);
            if (!entry)
                return std::nullopt;
            v.array.append(std::move(*entry));
        }
    }

    QXmlStreamReader m_xml;
};

} // namespace

std::optional<Value> parse(const QByteArray &bytes)
{
    // Binary property lists are not read: they give nothing.
    if (bytes.startsWith("bplist"))
        return std::nullopt;
    return Reader(bytes).document();
}

} // namespace Core::PropertyList
