/*
 * Builds the labels, row heads and status colours that the Docker page's views share. The
 * functions keep no state: the caller passes in the parent and the layout, and gets back pointers
 * to fill in later.
 */
#include "Ferrowick/features/docker/ui/DockerWidgets.h"

#include "Ferrowick/ui/ElidedLabel.h"
#include "Ferrowick/ui/SystemStyle.h"
#include "Ferrowick/ui/Theme.h"

#include <QVBoxLayout>

namespace DockerWidgets {

QLabel *plainLabel(const QString &text, const QFont &font, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Set ahead of the text, since a QLabel by default guesses the format: a name like "<b>x</b>"
    // must show its brackets.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    return label;
}

RowLead addRowLead(QBoxLayout *row, QWidget *parent)
{
    RowLead lead{new QLabel(parent), new ElidedLabel({}, SystemStyle::body(), parent),
                 new ElidedLabel({}, SystemStyle::caption(), parent)};
    lead.icon->setFixedWidth(18);
    lead.icon->setAlignment(Qt::AlignCenter);
    row->addWidget(lead.icon);
    auto *text = new QVBoxLayout;
    text->setSpacing(1);
    SystemStyle::setSecondaryText(lead.caption);
    text->addWidget(lead.title);
    text->addWidget(lead.caption);
    // Stretch 1 gives the text column the row's spare width; the icon column stays 18 pixels wide.
    row->addLayout(text, 1);
    return lead;
}

QColor green(const QPalette &palette) { return SystemStyle::colour(SystemStyle::Colour::green, palette); }
QColor red(const QPalette &palette) { return SystemStyle::colour(SystemStyle::Colour::red, palette); }

} // namespace DockerWidgets
