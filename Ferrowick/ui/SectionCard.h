#pragma once

#include "Ferrowick/ui/GlassCard.h"
#include "Ferrowick/ui/LinkButton.h"

#include <functional>

class QLabel;
class QVBoxLayout;

// A card that sums up one page: its title, "Show" to open that page, and the
// lines below, which the card's owner fills and refills. `showName` says to
// assistive technologies what "Show" opens ("Show all memory"): every card
// has one, and four buttons all named "Show" tell nothing apart.
class SectionCard : public GlassCard {
    Q_OBJECT
public:
    SectionCard(const QString &title, const QString &showName, std::function<void()> show, QWidget *parent = nullptr);

    static constexpr qreal cornerRadius = 16;
    static constexpr int lineSpacing = 8;

    QLabel *titleLabel() const { return title_; }
    LinkButton *showButton() const { return show_; }
    // The lines under the header.
    QVBoxLayout *body() const { return body_; }
    // Removes every line.
    void clearBody();
    // Adds a line of text in the secondary style.
    QLabel *addLine(const QString &text = {});
    // Each line as text: a line that is a label gives its text; a row gives
    // the texts of its labels named `parts`, in that order, joined by spaces.
    QStringList lineTexts(const QStringList &parts) const;

private:
    QLabel *title_ = nullptr;
    LinkButton *show_ = nullptr;
    QVBoxLayout *body_ = nullptr;
};
