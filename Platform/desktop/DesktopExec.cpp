/*
 * Turns an Exec= value into an argument list in three passes: the key file's escapes are undone,
 * words() splits and unquotes, and expand() replaces the field codes word by word. split() runs
 * the passes for both entry points. parse() uses strict mode, where the first fault fills the
 * error string and empties the result; lenientWords() uses the same code but carries on past such
 * faults.
 */
#include "Platform/desktop/DesktopExec.h"

#include "Platform/files/KeyFile.h"

namespace Platform::DesktopExec {

namespace {

struct Word {
    QString text;
    // Set as soon as a quote opens, even in the middle of a word, so a"b" counts as quoted too.
    bool quoted = false; // an empty quoted word is still an argument
};

// Characters that a launcher would otherwise hand to a shell's judgement.
bool isReserved(QChar c)
{
    static const QString reserved = QStringLiteral("'\\><~|&;$*?#()`");
    return reserved.contains(c);
}

bool isSpace(QChar c) { return c == u' ' || c == u'\t' || c == u'\n'; }

// Undoes the quoting. In strict mode the first fault ends the split.
QList<Word> words(const QString &line, bool strict, QString *error)
{
    QList<Word> out;
    Word current;
    bool inWord = false;
    bool inQuotes = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (inQuotes) {
            // Before any other character the backslash stays as text: "a\$b" gives a$b, while
            // "a\nb" keeps both the backslash and the n.
            if (c == u'\\' && i + 1 < line.size() && QStringLiteral("\"`$\\").contains(line[i + 1]))
                current.text += line[++i];
            else if (c == u'"')
                inQuotes = false;
            else
                current.text += c;
            continue;
        }
        if (isSpace(c)) {
            // Only a started word is stored, so leading, trailing and repeated spaces produce no
            // empty arguments.
            if (inWord)
                out << current;
            current = {};
            inWord = false;
        } else if (c == u'"') {
            inQuotes = true;
            inWord = true;
            current.quoted = true;
        } else {
            if (strict && isReserved(c)) {
                *error = QStringLiteral("the character %1 must be quoted").arg(c);
                return {};
            }
            current.text += c;
            inWord = true;
        }
    }
    if (inQuotes && strict) {
        *error = QStringLiteral("a quote is not closed");
        return {};
    }
    // The last word has no space after it to store it. In lenient mode this also keeps a word
    // whose quote was never closed.
    if (inWord)
        out << current;
    return out;
}

// One word with its field codes expanded: no argument, one, or two for %i.
QStringList expand(const Word &word, const Fields &fields, bool strict, QString *error)
{
    const QString &t = word.text;
    // Compared with the whole word after unquoting, so a quoted "%f" disappears as well.
    if (t == u"%f" || t == u"%F" || t == u"%u" || t == u"%U")
        return {};
    if (t == u"%i")
        return fields.icon.isEmpty() ? QStringList{} : QStringList{QStringLiteral("--icon"), fields.icon};
    QString out;
    // Tells an intended empty argument from one that expanded to nothing: "" in quotes stays as an
    // empty argument, while an unquoted %c with an empty name is dropped.
    bool literal = word.quoted;
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (t[i] != u'%') {
            out += t[i];
            literal = true;
            continue;
        }
        if (i + 1 >= t.size()) {
            if (strict) {
                *error = QStringLiteral("a lone % ends the line");
                return {};
            }
            break;
        }
        const QChar code = t[++i];
        switch (code.unicode()) {
        case '%':
            out += u'%';
            literal = true;
            break;
        case 'f':
        case 'u': // no file to pass
        case 'd':
        case 'D':
        case 'n':
        case 'N':
        case 'v':
        // Only the code goes, not the text around it: --dir=%d becomes --dir=.
        case 'm': // deprecated: dropped
            break;
        case 'c': out += fields.name; break;
        case 'k': out += fields.location; break;
        case 'F':
        case 'U':
        case 'i':
            if (strict) {
                *error = QStringLiteral("%%1 must be an argument of its own").arg(code);
                return {};
            }
            break;
        default:
            if (strict) {
                *error = QStringLiteral("unknown field code %%1").arg(code);
                return {};
            }
            break;
        }
    }
    // A word made only of codes that stand for nothing is no argument.
    if (out.isEmpty() && !literal)
        return {};
    return {out};
}

QStringList split(const QString &raw, const Fields &fields, bool strict, QString *error)
{
    QStringList args;
    // The escapes must be undone before splitting, since an escaped \s becomes a space that
    // separates words. When words() fails it returns an empty list, so the loop is skipped and the
    // error is left for the caller.
    for (const Word &w : words(KeyFile::unescaped(raw), strict, error)) {
        args << expand(w, fields, strict, error);
        if (!error->isEmpty())
            return {};
    }
    return args;
}

} // namespace

Command parse(const QString &raw, const Fields &fields)
{
    Command c;
    c.arguments = split(raw, fields, /*strict*/ true, &c.error);
    // Emptiness is tested first because first() needs an element. A line starting with "" has an
    // argument but still no program name.
    if (c.error.isEmpty() && (c.arguments.isEmpty() || c.arguments.first().isEmpty()))
        c.error = QStringLiteral("no program to run");
    else if (c.error.isEmpty() && c.arguments.first().contains(u'='))
        c.error = QStringLiteral("the program's name contains \"=\"");
    if (!c.error.isEmpty())
        c.arguments.clear();
    return c;
}

QStringList lenientWords(const QString &raw)
{
    QString ignored;
    // With default fields %i, %c and %k expand to nothing, and lenient mode leaves the error
    // string unset, so the check inside split() does not cut the list short.
    return split(raw, {}, /*strict*/ false, &ignored);
}

} // namespace Platform::DesktopExec
