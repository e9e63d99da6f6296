#pragma once

#include <QPlainTextEdit>
#include <QStringList>

// Lines of a log: selectable plain text in a small monospaced font over a
// dimmed background, with a placeholder while there is no line. It keeps the
// last line in view whenever the number of lines changes, and, while it is
// scrolled to the bottom, on every change; the text is laid out block by
// block, so thousands of lines stay cheap.
class LogView : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit LogView(QWidget *parent = nullptr);

    const QStringList &lines() const { return lines_; }
    void setLines(const QStringList &lines);
    // Shows another log, from its first line.
    void showLines(const QStringList &lines);
    // Adds lines at the end, keeping at most `capacity` (the oldest go),
    // without laying the earlier lines out again.
    void appendLines(const QStringList &lines, qsizetype capacity);
    QString placeholder() const { return placeholderText(); }
    void setPlaceholder(const QString &text) { setPlaceholderText(text); }

    bool isAtBottom() const;

private:
    QStringList lines_;
};
