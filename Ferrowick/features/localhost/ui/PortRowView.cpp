/*
 * Lays out one line of the server list from a copied row and a shared flag, all in the
 * constructor; nothing updates the labels afterwards. Optional parts (container box, Wi-Fi mark,
 * memory, age) are created only when the row has them, and their null pointers are what the text
 * and mark accessors test. The same texts are then gathered into the accessible name and
 * description, which is why that step follows the creation of the labels.
 */
#include "Ferrowick/features/localhost/ui/PortRowView.h"

#include "Core/Text.h"
#include "Ferrowick/ui/ElidedLabel.h"
#include "Ferrowick/ui/HealthDot.h"
#include "Ferrowick/ui/SystemStyle.h"
#include "Format/Format.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// The desktop's sans fonts draw digits at one width by default, so figures
// line up without asking for tabular digits.
QFont monospacedDigits(QFont font) { return font; }

// Names come from processes and containers, so automatic rich-text detection is turned off to show
// them literally.
QLabel *plain(const QString &text, const QFont &font, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setText(text);
    return label;
}

} // namespace

PortRowView::PortRowView(const PortRow &row, bool shared, QWidget *parent) : QWidget(parent), row_(row), shared_(shared)
{
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(0, 3, 0, 3);
    line->setSpacing(10);
    line->addWidget(new HealthDot(row.health, this), 0, Qt::AlignVCenter);

    QFont portFont = monospacedDigits(SystemStyle::body());
    portFont.setWeight(QFont::DemiBold);
    auto *port = plain(u':' + QString::number(row.port.port), portFont, this);
    // A fixed width makes the names start at the same place in each row, whether the port is ":80"
    // or ":65535".
    port->setFixedWidth(64);
    line->addWidget(port, 0, Qt::AlignVCenter);

    auto *text = new QVBoxLayout;
    text->setSpacing(1);
    auto *title = new QHBoxLayout;
    title->setSpacing(6);
    // Its own width, so the marks follow the name; a long name is cut short.
    const QString name = row.container.value_or(row.ownerName);
    // The text is measured with the same font the label uses and cut at 240 pixels. nameText()
    // therefore returns the shortened form, while the tooltip and the accessible name keep the
    // full one.
    name_ = plain(QFontMetrics(SystemStyle::body()).elidedText(name, Qt::ElideRight, 240), SystemStyle::body(), this);
    name_->setToolTip(name);
    title->addWidget(name_, 0);
    if (row.container) {
        box_ = new QLabel(this);
        SystemStyle::setSymbol(box_, QStringLiteral("shippingbox"), 10, &Theme::secondary);
        title->addWidget(box_);
    }
    if (shared) {
        wifi_ = new QLabel(this);
        SystemStyle::setSymbol(wifi_, QStringLiteral("wifi"), 10,
                               [](const QPalette &p) { return SystemStyle::colour(SystemStyle::Colour::blue, p); });
        wifi_->setAccessibleName(QStringLiteral("Shared on LAN"));
        title->addWidget(wifi_);
    }
    title->addStretch(1);
    text->addLayout(title);
    detail_ = new ElidedLabel(detailLine(row), SystemStyle::caption(), this);
    detail_->setTextFormat(Qt::PlainText);
    SystemStyle::setSecondaryText(detail_);
    text->addWidget(detail_);
    line->addLayout(text, 1);

    // Memory needs both a known process and a known footprint; age below needs only the process,
    // so a row can show an age without memory.
    if (row.process && row.process->footprint) {
        memory_ = plain(byteString(*row.process->footprint), monospacedDigits(SystemStyle::caption()), this);
        SystemStyle::setSecondaryText(memory_);
        line->addWidget(memory_, 0, Qt::AlignVCenter);
    }
    if (row.process) {
        age_ = plain(ageString(row.process->startTime), monospacedDigits(SystemStyle::caption()), this);
        age_->setFixedWidth(56);
        age_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        SystemStyle::setSecondaryText(age_);
        line->addWidget(age_, 0, Qt::AlignVCenter);
    }
    // What the row reads as to assistive technologies: the port and whose it
    // is, then everything else it shows.
    setAccessibleName(port->text() + u' ' + name);
    // Read back from the labels built above, so wifi_, memory_ and age_ must already be set. A
    // shared row with both figures gives detail line, "Shared on LAN", memory and age, joined by
    // commas; absent figures come back empty and are skipped, leaving no stray comma.
    QStringList more{detailLine(row)};
    if (shared)
        more << wifi_->accessibleName();
    for (const QString &figure : {memoryText(), ageText()})
        if (!figure.isEmpty())
            more << figure;
    setAccessibleDescription(more.join(QStringLiteral(", ")));
}

// Only the last path component is shown: "/home/me/shop" adds "shop". A path ending in a slash has
// an empty file name, so it is shown whole.
QString PortRowView::detailLine(const PortRow &row)
{
    QString text = row.health.summary();
    if (row.process && row.process->cwd) {
        const QString folder = QFileInfo(*row.process->cwd).fileName();
        text += QStringLiteral(" \u00B7 ") +
                Core::Text::displayable(folder.isEmpty() ? *row.process->cwd : folder); // "/" has no name
    }
    return text;
}

QString PortRowView::nameText() const { return name_->text(); }
QString PortRowView::detailText() const { return detail_->text(); }
QString PortRowView::memoryText() const { return memory_ ? memory_->text() : QString(); }
QString PortRowView::ageText() const { return age_ ? age_->text() : QString(); }
bool PortRowView::showsContainerMark() const { return box_ != nullptr; }
bool PortRowView::showsSharedMark() const { return wifi_ != nullptr; }
