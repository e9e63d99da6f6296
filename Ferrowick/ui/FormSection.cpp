/*
 * Stacks a header label, a group of rows and a footer label in one column. Rows go into the
 * group's own layout, and the group walks that layout at each paint to draw the surface and the
 * hairlines, so there are no separator widgets to keep in step with the rows. The row helpers use
 * the same side padding that insets the hairlines, which lines them up with the content.
 */
#include "Ferrowick/ui/FormSection.h"

#include "Ferrowick/ui/SystemStyle.h"
#include "Ferrowick/ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

class Group : public QWidget {
public:
    explicit Group(QWidget *parent = nullptr) : QWidget(parent)
    {
        rows = new QVBoxLayout(this);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
    }
    QVBoxLayout *rows = nullptr;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = Theme::isDark(palette());
        Theme::paintCardSurface(p, QRectF(rect()), 8, dark);
        p.setPen(QPen(dark ? Theme::rgb(255, 255, 255, 0.09) : Theme::rgb(0, 0, 0, 0.08), 1));
        QWidget *previous = nullptr;
        for (int i = 0; i < rows->count(); ++i) {
            QWidget *row = rows->itemAt(i)->widget();
            // Spacers and nested layouts have no widget. A hidden row is passed over without
            // becoming `previous`, so with the middle one of three rows hidden a single line is
            // drawn, under the first.
            if (!row || row->isHidden())
                continue;
            if (previous) {
                // bottom() is the row's last pixel, not the edge after it: a row at 0 that is 36
                // tall gives 35, and the line at 35.5 runs through the middle of that pixel, which
                // keeps it sharp under antialiasing.
                const qreal y = previous->geometry().bottom() + 0.5;
                p.drawLine(QPointF(FormSection::rowPadH, y), QPointF(width() - FormSection::rowPadH, y));
            }
            previous = row;
        }
    }
};

} // namespace

FormSection::FormSection(const QString &header, const QString &footer, QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    header_ = new QLabel(header);
    header_->setFont(SystemStyle::headline());
    header_->setContentsMargins(4, 0, 4, 0);
    header_->setVisible(!header.isEmpty());
    column->addWidget(header_);
    auto *group = new Group;
    group_ = group;
    rows_ = group->rows;
    column->addWidget(group_);
    footer_ = new QLabel(footer);
    footer_->setFont(SystemStyle::caption());
    footer_->setWordWrap(true);
    // The footer is read as markup, so plain text from outside has to be escaped before it is
    // passed in.
    footer_->setTextFormat(Qt::RichText);
    footer_->setContentsMargins(4, 0, 4, 0);
    footer_->setVisible(!footer.isEmpty());
    SystemStyle::setSecondaryText(footer_);
    column->addWidget(footer_);
}

void FormSection::addRow(QWidget *row, int at)
{
    // A negative index, the default, makes insertWidget() append.
    rows_->insertWidget(at, row);
    group_->update();
}

QWidget *FormSection::paddedRow(QWidget *content)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(rowPadH, rowPadV, rowPadH, rowPadV);
    layout->addWidget(content);
    return row;
}

QWidget *FormSection::labelledRow(QWidget *label, QWidget *control)
{
    auto *row = new QWidget;
    // The label names the control to assistive technologies, which read a
    // combo box on Linux by its value otherwise.
    if (auto *text = qobject_cast<QLabel *>(label))
        text->setBuddy(control);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(rowPadH, rowPadV, rowPadH, rowPadV);
    layout->setSpacing(12);
    // The label takes all the spare width, which pushes the control to the trailing edge.
    layout->addWidget(label, 1);
    layout->addWidget(control, 0, Qt::AlignVCenter);
    return row;
}
