/*
 * Builds a list row once, in the constructor, and never updates it, so a change of state needs a
 * new row. Status, name and command are there in each row; the idle and port labels are added only
 * when there is a value, and a clash takes the place of the plain port. The labels and the
 * accessible description use the same text helpers, which read members that are filled before the
 * constructor's body runs.
 */
#include "Ferrowick/features/projects/ui/ProjectRow.h"

#include "Core/Text.h"
#include "Ferrowick/ui/ElidedLabel.h"
#include "Ferrowick/ui/SystemStyle.h"
#include "Ferrowick/ui/Theme.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

ProjectRow::ProjectRow(const Core::Project &project, bool running, std::optional<quint16> port,
                       std::optional<Core::ListeningPort> clash, std::optional<int> idleDays, QWidget *parent)
    : QWidget(parent), project_(project), running_(running), port_(port), clash_(clash), idleDays_(idleDays)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(6, 2, 6, 2);
    row->setSpacing(10);

    auto *status = new QLabel(this);
    status->setObjectName(QStringLiteral("status"));
    // The colour is given as a function of the palette and not as a fixed value, so it can be
    // worked out for whichever palette is passed in.
    if (running)
        SystemStyle::setSymbol(status, QStringLiteral("play.circle.fill"), 15,
                               [](const QPalette &p) { return SystemStyle::colour(SystemStyle::Colour::green, p); });
    else
        SystemStyle::setSymbol(status, QStringLiteral("stop.circle"), 15,
                               [](const QPalette &p) { return Theme::secondary(p); });
    row->addWidget(status);

    auto *column = new QVBoxLayout;
    column->setSpacing(1);
    auto *name = new QLabel(Core::Text::displayable(project.name), this);
    name->setObjectName(QStringLiteral("name"));
    name->setTextFormat(Qt::PlainText);
    name->setFont(Theme::font(13, QFont::Medium));
    column->addWidget(name);
    QFont mono = SystemStyle::caption();
    // Keeps the caption's size and swaps only the family for the system's fixed-width one.
    mono.setFamilies({QFontDatabase::systemFont(QFontDatabase::FixedFont).family()});
    auto *command = new ElidedLabel(Core::Text::displayable(project.command), mono, this);
    command->setObjectName(QStringLiteral("command"));
    SystemStyle::setSecondaryText(command);
    column->addWidget(command);
    // The stretch lets the name and command take the spare width, which pushes the idle and port
    // labels to the right edge.
    row->addLayout(column, 1);

    // Tests whether there is a value, not how large it is: the list passes none below its limit of
    // 30 days.
    if (idleDays) {
        auto *idle = new QLabel(idleText(), this);
        idle->setObjectName(QStringLiteral("idle"));
        idle->setFont(SystemStyle::caption());
        SystemStyle::setSecondaryText(idle);
        row->addWidget(idle);
    }
    // With both a clash and a port, only the warning is shown. portText chooses in the same order,
    // so the label and its text agree.
    if (clash) {
        auto *warning = new QWidget(this);
        warning->setObjectName(QStringLiteral("clash"));
        auto *w = new QHBoxLayout(warning);
        w->setContentsMargins(0, 0, 0, 0);
        w->setSpacing(3);
        auto *icon = new QLabel(warning);
        SystemStyle::setSymbol(icon, QStringLiteral("exclamationmark.triangle.fill"), 10, SystemStyle::orange);
        auto *text = new QLabel(portText(), warning);
        text->setObjectName(QStringLiteral("port"));
        text->setFont(SystemStyle::caption());
        SystemStyle::setTextTone(text, SystemStyle::orange);
        w->addWidget(icon);
        w->addWidget(text);
        row->addWidget(warning);
    } else if (port) {
        auto *text = new QLabel(portText(), this);
        text->setObjectName(QStringLiteral("port"));
        QFont f = SystemStyle::callout();
        text->setFont(f);
        // Port 5173 reads ":5173" either way, in the primary colour while the project runs and in
        // the secondary one while it does not.
        if (running)
            SystemStyle::setTextTone(text, [](const QPalette &p) { return Theme::primary(p); });
        else
            SystemStyle::setSecondaryText(text);
        row->addWidget(text);
    }
    // What the row reads as to assistive technologies: the project, then
    // whether it runs and everything else it shows.
    setAccessibleName(name->text());
    QStringList more{running ? QStringLiteral("Running") : QStringLiteral("Not running"), command->text()};
    // Empty texts are skipped so that no stray commas are read out: a running project with the
    // command "npm run dev" on port 5173 and no idle time gives "Running, npm run dev, :5173".
    for (const QString &part : {idleText(), portText()})
        if (!part.isEmpty())
            more << part;
    setAccessibleDescription(more.join(QStringLiteral(", ")));
}

// 45 gives "idle 45 d"; without a value the text is empty.
QString ProjectRow::idleText() const { return idleDays_ ? QStringLiteral("idle %1 d").arg(*idleDays_) : QString(); }

// The clash comes first and brings its own port number: a clash on 3000 gives "Port 3000 in use"
// even when port_ is set.
QString ProjectRow::portText() const
{
    if (clash_)
        return QStringLiteral("Port %1 in use").arg(clash_->port);
    if (port_)
        return QStringLiteral(":%1").arg(*port_);
    return {};
}
