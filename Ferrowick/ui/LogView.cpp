#include "Ferrowick/ui/LogView.h"

#include "Ferrowick/ui/SystemStyle.h"
#include "Ferrowick/ui/Theme.h"

#include "Core/Text.h"

#include <QFontDatabase>
#include <QScrollBar>
#include <QTextBlock>

namespace {

// The lines as the document holds them: a tool's output keeps its words and
// tabs, but a control or bidi character in it is shown as an escape, never
// let loose to reorder or hide the text around it.
QString shownText(const QStringList &lines)
{
    QString text;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text.append(QLatin1Char('\n'));
        text.append(Core::Text::displayableLine(lines[i]));
    }
    return text;
}

} // namespace

LogView::LogView(QWidget *parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setUndoRedoEnabled(false);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // The caption size in the system's fixed-pitch face.
    QFont mono = SystemStyle::caption();
    mono.setFamilies({QFontDatabase::systemFont(QFontDatabase::FixedFont).family()});
    mono.setStyleHint(QFont::TypeWriter);
    mono.setFixedPitch(true);
    setFont(mono);
    document()->setDocumentMargin(0);
    // 10 points beside the text, 6 above and below the whole run.
    setViewportMargins(10, 6, 10, 6);
    // A well behind the text, margins included: the frame fills it once and
    // the viewport lets it show through. Black at a quarter opacity on a dark
    // window; on a light one that is a grey slab the dimmed placeholder is
    // lost on, so there the well is faint and the placeholder a shade darker.
    setAutoFillBackground(true);
    viewport()->setAutoFillBackground(false);
    SystemStyle::followPalette(this, [](QWidget *w) {
        QPalette p = w->palette();
        // The window colour is our own well by now: the text tells the
        // scheme (light text on a dark window).
        QPalette scheme;
        scheme.setColor(QPalette::Window, p.color(QPalette::WindowText).lightness() >= 128 ? Qt::black : Qt::white);
        const bool dark = Theme::isDark(scheme);
        p.setColor(QPalette::Window, QColor(0, 0, 0, dark ? 64 : 12));
        p.setColor(QPalette::Base, Qt::transparent);
        p.setColor(QPalette::PlaceholderText, dark ? Theme::secondary(scheme) : QColor(0, 0, 0, 160));
        w->setPalette(p);
    });
}

bool LogView::isAtBottom() const
{
    const QScrollBar *bar = verticalScrollBar();
    return bar->value() >= bar->maximum();
}

void LogView::setLines(const QStringList &lines)
{
    if (lines == lines_)
        return;
    const bool countChanged = lines.size() != lines_.size();
    const bool wasAtBottom = isAtBottom();
    lines_ = lines;
    // Plain text only: a log line is never read as markup.
    setPlainText(shownText(lines_));
    if (!lines_.isEmpty() && (countChanged || wasAtBottom)) {
        moveCursor(QTextCursor::End);
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    }
}

void LogView::showLines(const QStringList &lines)
{
    lines_ = lines;
    setPlainText(lines_.join(QLatin1Char('\n')));
    verticalScrollBar()->setValue(0);
}

void LogView::appendLines(const QStringList &lines, qsizetype capacity)
{
    if (lines.isEmpty())
        return;
    if (lines_.isEmpty() || lines.size() >= capacity) {
        setLines(lines.size() > capacity ? lines.mid(lines.size() - capacity) : lines);
        return;
    }
    const qsizetype before = lines_.size();
    const bool wasAtBottom = isAtBottom();
    lines_ += lines;
    if (lines_.size() > capacity)
        lines_.remove(0, lines_.size() - capacity);
    // The document drops its oldest blocks itself once it holds `capacity`.
    document()->setMaximumBlockCount(int(capacity));
    appendPlainText(shownText(lines));
    if (lines_.size() != before || wasAtBottom)
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}
